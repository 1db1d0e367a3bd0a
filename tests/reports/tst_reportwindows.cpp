// The statistics and profit windows driven through their controls.
#include "TestDatabase.h"
#include "TypeText.h"
#include "data/DataHub.h"
#include "data/Dataset.h"
#include "reports/Tlrform.h"
#include "reports/Ttj_Form.h"
#include "reports/WorkbookExport.h"
#include "stock/TSpForm.h"
#include "stock/TkcbjForm.h"
#include "ui/DataGrid.h"
#include "ui/LookupButton.h"
#include "ui/ScriptedDialogs.h"
#include "workbook/XlsxReader.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace reports;

namespace {

// Matches the exact button text, including the & mnemonic and any trailing space. A missing button
// ends the whole run through qFatal, which does not return.
QPushButton* buttonWithText(QWidget* w, const QString& text) {
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    qFatal("no button %s", qPrintable(text));
}

// Finds the line edit by object name and clears it first, so the typed text replaces what a picker
// or an earlier call left there.
void type(QWidget* w, const char* name, const QString& text) {
    auto* e = w->findChild<QLineEdit*>(QString::fromLatin1(name));
    QVERIFY2(e, name);
    e->clear();
    typeText(e, text);
}

// Titles of the visible columns only, in the grid's column order. The tests compare this with the
// order a variant is expected to show.
QStringList visibleTitles(const ui::DataGrid* g) {
    QStringList out;
    for (const ui::GridColumn& c : g->columns())
        if (g->isColumnVisible(c.field)) out << g->columnTitle(c.field);
    return out;
}

void addNote(TestDatabase& t, const QString& no, const QString& customer, const QString& plate,
             const QString& stored, const QString& status) {
    // Every note gets the same salesperson, since these tests filter by customer, plate and dates
    // only.
    t.insert("shd", {{"送货单号", no},
                     {"客户名称", customer},
                     {"送货车牌", plate},
                     {"业务员", "张三"},
                     {"日期2", stored},
                     {"状态", status}});
}

// The discount is a QVariant so that a line can be stored without one.
void addLine(TestDatabase& t, const QString& no, const QString& goods, double qty, double price,
             const QVariant& discount, double amount) {
    t.insert("shdsp", {{"送货单号", no},
                       {"商品编号", goods},
                       {"数量", qty},
                       {"售价", price},
                       {"折扣", discount},
                       {"金额", amount}});
}

// A report's rows and footer sums are read on worker threads: waits until both are in.
void waitForResult(const ui::DataGrid* g) {
    // QTRY_VERIFY polls while processing events until the worker has finished or the timeout is
    // reached.
    QTRY_VERIFY(g->dataset()->isOpen() && !g->dataset()->isLoading());
    for (const ui::GridColumn& c : g->columns())
        if (c.footerSum) QTRY_VERIFY(!g->footerText(c.field).isEmpty());
}

}  // namespace

class TstReportWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> t_;
    std::unique_ptr<data::DataHub> hub_;
    std::unique_ptr<QTemporaryDir> out_;

  private slots:
    // Two notes. The printed one has a line G1 of 2 × 10 at 85% = 17 and a line G2 of 1 × 10 with
    // no discount = 10. The voided one has a line of a good missing from sp, with amount 30.25.
    // The purchase prices are 6 for G1 and 12 for G2.
    void init() {
        t_ = std::make_unique<TestDatabase>();
        addNote(*t_, "2009100001", "甲公司", "浙A1", "2009-10-20", "已打印");
        addLine(*t_, "2009100001", "G1", 2, 10, 85, 17);
        addLine(*t_, "2009100001", "G2", 1, 10, QVariant(), 10);
        addNote(*t_, "2009110001", "乙公司", "浙B2", "2009-11-02", "已作废");
        addLine(*t_, "2009110001", "GONE", 3, 10, QVariant(), 30.25);
        t_->insert("sp", {{"商品编号", "G1"}, {"进价", 6}});
        t_->insert("sp", {{"商品编号", "G2"}, {"进价", 12}});
        // The hub is opened after the rows are inserted, so the windows' lookup lists are filled
        // from them.
        hub_ = t_->openHub();
        out_ = std::make_unique<QTemporaryDir>();
        setExportFolder(out_->path());
    }
    void cleanup() {
        setExportFolder({});
        hub_.reset();
        t_.reset();
    }

    void statisticsVariantsFromTheMenu() {
        Ttj_Form w(*hub_);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("送货统计报表"));
        // Shown: the pickers stand on the last 30 days, the edits stay empty, the lists are open.
        QCOMPARE(w.findChild<ui::DateButton*>("fd")->date(), QDate(2009, 10, 8));
        QCOMPARE(w.findChild<ui::DateButton*>("td")->date(), QDate(2009, 11, 7));
        QVERIFY(w.findChild<QLineEdit*>("fedit")->text().isEmpty());
        // Each plate appears once, sorted, although several notes may share one.
        QCOMPARE(w.findChild<ui::LookupButton*>("scp")->items(), QStringList({"浙A1", "浙B2"}));
        QVERIFY(w.tjgrid()->isReadOnly());

        ui::ScriptedDialogs dialogs;
        // The scripted popup answer is the choice made in the report menu that the button below
        // opens.
        dialogs.answerPopup(QStringLiteral("送货统计报表(车牌)"));
        w.findChild<ui::LookupButton*>("scp")->choose(QStringLiteral("浙B2"));
        QTest::mouseClick(buttonWithText(&w, "选择报表&T"), Qt::LeftButton);
        // The popup's caption lists every variant joined by "|", in menu order.
        QCOMPARE(
            dialogs.asked.front().caption,
            QStringLiteral(
                "对账单|送货统计报表(客户、月份)|送货统计报表(客户)|送货统计报表(车牌、月份)|"
                "送货统计报表(车牌)|送货统计报表(业务员、月份)|送货统计报表(业务员)|送货统计报表(月份)"));
        QCOMPARE(w.reportTitle(), QStringLiteral("送货统计报表(车牌)"));
        waitForResult(w.tjgrid());
        // One row for the 浙B2 plate: its only note's line of 30.25, shown with four places in the
        // footer.
        QCOMPARE(w.tjqry()->count(), 1);
        QCOMPARE(visibleTitles(w.tjgrid()), QStringList({"送货车牌", "金额"}));
        // The footer label stands on the customer column even though this variant hides it.
        QCOMPARE(w.tjgrid()->footerText("客户名称"), QStringLiteral("合计："));
        QCOMPARE(w.tjgrid()->footerText("金额"), QStringLiteral("30.2500"));

        // The statement afterwards: column 2 is the customer again, every column but the month.
        type(&w, "cpEdit", {});
        w.runVariant(QStringLiteral("对账单"));
        waitForResult(w.tjgrid());
        // Every line of both notes, the voided one included. Quantity 2 + 1 + 3 = 6 and amount 17
        // + 10 + 30.25 = 57.25.
        QCOMPARE(w.tjqry()->count(), 3);
        QCOMPARE(visibleTitles(w.tjgrid()),
                 QStringList({"日期", "送货单号", "客户名称", "送货车牌", "状态", "业务员", "商品编号",
                              "名称", "规格型号", "类别", "单位", "数量", "售价", "折扣%", "金额", "备注"}));
        QCOMPARE(w.tjgrid()->footerText("数量"), QStringLiteral("6.0000"));
        QCOMPARE(w.tjgrid()->footerText("金额"), QStringLiteral("57.2500"));

        // Months: only the month and the amount are shown. A picked date is written in the short form.
        w.findChild<ui::DateButton*>("fd")->choose(QDate(2009, 10, 1));
        QCOMPARE(w.findChild<QLineEdit*>("fedit")->text(), QStringLiteral("2009-10-01"));
        // A date typed with slashes is read too.
        type(&w, "tedit", "2009/11/30");
        w.runVariant(QStringLiteral("送货统计报表(月份)"));
        waitForResult(w.tjgrid());
        QCOMPARE(visibleTitles(w.tjgrid()), QStringList({"月份", "金额"}));
        // Two months, one for each note.
        QCOMPARE(w.tjqry()->count(), 2);
        QVERIFY(dialogs.messages().isEmpty());
    }

    void refusedRunsKeepThePreviousResult_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing customer") << "送货统计报表(客户)"
                                          << ""
                                          << ""
                                          << "客户不能为空!";
        QTest::newRow("missing dates") << "送货统计报表(月份)"
                                       << "2009-10-01"
                                       << ""
                                       << "日期不能为空!";
        QTest::newRow("unreadable date") << "送货统计报表(月份)"
                                         << "2009-10-01"
                                         << "2009-11-31"
                                         << "日期到“2009-11-31”不是有效的日期，请按 2009-11-07 的格式输入。";
    }
    // A refused run must show one warning and leave the rows and the visible columns of the
    // earlier statement as they were.
    void refusedRunsKeepThePreviousResult() {
        QFETCH(QString, variant);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        Ttj_Form w(*hub_);
        w.show();
        ui::ScriptedDialogs dialogs;
        w.runVariant(QStringLiteral("对账单"));
        waitForResult(w.tjgrid());
        QCOMPARE(w.tjqry()->count(), 3);
        type(&w, "fedit", from);
        type(&w, "tedit", to);
        w.runVariant(variant);
        QCOMPARE(dialogs.messages(), QStringList{message});
        QCOMPARE(dialogs.asked.front().icon, ui::Dialogs::Icon::Warning);
        QCOMPARE(w.tjqry()->count(), 3);
        QVERIFY(w.tjgrid()->isColumnVisible("商品编号"));
        // The refused variant's name titles a following export of the previous result.
        QCOMPARE(w.reportTitle(), variant);
    }

    void statisticsExport() {
        Ttj_Form w(*hub_);
        w.show();
        ui::ScriptedDialogs dialogs;
        // Before any variant runs, the button gives the not-run warning and writes nothing.
        QTest::mouseClick(buttonWithText(&w, "导出Excel"), Qt::LeftButton);
        QCOMPARE(dialogs.messages(), QStringList{kNotRunMessage});
        QVERIFY(QDir(out_->path()).isEmpty());

        dialogs.clear();
        type(&w, "khedit", "乙公司");
        w.runVariant(QStringLiteral("送货统计报表(客户)"));
        dialogs.answerDefaultApplication(QString());
        // With no spreadsheet application scripted, the file is still written and the user is told
        // where it lies.
        QTest::mouseClick(buttonWithText(&w, "导出Excel"), Qt::LeftButton);
        const QStringList files = QDir(out_->path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        const workbook::Sheet s = workbook::XlsxReader(QDir(out_->path()).filePath(files[0])).sheetAt(0);
        QCOMPARE(s.cell(1, 3), QStringLiteral("送货统计报表(客户)"));
        // The export writes the grid's visible columns: customer and amount. The amount is written
        // unrounded (30.25), while the grid shows four places.
        QCOMPARE(QStringList({s.cell(2, 1), s.cell(2, 2), s.cell(3, 1), s.cell(3, 2)}),
                 QStringList({"客户名称", "金额", "乙公司", "30.25"}));
        // Column count 3 comes from the title in column 3, not from the two data columns.
        QCOMPARE(s.columnCount(), 3);
        QVERIFY(dialogs.lastMessage().startsWith(kNoSpreadsheetMessage));
    }

    void profitList() {
        Tlrform w(*hub_);
        w.show();
        QCOMPARE(w.windowTitle(), QStringLiteral("利润统计"));
        QCOMPARE(w.findChild<ui::DateButton*>("sfd")->date(), QDate(2009, 10, 8));
        QCOMPARE(w.findChild<ui::LookupButton*>("szt")->items(), QStringList({"已作废", "已打印"}));
        QVERIFY(!w.lrqry()->isOpen());  // nothing runs before "确定 &T"
        QVERIFY(w.lrgrid()->isReadOnly());

        ui::ScriptedDialogs dialogs;
        // The profit list stays closed until the confirm button is clicked, as checked above.
        QTest::mouseClick(buttonWithText(&w, "确定 &T"), Qt::LeftButton);
        waitForResult(w.lrgrid());
        QCOMPARE(w.lrqry()->count(), 3);
        // All 13 columns of the profit grid, which the export below writes in full.
        QCOMPARE(w.lrgrid()->columns().size(), 13);
        QCOMPARE(w.lrgrid()->footerText("名称"), QStringLiteral("合计:"));
        // 5 + (-2); the line of a good gone from the catalog has no profit but its quantity counts.
        QCOMPARE(w.lrgrid()->footerText("利润"), QStringLiteral("3.0000"));
        QCOMPARE(w.lrgrid()->footerText("数量"), QStringLiteral("6.0000"));

        // The status edit matches by containment: "作废" finds 已作废, leaving only the voided note
        // inside the typed period.
        type(&w, "ztedit", "作废");
        type(&w, "Fqedit", "2009-11-01");
        type(&w, "TqEdit", "2009-11-07");
        QTest::mouseClick(buttonWithText(&w, "确定 &T"), Qt::LeftButton);
        waitForResult(w.lrgrid());
        QCOMPARE(w.lrqry()->count(), 1);
        QCOMPARE(w.lrqry()->text("送货单号"), QStringLiteral("2009110001"));

        // An unreadable date keeps the list as it is.
        type(&w, "TqEdit", "11月7日");
        QTest::mouseClick(buttonWithText(&w, "确定 &T"), Qt::LeftButton);
        QCOMPARE(dialogs.messages().size(), 1);
        QVERIFY(dialogs.lastMessage().contains(QStringLiteral("“11月7日”")));
        QCOMPARE(w.lrqry()->count(), 1);

        dialogs.clear();
        dialogs.answerDefaultApplication(QStringLiteral("calc.desktop")).answerOpenUrl(true);
        QTest::mouseClick(buttonWithText(&w, "导出 &Excel"), Qt::LeftButton);
        const QStringList files = QDir(out_->path()).entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        // The file name begins with the window title, 利润统计.
        QVERIFY(files[0].startsWith(QStringLiteral("利润统计_")));
        const workbook::Sheet s = workbook::XlsxReader(QDir(out_->path()).filePath(files[0])).sheetAt(0);
        QCOMPARE(s.cell(2, 11), QStringLiteral("折扣%"));
        // The only row left is the line of the good missing from the catalog, so its profit cell
        // is empty.
        QCOMPARE(s.cell(3, 13), QString());  // no profit without a purchase price
        QCOMPARE(s.columnCount(), 13);
        QVERIFY(dialogs.messages().isEmpty());
    }

    // The stock alarm and the catalog hand their grids to the same export.
    void stockWindowsExport() {
        // G3 has stock 4 under its lower limit 5, so the alarm list holds this good.
        t_->insert("sp", {{"编号", 3}, {"商品编号", "G3"}, {"名称", "螺 母"}, {"库存", 4}, {"库存下限", 5}});
        ui::ScriptedDialogs dialogs;
        const QDir out(out_->path());

        stock::TkcbjForm alarm(*hub_);
        alarm.show();
        QTest::mouseClick(buttonWithText(&alarm, "导出&Excel "), Qt::LeftButton);
        QCOMPARE(dialogs.messages(), QStringList{kNotRunMessage});  // no list chosen yet
        QVERIFY(out.isEmpty());
        // Choosing the below-limit list opens it. The earlier click found no list and gave the
        // not-run warning.
        QTest::mouseClick(buttonWithText(&alarm, "低于下限&D"), Qt::LeftButton);
        dialogs.clear();
        QTest::mouseClick(buttonWithText(&alarm, "导出&Excel "), Qt::LeftButton);
        QStringList files = out.entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        workbook::Sheet s = workbook::XlsxReader(out.filePath(files[0])).sheetAt(0);
        QCOMPARE(s.cell(1, 3), QStringLiteral("低于库存下限产品"));
        QCOMPARE(QStringList({s.cell(2, 5), s.cell(2, 6), s.cell(3, 1), s.cell(3, 4), s.cell(3, 5)}),
                 QStringList({"库存下限", "售价", "G3", "4", "5"}));  // 库存上限 is hidden
        QVERIFY(dialogs.lastMessage().startsWith(kNoSpreadsheetMessage));

        stock::TSpForm catalog(*hub_);
        catalog.show();
        QTest::mouseClick(buttonWithText(&catalog, "&I导出Excel"), Qt::LeftButton);
        // The files are listed by time; the catalog's file is found by its title prefix rather
        // than by position.
        files = out.entryList(QDir::Files, QDir::Time);
        QCOMPARE(files.size(), 2);
        const QString catalogFile = files.filter(QStringLiteral("货品资料_")).value(0);
        QVERIFY(!catalogFile.isEmpty());
        s = workbook::XlsxReader(out.filePath(catalogFile)).sheetAt(0);
        QCOMPARE(s.cell(1, 3), QStringLiteral("货品资料"));
        QCOMPARE(s.cell(2, 6), QStringLiteral("折扣(%)"));
        // Title row, header row and three goods: G1, G2 and G3.
        QCOMPARE(s.rowCount(), 2 + 3);  // every good of the catalog
    }
};

QTEST_MAIN(TstReportWindows)
#include "tst_reportwindows.moc"
