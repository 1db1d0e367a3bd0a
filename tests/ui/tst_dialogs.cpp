// The scripted dialog layer the window tests rely on.
#include "ui/ScriptedDialogs.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QSignalSpy>
#include <QtTest>

using ui::Dialogs;

// Each test builds a ScriptedDialogs on its own stack; while that object lives, ui::dialogs()
// returns it, so code under test reaches the scripted layer without being told about it.
class TstDialogs : public QObject {
    Q_OBJECT

  private slots:
    // Page setup opens on the note's own paper, not on Qt's first standard size, and keeps it on OK.
    void pageSetupOpensOnTheNotesPaper() {
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        // 210 by 145 mm matches no standard size, and ExactMatch keeps QPageSize from snapping it
        // to a nearby one, so the dialog can only show it as a custom size.
        const QPageSize paper(QSizeF(210, 145), QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        // QMarginsF takes left, top, right, bottom, so the top margin is 6 mm, which is the value
        // checked below.
        printer.setPageLayout(
            QPageLayout(paper, QPageLayout::Portrait, QMarginsF(5, 6, 7, 8), QPageLayout::Millimeter));
        QPageSetupDialog dialog(&printer);
        ui::showPaperOf(dialog, printer.pageLayout());
        // The object names belong to the widgets inside Qt's page setup dialog; findChild reaches
        // them without the dialog being shown.
        auto* sizes = dialog.findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
        QVERIFY(sizes);
        QVERIFY(!sizes->currentData().isValid());  // the custom entry, not Letter
        QCOMPARE(dialog.findChild<QDoubleSpinBox*>(QStringLiteral("pageWidth"))->value(), 210.0);
        QCOMPARE(dialog.findChild<QDoubleSpinBox*>(QStringLiteral("pageHeight"))->value(), 145.0);
        QCOMPARE(dialog.findChild<QDoubleSpinBox*>(QStringLiteral("topMargin"))->value(), 6.0);
        // Accepting writes the dialog's values back into the printer; qRound absorbs the small
        // error of converting the size between units.
        dialog.accept();
        const QSizeF size = printer.pageLayout().fullRect(QPageLayout::Millimeter).size();
        QCOMPARE(qRound(size.width()), 210);
        QCOMPARE(qRound(size.height()), 145);
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
    }

    void answersInOrderAndRecordsEverything() {
        ui::ScriptedDialogs dlg;
        QCOMPARE(&ui::dialogs(), static_cast<Dialogs*>(&dlg));
        // Answers queue up in call order: answer feeds confirm, answerInput feeds input, and
        // std::nullopt scripts a cancelled input.
        dlg.answer(Dialogs::Button::No).answerInput(QStringLiteral("甲")).answerInput(std::nullopt);
        QVERIFY(!ui::dialogs().confirm("删除吗?"));
        QCOMPARE(ui::dialogs().input("输入", "名称：", ""), std::optional<QString>("甲"));
        QCOMPARE(ui::dialogs().input("输入", "名称：", ""), std::optional<QString>());
        // pending counts queued answers not yet used up; zero here means each scripted answer was
        // consumed.
        QCOMPARE(dlg.pending(), 0);
        QVERIFY(dlg.allScripted());
        ui::dialogs().warn("注意");  // unscripted: OK, and marked
        QVERIFY(!dlg.allScripted());
        // Four records, one per call in order: the confirm, the two inputs and the unscripted
        // warn.
        QCOMPARE(dlg.asked.size(), size_t(4));
        QCOMPARE(dlg.asked[0].kind, QStringLiteral("message"));
        // confirm was called without a caption, so the recorded caption is the layer's default 信息,
        // shown with the Question icon and Yes and No buttons.
        QCOMPARE(dlg.asked[0].caption, QStringLiteral("信息"));
        QCOMPARE(dlg.asked[0].icon, Dialogs::Icon::Question);
        QCOMPARE(dlg.asked[0].buttons, (QList<Dialogs::Button>{Dialogs::Button::Yes, Dialogs::Button::No}));
        QCOMPARE(dlg.asked[1].text, QStringLiteral("名称："));
        QCOMPARE(dlg.asked[3].icon, Dialogs::Icon::Warning);
        QVERIFY(!dlg.asked[3].scripted);
        // messages() keeps only the message texts and leaves out the input prompts.
        QCOMPARE(dlg.messages(), (QStringList{"删除吗?", "注意"}));
        QCOMPARE(dlg.lastMessage(), QStringLiteral("注意"));
    }

    void unscriptedCallsTakeTheSafeDefault() {
        ui::ScriptedDialogs dlg;
        // With nothing queued each call takes a default: confirm yields true, input nullopt,
        // openFile an empty path and popup nullptr.
        QVERIFY(ui::dialogs().confirm("继续吗?"));  // the first button
        QVERIFY(!ui::dialogs().input("c", "p", "t"));
        QVERIFY(ui::dialogs().openFile("打开", "", "*.xls").isEmpty());
        QMenu menu;
        menu.addAction("增加");
        QVERIFY(!ui::dialogs().popup(&menu, {}));
        QCOMPARE(dlg.asked.size(), size_t(4));
        for (const auto& a : dlg.asked) QVERIFY(!a.scripted);
    }

    void popupTriggersTheChosenItem() {
        ui::ScriptedDialogs dlg;
        QMenu menu;
        QAction* add = menu.addAction("增加");
        QAction* del = menu.addAction("删除");
        QSignalSpy added(add, &QAction::triggered);
        QSignalSpy deleted(del, &QAction::triggered);
        // A popup answer names an item by its text; an empty text scripts the menu being dismissed
        // without a choice.
        dlg.answerPopup("删除").answerPopup("");
        // The chosen action is also triggered, as the spies count, so slots connected to it run as
        // they would for a real click.
        QCOMPARE(ui::dialogs().popup(&menu, {}), del);
        QCOMPARE(ui::dialogs().popup(&menu, {}), nullptr);
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(added.size(), 0);
        // A popup is recorded with its item texts joined by | as the caption.
        QCOMPARE(dlg.asked[0].caption, QStringLiteral("增加|删除"));
        QVERIFY(dlg.allScripted());
    }

    void destroyingRestoresTheRealDialogs() {
        Dialogs* before = &ui::dialogs();
        {
            ui::ScriptedDialogs dlg;
            QVERIFY(&ui::dialogs() == &dlg);
        }
        QCOMPARE(&ui::dialogs(), before);
    }
};

QTEST_MAIN(TstDialogs)
#include "tst_dialogs.moc"
