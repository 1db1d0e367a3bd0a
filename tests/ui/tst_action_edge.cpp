// The edge of every action: an exception of any type thrown by a button, an accelerator or a timer is
// told and the program goes on; and a zero character ends the text typed into any line edit.
#include "TestDatabase.h"
#include "app/Application.h"
#include "data/DataHub.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "stock/TSpForm.h"
#include "ui/DataGrid.h"
#include "ui/ScriptedDialogs.h"

#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <new>
#include <stdexcept>

using ui::Dialogs;

namespace {

enum class Thrown { OutOfMemory, RuntimeError, DatabaseError, Refusal, NoExceptionClass };

void throwOne(Thrown what) {
    switch (what) {
        case Thrown::OutOfMemory:
            throw std::bad_alloc();
        case Thrown::RuntimeError:
            throw std::runtime_error("找不到打印机");
        case Thrown::DatabaseError:
            throw data::DbError(QStringLiteral("磁盘已满"));
        case Thrown::Refusal:
            throw data::Refusal(QStringLiteral("商品编号不能为空"));
        case Thrown::NoExceptionClass:
            throw 42;
    }
}

const QString kNul = QString(QChar(0));

}  // namespace

Q_DECLARE_METATYPE(Thrown)

class TstActionEdge : public QObject {
    Q_OBJECT
  private slots:
    // Each row pairs a throw with the exact text told and its icon: the rule's refusal is told as
    // its own text with a warning icon, while each of the other four rows is told behind the same
    // "操作没有完成：" opening with a critical icon.
    void anExceptionEndsOnlyItsAction_data() {
        QTest::addColumn<Thrown>("thrown");
        QTest::addColumn<QString>("told");
        QTest::addColumn<Dialogs::Icon>("icon");
        QTest::newRow("out of memory")
            << Thrown::OutOfMemory << "操作没有完成：要处理的内容太大，内存不够。请减少输入的内容后再试。"
            << Dialogs::Icon::Critical;
        QTest::newRow("runtime error")
            << Thrown::RuntimeError << "操作没有完成：找不到打印机" << Dialogs::Icon::Critical;
        QTest::newRow("database error")
            << Thrown::DatabaseError << "操作没有完成：磁盘已满" << Dialogs::Icon::Critical;
        QTest::newRow("a rule's refusal") << Thrown::Refusal << "商品编号不能为空" << Dialogs::Icon::Warning;
        QTest::newRow("no exception class")
            << Thrown::NoExceptionClass << "操作没有完成：发生了无法识别的错误。" << Dialogs::Icon::Critical;
    }
    void anExceptionEndsOnlyItsAction() {
        QFETCH(Thrown, thrown);
        QFETCH(QString, told);
        QFETCH(Dialogs::Icon, icon);
        // Created before any action runs, so that what the actions tell can be read back
        // afterwards through messages() and asked.
        ui::ScriptedDialogs dialogs;
        QWidget window;
        auto* throwing = new QPushButton(QStringLiteral("&T出错"), &window);
        auto* counting = new QPushButton(QStringLiteral("计数"), &window);
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(throwing);
        layout->addWidget(counting);
        int counted = 0;
        // The lambda takes the row's choice by value. Its throw leaves the clicked signal and
        // passes up through Qt's event delivery, where the program's application object, made in
        // main, has to catch and tell it.
        connect(throwing, &QPushButton::clicked, [thrown] { throwOne(thrown); });
        connect(counting, &QPushButton::clicked, [&counted] { ++counted; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mouseClick(throwing, Qt::LeftButton);
        // Exactly one message after one click: the exception is told once, not once per level it
        // passes through.
        QCOMPARE(dialogs.messages(), QStringList{told});
        QCOMPARE(dialogs.asked.back().icon, icon);
        // The program goes on: the next action runs, and the same action is told again.
        QTest::mouseClick(counting, Qt::LeftButton);
        QCOMPARE(counted, 1);
        // Alt+T reaches the throwing button through the "&T" in its title. The click it causes
        // arrives later, so QTRY_COMPARE keeps the event loop turning until the second message is
        // recorded.
        QTest::keyClick(&window, Qt::Key_T, Qt::AltModifier);  // the click comes later, from a timer
        QTRY_COMPARE(dialogs.messages(), (QStringList{told, told}));
        QVERIFY(window.isVisible());
    }

    void aTimerThatThrowsIsTold() {
        ui::ScriptedDialogs dialogs;
        // The timer has no context object, so the throw comes out of a timer event and not out of
        // a widget's signal. The event loop spun by QTRY_COMPARE is what fires it.
        QTimer::singleShot(0, [] { throw std::runtime_error("定时的任务失败"); });
        QTRY_COMPARE(dialogs.messages(), QStringList{QStringLiteral("操作没有完成：定时的任务失败")});
    }

    void aModalWindowStaysOpenWhenItsActionThrows() {
        ui::ScriptedDialogs dialogs;
        QDialog dialog;
        auto* button = new QPushButton(QStringLiteral("打印"), &dialog);
        connect(button, &QPushButton::clicked, [] { throw std::bad_alloc(); });
        bool openAfterwards = false;
        // With the dialog as context, the timer fires inside dialog.exec()'s own nested loop. The
        // click, the visibility check and accept() all run while the dialog is modal; without the
        // timer, exec() would block the test.
        QTimer::singleShot(0, &dialog, [&] {
            QTest::mouseClick(button, Qt::LeftButton);
            openAfterwards = dialog.isVisible();
            dialog.accept();
        });
        // Accepted shows that the nested loop ended through accept(), not by the bad_alloc
        // unwinding out of exec().
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(openAfterwards);
        QCOMPARE(dialogs.messages().size(), 1);
    }

    // --- a zero character in typed text ---------------------------------------------------------------
    void aZeroEndsTheTypedText_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("shown");  // what the edit shows and its listeners heard last
        // Pasting and an input method's commit both count as typing, so the text is cut at the
        // zero to "甲". setText stands for a value shown from the data: it keeps the zero and the
        // "乙" after it.
        QTest::newRow("pasted") << "paste"
                                << "甲";
        QTest::newRow("committed by an input method") << "input method"
                                                      << "甲";
        QTest::newRow("shown from the data") << "setText" << QString("甲" + kNul + "乙");
    }
    void aZeroEndsTheTypedText() {
        QFETCH(QString, how);
        QFETCH(QString, shown);
        // Held in a named const, so whatever endTypedTextAtZero returns lives until the test
        // method returns instead of being destroyed at the end of this statement.
        const auto guard = app::endTypedTextAtZero();
        QLineEdit edit;
        QString changed, edited;
        connect(&edit, &QLineEdit::textChanged, [&](const QString& t) { changed = t; });
        connect(&edit, &QLineEdit::textEdited, [&](const QString& t) { edited = t; });
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        const QString text = "甲" + kNul + "乙";
        if (how == "paste") {
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        } else if (how == "input method") {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QCoreApplication::sendEvent(&edit, &commit);
        } else {
            edit.setText(text);
        }
        QCOMPARE(edit.text(), shown);
        QCOMPARE(changed, shown);
        // QLineEdit emits textEdited only for changes made by the user, not for setText. So in the
        // setText row edited stays an empty QString.
        QCOMPARE(edited, how == "setText" ? QString() : shown);
    }

    // Goods codes that differ only after a zero are one code to the database: the code ends where the
    // zero was pasted, so the clerk sees the code that is refused or stored.
    void aGoodsCodeEndsAtAZero() {
        const auto guard = app::endTypedTextAtZero();
        TestDatabase t;
        t.insert("sp", {{"编号", 1}, {"商品编号", "A1"}, {"名称", "垫片"}});
        auto hub = t.openHub();
        hub->openMissing();
        stock::TSpForm form(*hub);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        ui::ScriptedDialogs dialogs;
        QTableView* view = form.grid()->view();
        int codeColumn = 0;
        while (form.grid()->columns()[codeColumn].field != QStringLiteral("商品编号")) ++codeColumn;
        auto pasteCode = [&](const QString& code) {
            const QModelIndex cell = view->model()->index(hub->spqry->currentRow(), codeColumn);
            // Flushes the deletion of the editor closed by an earlier paste, so the findChild
            // below can only find the editor opened now.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the last editor
            view->setCurrentIndex(cell);
            view->edit(cell);
            auto* editor = view->viewport()->findChild<QLineEdit*>();
            QVERIFY(editor);
            editor->selectAll();
            QGuiApplication::clipboard()->setText(code);
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        };
        // Appends the new goods row that both pastes below type their code into.
        QTest::mouseClick(form.findChild<QPushButton*>("addButton"), Qt::LeftButton);
        // "A1", zero, "新" is cut to "A1", which equals the stored code. Saving is therefore
        // refused with the duplicate message, and sp still holds one row.
        pasteCode("A1" + kNul + "新");
        QTest::mouseClick(form.findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        QCOMPARE(dialogs.lastMessage(), QStringLiteral("商品编号“A1”已经存在，不能重复输入!"));
        QCOMPARE(t.count("sp"), 1);

        // The same new row is tried again with a fresh code. The row never got a 名称, so selecting
        // by a NULL 名称 finds it and shows the stored code is "N9" without the part after the zero.
        pasteCode("N9" + kNul + "新");
        QTest::mouseClick(form.findChild<QPushButton*>("saveButton"), Qt::LeftButton);
        QCOMPARE(dialogs.lastMessage(), QStringLiteral("资料已保存!"));
        QCOMPARE(t.scalar("select 商品编号 from sp where 名称 is null").toString(), QStringLiteral("N9"));
    }
};

// The program's own QApplication, whose notify() is what is tested here.
int main(int argc, char** argv) {
    // Built in place of the QApplication that QTEST_MAIN would make, so that the program's own
    // notify() is the one that meets the thrown exceptions.
    app::ProgramApplication application(argc, argv);
    TstActionEdge test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_action_edge.moc"
