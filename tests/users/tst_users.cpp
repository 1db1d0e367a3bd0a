/*
 * Tests the login window (TloginForm), the user administration window (TepassForm) and the users
 * functions for passwords and rights, each against a fresh TestDatabase with a ScriptedDialogs
 * answering and recording every message box. A test inserts usertable rows with addUser, opens a
 * DataHub on the file and then works mostly through widgets found by object name, clicking and
 * typing as a user would. Results are read back from the file itself: stored rights and passwords,
 * row counts, and the userlog table through userLog. AdminFixture sets up the users for the
 * administration tests and logs one in by placing hub->userqry on his row before the window is
 * built.
 */
#include "TestDatabase.h"
#include "TypeText.h"
#include "data/DataHub.h"
#include "data/Database.h"
#include "data/Dataset.h"
#include "data/Sql.h"
#include "ui/DataGrid.h"
#include "ui/EditProtocol.h"
#include "ui/ScriptedDialogs.h"
#include "users/Login.h"
#include "users/Passwords.h"
#include "users/Rights.h"
#include "users/TepassForm.h"
#include "users/TloginForm.h"
#include "users/UserAdmin.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using ui::ScriptedDialogs;

namespace {

// Inserts one user with 提示 set to 0 and returns the new row's id, which tests later compare with
// userqry's id field; a null QVariant password stores NULL.
qint64 addUser(TestDatabase& t, const QString& name, const QVariant& password, const QString& right) {
    return t.insert(QStringLiteral("usertable"), {{QStringLiteral("用户"), name},
                                                  {QStringLiteral("密码"), password},
                                                  {QStringLiteral("权限"), right},
                                                  {QStringLiteral("提示"), 0}});
}

template <typename T>
T* child(QWidget* w, const char* name) {
    // qFatal ends the whole run at once, so a renamed control fails loudly instead of a null
    // pointer being used further down.
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    if (!c) qFatal("no control %s", name);
    return c;
}

// The stored password of a user.
QVariant storedPassword(TestDatabase& t, qint64 id) {
    return t.scalar(QStringLiteral("select 密码 from usertable where id = :id"),
                    {{QStringLiteral("id"), id}});
}

// The log of users and rights, oldest first, as "who: what".
QStringList userLog(TestDatabase& t) {
    // Ordering by id gives insertion order, which is the order the program wrote the entries.
    QStringList out;
    for (const QVariantMap& r :
         data::rows(t.db(), data::Statement{"select 用户, 内容 from userlog order by id"}))
        out << r.value(QStringLiteral("用户")).toString() + QStringLiteral(": ") +
                   r.value(QStringLiteral("内容")).toString();
    return out;
}

}  // namespace

// Each slot ending in _data feeds rows to the test of the same name, and QtTest runs that test
// once per row.
class TestUsers : public QObject {
    Q_OBJECT
  private slots:
    void passwordMatches_data();
    void passwordMatches();

    void loginRefusesWithoutAChosenUser();
    void loginChecksThePassword_data();
    void loginChecksThePassword();
    void loginTakesTheFirstOfTwoRowsWithOneName();
    void loginWithEmptyUserTableOnlyLeadsOut();

    void rights_data();
    void rights();
    void refusalShowsTheMessage();

    void operatorChangesOnlyHisPasswordAndJob();
    void managerAdministersEveryoneAndSeesTheLog();
    void theLastManagerKeepsTheRight_data();
    void theLastManagerKeepsTheRight();
    void rightTakenMeanwhileIsRefusedAtTheNextAction();
    void withoutAnyManagerTheRightCanBeGivenAgain();
    void plainPasswordsOfAnOlderFileAreHashedOnce();

    void browsingUsersLeavesTheCurrentUser();
    void ownRightChangeCountsFromTheNextCheck();
    void saveWithNothingPendingStillConfirms();
    void addingAUser();
    void deletingAskesAndOwnRowIsRefused();
    void aUserIsNeverStoredWithoutAName_data();
    void aUserIsNeverStoredWithoutAName();
    void closingWithAChangedUserAsks_data();
    void closingWithAChangedUserAsks();
};

void TestUsers::passwordMatches_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("matches");
    // The rows show the matching rules: blanks around either text are ignored, case counts, a NULL
    // stored password matches only an empty field, and a stored empty string matches blanks alone.
    const QVariant blanks = QStringLiteral(" abc ");
    QTest::newRow("blanks around stored, none typed") << blanks << QStringLiteral("abc") << true;
    QTest::newRow("only the leading blank typed") << blanks << QStringLiteral(" abc") << true;
    QTest::newRow("only the trailing blank typed") << blanks << QStringLiteral("abc ") << true;
    QTest::newRow("other case") << QVariant(QStringLiteral("Abc")) << QStringLiteral("abc") << false;
    QTest::newRow("different") << QVariant(QStringLiteral("abc")) << QStringLiteral("abd") << false;
    QTest::newRow("null, empty field") << QVariant() << QString() << true;
    QTest::newRow("null, one blank") << QVariant() << QStringLiteral(" ") << false;
    QTest::newRow("empty text, blanks")
        << QVariant(QString(QLatin1String(""))) << QStringLiteral("  ") << true;
    QTest::newRow("empty text, a password")
        << QVariant(QString(QLatin1String(""))) << QStringLiteral("x") << false;
    QTest::newRow("Chinese") << QVariant(QStringLiteral("芝麻开门")) << QStringLiteral(" 芝麻开门") << true;
}

void TestUsers::passwordMatches() {
    QFETCH(QVariant, stored);
    QFETCH(QString, typed);
    QFETCH(bool, matches);
    // A password from before and the same password stored hashed open alike.
    QCOMPARE(users::passwordMatches(stored, typed), matches);
    // A NULL password stays NULL when hashed, so a user without a password keeps none.
    const QVariant hashed = users::hashedPassword(stored);
    QCOMPARE(hashed.isNull(), stored.isNull());
    if (!stored.isNull()) {
        QVERIFY(users::isPasswordHash(hashed.toString()));
        // The hash must not carry the plain text in any case, checked for the only rows where it
        // would be visible.
        QVERIFY(!hashed.toString().contains(QStringLiteral("abc"), Qt::CaseInsensitive));
        QVERIFY(hashed != users::hashedPassword(stored));  // salted: the same text never looks the same
    }
    // The same row checked against the hash shows that hashing keeps the blank, case and NULL
    // rules.
    QCOMPARE(users::passwordMatches(hashed, typed), matches);
}

void TestUsers::loginRefusesWithoutAChosenUser() {
    TestDatabase t;
    addUser(t, QStringLiteral("张三"), QVariant(), QStringLiteral("管理"));
    auto hub = t.openHub();
    ScriptedDialogs d;
    users::TloginForm form(*hub);
    form.show();
    QCOMPARE(child<QComboBox>(&form, "UID")->count(), 1);
    // Index -1 means the window preselects nobody, so clicking login at once must be refused.
    QCOMPARE(child<QComboBox>(&form, "UID")->currentIndex(), -1);
    QTest::mouseClick(child<QPushButton>(&form, "loginBtn"), Qt::LeftButton);
    QCOMPARE(d.messages(), QStringList{QStringLiteral("请先选择用户ID!")});
    QCOMPARE(d.asked.back().icon, ui::Dialogs::Icon::Warning);
    QCOMPARE(d.asked.back().caption, QStringLiteral("信息"));
    QVERIFY(form.isVisible());
    // The form stays open with result Rejected, so the user can choose a user and try again.
    QCOMPARE(form.result(), int(QDialog::Rejected));
}

void TestUsers::loginChecksThePassword_data() {
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right, with blanks") << QVariant(QStringLiteral(" pw ")) << QStringLiteral("pw") << true;
    QTest::newRow("wrong case") << QVariant(QStringLiteral("Pw")) << QStringLiteral("pw") << false;
    QTest::newRow("null and a blank") << QVariant() << QStringLiteral(" ") << false;
    QTest::newRow("null and nothing") << QVariant() << QString() << true;
}

void TestUsers::loginChecksThePassword() {
    QFETCH(QVariant, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    TestDatabase t;
    // A second user before 张三 makes sure the choice by text, not the first entry, decides whose
    // password is checked.
    addUser(t, QStringLiteral("李四"), QStringLiteral("x"), QStringLiteral("操作"));
    const qint64 id = addUser(t, QStringLiteral("张三"), stored, QStringLiteral("管理"));
    auto hub = t.openHub();
    ScriptedDialogs d;
    users::TloginForm form(*hub);
    form.show();
    auto* uid = child<QComboBox>(&form, "UID");
    uid->setCurrentIndex(uid->findText(QStringLiteral("张三")));
    QTest::keyClicks(child<QLineEdit>(&form, "upass"), typed);
    QTest::mouseClick(child<QPushButton>(&form, "loginBtn"), Qt::LeftButton);
    QCOMPARE(form.result() == QDialog::Accepted, accepted);
    // userqry stands on the chosen user's row whether or not the password was accepted.
    QCOMPARE(hub->userqry->field(QStringLiteral("id")).toLongLong(), id);
    // Showing the login stored the password hashed before it was checked; Null stays Null.
    const QVariant now = storedPassword(t, id);
    QCOMPARE(now.isNull(), stored.isNull());
    if (!stored.isNull()) QVERIFY(users::isPasswordHash(now.toString()));
    if (accepted) {
        QVERIFY(d.asked.empty());
        QCOMPARE(users::currentUserName(*hub), QStringLiteral("张三"));
    } else {
        QCOMPARE(d.messages(), QStringList{QStringLiteral("密码不正确,请重新输入!")});
        QVERIFY(form.isVisible());
        QCOMPARE(child<QLineEdit>(&form, "upass")->text(), typed);  // kept for another try
    }
}

// Two rows share one name; choosing the second entry still checks against the first row, so its
// password two is refused and one is accepted, and the right that counts afterwards is that first
// row's 操作.
void TestUsers::loginTakesTheFirstOfTwoRowsWithOneName() {
    TestDatabase t;
    const qint64 first = addUser(t, QStringLiteral("王五"), QStringLiteral("one"), QStringLiteral("操作"));
    addUser(t, QStringLiteral("王五"), QStringLiteral("two"), QStringLiteral("管理"));
    auto hub = t.openHub();
    ScriptedDialogs d;
    users::TloginForm form(*hub);
    form.show();
    auto* uid = child<QComboBox>(&form, "UID");
    uid->setCurrentIndex(1);  // the second entry of the same name
    QTest::keyClicks(child<QLineEdit>(&form, "upass"), QStringLiteral("two"));
    QTest::mouseClick(child<QPushButton>(&form, "loginBtn"), Qt::LeftButton);
    QCOMPARE(d.messages(), QStringList{QStringLiteral("密码不正确,请重新输入!")});
    child<QLineEdit>(&form, "upass")->setText(QStringLiteral("one"));
    QTest::mouseClick(child<QPushButton>(&form, "loginBtn"), Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(hub->userqry->field(QStringLiteral("id")).toLongLong(), first);
    QCOMPARE(users::currentRight(*hub), QStringLiteral("操作"));
}

// With no users at all the login can only be left: login refuses, Escape does not close the
// window, and only exitBtn does, with result Rejected.
void TestUsers::loginWithEmptyUserTableOnlyLeadsOut() {
    TestDatabase t;
    auto hub = t.openHub();
    ScriptedDialogs d;
    users::TloginForm form(*hub);
    form.show();
    QTest::mouseClick(child<QPushButton>(&form, "loginBtn"), Qt::LeftButton);
    QCOMPARE(d.lastMessage(), QStringLiteral("请先选择用户ID!"));
    QTest::keyClick(&form, Qt::Key_Escape);  // no way out but the exit button
    QVERIFY(form.isVisible());
    QTest::mouseClick(child<QPushButton>(&form, "exitBtn"), Qt::LeftButton);
    QVERIFY(!form.isVisible());
    QCOMPARE(form.result(), int(QDialog::Rejected));
}

void TestUsers::rights_data() {
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("managementOrFinance");
    QTest::addColumn<bool>("managementOnly");
    // managementOrFinance() accepts 管理 and 财务, kManagement only 管理; the comparison is exact, so a
    // trailing blank or any other text holds neither.
    QTest::newRow("管理") << QStringLiteral("管理") << true << true;
    QTest::newRow("财务") << QStringLiteral("财务") << true << false;
    QTest::newRow("操作") << QStringLiteral("操作") << false << false;
    QTest::newRow("empty") << QString() << false << false;
    QTest::newRow("blank after 管理") << QStringLiteral("管理 ") << false << false;  // exact comparison
    QTest::newRow("other text") << QStringLiteral("经理") << false << false;
}

void TestUsers::rights() {
    QFETCH(QString, right);
    QFETCH(bool, managementOrFinance);
    QFETCH(bool, managementOnly);
    TestDatabase t;
    addUser(t, QStringLiteral("甲"), QVariant(), right);
    auto hub = t.openHub();
    // hasRight reads the current user from userqry, so it is opened first; 甲 is its only row.
    hub->userqry->open();
    QCOMPARE(users::hasRight(*hub, users::managementOrFinance()), managementOrFinance);
    QCOMPARE(users::hasRight(*hub, {users::kManagement}), managementOnly);
    QVERIFY(!users::hasRight(*hub, {QString()}));  // an empty right holds nothing, even if asked for
}

void TestUsers::refusalShowsTheMessage() {
    TestDatabase t;
    addUser(t, QStringLiteral("甲"), QVariant(), QStringLiteral("财务"));
    auto hub = t.openHub();
    hub->userqry->open();
    ScriptedDialogs d;
    // An allowed check shows nothing; a refused one shows the given text, or the default
    // 您没有权限使用此功能！ when none is given, with the Warning icon.
    QVERIFY(users::checkRight(*hub, users::managementOrFinance()));
    QVERIFY(d.asked.empty());
    QVERIFY(!users::checkRight(*hub, {users::kManagement},
                               QStringLiteral("管理权限才能将送货单改为未打印状态,!")));
    QCOMPARE(d.messages(), QStringList{QStringLiteral("管理权限才能将送货单改为未打印状态,!")});
    QVERIFY(!users::checkRight(*hub, {users::kManagement}));
    QCOMPARE(d.lastMessage(), QStringLiteral("您没有权限使用此功能！"));
    QCOMPARE(d.asked.back().icon, ui::Dialogs::Icon::Warning);
    // Each refusal is logged with who was refused; an allowed check leaves nothing.
    QCOMPARE(userLog(t), (QStringList{QStringLiteral("甲: 被拒绝：管理权限才能将送货单改为未打印状态,!"),
                                      QStringLiteral("甲: 被拒绝：您没有权限使用此功能！")}));
}

namespace {

// Which fixture user is logged in when the administration window opens.
enum class Who { Boss, Clerk };

// Users 老板 (管理) and 文员 (操作), and when asked a second manager 经理; logs in one of them (userqry
// stands on his row) and opens the administration window.
struct AdminFixture {
    TestDatabase t;
    // Declared after t and before form, so form, which holds a reference to the hub, is destroyed
    // before the hub, and the hub before the database.
    std::unique_ptr<data::DataHub> hub;
    std::unique_ptr<users::TepassForm> form;
    // Ids stay 0 for users not inserted; manager is only set when a second manager is asked for.
    qint64 boss = 0, clerk = 0, manager = 0;

    // Users are inserted before the hub opens so it sees them, and userqry is placed on the
    // logged-in user before the form is built, because the form reads the current user from it.
    explicit AdminFixture(Who who, bool secondManager = false) {
        boss = addUser(t, QStringLiteral("老板"), QVariant(), QStringLiteral("管理"));
        clerk = addUser(t, QStringLiteral("文员"), QVariant(), QStringLiteral("操作"));
        if (secondManager) manager = addUser(t, QStringLiteral("经理"), QVariant(), QStringLiteral("管理"));
        hub = t.openHub();
        hub->userqry->open();
        hub->userqry->locateKey(who == Who::Boss ? boss : clerk);
        form = std::make_unique<users::TepassForm>(*hub);
        form->show();
    }
    // Moves the form's own users() list, not userqry, so browsing never changes who is logged in.
    void selectInForm(qint64 key) { QVERIFY(form->users()->locateKey(key)); }

    // --- as the user does it ---------------------------------------------------------------------
    void activate() {
        // Accelerators and key clicks sent to the focus widget only reach the form once it is the
        // active window.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    QLineEdit* edit(const char* name) { return child<QLineEdit>(form.get(), name); }
    QComboBox* rightBox() { return child<QComboBox>(form.get(), "qxedit"); }
    ui::DataGrid* logGrid() { return child<ui::DataGrid>(form.get(), "loggrid"); }
    // The click gives the field focus and selectAll makes the typed text replace whatever was
    // there.
    void typeInto(const char* name, const QString& text) {
        QTest::mouseClick(edit(name), Qt::LeftButton);
        edit(name)->selectAll();
        typeText(edit(name), text);
    }
    // setCurrentIndex alone does not emit activated, which Qt emits only for a user's choice, so
    // it is emitted by hand to make the form react as to a pick.
    void pickRight(const QString& right) {
        const int i = rightBox()->findText(right);
        rightBox()->setCurrentIndex(i);
        emit rightBox()->activated(i);  // as the user picking it
    }
    // Clicks the centre of the first cell of the given row in ugrid, as a mouse would.
    void clickUser(int row) {
        QTableView* view = child<ui::DataGrid>(form.get(), "ugrid")->view();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          view->visualRect(view->model()->index(row, 0)).center());
    }
    void click(const char* button) {
        QTest::mouseClick(child<QPushButton>(form.get(), button), Qt::LeftButton);
    }
    // Sends Alt plus the key to whichever widget has focus, the way the buttons' accelerators are
    // reached.
    void accelerator(Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k, Qt::AltModifier); }
    // Counts rows whose name is NULL, empty or only blanks: ifnull turns NULL into an empty string
    // and trim removes the blanks.
    int storedWithoutName() {
        return t.count(QStringLiteral("usertable"), QStringLiteral("trim(ifnull(用户, '')) = ''"));
    }
    QString storedRight(qint64 id) {
        return t
            .scalar(QStringLiteral("select 权限 from usertable where id = :id"), {{QStringLiteral("id"), id}})
            .toString();
    }
    // Reads the names from the form's list, so it shows what the window offers rather than what
    // the file holds.
    QStringList shownUsers() {
        QStringList names;
        for (int r = 0; r < form->users()->count(); ++r)
            names << form->users()->value(r, QStringLiteral("用户")).toString();
        return names;
    }
};

// How the user leaves a pending row.
enum class Leave { OtherUser, Save, Close, EscInList };

}  // namespace

// Without 管理 a user sees his own row only, and changes there nothing but his password and job title;
// whatever else he tries is refused, logged, and leaves the file as it was.
void TestUsers::operatorChangesOnlyHisPasswordAndJob() {
    // The clerk sees only his own row, his name field is read-only, the right box disabled and the
    // log hidden.
    AdminFixture f(Who::Clerk);
    ScriptedDialogs d;
    f.activate();
    QCOMPARE(f.shownUsers(), QStringList{QStringLiteral("文员")});
    QVERIFY(f.edit("uedit")->isReadOnly());
    QVERIFY(!f.rightBox()->isEnabled());
    QVERIFY(!f.logGrid()->isVisible());

    // Blanks around the new password are typed on purpose: the stored hash must match 新密码1 without
    // them and must not match a shorter text.
    f.typeInto("pedit", QStringLiteral(" 新密码1 "));
    f.typeInto("zwedit", QStringLiteral("仓管"));
    // The save goes through the event loop, so QTRY waits until the confirmation has been shown.
    f.accelerator(Qt::Key_S);
    QTRY_COMPARE(d.messages(), QStringList{QStringLiteral("资料已保存!")});
    const QVariant stored = storedPassword(f.t, f.clerk);
    QVERIFY(users::isPasswordHash(stored.toString()));
    QVERIFY(users::passwordMatches(stored, QStringLiteral("新密码1")));
    QVERIFY(!users::passwordMatches(stored, QStringLiteral("新密码")));
    QVERIFY(f.edit("pedit")->text().isEmpty());  // a stored password is never shown
    QCOMPARE(f.t.count(QStringLiteral("usertable"), QStringLiteral("职务='仓管'")), 1);

    // Adding and deleting need 管理; so does a right or a name put into his row by other means.
    d.clear();
    f.click("addBtn");
    f.click("delBtn");
    // Sets 权限 straight in the form's dataset, getting round the disabled box, so that only the
    // save check stands between it and the file.
    f.form->users()->setField(QStringLiteral("权限"), users::kManagement);
    f.click("saveBtn");
    // The three refusals come in click order: add, delete, then the save of the changed right.
    QCOMPARE(d.messages(),
             (QStringList{users::kAddUserRefused, users::kDeleteUserRefused, users::kChangeUserRefused}));
    QVERIFY(f.form->users()->isModified());  // kept for correction
    // Escape in a field closes the window; the close asks about the pending row and the queued No
    // drops it.
    d.answer(ui::Dialogs::Button::No);       // closing asks, and No drops the row
    QTest::keyClick(f.edit("zwedit"), Qt::Key_Escape);
    QVERIFY(!f.form->isVisible());
    QCOMPARE(f.storedRight(f.clerk), QStringLiteral("操作"));
    QCOMPARE(f.t.count(QStringLiteral("usertable")), 2);
    QVERIFY(!users::hasRight(*f.hub, {users::kManagement}));

    // The job and password changes are logged, job first, without the password text; each refusal
    // follows with its message after 被拒绝：.
    QCOMPARE(userLog(f.t), (QStringList{QStringLiteral("文员: 用户 文员 的职务由 （空） 改为 仓管"),
                                        QStringLiteral("文员: 用户 文员 的密码已修改"),
                                        QStringLiteral("文员: 被拒绝：") + users::kAddUserRefused,
                                        QStringLiteral("文员: 被拒绝：") + users::kDeleteUserRefused,
                                        QStringLiteral("文员: 被拒绝：") + users::kChangeUserRefused}));
}

// A manager administers everybody and sees the log; a new user's password is stored hashed and opens
// the login from the next start, blanks around it ignored.
void TestUsers::managerAdministersEveryoneAndSeesTheLog() {
    AdminFixture f(Who::Boss);
    ScriptedDialogs d;
    f.activate();
    QCOMPARE(f.shownUsers(), (QStringList{QStringLiteral("老板"), QStringLiteral("文员")}));
    QVERIFY(f.logGrid()->isVisible());
    QVERIFY(f.rightBox()->isEnabled());

    // The right is changed on the clerk's row, and Alt+A then starts a new row; the pending change
    // is stored first, as the check of 财务 in the file shows.
    f.selectInForm(f.clerk);
    f.pickRight(users::kFinance);
    f.accelerator(Qt::Key_A);  // settles the change first
    QTRY_COMPARE(f.form->users()->state(), data::Dataset::State::Insert);
    // No click is needed here because adding a row leaves the focus in uedit.
    typeText(f.edit("uedit"), QStringLiteral("新人"));
    f.typeInto("pedit", QStringLiteral("secret"));
    f.pickRight(users::kOperator);
    f.accelerator(Qt::Key_S);
    // Three rows means the new user was stored alongside the two fixture users.
    QTRY_COMPARE(f.t.count(QStringLiteral("usertable")), 3);
    QCOMPARE(f.storedRight(f.clerk), users::kFinance);
    const QVariant stored = f.t.scalar(QStringLiteral("select 密码 from usertable where 用户='新人'"));
    QVERIFY(users::isPasswordHash(stored.toString()));

    const QStringList expected{QStringLiteral("老板: 用户 文员 的权限由 操作 改为 财务"),
                               QStringLiteral("老板: 增加用户 新人，权限 操作")};
    QCOMPARE(userLog(f.t), expected);
    // The form's log list shows the newest entry first, so row 0 is the added user while the file
    // order above is oldest first.
    QTRY_COMPARE(f.form->userLog()->count(), 2);  // newest first
    QCOMPARE(f.form->userLog()->value(0, QStringLiteral("内容")).toString(),
             QStringLiteral("增加用户 新人，权限 操作"));

    // The login uses the same hub and the typed password has a leading blank, which the blanks
    // rule ignores.
    users::TloginForm login(*f.hub);
    login.show();
    auto* uid = child<QComboBox>(&login, "UID");
    uid->setCurrentIndex(uid->findText(QStringLiteral("新人")));
    QTest::keyClicks(child<QLineEdit>(&login, "upass"), QStringLiteral(" secret"));
    QTest::mouseClick(child<QPushButton>(&login, "loginBtn"), Qt::LeftButton);
    QCOMPARE(login.result(), int(QDialog::Accepted));
}

// The last manager keeps his right: taking it from him is refused and the row kept for correction;
// with a second manager it is allowed, and the window then shows him his own row only.
void TestUsers::theLastManagerKeepsTheRight_data() {
    QTest::addColumn<bool>("secondManager");
    // Without a second manager the change is refused and the row kept; with one it is stored.
    QTest::newRow("the only manager") << false;
    QTest::newRow("with a second manager") << true;
}

void TestUsers::theLastManagerKeepsTheRight() {
    QFETCH(bool, secondManager);
    AdminFixture f(Who::Boss, secondManager);
    ScriptedDialogs d;
    f.activate();
    f.selectInForm(f.boss);
    f.pickRight(users::kOperator);
    f.click("saveBtn");
    if (!secondManager) {
        QCOMPARE(d.messages(), QStringList{users::kLastManagementKept});
        QCOMPARE(d.asked.back().icon, ui::Dialogs::Icon::Warning);
        QCOMPARE(f.storedRight(f.boss), users::kManagement);
        // The row stays in Edit with the refused right still pending, for correction.
        QCOMPARE(f.form->users()->state(), data::Dataset::State::Edit);
        QVERIFY(users::hasRight(*f.hub, {users::kManagement}));
        // This refusal writes nothing into the log.
        QVERIFY(userLog(f.t).isEmpty());
        // The file refuses it by itself too (another copy, another tool going through the program's
        // rules or not).
        QVERIFY_THROWS_EXCEPTION(
            data::DbError, data::exec(f.t.db(), data::Statement{"delete from usertable where 权限='管理'"}));
        return;
    }
    QCOMPARE(d.messages(), QStringList{QStringLiteral("资料已保存!")});
    QCOMPARE(f.storedRight(f.boss), users::kOperator);
    // Rights are read again at each check, so the saved right counts at once for the next call.
    QVERIFY(!users::hasRight(*f.hub, {users::kManagement}));  // from the next check on
    QCOMPARE(users::currentUserName(*f.hub), QStringLiteral("老板"));
    // After the save the list shrinks to his own row; QTRY waits for the refresh.
    QTRY_COMPARE(f.shownUsers(), QStringList{QStringLiteral("老板")});
    QVERIFY(!f.rightBox()->isEnabled());
    QVERIFY(!f.logGrid()->isVisible());
    QCOMPARE(userLog(f.t), QStringList{QStringLiteral("老板: 用户 老板 的权限由 管理 改为 操作")});
}

// Rights are asked at each use: a manager whose right another copy took meanwhile is refused what he
// could do when the window opened.
void TestUsers::rightTakenMeanwhileIsRefusedAtTheNextAction() {
    // A second manager makes it possible to take 老板's right without breaking the last-manager
    // rule.
    AdminFixture f(Who::Boss, true);
    ScriptedDialogs d;
    f.selectInForm(f.clerk);
    // The right is changed straight in the file and userqry refreshed, as if another copy of the
    // program had done it while the window was open.
    data::exec(f.t.db(), data::Statement{"update usertable set 权限='操作' where 用户='老板'"});
    f.hub->userqry->refresh();
    f.click("delBtn");
    f.typeInto("zwedit", QStringLiteral("会计"));
    f.click("saveBtn");
    // The delete is refused with kDeleteUserRefused and the save of the clerk's changed job with
    // kOtherUserRefused, though the window opened with 老板 still a manager.
    QCOMPARE(d.messages(), (QStringList{users::kDeleteUserRefused, users::kOtherUserRefused}));
    QCOMPARE(f.t.count(QStringLiteral("usertable")), 3);
    QCOMPARE(f.t.count(QStringLiteral("usertable"), QStringLiteral("职务='会计'")), 0);
}

// In a file where nobody holds 管理 (possible before these rules) whoever logs in administers, so that
// the right can be given again; from then on the rules hold.
void TestUsers::withoutAnyManagerTheRightCanBeGivenAgain() {
    TestDatabase t;
    const qint64 clerk = addUser(t, QStringLiteral("文员"), QVariant(), QStringLiteral("操作"));
    const qint64 other = addUser(t, QStringLiteral("司机"), QVariant(), QStringLiteral("操作"));
    auto hub = t.openHub();
    hub->userqry->open();
    hub->userqry->locateKey(other);
    ScriptedDialogs d;
    users::TepassForm form(*hub);
    form.show();
    // Nobody holds 管理, so the logged-in 司机 sees and may change every row.
    QCOMPARE(form.users()->count(), 2);
    QVERIFY(form.users()->locateKey(clerk));
    auto* box = child<QComboBox>(&form, "qxedit");
    const int i = box->findText(users::kManagement);
    box->setCurrentIndex(i);
    emit box->activated(i);
    QTest::mouseClick(child<QPushButton>(&form, "saveBtn"), Qt::LeftButton);
    // Giving 管理 to the clerk restores a manager in the file.
    QCOMPARE(t.count(QStringLiteral("usertable"), QStringLiteral("权限='管理'")), 1);
    // 司机 is back under the rules: his own row only.
    QTRY_COMPARE(form.users()->count(), 1);
    QCOMPARE(form.users()->field(QStringLiteral("id")).toLongLong(), other);
}

// A file from before keeps its passwords as text: the program brings the file up to date (a copy aside
// first, holding them as they were), and the first login window stores them hashed, once.
void TestUsers::plainPasswordsOfAnOlderFileAreHashedOnce() {
    // env supplies the folder for the older file and tells whether the program folder names a
    // server.
    TestDatabase env;  // the clock and the program folder
    if (env.onServer())
        QSKIP(
            "an older trfp.mdb and the copy made before migrating it are the file's alone: the program "
            "folder names a server here, which opens instead of the file");
    const QString path = env.dir() + QStringLiteral("/older.mdb");
    {
        // A separate connection named older builds the file; the inner scope ends its QSqlDatabase
        // handle before removeDatabase, which Qt expects to have no live handles left.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        // Only the first two built-in migrations run, so the file has schema version 2 and still
        // holds passwords as text.
        data::migrate(db, path, data::builtInMigrations().mid(0, 2));  // the schema before the hashes
        QCOMPARE(data::schemaVersion(db), 2);
        // Three kinds of stored password: text with blanks, NULL, and an empty string, each
        // checked below after hashing.
        for (const auto& [name, password] :
             {std::pair{"甲", QVariant(QStringLiteral(" pw1 "))}, std::pair{"乙", QVariant()},
              std::pair{"丙", QVariant(QString(QLatin1String("")))}})
            data::exec(db, data::Statement{"insert into usertable (用户, 密码, 权限) values (:u, :p, '管理')"}
                               .bind(QStringLiteral("u"), QString::fromUtf8(name))
                               .bind(QStringLiteral("p"), password));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));

    data::DataHub hub;
    // An empty returned string means the file opened; the .bak-2 copy shows the migration set the
    // version-2 file aside first.
    QCOMPARE(hub.openDatabaseFile(path), QString());
    QVERIFY(QFile::exists(path + QStringLiteral(".bak-2")));
    ScriptedDialogs d;
    // Showing the login window is what hashes the passwords.
    users::TloginForm login(hub);
    login.show();
    const auto stored = [&](const char* name) {
        return data::scalar(hub.cnn, data::Statement{"select 密码 from usertable where 用户=:u"}.bind(
                                         QStringLiteral("u"), QString::fromUtf8(name)));
    };
    const QVariant first = stored("甲");
    QVERIFY(users::isPasswordHash(first.toString()));
    QVERIFY(users::passwordMatches(first, QStringLiteral("pw1")));
    QVERIFY(users::isPasswordHash(stored("丙").toString()));
    QVERIFY(users::passwordMatches(stored("丙"), QStringLiteral("  ")));  // an empty text, as before
    QVERIFY(stored("乙").isNull());
    // hashPlainPasswords returns how many it hashed; 0 on a second run, and the unchanged hash of
    // 甲 below, show no hash is hashed again.
    QCOMPARE(users::hashPlainPasswords(hub.cnn), 0);  // nothing left: hashed once
    QCOMPARE(stored("甲"), first);

    // The login checks against the hash, with the blanks rule.
    auto* uid = child<QComboBox>(&login, "UID");
    uid->setCurrentIndex(uid->findText(QStringLiteral("甲")));
    QTest::keyClicks(child<QLineEdit>(&login, "upass"), QStringLiteral("pw1 "));
    QTest::mouseClick(child<QPushButton>(&login, "loginBtn"), Qt::LeftButton);
    QCOMPARE(login.result(), int(QDialog::Accepted));
    QVERIFY(d.asked.empty());
}

void TestUsers::browsingUsersLeavesTheCurrentUser() {
    AdminFixture f(Who::Boss);
    ScriptedDialogs d;
    f.selectInForm(f.clerk);
    // The fields show the clerk's name and right once he is selected in the list.
    QCOMPARE(child<QLineEdit>(f.form.get(), "uedit")->text(), QStringLiteral("文员"));
    QCOMPARE(child<QComboBox>(f.form.get(), "qxedit")->currentText(), QStringLiteral("操作"));
    QTest::mouseClick(child<QPushButton>(f.form.get(), "closeBtn"), Qt::LeftButton);
    // After the window closes, 老板 is still logged in and still holds 管理, and no dialog was shown.
    QCOMPARE(users::currentUserName(*f.hub), QStringLiteral("老板"));
    QVERIFY(users::checkRight(*f.hub, {users::kManagement}));
    QVERIFY(d.asked.empty());
}

void TestUsers::ownRightChangeCountsFromTheNextCheck() {
    AdminFixture f(Who::Boss, true);
    ScriptedDialogs d;
    QVERIFY(users::hasRight(*f.hub, {users::kManagement}));
    f.selectInForm(f.boss);
    f.pickRight(QStringLiteral("财务"));
    // Picking a right only changes the pending row; hasRight still answers from the stored right
    // until the save.
    QCOMPARE(f.form->users()->state(), data::Dataset::State::Edit);
    QVERIFY(users::hasRight(*f.hub, {users::kManagement}));  // not saved yet
    QTest::mouseClick(child<QPushButton>(f.form.get(), "saveBtn"), Qt::LeftButton);
    QCOMPARE(d.messages(), QStringList{QStringLiteral("资料已保存!")});
    QCOMPARE(f.storedRight(f.boss), QStringLiteral("财务"));
    // After the save 财务 counts: 管理 is gone but management-or-finance holds, and the same user
    // stays logged in.
    QVERIFY(!users::hasRight(*f.hub, {users::kManagement}));
    QVERIFY(users::hasRight(*f.hub, users::managementOrFinance()));
    QCOMPARE(users::currentUserName(*f.hub), QStringLiteral("老板"));
}

// Saving with nothing pending still shows 资料已保存! with no icon, yet writes no row and no log entry.
void TestUsers::saveWithNothingPendingStillConfirms() {
    AdminFixture f(Who::Boss);
    ScriptedDialogs d;
    f.selectInForm(f.clerk);
    QTest::mouseClick(child<QPushButton>(f.form.get(), "saveBtn"), Qt::LeftButton);
    QCOMPARE(d.messages(), QStringList{QStringLiteral("资料已保存!")});
    QCOMPARE(d.asked.back().icon, ui::Dialogs::Icon::None);
    QCOMPARE(d.asked.back().caption, QStringLiteral("信息"));
    QCOMPARE(f.t.count(QStringLiteral("usertable")), 2);
    QVERIFY(userLog(f.t).isEmpty());
}

void TestUsers::addingAUser() {
    AdminFixture f(Who::Boss);
    ScriptedDialogs d;
    QTest::mouseClick(child<QPushButton>(f.form.get(), "addBtn"), Qt::LeftButton);
    // A new row starts with an empty name field.
    QVERIFY(child<QLineEdit>(f.form.get(), "uedit")->text().isEmpty());
    typeText(child<QLineEdit>(f.form.get(), "uedit"), QStringLiteral("新人"));
    QTest::keyClicks(child<QLineEdit>(f.form.get(), "pedit"), QStringLiteral("secret"));
    typeText(child<QLineEdit>(f.form.get(), "zwedit"), QStringLiteral("会计"));
    f.pickRight(QStringLiteral("财务"));
    QTest::mouseClick(child<QPushButton>(f.form.get(), "saveBtn"), Qt::LeftButton);
    QCOMPARE(f.t.count(QStringLiteral("usertable"),
                       QStringLiteral("用户 = '新人' and 职务 = '会计' and 权限 = '财务'")),
             1);
    QVERIFY(users::passwordMatches(f.t.scalar(QStringLiteral("select 密码 from usertable where 用户='新人'")),
                                   QStringLiteral("secret")));
    QCOMPARE(users::currentUserName(*f.hub), QStringLiteral("老板"));
    // userqry sees the new row too, so the user is offered at the next login.
    QCOMPARE(f.hub->userqry->count(), 3);  // he can log in at the next start
}

void TestUsers::deletingAskesAndOwnRowIsRefused() {
    AdminFixture f(Who::Boss);
    ScriptedDialogs d;
    auto* del = child<QPushButton>(f.form.get(), "delBtn");
    // Deleting the logged-in user's own row is refused outright, without a question.
    f.selectInForm(f.boss);
    QTest::mouseClick(del, Qt::LeftButton);
    QCOMPARE(d.messages(), QStringList{QStringLiteral("不能删除当前登录的用户!")});
    QCOMPARE(f.t.count(QStringLiteral("usertable")), 2);

    d.clear();
    f.selectInForm(f.clerk);
    // The queued No answers the delete question, so nothing is deleted; the next click is answered
    // Yes and removes the clerk's row and logs it.
    d.answer(ui::Dialogs::Button::No);
    QTest::mouseClick(del, Qt::LeftButton);
    QCOMPARE(d.messages(), QStringList{QStringLiteral("您是否真的要删除这笔用户记录吗?")});
    QCOMPARE(d.asked.back().icon, ui::Dialogs::Icon::Question);
    QCOMPARE(f.t.count(QStringLiteral("usertable")), 2);

    d.answer(ui::Dialogs::Button::Yes);
    QTest::mouseClick(del, Qt::LeftButton);
    QCOMPARE(f.t.count(QStringLiteral("usertable")), 1);
    QCOMPARE(users::currentUserName(*f.hub), QStringLiteral("老板"));
    QCOMPARE(userLog(f.t), QStringList{QStringLiteral("老板: 删除用户 文员，权限 操作")});
}

void TestUsers::aUserIsNeverStoredWithoutAName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("leave");
    QTest::addColumn<QStringList>("told");
    // One refusal text for every way a nameless row with something typed in it is left; a row with
    // nothing typed is dropped without a word.
    const QString refusal = QStringLiteral("用户名不能为空，请输入用户名!");
    QTest::newRow("nothing typed, another user chosen")
        << QString() << QString() << int(Leave::OtherUser) << QStringList{};
    QTest::newRow("a password, another user chosen")
        << QString() << QStringLiteral("secret") << int(Leave::OtherUser) << QStringList{refusal};
    QTest::newRow("a password, 保存")
        << QString() << QStringLiteral("secret") << int(Leave::Save) << QStringList{refusal};
    // A single blank counts as no name; closing first asks whether to save, and the Yes then meets
    // the refusal.
    QTest::newRow("a blank name, 关闭 and Yes")
        << QStringLiteral(" ") << QStringLiteral("secret") << int(Leave::Close)
        << QStringList{ui::kSaveQuestion, refusal};
    QTest::newRow("a password, Esc in the list drops it")
        << QString() << QStringLiteral("secret") << int(Leave::EscInList) << QStringList{};
}

void TestUsers::aUserIsNeverStoredWithoutAName() {
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(int, leave);
    QFETCH(QStringList, told);
    AdminFixture f(Who::Boss);
    ScriptedDialogs d;
    f.activate();
    data::Dataset* rows = f.form->users();
    // Alt+A starts a new row and must put the focus in uedit, where the name is typed.
    f.accelerator(Qt::Key_A);
    QTRY_COMPARE(rows->state(), data::Dataset::State::Insert);
    QVERIFY(f.edit("uedit")->hasFocus());
    // An empty name or password in the data row means that field is left untouched.
    if (!name.isEmpty()) typeText(f.edit("uedit"), name);
    if (!password.isEmpty()) f.typeInto("pedit", password);
    switch (Leave(leave)) {
        case Leave::OtherUser:
            f.clickUser(1);
            break;
        case Leave::Save:
            f.accelerator(Qt::Key_S);
            QTRY_VERIFY(!d.asked.empty());
            break;
        case Leave::Close:
            d.answer(ui::Dialogs::Button::Yes);
            QTest::mouseClick(child<QPushButton>(f.form.get(), "closeBtn"), Qt::LeftButton);
            break;
        case Leave::EscInList:
            // Clicking the current row puts the focus in the list without moving it, so the Escape
            // that follows reaches the list and cancels the new row.
            f.clickUser(rows->currentRow());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
    }
    // However the row was left, the window stays open, the file still holds two users and none
    // without a name.
    QCOMPARE(d.messages(), told);
    QCOMPARE(f.t.count(QStringLiteral("usertable")), 2);
    QCOMPARE(f.storedWithoutName(), 0);
    QVERIFY(f.form->isVisible());
    if (told.isEmpty()) {  // dropped: nothing was left to keep
        QCOMPARE(rows->count(), 2);
        QVERIFY(!rows->isModified());
        return;
    }
    QCOMPARE(d.asked.back().icon, ui::Dialogs::Icon::Warning);
    // Still there to be mended: a name, and 保存 stores the user with what was typed.
    QCOMPARE(rows->state(), data::Dataset::State::Insert);
    QCOMPARE(f.edit("pedit")->text(), password);
    f.typeInto("uedit", QStringLiteral("新人"));
    f.accelerator(Qt::Key_S);
    QTRY_COMPARE(f.t.count(QStringLiteral("usertable"), QStringLiteral("用户='新人'")), 1);
    QVERIFY(users::passwordMatches(f.t.scalar(QStringLiteral("select 密码 from usertable where 用户='新人'")),
                                   password));
    QCOMPARE(f.hub->userqry->count(), 3);  // in the login list from the next start
}

void TestUsers::closingWithAChangedUserAsks_data() {
    QTest::addColumn<int>("answer");
    // how picks the way the window is closed, each with the queued answer to the save question.
    QTest::addColumn<int>("how");  // 0 关闭, 1 Esc, 2 the window's X
    QTest::addColumn<bool>("closes");
    QTest::newRow("Yes stores, 关闭") << int(ui::Dialogs::Button::Yes) << 0 << true;
    QTest::newRow("No drops, Esc") << int(ui::Dialogs::Button::No) << 1 << true;
    QTest::newRow("Cancel stays, X") << int(ui::Dialogs::Button::Cancel) << 2 << false;
}

void TestUsers::closingWithAChangedUserAsks() {
    QFETCH(int, answer);
    QFETCH(int, how);
    QFETCH(bool, closes);
    AdminFixture f(Who::Boss);
    ScriptedDialogs d;
    f.activate();
    f.selectInForm(f.clerk);
    f.typeInto("zwedit", QStringLiteral("仓管"));
    d.answer(ui::Dialogs::Button(answer));
    if (how == 0)
        QTest::mouseClick(child<QPushButton>(f.form.get(), "closeBtn"), Qt::LeftButton);
    else if (how == 1)
        QTest::keyClick(f.edit("zwedit"), Qt::Key_Escape);
    else
        f.form->close();
    QCOMPARE(d.messages(), QStringList{ui::kSaveQuestion});
    QCOMPARE(f.form->isVisible(), !closes);
    const bool stored = answer == int(ui::Dialogs::Button::Yes);
    QCOMPARE(f.t.count(QStringLiteral("usertable"), QStringLiteral("职务='仓管'")), stored ? 1 : 0);
    // A close leaves nothing pending, while Cancel keeps the window open with the change still
    // pending.
    QCOMPARE(f.form->users()->isModified(), !closes);
    // No drops the typed job, so the field goes back to the clerk's empty job; Yes and Cancel both
    // keep 仓管 in the field.
    QCOMPARE(f.edit("zwedit")->text(),
             answer == int(ui::Dialogs::Button::No) ? QString() : QStringLiteral("仓管"));
}

// QTEST_MAIN provides main with a QApplication, which the widget tests need.
QTEST_MAIN(TestUsers)
#include "tst_users.moc"
