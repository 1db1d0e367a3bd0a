#pragma once
// The whole program on a test database, driven as a user drives it: the main window with every
// window made, the login answered, the dialog layer scripted from before the main window exists.
#include "TestDatabase.h"
#include "app/Application.h"
#include "app/TForm1.h"
#include "data/DataHub.h"
#include "data/Environment.h"
#include "ui/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace apptest {

using ui::ScriptedDialogs;

template <typename T = QWidget>
T* child(QObject* w, const QString& name) {
    T* c = w->findChild<T*>(name);
    if (!c) qFatal("no control %s", qPrintable(name));
    return c;
}

// Runs act on the modal window named name as soon as it is on the screen (modal windows block). The
// watch ends when the returned timer goes.
using ModalWatch = std::unique_ptr<QTimer>;
[[nodiscard]] inline ModalWatch onModal(const QString& name, std::function<void(QDialog*)> act) {
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(5);
    QTimer* t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, name, act] {
        auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!w || w->objectName() != name) return;
        t->stop();
        act(w);
    });
    timer->start();
    return timer;
}

inline ModalWatch loginAs(const QString& user) {
    return onModal(QStringLiteral("TloginForm"), [user](QDialog* w) {
        auto* uid = child<QComboBox>(w, QStringLiteral("UID"));
        uid->setCurrentIndex(uid->findText(user));
        QTest::mouseClick(child<QPushButton>(w, QStringLiteral("loginBtn")), Qt::LeftButton);
    });
}

inline qint64 addUser(TestDatabase& t, const QString& name, const QString& right, int tips) {
    return t.insert(
        QStringLiteral("usertable"),
        {{QStringLiteral("用户"), name}, {QStringLiteral("权限"), right}, {QStringLiteral("提示"), tips}});
}

// The program on a test database: dialogs scripted from before the main window exists.
struct Program {
    TestDatabase t;
    ScriptedDialogs d;
    std::unique_ptr<app::Application> program;
    ModalWatch login;

    Program() {
        t.addDeliveredRows();
        data::env().tipsIntervalMs = 2;
    }
    app::TForm1& form() {
        if (!program) program = std::make_unique<app::Application>();
        return program->mainWindow();
    }
    data::DataHub& hub() { return *form().hub(); }
    bool start(const QString& user = QStringLiteral("系统管理员")) {
        form();
        login = loginAs(user);
        return program->start();
    }

    // Makes the main window the active one and keeps it so: on a loaded machine the platform may tell
    // of the closed login window's activation only after the main window was shown, and keys typed
    // meanwhile would go to the login window. True once the main window stayed active for a moment.
    bool activateMainWindow() {
        QElapsedTimer clock;
        clock.start();
        int steady = 0;
        while (steady < 5 && clock.elapsed() < 10000) {
            QCoreApplication::processEvents();
            if (QApplication::activeWindow() == &form()) {
                ++steady;
            } else {
                steady = 0;
                form().activateWindow();
                QApplication::setActiveWindow(&form());
            }
            QTest::qWait(10);
        }
        return steady >= 5;
    }
};

}  // namespace apptest
