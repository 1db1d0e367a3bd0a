// The grid over a dataset: columns, editing through the dataset, refusals, footer sums, colours,
// sorting by title, the ellipsis button, Enter behaviours, the context menu and finding.
#include "TestDatabase.h"
#include "data/Dataset.h"
#include "ui/DataGrid.h"
#include "ui/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>
#include <algorithm>

using ui::DataGrid;
using ui::GridColumn;

namespace {

// Sets only the field and the title. An empty title shows the field name instead, as
// columnsTitlesAndVisibility checks for 名称.
GridColumn column(const QString& field, const QString& title = {}) {
    GridColumn c;
    c.field = field;
    c.title = title;
    return c;
}

// A delivery list of three rows shown in a grid laid out like the main window's list.
struct Fixture {
    TestDatabase t;
    data::Dataset d{QStringLiteral("seledt_qry")};
    // Declared before grid, so it exists while the grid is built and is destroyed only after the
    // grid.
    ui::ScriptedDialogs dlg;
    DataGrid grid;

    // Passing false sets up the grid and columns but leaves the dataset closed.
    explicit Fixture(bool open = true) {
        // The values of these three rows drive many expectations below. A1 has 数量 1.005 and 售价 2,
        // A2 has 数量 2.0 and no price, and B1 has no 数量 and 售价 3.5. That gives the footer sum
        // 3.0050 and the in-memory sort order B1, A1, A2.
        t.insert("cust_sp",
                 {{"商品编号", "A1"}, {"名称", "螺丝"}, {"类别", "五金"}, {"数量", 1.005}, {"售价", 2}});
        t.insert("cust_sp", {{"商品编号", "A2"}, {"名称", "螺母"}, {"类别", "五金"}, {"数量", 2.0}});
        t.insert("cust_sp", {{"商品编号", "B1"}, {"名称", "垫片"}, {"类别", "配件"}, {"售价", 3.5}});
        d.setDatabase(t.db());
        d.setStatement({"select * from cust_sp", "order by id"});
        // Posts write to cust_sp, keyed by id. This is what lets the tests read posted values back
        // through t.scalar.
        d.setUpdateTable("cust_sp", "id");
        QList<GridColumn> cols;
        // Nine columns in this order: 商品编号 (ellipsis button), 名称, 类别 (read-only), 单位 (static
        // footer text), 数量 (red title, banded, summed), 售价 (two places), 金额 (summed), 备注 (hidden),
        // and a field the dataset lacks. Tests rely on these positions and on eight of them being
        // visible.
        GridColumn code = column("商品编号", "货品编号");
        code.ellipsis = true;
        cols << code << column("名称");
        GridColumn kind = column("类别");
        kind.readOnly = true;
        cols << kind;
        GridColumn unit = column("单位");
        unit.footerText = QStringLiteral("合计：");
        cols << unit;
        GridColumn qty = column("数量", "送货数量");
        qty.titleColor = Qt::red;
        qty.highlighted = true;
        qty.highlightColor = DataGrid::kBandColor;
        qty.footerSum = true;
        cols << qty;
        GridColumn price = column("售价");
        price.decimals = 2;
        cols << price;
        GridColumn amount = column("金额");
        amount.footerSum = true;
        cols << amount;
        GridColumn remark = column("备注");
        remark.visible = false;
        cols << remark << column("没有的字段", "缺");
        grid.setColumns(cols);
        grid.setDataset(&d);
        grid.setFooterVisible(true);
        grid.resize(800, 300);
        if (open) d.open();
    }

    QTableView* view() { return grid.view(); }
    QAbstractItemModel* model() { return grid.view()->model(); }
    // Returns the grid column for a field, or -1 when no column shows it. With -1, index() yields
    // an invalid QModelIndex.
    int col(const QString& field) {
        for (int i = 0; i < grid.columns().size(); ++i)
            if (grid.columns()[i].field == field) return i;
        return -1;
    }
    QModelIndex index(int row, const QString& field) { return model()->index(row, col(field)); }
    QString cell(int row, const QString& field) { return index(row, field).data().toString(); }
    bool show() {
        grid.show();
        return QTest::qWaitForWindowExposed(&grid);
    }
    // Types text into a cell's editor and presses Enter, as the user does.
    bool type(int row, const QString& field, const QString& text) {
        // Moves the current cell first, so the dataset row follows before the editor opens.
        const QModelIndex idx = index(row, field);
        view()->setCurrentIndex(idx);
        view()->edit(idx);
        auto* editor = view()->viewport()->findChild<QLineEdit*>();
        // Returns false when no editor opened, for example in a read-only cell, so callers can
        // QVERIFY the typing took place.
        if (!editor) return false;
        editor->setText(text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor closed by Enter is only scheduled for deletion. Flushing it here keeps the
        // next type() call's findChild from finding a stale editor.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    }
};

}  // namespace

class TstDataGrid : public QObject {
    Q_OBJECT

    static constexpr int kRoomy = -1, kBetween = -2;  // footer column widths worked out from the text

  private slots:
    void columnsTitlesAndVisibility() {
        Fixture f;
        // Nine columns as listed in the fixture, and three rows read from cust_sp.
        QCOMPARE(f.model()->columnCount(), 9);
        QCOMPARE(f.model()->rowCount(), 3);
        QCOMPARE(f.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("货品编号"));
        QCOMPARE(f.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("名称"));  // field name
        QCOMPARE(f.model()->headerData(f.col("数量"), Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
                 QColor(Qt::red));
        QCOMPARE(f.grid.columnTitle("数量"), QStringLiteral("送货数量"));
        QVERIFY(f.view()->isColumnHidden(f.col("备注")));
        QVERIFY(!f.grid.isColumnVisible("备注"));
        f.grid.setColumnVisible("备注", true);
        QVERIFY(!f.view()->isColumnHidden(f.col("备注")));
        f.grid.setColumnTitle("名称", "货品名称");
        QCOMPARE(f.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("货品名称"));
        // The first section starts at the width the grid gives a column.
        QCOMPARE(f.view()->horizontalHeader()->sectionSize(0), 80);
        // A field the dataset lacks shows empty and cannot be edited.
        QCOMPARE(f.cell(0, "没有的字段"), QString());
        QVERIFY(!(f.index(0, "没有的字段").flags() & Qt::ItemIsEditable));
        // Re-reading the dataset keeps the layout.
        f.view()->horizontalHeader()->resizeSection(1, 135);
        f.d.requery();
        QCOMPARE(f.view()->horizontalHeader()->sectionSize(1), 135);
        QVERIFY(!f.view()->isColumnHidden(f.col("备注")));
    }

    void withoutColumnsEveryFieldShows() {
        Fixture f;
        // With an empty column list, every dataset field becomes a column, titled by its name in
        // the dataset's order.
        f.grid.setColumns({});
        QCOMPARE(f.model()->columnCount(), f.d.fieldNames().size());
        QCOMPARE(f.model()->headerData(0, Qt::Horizontal).toString(), f.d.fieldNames().first());
    }

    void cellTexts_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("shown");
        // Without decimals a double is shown in its shortest form: 0.1 + 0.2 (0.30000000000000004)
        // shows as "0.3", and 3.0 as "3". With 2 decimals the text is fixed, so 9.999 rounds to
        // "10.00".
        QTest::newRow("null") << QVariant() << -1 << "";
        QTest::newRow("whole double") << QVariant(3.0) << -1 << "3";
        QTest::newRow("fraction") << QVariant(22.5) << -1 << "22.5";
        QTest::newRow("binary noise") << QVariant(0.1 + 0.2) << -1 << "0.3";
        QTest::newRow("negative") << QVariant(-1.25) << -1 << "-1.25";
        QTest::newRow("fixed places") << QVariant(3.0) << 2 << "3.00";
        QTest::newRow("fixed rounds") << QVariant(9.999) << 2 << "10.00";
        QTest::newRow("integer") << QVariant(qlonglong(42)) << -1 << "42";
        QTest::newRow("text") << QVariant("a b") << -1 << "a b";
    }
    void cellTexts() {
        QFETCH(QVariant, value);
        QFETCH(int, decimals);
        QFETCH(QString, shown);
        Fixture f;
        QList<GridColumn> cols = f.grid.columns();
        // Changes only 数量's decimals and applies the whole list again, since columns() returns a
        // copy.
        cols[f.col("数量")].decimals = decimals;
        f.grid.setColumns(cols);
        f.d.setField("数量", value);
        QCOMPARE(f.cell(0, "数量"), shown);
    }

    void editingGoesThroughTheDatasetAndPostsOnLeavingTheRow() {
        Fixture f;
        QVERIFY(f.show());
        QSignalSpy edited(&f.grid, &DataGrid::cellEdited);
        // After Enter the row is in Edit state but not yet written: the table still holds 螺丝.
        QVERIFY(f.type(0, "名称", "长螺丝"));
        QCOMPARE(f.d.state(), data::Dataset::State::Edit);
        QCOMPARE(f.t.scalar("select 名称 from cust_sp where id = 1").toString(), QStringLiteral("螺丝"));
        QCOMPARE(edited.size(), 1);
        // cellEdited carries the grid row and the field name.
        QCOMPARE(edited.at(0).at(0).toInt(), 0);
        QCOMPARE(edited.at(0).at(1).toString(), QStringLiteral("名称"));
        // Spaces around the number are trimmed before it is read.
        QVERIFY(f.type(0, "数量", " 12.5 "));
        QCOMPARE(f.d.field("数量").toDouble(), 12.5);
        QCOMPARE(edited.size(), 2);
        // Moving the view to another row posts the row.
        f.view()->setCurrentIndex(f.index(2, "名称"));
        QCOMPARE(f.d.currentRow(), 2);
        QCOMPARE(f.d.state(), data::Dataset::State::Browse);
        QCOMPARE(f.t.scalar("select 名称 from cust_sp where id = 1").toString(), QStringLiteral("长螺丝"));
        QCOMPARE(f.t.scalar("select 数量 from cust_sp where id = 1").toDouble(), 12.5);
        // The same text again changes nothing and tells nobody.
        QVERIFY(f.type(2, "名称", "垫片"));
        QCOMPARE(edited.size(), 2);
        QVERIFY(f.dlg.asked.empty());
    }

    void textThatIsNoNumberIsRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("told");
        // %1 is filled with the typed text when the test compares the message.
        const QString noNumber = QStringLiteral("“%1”不是有效的数字，请重新输入。");
        // Beyond what a line's amount and a note's sum can be computed with.
        const QString tooLarge = QStringLiteral("“%1”超出了可以计算的范围，请输入绝对值小于一千万的数。");
        QTest::newRow("letters") << "abc" << noNumber;
        QTest::newRow("decimal comma") << "1,5" << noNumber;
        QTest::newRow("trailing text") << "12元" << noNumber;
        // "inf" and "nan" are refused as no number, although a double parser would read them.
        QTest::newRow("infinity") << "inf" << noNumber;
        QTest::newRow("not a number") << "nan" << noNumber;
        QTest::newRow("1e20") << "1e20" << tooLarge;
        QTest::newRow("-1e20") << "-1e20" << tooLarge;
        // The limit is exclusive: exactly ten million is refused, while
        // numbersJustInsideTheRangeAreTaken accepts 9999999.99.
        QTest::newRow("ten million") << "10000000" << tooLarge;
        QTest::newRow("largest double") << "1.7976931348623157e308" << tooLarge;
    }
    void textThatIsNoNumberIsRefused() {
        QFETCH(QString, typed);
        QFETCH(QString, told);
        Fixture f;
        QVERIFY(f.show());
        QSignalSpy edited(&f.grid, &DataGrid::cellEdited);
        QVERIFY(f.type(1, "数量", typed));
        QCOMPARE(f.dlg.messages(), QStringList{told.arg(typed)});
        QCOMPARE(f.dlg.asked.front().icon, ui::Dialogs::Icon::Warning);
        // The cell still shows A2's 2 and no edit began, so nothing is left pending.
        QCOMPARE(f.cell(1, "数量"), QStringLiteral("2"));
        QCOMPARE(f.d.state(), data::Dataset::State::Browse);
        QCOMPARE(edited.size(), 0);
        QCOMPARE(f.d.currentRow(), 1);  // Enter after a refusal does not move on
        // Leaving the row would post any pending change; the table still holding 2.0 proves none
        // was made.
        f.d.setCurrentRow(0);
        QCOMPARE(f.t.scalar("select 数量 from cust_sp where id = 2").toDouble(), 2.0);
    }

    void numbersJustInsideTheRangeAreTaken() {
        Fixture f;
        QVERIFY(f.show());
        // Values just under the limit are taken on both sides of zero, and nobody is told.
        QVERIFY(f.type(0, "数量", "9999999.99"));
        QVERIFY(f.type(0, "售价", "-9999999"));
        QCOMPARE(f.d.field("数量").toDouble(), 9999999.99);
        QCOMPARE(f.d.field("售价").toDouble(), -9999999.0);
        QVERIFY(f.dlg.asked.empty());
    }

    void emptyNumberClearsTheField() {
        Fixture f;
        QVERIFY(f.show());
        // Empty text stores NULL, not 0 and not an empty string.
        QVERIFY(f.type(0, "数量", ""));
        QVERIFY(f.d.field("数量").isNull());
        QVERIFY(f.dlg.asked.empty());
    }

    void readOnlyGridAndColumnsCannotBeEdited() {
        Fixture f;
        QVERIFY(f.index(0, "名称").flags() & Qt::ItemIsEditable);
        QVERIFY(!(f.index(0, "类别").flags() & Qt::ItemIsEditable));
        // setData on a read-only column returns false and leaves the dataset untouched.
        QVERIFY(!f.model()->setData(f.index(0, "类别"), "改"));
        // A read-only grid overrides each column's own editability.
        f.grid.setReadOnly(true);
        QVERIFY(!(f.index(0, "名称").flags() & Qt::ItemIsEditable));
        QVERIFY(!f.model()->setData(f.index(0, "名称"), "改"));
        QCOMPARE(f.d.state(), data::Dataset::State::Browse);
        QCOMPARE(f.d.text("名称"), QStringLiteral("螺丝"));
    }

    void currentRowFollowsBothWays() {
        Fixture f;
        QVERIFY(f.show());
        QCOMPARE(f.view()->currentIndex().row(), 0);
        f.d.setCurrentRow(2);
        QCOMPARE(f.view()->currentIndex().row(), 2);
        QVERIFY(f.view()->selectionModel()->isRowSelected(2, {}));
        QTest::mouseClick(f.view()->viewport(), Qt::LeftButton, {},
                          f.view()->visualRect(f.index(1, "名称")).center());
        QCOMPARE(f.d.currentRow(), 1);
        // append() adds row 3 and the view follows it. cancel() drops it and lands on the last
        // remaining row, 2, not on row 1 that was current before.
        f.d.append();
        QCOMPARE(f.model()->rowCount(), 4);
        QCOMPARE(f.view()->currentIndex().row(), 3);
        f.d.cancel();
        QCOMPARE(f.model()->rowCount(), 3);
        QCOMPARE(f.view()->currentIndex().row(), 2);
        QCOMPARE(f.t.count("cust_sp"), 3);  // the dropped row was not written on the way
        f.d.setCurrentRow(0);
        // Removing A1 at row 0 moves A2 up into row 0, where the view stays.
        f.d.remove();
        QCOMPARE(f.view()->currentIndex().row(), 0);
        QCOMPARE(f.d.text("商品编号"), QStringLiteral("A2"));
        QCOMPARE(f.t.count("cust_sp"), 2);
    }

    void aRefusedPostKeepsTheGridOnTheRow() {
        // sp.商品编号 is unique: a duplicate code cannot be posted.
        TestDatabase t;
        // sp.商品编号 is unique, so writing A2 into the first row makes its post fail.
        t.insert("sp", {{"商品编号", "A1"}});
        t.insert("sp", {{"商品编号", "A2"}});
        data::Dataset d("spqry");
        d.setDatabase(t.db());
        d.setStatement({"select * from sp order by id"});
        d.setUpdateTable("sp", "id");
        d.open();
        ui::ScriptedDialogs dlg;
        DataGrid grid;
        grid.setColumns({column("商品编号")});
        grid.setDataset(&d);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QVERIFY(grid.view()->model()->setData(grid.view()->model()->index(0, 0), "A2"));
        // Moving to row 1 posts row 0. The refused post is told with a critical icon, and both the
        // dataset and the view stay on row 0.
        grid.view()->setCurrentIndex(grid.view()->model()->index(1, 0));
        QCOMPARE(dlg.asked.size(), size_t(1));
        QCOMPARE(dlg.asked.front().icon, ui::Dialogs::Icon::Critical);
        QVERIFY(!dlg.asked.front().text.isEmpty());
        QCOMPARE(d.currentRow(), 0);
        QCOMPARE(grid.view()->currentIndex().row(), 0);
        // Gives the view time to process any move queued after the message, then checks that it is
        // still on row 0.
        QTest::qWait(10);  // the view settles after telling about the move
        QCOMPARE(grid.view()->currentIndex().row(), 0);
        QVERIFY(grid.view()->selectionModel()->isRowSelected(0, {}));
        // Only the original A2 row is in the table; the refused one was not written.
        QCOMPARE(t.count("sp", "商品编号 = 'A2'"), 1);
    }

    void footerSumsFollowTheData() {
        Fixture f;
        QCOMPARE(f.grid.footerText("单位"), QStringLiteral("合计："));
        // 1.005 + 2.0 + NULL sums to 3.0050 at four places. 金额 has only NULLs and shows 0.0000
        // rather than nothing; 名称 has no footer and shows an empty text.
        QCOMPARE(f.grid.footerText("数量"), QStringLiteral("3.0050"));  // 1.005 + 2.0 + Null
        QCOMPARE(f.grid.footerText("金额"), QStringLiteral("0.0000"));
        QCOMPARE(f.grid.footerText("名称"), QString());
        QVERIFY(f.show());
        // Each value counts rounded to four places: 0.12345 counts as 0.1235, so 1.005 + 2.0 +
        // 0.1235 = 3.1285.
        QVERIFY(f.type(2, "数量", "0.12345"));  // each amount counts to four places
        QCOMPARE(f.grid.footerText("数量"), QStringLiteral("3.1285"));
        // An appended row counts before it is posted: 3.1285 + 10 = 13.1285.
        f.d.append({{"数量", 10}});
        QCOMPARE(f.grid.footerText("数量"), QStringLiteral("13.1285"));
        f.d.post();
        f.d.setCurrentRow(0);
        // Removing A1 takes away 1.005, giving 12.1235. The current row becomes A2, whose 2.0 the
        // setField below replaces with -20: 12.1235 − 2 − 20 = -9.8765.
        f.d.remove();
        QCOMPARE(f.grid.footerText("数量"), QStringLiteral("12.1235"));
        f.d.setField("数量", -20);
        QCOMPARE(f.grid.footerText("数量"), QStringLiteral("-9.8765"));
        // A closed dataset sums to 0.0000.
        f.d.close();
        QCOMPARE(f.grid.footerText("数量"), QStringLiteral("0.0000"));
    }

    void footerProviderOverridesTheSum() {
        Fixture f;
        // The provider's text is shown as it is, without summing or formatting.
        QString total = QStringLiteral("99.0000");  // e.g. what the database sums over every match
        f.grid.setFooterProvider(
            [&](const QString& field) { return field == QStringLiteral("数量") ? total : QString(); });
        QCOMPARE(f.grid.footerText("数量"), QStringLiteral("99.0000"));
        total = QStringLiteral("1.0000");
        // Changing the captured text alone changes nothing; refreshFooter() asks the provider
        // again.
        f.grid.refreshFooter();
        QCOMPARE(f.grid.footerText("数量"), QStringLiteral("1.0000"));
        // The provider returns a null QString for 金额, so the grid falls back to its own sum. 单位
        // keeps its static text.
        QCOMPARE(f.grid.footerText("金额"), QStringLiteral("0.0000"));  // null: the grid's own sum
        QCOMPARE(f.grid.footerText("单位"), QStringLiteral("合计："));
    }

    // A sum wider than its column is drawn smaller, and where that is not enough the column widens:
    // every digit shows ("4802038.291(" was a cut-off sum).
    void footerSumsShowEveryDigit_data() {
        QTest::addColumn<QString>("text");
        // kRoomy gives the full text plus padding and 20 spare pixels. kBetween gives a width
        // halfway between the text at full size and at the smallest size, so the text fits only
        // when drawn smaller.
        QTest::addColumn<int>("width");  // pixels, or kRoomy, or kBetween (the text fits only drawn smaller)
        QTest::addColumn<bool>("widened");
        QTest::newRow("fits") << QString("1000.0000") << kRoomy << false;
        QTest::newRow("fits when drawn smaller") << QString("4802038.2910") << kBetween << false;
        QTest::newRow("too wide even then") << QString("4802038.2910") << 40 << true;
        QTest::newRow("negative, too wide") << QString("-1234567.8900") << 30 << true;
        QTest::newRow("static text") << QString("合计金额：") << 20 << true;
    }
    void footerSumsShowEveryDigit() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, widened);
        Fixture f;
        // Only the amount's footer says anything: all red ink in the footer is its text.
        f.grid.setFooterProvider([&](const QString& field) { return field == "金额" ? text : QString(""); });
        QVERIFY(f.show());
        auto* footer = f.grid.findChild<QWidget*>("footer");
        QVERIFY(footer);
        QFont bold = footer->font();
        bold.setBold(true);
        QFont smallest = bold;
        // The test takes three quarters of the bold size as the smallest the footer draws a sum.
        smallest.setPointSizeF(bold.pointSizeF() * 0.75);
        const double full = QFontMetricsF(bold, footer).horizontalAdvance(text);
        const double small = QFontMetricsF(smallest, footer).horizontalAdvance(text);
        // The cell's inner insets the test assumes: 3 pixels on the left and 7 in all.
        const int padLeft = 3, padding = padLeft + 4;  // inside a footer cell
        // For example, with kBetween and texts 90 and 68 pixels wide, the column is set to 79 + 7
        // = 86.
        const int given = width == kRoomy     ? int(full) + padding + 20
                          : width == kBetween ? int((full + small) / 2) + padding
                                              : width;
        QHeaderView* header = f.view()->horizontalHeader();
        const int c = f.col("金额");
        header->resizeSection(c, given);
        // The header may clamp a section to its minimum size, so later checks compare against the
        // width actually set.
        const int set = header->sectionSize(c);  // no narrower than the header's least section
        // A widening happens later, in the event loop: QTRY waits for it, and otherwise 20 ms give
        // it the chance to happen wrongly.
        if (widened)
            QTRY_VERIFY(header->sectionSize(c) > set);
        else
            QTest::qWait(20);  // a widening would come in the next turn of the event loop
        QCOMPARE(header->sectionSize(c) > set, widened);
        QApplication::processEvents();

        // The text's ink lies inside its cell, as wide as the text drawn at the smallest size at least.
        const QImage image = footer->grab().toImage();
        // The distance from the footer's left edge to the viewport's, in grid coordinates. It maps
        // header section positions onto pixels of the footer's image.
        const int offset = f.view()->viewport()->mapTo(&f.grid, QPoint(0, 0)).x() - footer->x();
        const int left = offset + header->sectionViewportPosition(c),
                  right = left + header->sectionSize(c) - 1;
        int inkLeft = image.width(), inkRight = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor px = image.pixelColor(x, y);
                // A pixel counts as the sum's red ink when its red exceeds both green and blue by
                // more than 60.
                if (px.red() > px.green() + 60 && px.red() > px.blue() + 60) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                }
            }
        QVERIFY2(inkRight >= 0, "no text drawn");
        // Right-aligned with room to its left: a text that runs out of its cell starts at the padding.
        QVERIFY2(
            inkLeft > left + padLeft && inkRight < right && inkRight < offset + f.view()->viewport()->width(),
            qPrintable(
                QString("ink %1..%2 in the cell %3..%4").arg(inkLeft).arg(inkRight).arg(left).arg(right)));
        // The ink must be at least as wide as the text's tight bounds at the smallest size, less 2
        // pixels. That shows no digit was cut off.
        QVERIFY2(inkRight - inkLeft + 1 >= QFontMetrics(smallest, footer).tightBoundingRect(text).width() - 2,
                 qPrintable(QString("ink %1 px wide").arg(inkRight - inkLeft + 1)));
    }

    void backgrounds() {
        Fixture f;
        auto bg = [&](int row, const QString& field) {
            return f.index(row, field).data(Qt::BackgroundRole).value<QColor>();
        };
        // Row 1 is banded and rows 0 and 2 are not. The highlighted 数量 column takes the band
        // colour on every row.
        QVERIFY(!bg(0, "名称").isValid());
        QCOMPARE(bg(1, "名称"), DataGrid::kBandColor);
        QVERIFY(!bg(2, "名称").isValid());
        QCOMPARE(bg(0, "数量"), DataGrid::kBandColor);  // the highlighted column, every row
        // A row background function wins over both banding and the highlighted column on the rows
        // it colours.
        f.grid.setRowBackground([](int row) { return row == 1 ? QColor(Qt::yellow) : QColor(); });
        QCOMPARE(bg(1, "名称"), QColor(Qt::yellow));
        QCOMPARE(bg(1, "数量"), QColor(Qt::yellow));
        QVERIFY(!bg(2, "名称").isValid());
        // With the function cleared and banding off, row 1 has no background left.
        f.grid.setRowBackground({});
        f.grid.setBanded(false);
        QVERIFY(!bg(1, "名称").isValid());
    }

    void titleClicksCallTheSortHandler() {
        Fixture f;
        QVERIFY(f.show());
        QList<GridColumn> cols = f.grid.columns();
        // 金额 can no longer be sorted by clicking its title.
        cols[f.col("金额")].sortable = false;
        f.grid.setColumns(cols);
        QList<QPair<QString, Qt::SortOrder>> calls;
        f.grid.setSortHandler([&](const QString& field, Qt::SortOrder o) { calls << qMakePair(field, o); });
        QSignalSpy titles(&f.grid, &DataGrid::titleClicked);
        QHeaderView* h = f.view()->horizontalHeader();
        auto click = [&](const QString& field) {
            const int c = f.col(field);
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                              QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
        };
        // Clicking one title again flips the order, starting ascending; a different title starts
        // ascending.
        click("名称");
        click("名称");
        click("名称");
        click("数量");
        const QList<QPair<QString, Qt::SortOrder>> expected{{"名称", Qt::AscendingOrder},
                                                            {"名称", Qt::DescendingOrder},
                                                            {"名称", Qt::AscendingOrder},
                                                            {"数量", Qt::AscendingOrder}};
        QCOMPARE(calls, expected);
        QCOMPARE(f.grid.sortField(), QStringLiteral("数量"));
        QVERIFY(h->isSortIndicatorShown());
        QCOMPARE(h->sortIndicatorSection(), f.col("数量"));
        // An unsortable title calls no handler and leaves the sort marker alone, yet titleClicked
        // is still emitted, so five clicks give five signals.
        click("金额");  // no title button
        QCOMPARE(calls.size(), 4);
        QCOMPARE(h->sortIndicatorSection(), f.col("数量"));
        QCOMPARE(titles.size(), 5);
        f.grid.clearSortMarker();
        QVERIFY(!h->isSortIndicatorShown());
        f.grid.setSortMarker("名称", Qt::DescendingOrder);
        // 名称 is section 1, so setSortMarker moves the indicator there with the given order.
        QCOMPARE(h->sortIndicatorSection(), 1);
        QCOMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    void withoutAHandlerRowsSortInMemory() {
        Fixture f;
        f.d.setCurrentRow(1);  // A2, 数量 2
        QSignalSpy titles(&f.grid, &DataGrid::titleClicked);
        // Emitting sectionClicked directly stands in for a click. With no sort handler set, the
        // dataset sorts its rows in memory.
        emit f.view()->horizontalHeader()->sectionClicked(f.col("数量"));
        auto codes = [&] {
            QStringList s;
            for (int r = 0; r < f.d.count(); ++r) s << f.d.value(r, "商品编号").toString();
            return s.join(',');
        };
        // Ascending by 数量: B1 (NULL) first, then A1 (1.005), then A2 (2.0). The current row
        // follows the A2 record to its new position.
        QCOMPARE(codes(), QStringLiteral("B1,A1,A2"));         // Null first, then numerically
        QCOMPARE(f.d.text("商品编号"), QStringLiteral("A2"));  // still on the same record
        QCOMPARE(f.view()->currentIndex().row(), f.d.currentRow());
        emit f.view()->horizontalHeader()->sectionClicked(f.col("数量"));
        QCOMPARE(codes(), QStringLiteral("A2,A1,B1"));
        emit f.view()->horizontalHeader()->sectionClicked(f.col("商品编号"));  // another title: ascending
        QCOMPARE(codes(), QStringLiteral("A1,A2,B1"));
        QCOMPARE(f.d.text("商品编号"), QStringLiteral("A2"));
        // Sorting only reorders rows, so the footer sum stays 3.0050.
        QCOMPARE(f.grid.footerText("数量"), QStringLiteral("3.0050"));
    }

    void sortPostsAPendingChange() {
        Fixture f;
        // sortRows posts the pending edit before reordering, so the table holds the new name and
        // the state is Browse.
        f.d.setField("名称", "改过");
        f.d.sortRows("数量", Qt::DescendingOrder);
        QCOMPARE(f.d.state(), data::Dataset::State::Browse);
        QCOMPARE(f.t.scalar("select 名称 from cust_sp where id = 1").toString(), QStringLiteral("改过"));
        QCOMPARE(f.d.text("名称"), QStringLiteral("改过"));
    }

    void ellipsisButtonEmitsItsCell() {
        Fixture f;
        QVERIFY(f.show());
        QSignalSpy clicked(&f.grid, &DataGrid::ellipsisClicked);
        // Five pixels inside the cell's right edge is where the ellipsis button is clicked. The
        // click also makes row 2 current.
        const QRect cell = f.view()->visualRect(f.index(2, "商品编号"));
        QTest::mouseClick(f.view()->viewport(), Qt::LeftButton, {},
                          QPoint(cell.right() - 5, cell.center().y()));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.at(0).at(0).toInt(), 2);
        QCOMPARE(clicked.at(0).at(1).toString(), QStringLiteral("商品编号"));
        QCOMPARE(f.d.currentRow(), 2);
        // Elsewhere in the cell, or in a column without the button: no signal.
        QTest::mouseClick(f.view()->viewport(), Qt::LeftButton, {},
                          QPoint(cell.left() + 5, cell.center().y()));
        const QRect other = f.view()->visualRect(f.index(1, "名称"));
        QTest::mouseClick(f.view()->viewport(), Qt::LeftButton, {},
                          QPoint(other.right() - 5, other.center().y()));
        QCOMPARE(clicked.size(), 1);
    }

    void enterActions() {
        Fixture f;
        QVERIFY(f.show());
        f.view()->setFocus();
        auto enter = [&] { QTest::keyClick(f.view(), Qt::Key_Return); };
        // Returns the dataset's current row and the grid's current field as one pair.
        auto at = [&] { return qMakePair(f.d.currentRow(), f.grid.currentField()); };
        using P = QPair<int, QString>;
        // Next column: skips the read-only and hidden columns and wraps to the next row.
        f.grid.setCurrentField("名称");
        enter();
        QCOMPARE(at(), P(0, "单位"));
        f.grid.setCurrentField("金额");
        enter();
        QCOMPARE(at(), P(1, "商品编号"));
        // Next row: the same column; a pending change is posted; the last row stays and posts.
        f.grid.setEnterAction(DataGrid::EnterAction::NextRow);
        // With NextRow, Enter posts row 1's 7 and moves down. On the last row it posts the 8 but
        // stays.
        f.grid.setCurrentField("数量");
        f.d.setField("数量", 7);
        enter();
        QCOMPARE(at(), P(2, "数量"));
        QCOMPARE(f.t.scalar("select 数量 from cust_sp where id = 2").toDouble(), 7.0);
        f.d.setField("数量", 8);
        enter();
        QCOMPARE(at(), P(2, "数量"));
        QCOMPARE(f.d.state(), data::Dataset::State::Browse);
        QCOMPARE(f.t.scalar("select 数量 from cust_sp where id = 3").toDouble(), 8.0);
        // Typing and Enter in an editor moves on too.
        QVERIFY(f.type(0, "数量", "5"));
        QCOMPARE(at(), P(1, "数量"));
        QCOMPARE(f.t.scalar("select 数量 from cust_sp where id = 1").toDouble(), 5.0);
        f.grid.setEnterAction(DataGrid::EnterAction::None);
        enter();
        QCOMPARE(at(), P(1, "数量"));
        // A read-only grid reports the row instead.
        QSignalSpy activated(&f.grid, &DataGrid::activated);
        // An editable grid does not emit activated on Enter. Once read-only, Enter and a double
        // click each emit it with their row, 1 then 2.
        enter();
        QCOMPARE(activated.size(), 0);
        f.grid.setReadOnly(true);
        enter();
        emit f.view()->doubleClicked(f.index(2, "名称"));
        QCOMPARE(activated.size(), 2);
        QCOMPARE(activated.at(0).at(0).toInt(), 1);
        QCOMPARE(activated.at(1).at(0).toInt(), 2);
    }

    void keyboardAddsCancelsAndDeletesRows() {
        Fixture f;
        QVERIFY(f.show());
        f.view()->setFocus();
        auto key = [&](Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(f.view(), k, m); };
        // Down moves to the next row. On the last row, with no appendOnDown function, it adds
        // nothing.
        key(Qt::Key_Down);
        QCOMPARE(f.d.currentRow(), 1);
        f.d.setCurrentRow(2);
        key(Qt::Key_Down);  // without values to append the list stays
        QCOMPARE(f.d.count(), 3);
        // The function's values fill the new row. 客户名称 is a dataset field even though no grid
        // column shows it.
        f.grid.setAppendOnDown([] { return QVariantMap{{"客户名称", "甲"}}; });
        f.grid.setCurrentField("名称");
        key(Qt::Key_Down);
        QCOMPARE(f.d.count(), 4);
        QCOMPARE(f.d.state(), data::Dataset::State::Insert);
        QCOMPARE(f.d.text("客户名称"), QStringLiteral("甲"));
        QCOMPARE(f.view()->currentIndex().row(), 3);
        QCOMPARE(f.grid.currentField(), QStringLiteral("名称"));
        // A second Down on the untouched new row adds no further row.
        key(Qt::Key_Down);  // still typing the new row: no second one
        QCOMPARE(f.d.count(), 4);
        // Escape cancels the insert; the table was never written to.
        key(Qt::Key_Escape);
        QCOMPARE(f.d.count(), 3);
        QCOMPARE(f.t.count("cust_sp"), 3);
        // A read-only grid appends nothing on Down.
        f.grid.setReadOnly(true);
        key(Qt::Key_Down);
        QCOMPARE(f.d.count(), 3);
        f.grid.setReadOnly(false);

        int asked = 0;
        f.grid.setDeleteHandler([&] { ++asked; });
        // Only Ctrl+Delete reaches the delete handler.
        key(Qt::Key_Delete);  // a plain Delete is no deletion
        key(Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(asked, 1);
    }

    // The grid is a control attached to its dataset: what an open cell editor shows is handed over
    // whenever the dataset is asked (an action, a move, a re-read), not only when the editor closes.
    void openEditorIsHandedOver() {
        Fixture f;
        QVERIFY(f.show());
        const QModelIndex qty = f.index(1, "数量");
        f.view()->setCurrentIndex(qty);
        f.view()->edit(qty);
        auto* editor = qobject_cast<QLineEdit*>(f.view()->indexWidget(qty));
        QVERIFY(editor);
        editor->setText("7");
        // checkBrowseMode closes the open editor, takes its text "7" into the row and posts it,
        // returning true.
        QVERIFY(f.d.checkBrowseMode());
        QVERIFY(!f.view()->indexWidget(qty));  // closed, its text in the row
        QCOMPARE(f.t.scalar("select 数量 from cust_sp where 商品编号 = 'A2'").toDouble(), 7.0);
    }

    // A number the cell cannot take keeps its editor, the focus and the text (selected for
    // correction), and stops whatever wanted the value; the user is told once per text.
    void refusedNumberKeepsTheEditor() {
        Fixture f;
        QVERIFY(f.show());
        QApplication::setActiveWindow(&f.grid);
        const QModelIndex qty = f.index(0, "数量");
        f.view()->setCurrentIndex(qty);
        f.view()->setFocus();
        // The AnyKeyPressed trigger opens the editor on the first key, and that key lands in it.
        QTest::keyClicks(f.view(), "1");  // the first key opens the editor and goes into it
        auto* editor = qobject_cast<QLineEdit*>(f.view()->indexWidget(qty));
        QVERIFY(editor);
        QTest::keyClicks(editor, "x");
        QCOMPARE(editor->text(), QStringLiteral("1x"));
        const QString told = QStringLiteral("“1x”不是有效的数字，请重新输入。");
        // Return, Tab and Down each leave the same editor open on the refused "1x".
        for (Qt::Key k : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Down}) {
            QTest::keyClick(editor, k);
            QCOMPARE(f.view()->indexWidget(qty), editor);
        }
        // While the text is refused, both checkBrowseMode and setCurrentRow return false, and a
        // click on row 2 moves nothing.
        QVERIFY(!f.d.checkBrowseMode());
        QVERIFY(!f.d.setCurrentRow(2));
        QTest::mouseClick(f.view()->viewport(), Qt::LeftButton, {},
                          f.view()->visualRect(f.index(2, "名称")).center());
        // All those attempts with the same text produce one message only.
        QCOMPARE(f.dlg.messages(), QStringList{told});
        QCOMPARE(f.view()->indexWidget(qty), editor);
        // The refused text stays selected, so the next keys replace it: "2y", then "25".
        QCOMPARE(editor->selectedText(), QStringLiteral("1x"));
        QCOMPARE(f.d.currentRow(), 0);
        QTest::keyClicks(editor, "2y");  // another refused text is told again
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(f.dlg.messages().size(), 2);
        QTest::keyClicks(editor, "25");
        QTest::keyClick(editor, Qt::Key_Return);
        QVERIFY(f.d.checkBrowseMode());
        QCOMPARE(f.t.scalar("select 数量 from cust_sp where 商品编号 = 'A1'").toDouble(), 25.0);
    }

    // Edit triggers follow the dataset's derived read-only state each time it turns; an editor open
    // when the row becomes read-only is closed without writing.
    void editingFollowsTheDataset() {
        Fixture f;
        QVERIFY(f.show());
        bool editable = true;
        // The rule reads the current row's 类别, so it says no on B1 (配件, row 2) and whenever the
        // captured flag is false.
        f.d.setEditableWhen([&] { return editable && f.d.text("类别") != QStringLiteral("配件"); });
        QVERIFY(f.view()->editTriggers() & QAbstractItemView::AnyKeyPressed);
        // Editing starts on any key, not on a click into the selected cell.
        QVERIFY(!(f.view()->editTriggers() & QAbstractItemView::SelectedClicked));
        const QModelIndex name = f.index(0, "名称");
        f.view()->setCurrentIndex(name);
        f.view()->edit(name);
        QVERIFY(f.view()->indexWidget(name));
        editable = false;
        // Changing the captured flag alone does nothing; recheckEditable() applies it. This
        // removes the edit triggers and closes the open editor without writing its text.
        f.d.recheckEditable();
        QCOMPARE(f.view()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!f.view()->indexWidget(name));
        editable = true;
        f.d.recheckEditable();
        QVERIFY(f.view()->editTriggers() & QAbstractItemView::AnyKeyPressed);
        // Moving to row 2 re-runs the rule, and 配件 turns editing off there.
        QVERIFY(f.d.setCurrentRow(2));  // 配件: the rule says no on this row
        QCOMPARE(f.view()->editTriggers(), QAbstractItemView::NoEditTriggers);
        f.view()->setFocus();
        // With no edit triggers, a key opens no editor.
        QTest::keyClicks(f.view(), "z");
        QVERIFY(!f.view()->indexWidget(f.view()->currentIndex()));
    }

    // Down on a new row: nothing while nobody typed into it; once typed into, it is stored and the
    // next new row comes.
    void downStoresATypedNewRow() {
        Fixture f;
        QVERIFY(f.show());
        f.grid.setAppendOnDown([] { return QVariantMap{{"客户名称", "甲"}}; });
        f.grid.setEnterAction(DataGrid::EnterAction::NextRow);
        f.view()->setFocus();
        QVERIFY(f.d.setCurrentRow(2));
        // The first Down appends a new row. The second, on that untouched row, adds nothing, so
        // the count is 4.
        QTest::keyClick(f.view(), Qt::Key_Down);
        QTest::keyClick(f.view(), Qt::Key_Down);
        QCOMPARE(f.d.count(), 4);
        QVERIFY(f.type(3, "商品编号", "C1"));
        // C1 was typed into the new row, so Down stores it with the prefilled 客户名称 and opens a
        // fifth row.
        QTest::keyClick(f.view(), Qt::Key_Down);
        QCOMPARE(f.d.count(), 5);
        QCOMPARE(f.t.count("cust_sp", "商品编号 = 'C1' and 客户名称 = '甲'"), 1);
        // Enter with NextRow on the last, untouched new row cancels it instead of storing an empty
        // record.
        QTest::keyClick(f.view(), Qt::Key_Return);  // Enter on the last, untouched row drops it
        QCOMPARE(f.d.count(), 4);
        QCOMPARE(f.t.count("cust_sp"), 4);
    }

    void contextMenuGoesThroughTheDialogLayer() {
        Fixture f;
        QVERIFY(f.show());
        QMenu menu;
        QAction* add = menu.addAction("增加");
        menu.addAction("删除");
        QSignalSpy triggered(add, &QAction::triggered);
        f.grid.setContextMenu(&menu);
        // Scripts the choice for the next popup. asked records it as kind "popup", with the menu's
        // action texts joined by "|" as its caption.
        f.dlg.answerPopup("增加");
        const QPoint pos = f.view()->visualRect(f.index(2, "名称")).center();
        emit f.view()->customContextMenuRequested(pos);
        QCOMPARE(f.dlg.asked.size(), size_t(1));
        QCOMPARE(f.dlg.asked.front().kind, QStringLiteral("popup"));
        QCOMPARE(f.dlg.asked.front().caption, QStringLiteral("增加|删除"));
        QCOMPARE(triggered.size(), 1);
        // The row under the click becomes current before the chosen action runs.
        QCOMPARE(f.d.currentRow(), 2);  // the clicked row became current first

        // A cell being typed into offers the grid's menu too, not the line edit's Undo/Cut/Paste.
        const QModelIndex name = f.index(2, "名称");
        f.view()->edit(name);
        auto* editor = qobject_cast<QLineEdit*>(f.view()->indexWidget(name));
        QVERIFY(editor);
        // The cell editor's own context menu is replaced by the grid's, through the same popup
        // path.
        QCOMPARE(editor->contextMenuPolicy(), Qt::CustomContextMenu);
        f.dlg.answerPopup("增加");
        emit editor->customContextMenuRequested(QPoint(2, 2));
        QCOMPARE(f.dlg.asked.size(), size_t(2));
        QCOMPARE(f.dlg.asked.back().caption, QStringLiteral("增加|删除"));
        QCOMPARE(triggered.size(), 2);
    }

    void find_data() {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("foundRow");  // -1: not found
        QTest::addColumn<QString>("foundField");
        // An empty field searches every visible column. The search starts after the current cell,
        // matches parts of a cell ignoring case, and does not wrap around at either end.
        QTest::newRow("forward, any column") << 0 << "垫"
                                             << "" << true << false << 2 << "名称";
        QTest::newRow("case-insensitive") << 0 << "b1"
                                          << "" << true << false << 2 << "商品编号";
        QTest::newRow("skips the current cell") << 0 << "螺"
                                                << "名称" << true << false << 1 << "名称";
        QTest::newRow("no wrap at the end") << 2 << "螺"
                                            << "名称" << true << false << -1 << "";
        QTest::newRow("backward") << 2 << "螺"
                                  << "名称" << false << false << 1 << "名称";
        QTest::newRow("backward to the first") << 1 << "五金"
                                               << "类别" << false << false << 0 << "类别";
        QTest::newRow("one column only") << 0 << "A2"
                                         << "名称" << true << false << -1 << "";
        // Numbers are matched as shown: 售价 with two places shows 3.5 as "3.50".
        QTest::newRow("numbers as shown") << 0 << "3.50"
                                          << "售价" << true << false << 2 << "售价";
        // With whole set, only a cell equal to the entire text matches, so "螺" finds nothing and
        // "螺母" finds row 1.
        QTest::newRow("whole cell") << 0 << "螺"
                                    << "" << true << true << -1 << "";
        QTest::newRow("whole cell matches") << 0 << "螺母"
                                            << "" << true << true << 1 << "名称";
        // Only the hidden 备注 column holds "x", set in find() before searching.
        QTest::newRow("hidden columns are not searched") << 0 << "x"
                                                         << "" << true << false << -1 << "";
    }
    void find() {
        QFETCH(int, startRow);
        QFETCH(QString, text);
        QFETCH(QString, field);
        QFETCH(bool, forward);
        QFETCH(bool, whole);
        QFETCH(int, foundRow);
        QFETCH(QString, foundField);
        Fixture f;
        f.t.db();
        // Posts "x" into row 2's hidden 备注 for the hidden-column row, then moves to the row the
        // search starts from.
        f.d.setCurrentRow(2);
        f.d.setField("备注", "x");
        f.d.post();
        f.d.setCurrentRow(startRow);
        // The search starts from the searched field, or from 商品编号 when all columns are searched.
        f.grid.setCurrentField(field.isEmpty() ? QStringLiteral("商品编号") : field);
        // find() returns whether it found a match. On failure the current row stays where it was.
        QCOMPARE(f.grid.find(text, field, forward, whole), foundRow >= 0);
        if (foundRow >= 0) {
            QCOMPARE(f.d.currentRow(), foundRow);
            QCOMPARE(f.grid.currentField(), foundField);
        } else {
            QCOMPARE(f.d.currentRow(), startRow);
        }
    }

    void findDialogOpensWithCtrlF() {
        Fixture f;
        QVERIFY(f.show());
        f.view()->setFocus();
        QTest::keyClick(f.view(), Qt::Key_F, Qt::ControlModifier);
        auto* dialog = f.grid.findChild<QDialog*>("findDialog");
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("查找"));
        auto* column = dialog->findChild<QComboBox*>("findColumn");
        QCOMPARE(column->itemText(0), QStringLiteral("全部列"));
        // The "全部列" item plus the eight visible columns; the hidden 备注 is left out.
        QCOMPARE(column->count(), 1 + 8);  // every visible column
        dialog->findChild<QLineEdit*>("findText")->setText("螺母");
        auto* next = dialog->findChild<QPushButton*>("findNext");
        QCOMPARE(next->text(), QStringLiteral("查找下一个"));
        next->click();
        QCOMPARE(f.d.currentRow(), 1);
        QVERIFY(f.dlg.asked.empty());
        // After row 1 there is no further 螺母 and no wrap, so a second click tells that it cannot
        // be found, with an information icon.
        next->click();
        QCOMPARE(f.dlg.messages(), QStringList{QStringLiteral("找不到“螺母”")});
        QCOMPARE(f.dlg.asked.front().icon, ui::Dialogs::Icon::Information);
        dialog->findChild<QPushButton*>("findClose")->click();
        QVERIFY(!dialog->isVisible());
    }
};

QTEST_MAIN(TstDataGrid)
#include "tst_datagrid.moc"
