/*
 * Builds the modal login dialog and lets a user through once a name from the list and its password
 * match. The constructor lays out a band, a list of names (UID_), a password field and two
 * buttons; paintEvent draws the band's gradient behind them. Each showing first hashes, once per
 * run, any passwords still stored as text, then opens userqry if it is closed and refills the list
 * from it. Picking a name moves userqry to that user at once, and login picks it again before
 * checkLogin decides whether to accept or warn. Escape is ignored and the window has no close box,
 * so "&X 退出" is the only way to reject.
 */
#include "users/TloginForm.h"

#include "data/DataHub.h"
#include "data/DbError.h"
#include "ui/Dialogs.h"
#include "users/Login.h"
#include "users/Passwords.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace users {

TloginForm::TloginForm(data::DataHub& hub, QWidget* parent) : QDialog(parent), hub_(hub) {
    setObjectName(QStringLiteral("TloginForm"));
    setWindowTitle(QStringLiteral("登录"));
    setModal(true);
    // No close box: the way out is "&X 退出".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(420, 260);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    // The picture band: product name and the version marks.
    auto* band = new QWidget(this);
    // The band's height of 86 has to match the 86 used in paintEvent, or the gradient and the
    // labels drawn over it would not line up.
    band->setFixedHeight(86);
    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(20, 10, 20, 10);
    auto* product = new QLabel(QStringLiteral("Tarvel送货单打印管理软件"), band);
    QFont pf = product->font();
    pf.setPixelSize(20);
    pf.setBold(true);
    product->setFont(pf);
    // The band paints nothing of its own, so the labels need a light colour to stand out against
    // the gradient that paintEvent draws.
    product->setStyleSheet(QStringLiteral("color: white;"));
    auto* version = new QLabel(QStringLiteral(" V1.9"), band);
    version->setObjectName(QStringLiteral("versionLabel"));
    auto* edition = new QLabel(QStringLiteral("专业版"), band);
    edition->setObjectName(QStringLiteral("editionLabel"));
    for (QLabel* l : {version, edition}) {
        QFont f = l->font();
        f.setPixelSize(15);
        f.setBold(true);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: #ffe082;"));
    }
    bandLayout->addWidget(product);
    bandLayout->addWidget(version);
    bandLayout->addStretch(1);
    // The stretch pushes the edition mark to the right edge, and AlignBottom sets it on the
    // product name's baseline side.
    bandLayout->addWidget(edition, 0, Qt::AlignBottom);
    v->addWidget(band);

    auto* form = new QGridLayout;
    form->setContentsMargins(60, 18, 60, 8);
    form->setVerticalSpacing(10);
    UID_ = new QComboBox(this);
    UID_->setObjectName(QStringLiteral("UID"));
    UID_->setEditable(false);  // a name can only be chosen from the list
    upass_ = new QLineEdit(this);
    upass_->setObjectName(QStringLiteral("upass"));
    upass_->setEchoMode(QLineEdit::Password);
    form->addWidget(new QLabel(QStringLiteral("用户ID:"), this), 0, 0);
    form->addWidget(UID_, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("密  码："), this), 1, 0);
    form->addWidget(upass_, 1, 1);
    form->setColumnStretch(1, 1);
    v->addLayout(form);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(60, 4, 60, 8);
    loginBtn_ = new QPushButton(QStringLiteral("&L 登录"), this);
    loginBtn_->setObjectName(QStringLiteral("loginBtn"));
    // As the default button, login is triggered by Enter pressed in the password field.
    loginBtn_->setDefault(true);
    exitBtn_ = new QPushButton(QStringLiteral("&X 退出"), this);
    exitBtn_->setObjectName(QStringLiteral("exitBtn"));
    // With autoDefault off, the exit button never takes over Enter when it has focus.
    exitBtn_->setAutoDefault(false);
    buttons->addWidget(loginBtn_);
    buttons->addStretch(1);
    buttons->addWidget(exitBtn_);
    v->addLayout(buttons);
    v->addStretch(1);

    auto* status = new QLabel(QStringLiteral("用户ID请选择，初始密码为空!"), this);
    status->setObjectName(QStringLiteral("statusLine"));
    status->setFrameShape(QFrame::StyledPanel);
    status->setContentsMargins(6, 2, 6, 2);
    v->addWidget(status);

    connect(loginBtn_, &QPushButton::clicked, this, &TloginForm::login);
    connect(exitBtn_, &QPushButton::clicked, this, &TloginForm::quit);
    // activated fires only when the user picks a name, not when fillUserList sets the index. If
    // the move fails the error is shown and the name stays picked in the list.
    connect(UID_, &QComboBox::activated, this, [this](int index) {
        try {
            chooseUser(*hub_.userqry, UID_->itemText(index));
        } catch (const data::DbError& e) {
            ui::dialogs().error(e.text());
        }
    });
}

void TloginForm::showEvent(QShowEvent* event) {
    // The flag is set before the call, so a failed hashing is not tried again in this run. While
    // there is no connection the flag stays false and a later showing tries again.
    if (!passwordsHashed_ && hub_.isConnected()) {
        // Before anybody reads a password: those of a file from before, or written by another tool,
        // are stored hashed from now on (the copy made aside when the file was brought up to date
        // still holds them as they were). Once a run; the login works on them either way.
        passwordsHashed_ = true;
        try {
            // userqry is refreshed only when some rows were hashed and it is already open, so that
            // it holds the stored values and not the old plain text.
            if (hashPlainPasswords(hub_.cnn) > 0 && hub_.userqry->isOpen()) hub_.userqry->refresh();
        } catch (const data::DbError& e) {
            ui::dialogs().error(e.text());
        }
    }
    // Each activation opens the user view if it is not open; an open view stays where it stands.
    try {
        // An error is only reported, and the list is still filled; a closed view leaves it empty.
        if (!hub_.userqry->isOpen()) hub_.userqry->open();
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
    }
    fillUserList();
    QDialog::showEvent(event);
}

void TloginForm::fillUserList() {
    // The chosen name is kept as text because clear() drops the index, and the same name may sit
    // at another position after the refill.
    const QString chosen = UID_->currentIndex() >= 0 ? UID_->currentText() : QString();
    UID_->clear();
    const data::Dataset* users = hub_.userqry;
    if (users->isOpen())
        for (int r = 0; r < users->count(); ++r)
            UID_->addItem(data::textOf(users->value(r, QStringLiteral("用户"))));
    // If the kept name no longer appears, findText gives -1 and no name is left chosen.
    UID_->setCurrentIndex(chosen.isEmpty() ? -1 : UID_->findText(chosen));
}

void TloginForm::login() {
    // When nothing is chosen, userqry is left where it is, and checkLogin turns the false flag
    // into NoUserChosen.
    const bool chosen = UID_->currentIndex() >= 0;
    if (chosen) {
        try {
            // The first row with the chosen name is the current user's.
            chooseUser(*hub_.userqry, UID_->currentText());
        } catch (const data::DbError& e) {
            ui::dialogs().error(e.text());
            // If the move fails, the password is never checked, so there is no login against
            // whichever row userqry happened to be on.
            return;
        }
    }
    switch (checkLogin(*hub_.userqry, chosen, upass_->text())) {
        case LoginResult::NoUserChosen:
            ui::dialogs().warn(QStringLiteral("请先选择用户ID!"));
            return;
        case LoginResult::WrongPassword:
            // Focus goes back to the password so the user can type it again; the chosen name is
            // kept.
            upass_->setFocus();
            ui::dialogs().warn(QStringLiteral("密码不正确,请重新输入!"));
            return;
        case LoginResult::Success:
            accept();
            return;
    }
}

void TloginForm::quit() {
    reject();
}

void TloginForm::keyPressEvent(QKeyEvent* event) {
    // The key is dropped before QDialog sees it, because QDialog would otherwise reject on Escape.
    if (event->key() == Qt::Key_Escape) return;  // only "&X 退出" leaves
    QDialog::keyPressEvent(event);
}

void TloginForm::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // The gradient runs from the top-left corner to the band's bottom-right, over the same
    // 86-pixel strip it fills.
    QLinearGradient g(0, 0, width(), 86);
    g.setColorAt(0, QColor(31, 78, 140));
    g.setColorAt(1, QColor(74, 144, 206));
    p.fillRect(QRect(0, 0, width(), 86), g);
    // The base class paints after the fill, so the band's child widgets show on top of the
    // gradient.
    QDialog::paintEvent(event);
}

}  // namespace users
