// Results read on a worker thread (the report windows' datasets): the same rows, values and sums as
// a plain read, the first rows before the last, a run replaced while it is read, refusals, and the
// export of a result still arriving.
#include "TestDatabase.h"
#include "data/DataHub.h"
#include "data/Dataset.h"
#include "data/Sql.h"
#include "reports/Ttj_Form.h"
#include "reports/WorkbookExport.h"
#include "ui/DataGrid.h"
#include "ui/GridParts.h"
#include "ui/ScriptedDialogs.h"
#include "workbook/XlsxReader.h"

#include <QDir>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

using namespace reports;

namespace {

constexpr int kNotes = 4000;  // five lines each: many pages of rows
constexpr int kLines = kNotes * 5;

// Notes of three customers, five lines each. The line columns hold what a result can hold: repeated
// and unique texts, Chinese, reals with more than four places, integers, Null, and a number stored as text;
// the statement adds blobs and empty texts.
void addNotes(TestDatabase& t) {
    data::execRaw(t.db(), QStringLiteral(R"(
        WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)
        INSERT INTO shd (送货单号, 客户名称, 送货车牌, 业务员, 日期2, 状态)
        SELECT printf('2009%06d', i), CASE i % 3 WHEN 0 THEN '甲公司' WHEN 1 THEN '乙公司' ELSE 'abc' END,
               '浙A' || (i % 7), '张三', printf('2009-%02d-%02d', 1 + i % 12, 1 + i % 28), '已打印'
        FROM n)")
                              .arg(kNotes));
    data::execRaw(t.db(), QStringLiteral(R"(
        WITH RECURSIVE l(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM l WHERE i < %1 - 1)
        INSERT INTO shdsp (送货单号, 商品编号, 名称, 数量, 售价, 折扣, 金额, 备注)
        SELECT printf('2009%06d', 1 + i / 5), 'G' || (i % 5), '货品' || (i % 5),
               CASE WHEN i % 11 = 0 THEN NULL ELSE (i % 9) + 0.00005 END, 1.5,
               CASE WHEN i % 4 = 0 THEN 85 ELSE NULL END,
               CASE WHEN i % 13 = 0 THEN '12.5' ELSE i * 0.33333 END,
               CASE WHEN i % 2 = 0 THEN NULL ELSE '备注 ' || i END
        FROM l)")
                              .arg(kLines));
}

const QStringList kStatement = {
    QStringLiteral("SELECT shd.送货单号, shd.客户名称, shdsp.商品编号, shdsp.名称, shdsp.数量, shdsp.折扣, "
                   "shdsp.金额, shdsp.备注, length(shdsp.备注) AS 长度, CAST(shdsp.备注 AS BLOB) AS 字节, "
                   "substr(shdsp.名称, 9) AS 空文字"),
    QStringLiteral("FROM shd LEFT JOIN shdsp ON shd.送货单号 = shdsp.送货单号"),
    QStringLiteral("ORDER BY shdsp.id"),
};

// Every value with its type: a real must stay a real, an integer an integer, Null Null. An integer's
// width is the driver's (a server's int4 reads as int, the rows kept hold 64 bits), not what it shows.
QString dump(const data::Dataset& ds, int row) {
    QStringList cells;
    for (const QString& f : ds.fieldNames()) {
        const QVariant v = ds.value(row, f);
        const int type = v.typeId();
        const bool integer = type == QMetaType::Int || type == QMetaType::LongLong ||
                             type == QMetaType::UInt || type == QMetaType::ULongLong;
        cells << (v.isNull() ? QStringLiteral("<null>")
                             : (integer ? QStringLiteral("integer") : QString::fromLatin1(v.typeName())) +
                                   QLatin1Char(':') + v.toString());
    }
    return cells.join(QLatin1Char('|'));
}

ui::GridColumn sumColumn(const char* field) {
    ui::GridColumn c = ui::reportColumn(field, "", 80);
    c.footerSum = true;
    return c;
}

}  // namespace

class TstBackgroundRows : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> t_;

  private slots:
    void init() {
        t_ = std::make_unique<TestDatabase>();
        addNotes(*t_);
    }
    void cleanup() { t_.reset(); }

    // The same rows in the same order with the same values, and the footer's sums of every row as the
    // grid adds them over a plain read, for a result of one page (summed as read) and of many (summed
    // by a statement of its own).
    void sameRowsAndSumsAsAPlainRead_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("many pages") << QString();
        QTest::newRow("one page") << QStringLiteral("WHERE shd.送货单号 <= '2009000010'");
        QTest::newRow("no rows") << QStringLiteral("WHERE 0");
    }
    void sameRowsAndSumsAsAPlainRead() {
        QFETCH(QString, where);
        QStringList lines = kStatement;
        lines.insert(2, where);
        const QList<ui::GridColumn> columns{ui::reportColumn("送货单号", "", 80), sumColumn("数量"),
                                            sumColumn("金额"), sumColumn("折扣")};

        data::Dataset plain(QStringLiteral("plain"));
        plain.setDatabase(t_->db());
        plain.setStatement(lines);
        plain.open();
        ui::DataGrid plainGrid;
        plainGrid.setColumns(columns);
        plainGrid.setDataset(&plain);

        data::Dataset paged(QStringLiteral("paged"));
        paged.setDatabase(t_->db());
        paged.setBackgroundLoading(true,
                                   {QStringLiteral("数量"), QStringLiteral("金额"), QStringLiteral("折扣")});
        paged.setStatement(lines);
        ui::DataGrid pagedGrid;
        pagedGrid.setColumns(columns);
        pagedGrid.setDataset(&paged);
        QSignalSpy loaded(&paged, &data::Dataset::loaded);
        paged.open();
        QVERIFY(paged.isOpen());
        QTRY_COMPARE(loaded.count(), 1);
        QTRY_VERIFY(!pagedGrid.footerText(QStringLiteral("金额")).isEmpty());

        QCOMPARE(paged.fieldNames(), plain.fieldNames());
        QCOMPARE(paged.count(), plain.count());
        for (int r = 0; r < plain.count(); ++r)
            if (dump(paged, r) != dump(plain, r))
                QFAIL(qPrintable(
                    QStringLiteral("row %1: %2 instead of %3").arg(r).arg(dump(paged, r), dump(plain, r))));
        for (const char* f : {"数量", "金额", "折扣"})
            QCOMPARE(pagedGrid.footerText(QString::fromUtf8(f)), plainGrid.footerText(QString::fromUtf8(f)));
        QCOMPARE(paged.currentRow(), plain.currentRow());
        QCOMPARE(paged.isReadOnly(), true);
    }

    // The first rows are there, and the grid stands on the first, while the rest is still being read;
    // sorting by a title reads the result again in that order.
    void firstRowsBeforeTheLastAndSorting() {
        data::Dataset paged(QStringLiteral("paged"));
        paged.setDatabase(t_->db());
        paged.setBackgroundLoading(true);
        paged.setStatement(kStatement);
        ui::DataGrid grid;
        grid.setDataset(&paged);
        int firstCount = -1;
        bool loadingAtFirst = false;
        connect(&paged, &QAbstractItemModel::rowsInserted, this, [&] {
            if (firstCount >= 0) return;
            firstCount = paged.count();
            loadingAtFirst = paged.isLoading();
        });
        paged.open();
        QCOMPARE(paged.count(), 0);  // open at once, no row read yet on this thread
        QTRY_VERIFY(firstCount > 0);
        QVERIFY(loadingAtFirst);
        QVERIFY(firstCount < kLines);
        QCOMPARE(paged.currentRow(), 0);
        QCOMPARE(grid.view()->currentIndex().row(), 0);
        QTRY_VERIFY(!paged.isLoading());
        QCOMPARE(paged.count(), kLines);
        // The texts of a page are those of its own rows, not of the page before.
        QCOMPARE(paged.value(kLines - 1, QStringLiteral("备注")).toString(),
                 QStringLiteral("备注 %1").arg(kLines - 1));

        paged.sortRows(QStringLiteral("长度"), Qt::DescendingOrder);
        QTRY_VERIFY(!paged.isLoading() && paged.count() == kLines);
        QCOMPARE(paged.value(0, QStringLiteral("长度")).toInt(), 8);  // "备注 19999"
        QVERIFY(paged.value(kLines - 1, QStringLiteral("长度")).isNull());
    }

    // A statement that would run for many minutes (on a file and on a server alike) stops when the
    // dataset opens again or goes: the next result comes, and nothing waits for the old one.
    void aSlowRunStopsWhenReplaced() {
        const QStringList endless{
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000000000)"),
            QStringLiteral("SELECT count(*) AS 行数 FROM n")};
        {
            data::Dataset paged(QStringLiteral("paged"));
            paged.setDatabase(t_->db());
            paged.setBackgroundLoading(true, {});
            paged.setStatement(endless);
            paged.open();
            QTest::qWait(300);  // under way
            QVERIFY(paged.isLoading());
            paged.setStatement({QStringLiteral("SELECT 送货单号 FROM shd ORDER BY 送货单号")});
            paged.open();
            QTRY_VERIFY_WITH_TIMEOUT(!paged.isLoading(), 30000);
            QCOMPARE(paged.count(), kNotes);
            QCOMPARE(paged.value(0, QStringLiteral("送货单号")).toString(), QStringLiteral("2009000001"));
            paged.setStatement(endless);
            paged.open();
            QTest::qWait(300);
        }
    }

    // A statement the database refuses: the dataset is closed and says why; nothing stays of the run.
    void refusalClosesTheDataset() {
        data::Dataset paged(QStringLiteral("paged"));
        paged.setDatabase(t_->db());
        paged.setBackgroundLoading(true, {QStringLiteral("金额")});
        paged.setStatement({QStringLiteral("SELECT 金额 FROM no_such_table")});
        QSignalSpy failed(&paged, &data::Dataset::loadFailed);
        paged.open();
        QTRY_COMPARE(failed.count(), 1);
        QVERIFY(failed.front().front().toString().contains(QStringLiteral("no_such_table")));
        QVERIFY(!paged.isOpen());
        QVERIFY(!paged.isLoading());
        QCOMPARE(paged.count(), 0);
    }

    // In the statistics window: a second report chosen while the first is still arriving shows its own
    // rows and sums only, and an export started while rows are arriving holds every row.
    void windowReplacesARunAndExportsAResultStillArriving() {
        auto hub = t_->openHub();
        QTemporaryDir out;
        setExportFolder(out.path());
        Ttj_Form w(*hub);
        w.show();
        ui::ScriptedDialogs dialogs;
        data::Dataset* ds = w.tjqry();

        // The second report is chosen from a slot of the first one's rows: the rest of the first run is
        // still on its way then.
        bool replaced = false;
        const QMetaObject::Connection c = connect(ds, &QAbstractItemModel::rowsInserted, this, [&] {
            if (replaced || !ds->isLoading()) return;
            replaced = true;
            w.findChild<QLineEdit*>("khedit")->setText(QStringLiteral("abc"));
            w.runVariant(QStringLiteral("送货统计报表(客户)"));
        });
        w.runVariant(QStringLiteral("对账单"));
        QTRY_VERIFY(replaced);
        disconnect(c);
        QTRY_VERIFY(!ds->isLoading() && !w.tjgrid()->footerText(QStringLiteral("金额")).isEmpty());
        QCOMPARE(ds->count(), 1);
        QCOMPARE(ds->text(QStringLiteral("客户名称")), QStringLiteral("abc"));
        // The footer adds the one row shown: the database's sum of the customer's lines.
        const QVariant sum = data::scalar(
            t_->db(),
            data::Statement{QStringLiteral("SELECT Sum(shdsp.金额) FROM shd JOIN shdsp ON shd.送货单号 = "
                                           "shdsp.送货单号 WHERE shd.客户名称 = 'abc'")});
        QCOMPARE(w.tjgrid()->footerText(QStringLiteral("金额")),
                 ui::formatMoney4(data::Money::fromVariant(sum)));

        w.findChild<QLineEdit*>("khedit")->clear();
        w.runVariant(QStringLiteral("对账单"));
        QVERIFY(ds->isLoading());
        dialogs.answerDefaultApplication(QString());
        const QString path = exportGrid(*w.tjgrid(), w.reportTitle(), &w);
        QVERIFY(!path.isEmpty());
        const workbook::Sheet s = workbook::XlsxReader(path).sheetAt(0);
        QCOMPARE(s.rowCount(), 2 + kLines);
        QCOMPARE(s.cell(3, 2), QStringLiteral("2009000001"));
        QCOMPARE(s.cell(2 + kLines, 2), QStringLiteral("2009%1").arg(kNotes, 6, 10, QLatin1Char('0')));
        setExportFolder({});
    }
};

QTEST_MAIN(TstBackgroundRows)
#include "tst_background_rows.moc"
