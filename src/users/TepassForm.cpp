/*
 * A modal dialog for usertable: a button bar, four field controls, a read-only grid of users and,
 * for administrators only, a read-only grid of the user log. Edits in the controls reach users_
 * through fieldEdited, and showRow refills the controls from the current row. Before each write of
 * a user row, checkPendingUser enforces rights and the rule that one 管理 user stays, hashes a typed
 * password and prepares log lines; userPosted writes those lines and refreshes the rows.
 * applyAccess, run at every show and after writes, decides whether all users or only one's own row
 * are read.
 */
#include "users/TepassForm.h"

#include "data/DataHub.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "data/Sql.h"
#include "ui/DataGrid.h"
#include "ui/Dialogs.h"
#include "ui/EditProtocol.h"
#include "users/Passwords.h"
#include "users/Rights.h"
#include "users/UserAdmin.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace users {

namespace {

QPushButton* barButton(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Without autoDefault, Enter in a field does not press a bar button.
    b->setAutoDefault(false);
    return b;
}

// Runs an action on the user rows and shows a refusal of the database.
template <typename Work>
bool guarded(Work&& work) {
    // Catches DbError only; true when the work ran through.
    try {
        work();
        return true;
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
        return false;
    }
}

}  // namespace

TepassForm::TepassForm(data::DataHub& hub, QWidget* parent)
    : QDialog(parent),
      hub_(hub),
      users_(new data::Dataset(QStringLiteral("epassqry"), this)),
      log_(new data::Dataset(QStringLiteral("userlogqry"), this)) {
    setObjectName(QStringLiteral("TepassForm"));
    setWindowTitle(QStringLiteral("增加用户、设置权限、密码"));
    setModal(true);
    resize(520, 560);
    // Writes go to usertable keyed by id, whichever statement reads the rows.
    users_->setUpdateTable(QStringLiteral("usertable"), QStringLiteral("id"));
    log_->setStatement(userLogStatement());

    auto* v = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* addBtn = barButton("addBtn", QStringLiteral("&A增加"), this);
    auto* editBtn = barButton("editBtn", QStringLiteral("&E修改"), this);
    auto* saveBtn = barButton("saveBtn", QStringLiteral("&S保存"), this);
    auto* delBtn = barButton("delBtn", QStringLiteral("&D删除"), this);
    auto* closeBtn = barButton("closeBtn", QStringLiteral("&X关闭"), this);
    for (QPushButton* b : {addBtn, editBtn, saveBtn, delBtn, closeBtn}) bar->addWidget(b);
    bar->addStretch(1);
    v->addLayout(bar);

    auto* form = new QGridLayout;
    uedit_ = new QLineEdit(this);
    uedit_->setObjectName(QStringLiteral("uedit"));
    pedit_ = new QLineEdit(this);
    pedit_->setObjectName(QStringLiteral("pedit"));
    pedit_->setEchoMode(QLineEdit::Password);
    pedit_->setPlaceholderText(QStringLiteral("输入新密码；不修改请留空"));
    zwedit_ = new QLineEdit(this);
    zwedit_->setObjectName(QStringLiteral("zwedit"));
    qxedit_ = new QComboBox(this);
    qxedit_->setObjectName(QStringLiteral("qxedit"));
    // The empty item lets a right be cleared.
    qxedit_->addItems({kManagement, kFinance, kOperator, QString()});
    form->addWidget(new QLabel(QStringLiteral("用户："), this), 0, 0);
    form->addWidget(uedit_, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("密码"), this), 1, 0);
    form->addWidget(pedit_, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("职务："), this), 2, 0);
    form->addWidget(zwedit_, 2, 1);
    form->addWidget(new QLabel(QStringLiteral("权限："), this), 3, 0);
    form->addWidget(qxedit_, 3, 1);
    v->addLayout(form);

    const auto readOnlyColumns = [](std::initializer_list<std::pair<QString, int>> fields) {
        QList<ui::GridColumn> cols;
        for (const auto& [field, width] : fields) {
            ui::GridColumn c;
            c.field = field;
            c.width = width;
            c.readOnly = true;
            c.sortable = false;
            cols << c;
        }
        return cols;
    };
    ugrid_ = new ui::DataGrid(this);
    ugrid_->setObjectName(QStringLiteral("ugrid"));
    ugrid_->setDataset(users_);
    ugrid_->setColumns(readOnlyColumns(
        {{QStringLiteral("用户"), 140}, {QStringLiteral("职务"), 120}, {QStringLiteral("权限"), 80}}));
    ugrid_->setReadOnly(true);
    v->addWidget(ugrid_, 2);

    logLabel_ = new QLabel(QStringLiteral("用户和权限的修改记录："), this);
    v->addWidget(logLabel_);
    loggrid_ = new ui::DataGrid(this);
    loggrid_->setObjectName(QStringLiteral("loggrid"));
    loggrid_->setDataset(log_);
    loggrid_->setColumns(readOnlyColumns(
        {{QStringLiteral("时间"), 130}, {QStringLiteral("用户"), 80}, {QStringLiteral("内容"), 280}}));
    loggrid_->setReadOnly(true);
    v->addWidget(loggrid_, 1);
    // Hidden until applyAccess finds the user may administer.
    logLabel_->hide();
    loggrid_->hide();

    connect(addBtn, &QPushButton::clicked, this, &TepassForm::addUser);
    connect(editBtn, &QPushButton::clicked, this, &TepassForm::editUser);
    connect(saveBtn, &QPushButton::clicked, this, &TepassForm::saveUser);
    connect(delBtn, &QPushButton::clicked, this, &TepassForm::deleteUser);
    connect(closeBtn, &QPushButton::clicked, this, &TepassForm::reject);

    connect(uedit_, &QLineEdit::textEdited, this,
            [this](const QString& t) { fieldEdited(QStringLiteral("用户"), t); });
    connect(pedit_, &QLineEdit::textEdited, this, [this](const QString& t) {
        fieldEdited(QStringLiteral("密码"), t);
        // Marks the password as typed only while the row holds an unstored change; until the post
        // it stays visible for correction and is hashed by checkPendingUser.
        passwordTyped_ = users_->isModified();
    });
    connect(zwedit_, &QLineEdit::textEdited, this,
            [this](const QString& t) { fieldEdited(QStringLiteral("职务"), t); });
    // activated fires only for the user's own pick, not for setCurrentIndex in showRow.
    connect(qxedit_, &QComboBox::activated, this,
            [this](int index) { fieldEdited(QStringLiteral("权限"), qxedit_->itemText(index)); });

    // Runs before each write of a user row.
    users_->onBeforePost = [this] { checkPendingUser(); };
    connect(users_, &data::Dataset::currentRowChanged, this, &TepassForm::showRow);
    connect(users_, &data::Dataset::opened, this, &TepassForm::showRow);
    connect(users_, &data::Dataset::stateChanged, this, [this](data::Dataset::State state) {
        if (state == data::Dataset::State::Browse || state == data::Dataset::State::Closed)
            passwordTyped_ = passwordHashed_ = false;  // stored or dropped
    });
    connect(users_, &data::Dataset::posted, this, &TepassForm::userPosted);
    connect(users_, &data::Dataset::removed, this, &TepassForm::userRowsChanged);
}

void TepassForm::showEvent(QShowEvent* event) {
    // Shown again, the window shows what it left, unless the user it was read for or his right changed.
    guarded([this] { applyAccess(); });
    showRow();
    QDialog::showEvent(event);
}

QVariant TepassForm::ownKey() const {
    const data::Dataset* current = hub_.userqry;
    return current->isOpen() && current->currentRow() >= 0 ? current->field(QStringLiteral("id"))
                                                           : QVariant();
}

void TepassForm::applyAccess() {
    const bool administering = mayAdminister(hub_);
    const QVariant own = ownKey();
    // The rows are read again only when they are not open yet, the right to administer changed or
    // the logged-in user changed; e.g. a 管理 user who lost that right sees only his own row
    // afterwards.
    if (!users_->isOpen() || administering != administering_ || own != readFor_) {
        if (administering) {
            users_->setStatement({QStringLiteral("select * from usertable")});
        } else {
            users_->setStatement({QStringLiteral("select * from usertable where id=:id")});
            users_->setParam(QStringLiteral("id"), own);
        }
        administering_ = administering;
        readFor_ = own;
        users_->setDatabase(hub_.cnn);
        if (users_->isOpen())
            users_->requery();
        else
            users_->open();
    }
    // Only administrators rename users or set rights; others may change their own job title and
    // password.
    uedit_->setReadOnly(!administering);
    qxedit_->setEnabled(administering);
    logLabel_->setVisible(administering);
    loggrid_->setVisible(administering);
    if (administering) {
        log_->setDatabase(hub_.cnn);
        if (log_->isOpen())
            log_->refresh();
        else
            log_->open();
    } else if (log_->isOpen()) {
        // Non-administrators get no log open behind the hidden grid.
        log_->close();
    }
}

void TepassForm::showRow() {
    showing_ = true;
    const bool onRow = users_->isOpen() && users_->currentRow() >= 0;
    uedit_->setText(onRow ? users_->text(QStringLiteral("用户")) : QString());
    // A password being typed stays for correction; a stored one is a hash and is never shown.
    pedit_->setText(onRow && passwordTyped_ ? users_->text(QStringLiteral("密码")) : QString());
    zwedit_->setText(onRow ? users_->text(QStringLiteral("职务")) : QString());
    const int right = qxedit_->findText(onRow ? users_->text(QStringLiteral("权限")) : QString());
    // findText gives -1 for a right outside the list, e.g. an unknown text, which clears the
    // choice.
    qxedit_->setCurrentIndex(right);  // a right outside the list shows as no choice
    showing_ = false;
}

void TepassForm::fieldEdited(const QString& field, const QString& text) {
    // Ignored while showRow fills the controls or with no current row.
    if (showing_ || !users_->isOpen() || users_->currentRow() < 0) return;
    guarded([&] { users_->setField(field, text); });  // typing starts editing the row
}

void TepassForm::refuse(const QString& refusal) {
    ui::dialogs().warn(refusal);
    logRefusal(hub_, refusal);
}

// The stored values are read from the database, not the dataset, so the comparison is with what is
// written. A non-administrator may not add rows, touch another user's row or change his own name
// or right; an administrator may not take 管理 from the last user holding it. A Refusal thrown here
// stops the write.
void TepassForm::checkPendingUser() {
    const bool inserting = users_->state() == data::Dataset::State::Insert;
    const QVariant id = users_->field(QStringLiteral("id"));
    const QSqlDatabase& db = users_->database();
    UserValues before;
    bool stored = false;
    if (!inserting) {
        const QList<QVariantMap> row = data::rows(
            db, data::Statement{QStringLiteral("select 用户, 职务, 权限 from usertable where id=:id")}.bind(
                    QStringLiteral("id"), id));
        if (!row.isEmpty()) {
            stored = true;
            before = {data::textOf(row[0].value(QStringLiteral("用户"))),
                      data::textOf(row[0].value(QStringLiteral("职务"))),
                      data::textOf(row[0].value(QStringLiteral("权限")))};
        }
    }
    const UserValues after{users_->text(QStringLiteral("用户")), users_->text(QStringLiteral("职务")),
                           users_->text(QStringLiteral("权限"))};

    if (after.name.trimmed().isEmpty()) {
        // An older row that never had a name may still be edited; no row loses or lacks one here.
        if (inserting || (stored && !before.name.trimmed().isEmpty()))
            throw data::Refusal(QStringLiteral("用户名不能为空，请输入用户名!"));
    }
    // Asked again at every write: the right may have changed since the window was opened.
    if (!mayAdminister(hub_)) {
        QString refusal;
        if (inserting)
            refusal = kAddUserRefused;
        else if (id != ownKey())
            refusal = kOtherUserRefused;
        else if (after.name != before.name || after.right != before.right)
            refusal = kChangeUserRefused;
        if (!refusal.isEmpty()) {
            logRefusal(hub_, refusal);
            throw data::Refusal(refusal);
        }
    } else if (stored && before.right == kManagement && after.right != kManagement &&
               isLastManagement(db, id)) {
        throw data::Refusal(kLastManagementKept);
    }

    // passwordTyped_ clears so a second attempt at the same write does not hash the hash;
    // passwordHashed_ still tells the log that the password changed.
    if (passwordTyped_) {
        users_->setField(QStringLiteral("密码"), hashedPassword(users_->field(QStringLiteral("密码"))));
        passwordTyped_ = false;
        passwordHashed_ = true;
    }
    // Kept until userPosted, so nothing is logged for a write that fails.
    pendingLog_ = inserting ? QStringList{addedText(after)} : changesOf(before, after, passwordHashed_);
}

void TepassForm::reject() {
    // The close button and Esc both come here; a pending row asks once, and Cancel keeps the
    // window open.
    if (!ui::settleBeforeClosing({users_})) return;
    QDialog::reject();
}

void TepassForm::addUser() {
    if (!ui::settle({users_})) return;
    if (!mayAdminister(hub_)) return refuse(kAddUserRefused);
    // The new row starts with 提示 set to 0.
    if (guarded([this] { users_->append({{QStringLiteral("提示"), 0}}); })) {
        showRow();
        uedit_->setFocus();
    }
}

void TepassForm::editUser() {
    if (!ui::settle({users_})) return;
    if (guarded([this] { users_->edit(); })) uedit_->setFocus();
}

void TepassForm::saveUser() {
    if (!ui::settle({users_})) return;
    // The box appears whenever settling succeeds, also when nothing had changed.
    ui::dialogs().message(QStringLiteral("资料已保存!"), QStringLiteral("信息"), ui::Dialogs::Icon::None,
                          {ui::Dialogs::Button::Ok});
}

void TepassForm::deleteUser() {
    if (!users_->isOpen() || users_->currentRow() < 0) return;
    if (!mayAdminister(hub_)) return refuse(kDeleteUserRefused);
    const bool pendingNew = users_->state() == data::Dataset::State::Insert;
    const QVariant key = users_->field(QStringLiteral("id"));
    const QVariant own = ownKey();
    // A new row is never the logged-in user, and a Null own key matches no row.
    if (!pendingNew && !own.isNull() && key == own) {
        // The user working now must not vanish during the run: his name and right are read from this row.
        ui::dialogs().warn(QStringLiteral("不能删除当前登录的用户!"));
        return;
    }
    bool last = false;
    // Only stored rows are checked against the last-管理 rule; a database error stops the deletion.
    if (!pendingNew && !guarded([&] { last = isLastManagement(users_->database(), key); })) return;
    if (last) {
        ui::dialogs().warn(kLastManagementKept);
        return;
    }
    if (!ui::dialogs().confirm(QStringLiteral("您是否真的要删除这笔用户记录吗?"))) return;
    // Read before the row goes, for the log line.
    const UserValues gone{users_->text(QStringLiteral("用户")), users_->text(QStringLiteral("职务")),
                          users_->text(QStringLiteral("权限"))};
    const bool removed = guarded([this] {
        if (users_->state() == data::Dataset::State::Insert)
            users_->cancel();  // a row not yet written is only dropped
        else
            users_->remove();
    });
    // Only a deleted stored row is logged; a dropped new row never existed.
    if (removed && !pendingNew)
        guarded([&] { logUserEvent(hub_.cnn, currentUserName(hub_), deletedText(gone)); });
    showRow();
    if (log_->isOpen()) guarded([this] { log_->refresh(); });
}

void TepassForm::userPosted() {
    showRow();  // the password typed is stored: the field empties
    // exchange empties pendingLog_, so a later write cannot repeat these lines.
    const QStringList changes = std::exchange(pendingLog_, {});
    guarded([&] {
        for (const QString& what : changes) logUserEvent(hub_.cnn, currentUserName(hub_), what);
    });
    userRowsChanged();
}

void TepassForm::userRowsChanged() {
    // The rights checks read userqry's row: take what was written, staying on the same user.
    guarded([this] {
        if (hub_.userqry->isOpen()) hub_.userqry->refresh();
    });
    // One's own right may have changed: the rows shown follow once the write in progress is done (it
    // may be part of moving to another row).
    QTimer::singleShot(0, this, [this] {
        if (users_->isModified()) return;
        guarded([this] { applyAccess(); });
    });
}

}  // namespace users
