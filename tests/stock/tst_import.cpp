/*
 * Tests the goods and buyer-unit workbook imports, first by calling importWorkbook directly and
 * then through importGoodsWithUi and the TSpForm window. Before each test, a fresh TestDatabase is
 * seeded with the buyer unit 乙公司, and a fresh temporary directory is created. Workbooks are built
 * there with writeWorkbook or copied in from committed fixtures. The file name matters, because
 * importSheetName turns it into the sheet to read. Results are checked through SQL on the tables
 * and, in the window tests, through hub->spqry, while ScriptedDialogs answers the file question
 * and records each message. A refused import must leave the tables as they were.
 */
#include "data/DataHub.h"
#include "data/Dataset.h"
#include "data/Transaction.h"
#include "stock/TSpForm.h"
#include "stock/WorkbookImport.h"
#include "ui/DataGrid.h"
#include "ui/ScriptedDialogs.h"
#include "workbook/XlsxWriter.h"

#include "../workbook/XlsxPackage.h"
#include "TestDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <cmath>

using namespace stock;

namespace {

// Fixtures are read from the source tree named by TRFP_SOURCE_DIR. Tests copy them into the
// temporary directory under a name of their choosing before importing.
QString fixture(const QString& name) {
    return QStringLiteral(TRFP_SOURCE_DIR "/tests/workbook/fixtures/") + name;
}

// Writes an .xlsx workbook of one sheet: texts as texts, numbers as numbers, dates as dates; an
// invalid QVariant leaves the cell out.
void writeWorkbook(const QString& path, const QString& sheetName, const QList<QVariantList>& rows) {
    // Rows and columns of the list are zero-based, while the writer's are one-based, hence the r +
    // 1 and c + 1 below. For example, rows[0][2] lands in row 1, column 3.
    workbook::XlsxWriter w(path, {sheetName, false, QStringLiteral("yyyy-mm-dd")});
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            const QVariant& v = rows[r][c];
            if (v.typeId() == QMetaType::QString)
                w.writeText(r + 1, c + 1, v.toString());
            else if (v.typeId() == QMetaType::QDate)
                w.writeDate(r + 1, c + 1, v.toDate());
            else if (v.isValid())
                w.writeNumber(r + 1, c + 1, v.toDouble());
        }
    // The workbook is only complete once close() returns, so the import must not read the file
    // before this.
    w.close();
}

QVariantList texts(const QStringList& cells) {
    QVariantList out;
    // Only the exact marker is treated as missing. A string of spaces stays a text cell, which
    // lets tests tell blank cells from absent ones.
    for (const QString& c : cells) out << (c == QLatin1String("<none>") ? QVariant() : QVariant(c));
    return out;
}

// These are the four headings the buyer-unit import requires. Tests use them as the heading row,
// or drop one to make the import fail.
const QStringList kUnitHeadings{"单位名称", "纳税人识别号", "地址电话", "开户行及帐号"};

}  // namespace

// QtTest runs each private slot as a test, with init before and cleanup after, so no database or
// file outlives a single test or data row.
class TestImport : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDatabase> db_;
    // Holds every workbook a test writes or copies. It is recreated per test, so file names can
    // repeat across tests without clashing.
    std::unique_ptr<QTemporaryDir> files_;

    // Valid only between init and cleanup, since files_ is empty otherwise.
    QString file(const QString& name) const { return files_->filePath(name); }
    // Returns buyer-unit names in id order, which is insertion order. The seeded 乙公司 therefore
    // comes first, followed by imported units in sheet order.
    QStringList unitNames() {
        QStringList names;
        QSqlQuery q(db_->db());
        q.exec(QStringLiteral("select 单位名称 from 购货单位 order by id"));
        while (q.next()) names << q.value(0).toString();
        return names;
    }

  private slots:
    void init() {
        db_ = std::make_unique<TestDatabase>();
        files_ = std::make_unique<QTemporaryDir>();
        // This seeded unit is the existing key in the buyer-unit tests. Its address must still
        // read 原来的地址 after imports whose rows carry other values for it, which shows that existing
        // units are not updated.
        db_->insert(QStringLiteral("购货单位"), {{"单位名称", "乙公司"}, {"地址电话", "原来的地址"}});
    }
    void cleanup() {
        // The database is released before the directory that may hold files it was given.
        db_.reset();
        files_.reset();
    }

    // Each row pairs a path with the sheet name importSheetName should derive from it. Only the
    // final extension is removed: "/tmp/2009.11 goods.xls" keeps "2009.11 goods", and a name with
    // no extension is returned whole.
    void sheetNames_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("xls") << "D:/资料/购货单位.xls"
                             << "购货单位";
        QTest::newRow("xlsx drops five characters") << "/home/user/购货单位.xlsx"
                                                    << "购货单位";
        QTest::newRow("only the last extension") << "/tmp/2009.11 goods.xls"
                                                 << "2009.11 goods";
        QTest::newRow("no extension") << "/tmp/units"
                                      << "units";
    }
    void sheetNames() {
        QFETCH(QString, path);
        QFETCH(QString, sheet);
        QCOMPARE(importSheetName(path), sheet);
    }

    // The committed Excel 97-2003 workbook: new, existing, new, a quote, the first key again, no key.
    void buyerUnitsFromXls() {
        // The copy is named 购货单位.xls so that the derived sheet name matches the fixture's sheet.
        QVERIFY(
            QFile::copy(fixture(QStringLiteral("buyer_units.xls")), file(QStringLiteral("购货单位.xls"))));
        const ImportResult r =
            importWorkbook(db_->db(), file(QStringLiteral("购货单位.xls")), buyerUnitsImport());
        // The counts follow the fixture's rows. The three added rows are 甲公司, 丙公司 and O'Brien &
        // Co. The two existing rows are the seeded 乙公司 and the repeated 甲公司. The one blank row has
        // no key.
        QCOMPARE(r.added, 3);
        QCOMPARE(r.existing, 2);
        QCOMPARE(r.blank, 1);
        QCOMPARE(unitNames(), QStringList({"乙公司", "甲公司", "丙公司", "O'Brien & Co"}));
        // The first of the two 甲公司 rows, its number cell as the digits typed.
        QCOMPARE(db_->scalar(QStringLiteral(
                                 "select 纳税人识别号||'|'||地址电话 from 购货单位 where 单位名称='甲公司'"))
                     .toString(),
                 QStringLiteral("440300123456789|深圳市福田区 0755-1234567"));
        QCOMPARE(
            db_->scalar(QStringLiteral("select 地址电话 from 购货单位 where 单位名称='乙公司'")).toString(),
            QStringLiteral("原来的地址"));
        // In SQL the quote inside the name is doubled ('O''Brien & Co') to match the stored
        // O'Brien & Co.
        QCOMPARE(
            db_->scalar(QStringLiteral("select 开户行及帐号 from 购货单位 where 单位名称='O''Brien & Co'"))
                .toString(),
            QStringLiteral("AIB 1"));
    }

    // A row whose namesAfter list is empty must throw ImportError and leave only 乙公司. Any other
    // row gives the exact unit names, in id order, after the import.
    void buyerUnits_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("sheetName");
        QTest::addColumn<QList<QVariantList>>("rows");
        QTest::addColumn<QStringList>("namesAfter");  // empty: the import fails and nothing changes
        // Only a shorter name for texts, so that data rows read differently from the heading row.
        const auto row = [](const QStringList& cells) { return texts(cells); };
        const QVariantList headings = texts(kUnitHeadings);
        QTest::newRow("new, existing, new")
            << "购货单位.xlsx"
            << "购货单位"
            << QList<QVariantList>{headings, row({"甲公司", "1", "a", "b"}), row({"乙公司", "2", "改", "改"}),
                                   row({"丙公司", "3", "c", "d"})}
            << QStringList{"乙公司", "甲公司", "丙公司"};
        QTest::newRow("a key twice is added once")
            << "购货单位.xlsx"
            << "购货单位"
            << QList<QVariantList>{headings, row({"甲公司", "1", "a", "b"}), row({"甲公司", "2", "c", "d"})}
            << QStringList{"乙公司", "甲公司"};
        // Acme and ACME count as one key, so the first spelling seen is the one stored.
        QTest::newRow("keys compare without case")
            << "购货单位.xlsx"
            << "购货单位"
            << QList<QVariantList>{headings, row({"Acme", "1", "a", "b"}), row({"ACME", "2", "c", "d"})}
            << QStringList{"乙公司", "Acme"};
        QTest::newRow("a quote in the key")
            << "购货单位.xlsx"
            << "购货单位"
            << QList<QVariantList>{headings, row({"O'Brien", "1", "a", "b"}), row({"O'Brien", "1", "a", "b"})}
            << QStringList{"乙公司", "O'Brien"};
        // A key of spaces and an absent key are both skipped. " 丁公司 " is stored trimmed, as 丁公司.
        QTest::newRow("blank keys are skipped")
            << "购货单位.xlsx"
            << "购货单位"
            << QList<QVariantList>{headings, row({"  ", "1", "a", "b"}), row({"<none>", "2", "c", "d"}),
                                   row({" 丁公司 ", "3", "e", "f"})}
            << QStringList{"乙公司", "丁公司"};
        // Headings are found by name, not position. The extra 备注 column is ignored.
        QTest::newRow("headings in any order, more columns")
            << "购货单位.xlsx"
            << "购货单位"
            << QList<QVariantList>{texts({"备注", "开户行及帐号", "地址电话", "单位名称", "纳税人识别号"}),
                                   row({"x", "b", "a", "甲公司", "1"})}
            << QStringList{"乙公司", "甲公司"};
        // The file units.xlsx leads the import to look for a sheet named units, but the workbook
        // only has Sheet1, so the import fails.
        QTest::newRow("sheet named otherwise")
            << "units.xlsx"
            << "Sheet1" << QList<QVariantList>{headings, row({"甲公司", "1", "a", "b"})} << QStringList();
        // The heading 开户行及帐号 is missing, so the import is refused even though the row itself is
        // complete.
        QTest::newRow("a heading missing")
            << "购货单位.xlsx"
            << "购货单位"
            << QList<QVariantList>{texts({"单位名称", "纳税人识别号", "地址电话"}), row({"甲公司", "1", "a"})}
            << QStringList();
        QTest::newRow("an empty sheet") << "购货单位.xlsx"
                                        << "购货单位" << QList<QVariantList>{} << QStringList();
    }
    void buyerUnits() {
        QFETCH(QString, fileName);
        QFETCH(QString, sheetName);
        QFETCH(QList<QVariantList>, rows);
        QFETCH(QStringList, namesAfter);
        writeWorkbook(file(fileName), sheetName, rows);
        // An empty expected list selects the failure branch. None of the success rows can produce
        // an empty list, because 乙公司 is always present.
        if (namesAfter.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(ImportError,
                                     importWorkbook(db_->db(), file(fileName), buyerUnitsImport()));
            // Nothing was added, not even rows that came before the point of failure.
            QCOMPARE(unitNames(), QStringList{"乙公司"});
        } else {
            importWorkbook(db_->db(), file(fileName), buyerUnitsImport());
            QCOMPARE(unitNames(), namesAfter);
            // Row "new, existing, new" supplies 改 for 乙公司's address, yet the stored address must
            // stay the seeded one.
            QCOMPARE(db_->scalar(QStringLiteral("select 地址电话 from 购货单位 where 单位名称='乙公司'"))
                         .toString(),
                     QStringLiteral("原来的地址"));
        }
    }

    // When a key repeats within the sheet, the first row's values are the ones stored, and the
    // later row is not applied over them.
    void firstRowOfADuplicateKey() {
        writeWorkbook(file(QStringLiteral("购货单位.xlsx")), QStringLiteral("购货单位"),
                      {texts(kUnitHeadings), texts({"甲公司", "1", "first", "b"}),
                       texts({"甲公司", "2", "second", "d"})});
        importWorkbook(db_->db(), file(QStringLiteral("购货单位.xlsx")), buyerUnitsImport());
        QCOMPARE(
            db_->scalar(QStringLiteral("select 地址电话 from 购货单位 where 单位名称='甲公司'")).toString(),
            QStringLiteral("first"));
    }

    void notAWorkbook() {
        QFile f(file(QStringLiteral("购货单位.xls")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Comma-separated text behind an .xls name, so the content, not the extension, has to be
        // rejected.
        f.write("单位名称,纳税人识别号,地址电话,开户行及帐号\n甲公司,1,a,b\n");
        f.close();
        try {
            importWorkbook(db_->db(), f.fileName(), buyerUnitsImport());
            QFAIL("a text file was imported");
        } catch (const ImportError& e) {
            // The error text must carry the not-a-workbook phrase. Its full text is printed if the
            // check fails.
            QVERIFY2(e.text().contains(QStringLiteral("不是Excel工作簿")), qPrintable(e.text()));
        }
        QCOMPARE(unitNames(), QStringList{"乙公司"});
    }

    // Goods from the committed .xls: columns in their own order, an extra column, a numeric code.
    void goodsFromXls() {
        // An existing good with 编号 5 and the code ls-003 in lower case. The fixture's LS-003 row
        // must count as existing and leave this row's name alone.
        db_->insert(QStringLiteral("sp"), {{"编号", 5}, {"商品编号", "ls-003"}, {"名称", "旧名称"}});
        QVERIFY(QFile::copy(fixture(QStringLiteral("goods.xls")), file(QStringLiteral("goods.xls"))));
        // The fixture's rows give 2 added (LS-001 and 10002) and 1 existing (LS-003).
        const ImportResult r = importWorkbook(db_->db(), file(QStringLiteral("goods.xls")), goodsImport());
        QCOMPARE(r.added, 2);
        QCOMPARE(r.existing, 1);
        // Returns the first sp row with this exact code as a map of column to value, or an empty
        // map if there is none.
        const auto good = [&](const QString& code) {
            return data::rows(db_->db(),
                              data::Statement{"select * from sp where 商品编号=:c"}.bind("c", code))
                .value(0);
        };
        const QVariantMap bolt = good(QStringLiteral("LS-001"));
        // New goods are numbered after the highest existing 编号: 5 gives 6 for the bolt and 7 for
        // the washer, in sheet order.
        QCOMPARE(bolt.value("编号").toDouble(), 6.0);
        QCOMPARE(bolt.value("名称").toString(), QStringLiteral("六角螺栓"));
        QCOMPARE(bolt.value("规格型号").toString(), QStringLiteral("M8*30"));
        QCOMPARE(bolt.value("售价").toDouble(), 0.35);
        QCOMPARE(bolt.value("进价").toDouble(), 0.2);
        QCOMPARE(bolt.value("库存").toDouble(), 1000.0);
        QCOMPARE(bolt.value("产地").toString(), QStringLiteral("宁波"));
        QVERIFY(bolt.value("类别").isNull());  // no such heading
        // The washer's numeric code in the sheet is looked up here as the text 10002.
        const QVariantMap washer = good(QStringLiteral("10002"));
        QCOMPARE(washer.value("编号").toDouble(), 7.0);
        // Columns the row leaves empty stay NULL rather than becoming 0 or an empty string.
        QVERIFY(washer.value("进价").isNull());
        QVERIFY(washer.value("产地").isNull());
        QCOMPARE(good(QStringLiteral("LS-003")).value("名称").toString(), QStringLiteral("旧名称"));
    }

    void goodsFailures_data() {
        QTest::addColumn<QList<QVariantList>>("rows");
        // Every row below must make the import throw. The test then expects sp to hold only its
        // one seeded good, however many valid rows came before the bad one.
        const QVariantList headings = texts({"商品编号", "名称", "售价", "库存"});
        QTest::newRow("a price that is text, after two good rows")
            << QList<QVariantList>{headings, QVariantList{"A1", "甲", 1.5, 10},
                                   QVariantList{"A2", "乙", 2, 20}, QVariantList{"A3", "丙", "面议", 30}};
        QTest::newRow("a stock that is a date")
            << QList<QVariantList>{headings, QVariantList{"A1", "甲", 1.5, QDate(2009, 11, 7)}};
        QTest::newRow("no 名称 heading")
            << QList<QVariantList>{texts({"商品编号", "售价"}), QVariantList{"A1", 1.5}};
        QTest::newRow("a discount that is a percent sign alone")
            << QList<QVariantList>{texts({"商品编号", "名称", "折扣"}), QVariantList{"A1", "甲", "%"}};
        QTest::newRow("no 商品编号 heading")
            << QList<QVariantList>{texts({"编号", "名称"}), QVariantList{"A1", "甲"}};
    }
    void goodsFailures() {
        QFETCH(QList<QVariantList>, rows);
        // A seeded row, so that the count of 1 afterwards shows nothing was added and nothing was
        // removed.
        db_->insert(QStringLiteral("sp"), {{"编号", 1}, {"商品编号", "OLD"}, {"名称", "旧"}});
        writeWorkbook(file(QStringLiteral("商品.xlsx")), QStringLiteral("商品"), rows);
        QVERIFY_THROWS_EXCEPTION(ImportError,
                                 importWorkbook(db_->db(), file(QStringLiteral("商品.xlsx")), goodsImport()));
        QCOMPARE(db_->count(QStringLiteral("sp")), 1);
    }

    // Cells that show more than the workbook holds as a value: the stored result is taken, and where
    // there is none the import is refused naming the cell, before anything is added.
    void cellsBeyondValues_data() {
        // The fixture is copied under this sheet's name, so the import reads that sheet of
        // formulas.xls.
        QTest::addColumn<QString>("sheet");  // of formulas.xls
        QTest::addColumn<QString>("error");  // "" when the import succeeds
        // Each good is shown as code=price/discount, in 编号 order and joined with ";". For example,
        // F3=4.0/ has a price of 4 and no discount.
        QTest::addColumn<QString>("goods");  // 商品编号=售价/折扣 of every good, in order
        QTest::newRow("stored results, a key among them") << "stored"
                                                          << ""
                                                          << "F1=2.5/95.0;1002=3.0/100.0;F3=4.0/";
        QTest::newRow("key formula without result")
            << "unstored"
            << "工作表“unstored”第3行“商品编号”是公式，工作簿里没有保存它的计算结果"
            << "";
        QTest::newRow("price formula without result") << "unstoredprice"
                                                      << "工作表“unstoredprice”第3行“售价”是公式"
                                                      << "";
        QTest::newRow("error result") << "errors"
                                      << "工作表“errors”第2行“售价”是错误值#DIV/0!"
                                      << "";
        QTest::newRow("merged category") << "merged"
                                         << "工作表“merged”第3行“类别”在合并单元格C2:C3中"
                                         << "";
        QTest::newRow("merged but empty") << "mergedblank"
                                          << ""
                                          << "M1=/;M2=/";
        QTest::newRow("percentages") << "percent"
                                     << ""
                                     << "P1=10.0/95.0;P2=10.0/87.5;P3=0.5/90.0";
        QTest::newRow("NUL ends the key") << "nul"
                                          << ""
                                          << "N=/";
    }
    void cellsBeyondValues() {
        QFETCH(QString, sheet);
        QFETCH(QString, error);
        QFETCH(QString, goods);
        // The file name selects the sheet, since the import derives the sheet name from it.
        const QString path = file(sheet + QStringLiteral(".xls"));
        QVERIFY(QFile::copy(fixture(QStringLiteral("formulas.xls")), path));
        if (!error.isEmpty()) {
            try {
                importWorkbook(db_->db(), path, goodsImport());
                QFAIL("the sheet was imported");
            } catch (const ImportError& e) {
                QVERIFY2(e.text().startsWith(error), qPrintable(e.text()));
            }
            // A refused sheet leaves sp empty, because the check runs before any good is written.
            QCOMPARE(db_->count(QStringLiteral("sp")), 0);
            return;
        }
        importWorkbook(db_->db(), path, goodsImport());
        // Numbers as the file writes a REAL: "3.0", "2.5"; empty for none.
        const auto number = [](const QVariant& v) {
            if (v.isNull()) return QString();
            const double d = v.toDouble();
            return d == std::floor(d) ? QString::number(d, 'f', 1) : QString::number(d);
        };
        QStringList stored;
        for (const QVariantMap& r :
             data::rows(db_->db(),
                        data::Statement{QStringLiteral("select 商品编号, 售价, 折扣 from sp order by 编号")}))
            stored << r.value(QStringLiteral("商品编号")).toString() + QLatin1Char('=') +
                          number(r.value(QStringLiteral("售价"))) + QLatin1Char('/') +
                          number(r.value(QStringLiteral("折扣")));
        // Rows come back ordered by 编号, which follows sheet order for newly numbered goods.
        QCOMPARE(stored.join(QLatin1Char(';')), goods);
        // The key is stored as it is read: nothing after a NUL.
        QCOMPARE(db_->scalar(QStringLiteral("select max(length(商品编号)) from sp where 商品编号 like 'N%'"))
                     .toInt(),
                 sheet == QLatin1String("nul") ? 1 : 0);
    }

    // A workbook made to exhaust memory is refused with its reason; the window and its list carry on.
    void windowRefusesAHostileWorkbook() {
        // The goods list is opened first so the test can check it is still open after the failure.
        auto hub = db_->openHub();
        hub->spqry->open();
        const QString path = file(QStringLiteral("商品.xlsx"));
        // The one cell sits at row 2000000000.
        QVERIFY(testxlsx::writeZip(
            path, testxlsx::oneSheet({{"<row r=\"2000000000\"><c r=\"A2000000000\"><v>1</v></c></row>"}})));
        // The reader names the sheet of the package it was given; this package's sheet is "sp".
        QVERIFY(QFile::rename(path, file(QStringLiteral("sp.xlsx"))));
        ui::ScriptedDialogs dialogs;
        // ScriptedDialogs answers the open-file question with this path in place of a user.
        dialogs.answerFile(file(QStringLiteral("sp.xlsx")));
        QElapsedTimer timer;
        timer.start();
        // A null progress bar is accepted. The import returns false because it was refused.
        QVERIFY(!importGoodsWithUi(*hub, nullptr));
        // The refusal must come within five seconds, well before the huge row could be filled in
        // memory.
        QVERIFY(timer.elapsed() < 5000);
        // Exactly one message: the failure text, two line breaks, then the reason naming the sheet
        // and the cell.
        QCOMPARE(dialogs.messages().size(), 1);
        QVERIFY2(dialogs.messages()[0].startsWith(kImportFailedText +
                                                  QStringLiteral("\n\n工作表“sp”的单元格A2000000000超出了")),
                 qPrintable(dialogs.messages()[0]));
        QVERIFY(hub->spqry->isOpen());
    }

    // Only 名称 and 商品编号 are required. The numeric 1001 is stored as the text 1001, and " 1002 " is
    // trimmed.
    void goodsWithTheRequiredColumnsOnly() {
        writeWorkbook(
            file(QStringLiteral("商品.xlsx")), QStringLiteral("商品"),
            {texts({"名称", "商品编号"}), QVariantList{"螺丝", 1001}, QVariantList{"螺母", " 1002 "}});
        QCOMPARE(importWorkbook(db_->db(), file(QStringLiteral("商品.xlsx")), goodsImport()).added, 2);
        // The cast on 编号 makes numbering print as #1 and #2. On an empty sp, numbering starts at 1
        // and follows sheet order.
        QCOMPARE(db_
                     ->scalar(QStringLiteral(
                         "select group_concat(商品编号||'='||名称||'#'||cast(编号 as integer), ';') from sp"))
                     .toString(),
                 QStringLiteral("1001=螺丝#1;1002=螺母#2"));
    }

    void largeSheetInSeconds() {
        // The 1000 existing goods are seeded inside a single write transaction.
        data::inWriteTransaction(db_->db(), [&] {
            // Seeded codes are every twentieth code, G000000, G000020 up to G019980, zero-padded
            // to six digits. Each of them matches one of the sheet's codes.
            for (int i = 0; i < 1000; ++i)
                db_->insert(QStringLiteral("sp"),
                            {{"编号", i + 1},
                             {"商品编号", QStringLiteral("G%1").arg(i * 20, 6, 10, QLatin1Char('0'))}});
        });
        QList<QVariantList> rows{texts({"商品编号", "名称", "类别", "规格型号", "单位", "售价", "进价",
                                        "折扣", "含税单价", "库存", "库存下限", "库存上限", "产地"})};
        // The sheet has codes G000000 to G019999, so 1000 match seeded goods and 19000 are new.
        for (int i = 0; i < 20000; ++i)
            rows << QVariantList{QStringLiteral("G%1").arg(i, 6, 10, QLatin1Char('0')),
                                 QStringLiteral("货品%1").arg(i),
                                 "类",
                                 "M8",
                                 "个",
                                 i * 0.01,
                                 1.0,
                                 100,
                                 1.17,
                                 i,
                                 0,
                                 1000,
                                 "宁波"};
        writeWorkbook(file(QStringLiteral("商品.xlsx")), QStringLiteral("商品"), rows);

        QList<int> steps;
        int last = -1;
        bool ordered = true;
        QElapsedTimer timer;
        timer.start();
        // The progress callback must be called with done = 0, 1, 2 and so on, each once and in
        // order, always with total 20000. last starts at -1 so that the first call must be 0.
        const ImportResult r = importWorkbook(db_->db(), file(QStringLiteral("商品.xlsx")), goodsImport(),
                                              [&](int done, int total) {
                                                  ordered = ordered && done == last + 1 && total == 20000;
                                                  last = done;
                                              });
        const qint64 ms = timer.elapsed();
        qInfo("20,000 rows read and imported in %lld ms", ms);
        // The whole read and import must take under 20 seconds. The measured time is printed on
        // failure.
        QVERIFY2(ms < 20000, qPrintable(QString::number(ms)));
        QVERIFY(ordered);
        // A last value of 20000 means the final call reported every row done.
        QCOMPARE(last, 20000);
        QCOMPARE(r.added, 19000);
        QCOMPARE(r.existing, 1000);
        QCOMPARE(db_->count(QStringLiteral("sp")), 20000);
        // The seeded goods hold 1 to 1000, and the 19000 new goods continue from 1001 to 20000.
        QCOMPARE(db_->scalar(QStringLiteral("select max(编号) from sp")).toDouble(), 20000.0);
    }

    // --- as the catalog window runs it --------------------------------------------------------------

    void windowCancel() {
        // The list is opened before the row below is inserted behind its back, so its count only
        // reaches 1 if the cancelled import re-reads it.
        auto hub = db_->openHub();
        hub->spqry->open();
        db_->insert(QStringLiteral("sp"), {{"编号", 1}, {"商品编号", "A1"}, {"名称", "别处加的"}});
        QProgressBar pgb;
        ui::ScriptedDialogs dialogs;
        // An empty answer stands for cancelling the file dialog.
        dialogs.answerFile(QString());
        QVERIFY(!importGoodsWithUi(*hub, &pgb));
        // Only the file question is asked. Cancelling shows no message.
        QCOMPARE(dialogs.asked.size(), size_t(1));
        QCOMPARE(dialogs.asked[0].kind, QStringLiteral("openFile"));
        // The filter offers Excel workbooks first and also an all-files choice.
        QVERIFY(dialogs.asked[0].caption.startsWith(QStringLiteral("Excel 工作簿 (*.xls *.xlsx)")));
        QVERIFY(dialogs.asked[0].caption.contains(QStringLiteral("(*)")));
        QCOMPARE(hub->spqry->count(), 1);  // re-read all the same
    }

    // First a successful import, then a failing one, both through the same bar and list.
    void windowSuccessAndFailure() {
        auto hub = db_->openHub();
        hub->spqry->open();
        QProgressBar pgb;
        // The bar starts hidden and must be hidden again when the import ends.
        pgb.hide();
        writeWorkbook(file(QStringLiteral("商品.xlsx")), QStringLiteral("商品"),
                      {texts({"商品编号", "名称", "售价"}), QVariantList{"A1", "螺丝", 0.5},
                       QVariantList{"A2", "螺母", 0.3}});
        ui::ScriptedDialogs dialogs;
        dialogs.answerFile(file(QStringLiteral("商品.xlsx")));
        QVERIFY(importGoodsWithUi(*hub, &pgb));
        QCOMPARE(dialogs.messages(), QStringList{kImportDoneText});
        QCOMPARE(dialogs.asked.back().caption, QStringLiteral("操作提示"));
        QCOMPARE(dialogs.asked.back().icon, ui::Dialogs::Icon::Information);
        QCOMPARE(hub->spqry->count(), 2);
        QCOMPARE(hub->spqry->text(QStringLiteral("商品编号")), QStringLiteral("A1"));
        // After success the bar is hidden and reset to 0. Its maximum is left at 2, the number of
        // data rows.
        QVERIFY(pgb.isHidden());
        QCOMPARE(pgb.value(), 0);
        QCOMPARE(pgb.maximum(), 2);

        // A sheet that fails half-way: the three lines, nothing added, the bar hidden, the list re-read.
        writeWorkbook(file(QStringLiteral("商品.xlsx")), QStringLiteral("商品"),
                      {texts({"商品编号", "名称", "售价"}), QVariantList{"B1", "垫圈", 0.5},
                       QVariantList{"B2", "螺母", "贵"}});
        // A row added directly to the table. It shows up in the list only because the list is
        // re-read after the failed import.
        db_->insert(QStringLiteral("sp"), {{"编号", 9}, {"商品编号", "C1"}, {"名称", "别处加的"}});
        // Dialog records from the first import are cleared so the checks below see only the second
        // import.
        dialogs.clear();
        dialogs.answerFile(file(QStringLiteral("商品.xlsx")));
        QVERIFY(!importGoodsWithUi(*hub, &pgb));
        // The three lines, then the reason: where, and what is wrong there.
        QCOMPARE(dialogs.messages(),
                 QStringList{QStringLiteral("无效的数据文件,\n请检查EXCEL数据格式是否正确\n是否跟要求一致\n\n"
                                            "工作表“商品”第3行“售价”不是数字：贵")});
        QCOMPARE(dialogs.asked.back().caption, QStringLiteral("错误提示"));
        QCOMPARE(dialogs.asked.back().icon, ui::Dialogs::Icon::Critical);
        // B1 came before the bad row and still was not added.
        QCOMPARE(db_->count(QStringLiteral("sp"), QStringLiteral("商品编号='B1'")), 0);
        // The 3 rows are A1 and A2 from the first import plus C1, and no B row.
        QCOMPARE(hub->spqry->count(), 3);
        QVERIFY(pgb.isHidden());
        QCOMPARE(pgb.value(), 0);
    }

    void windowShowsTheBarWhileRunning() {
        auto hub = db_->openHub();
        QWidget window;
        // The bar is a child of a shown window, so isVisible() becomes true only when the import
        // shows the bar.
        auto* pgb = new QProgressBar(&window);
        window.show();
        pgb->hide();
        QList<QVariantList> rows{texts({"商品编号", "名称"})};
        for (int i = 0; i < 1000; ++i) rows << QVariantList{QStringLiteral("K%1").arg(i), "货"};
        writeWorkbook(file(QStringLiteral("商品.xlsx")), QStringLiteral("商品"), rows);
        // Look at the bar from inside the import: it repaints through the event loop it keeps turning.
        bool seenVisible = false;
        int seenValue = 0;
        QTimer probe;
        // With a zero interval, the probe runs whenever the event loop is idle during the import.
        // It records whether the bar was ever visible and the highest value it reached.
        connect(&probe, &QTimer::timeout, [&] {
            seenVisible = seenVisible || pgb->isVisible();
            seenValue = std::max(seenValue, pgb->value());
        });
        probe.start(0);
        ui::ScriptedDialogs dialogs;
        dialogs.answerFile(file(QStringLiteral("商品.xlsx")));
        // spqry is never opened in this test, so the isOpen check below shows the import opened
        // it.
        QVERIFY(importGoodsWithUi(*hub, pgb));
        QVERIFY(seenVisible);
        // A value above 0 shows the bar advanced during the import, not only at its end.
        QVERIFY(seenValue > 0);
        QVERIFY(pgb->isHidden());
        QVERIFY(hub->spqry->isOpen());
        QCOMPARE(hub->spqry->count(), 1000);
    }

    // 取消 in the import's progress dialog. While the workbook is read (on a worker: the interface
    // thread's timer keeps firing, so the click can come) nothing is written and nothing said; while it
    // is written, the import stops after a write transaction and tells how many goods it wrote, which
    // are exactly those the list then shows.
    void windowCancelWhileRunning_data() {
        QTest::addColumn<bool>("whileReading");
        QTest::newRow("while reading") << true;
        QTest::newRow("while writing") << false;
    }
    void windowCancelWhileRunning() {
        QFETCH(bool, whileReading);
        auto hub = db_->openHub();
        hub->spqry->open();
        QWidget window;
        auto* pgb = new QProgressBar(&window);
        window.show();
        pgb->hide();
        QList<QVariantList> rows{texts({"商品编号", "名称", "规格型号", "单位", "售价", "产地"})};
        for (int i = 0; i < 20000; ++i)
            rows << QVariantList{
                QStringLiteral("K%1").arg(i), QStringLiteral("货品%1").arg(i), "M8", "个", i * 0.01, "宁波"};
        writeWorkbook(file(QStringLiteral("商品.xlsx")), QStringLiteral("商品"), rows);

        int ticksWhileReading = 0;
        bool clicked = false;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&] {
            // The probe looks for the import's progress dialog among the top-level widgets and
            // does nothing on ticks when none is open.
            QProgressDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QProgressDialog*>(w)) dialog = d;
            if (!dialog) return;
            // The dialog's label tells the reading phase from the writing phase.
            const bool reading = dialog->labelText() == QStringLiteral("正在读取工作簿……");
            if (reading) ++ticksWhileReading;
            if (!reading && !whileReading) QThread::msleep(5);  // long enough for several transactions
            // Only one click is made. When cancelling while reading, it comes after three ticks in
            // the reading phase. When cancelling while writing, it comes once the bar shows
            // written rows.
            if (!clicked &&
                ((whileReading && ticksWhileReading >= 3) || (!whileReading && pgb->value() > 0))) {
                // This takes the first push button in the dialog, which must be the 取消 button.
                auto* cancel = dialog->findChild<QPushButton*>();
                QVERIFY(cancel);
                QCOMPARE(cancel->text(), QStringLiteral("取消"));
                cancel->click();
                clicked = true;
            }
        });
        probe.start(0);
        ui::ScriptedDialogs dialogs;
        dialogs.answerFile(file(QStringLiteral("商品.xlsx")));
        QVERIFY(!importGoodsWithUi(*hub, pgb));
        // The probe is stopped so it cannot fire on a later dialog.
        probe.stop();
        QVERIFY(clicked);
        QVERIFY(pgb->isHidden());
        const int written = db_->count(QStringLiteral("sp"));
        // Whatever was written, the list is re-read and shows exactly the rows in the table.
        QCOMPARE(hub->spqry->count(), written);
        if (whileReading) {
            QCOMPARE(written, 0);
            // Cancelling while reading writes nothing and shows no message, so the file question
            // is the only dialog.
            QCOMPARE(dialogs.asked.size(), size_t(1));  // the file only
        } else {
            QVERIFY2(written > 0 && written < 20000, qPrintable(QString::number(written)));
            QCOMPARE(
                dialogs.messages(),
                QStringList{QStringLiteral("导入已取消：已导入%1条记录，其余的没有导入。").arg(written)});
            QCOMPARE(dialogs.asked.back().icon, ui::Dialogs::Icon::Information);
            // The goods written are the first rows of the sheet, each whole.
            QCOMPARE(db_->count(QStringLiteral("sp"), QStringLiteral("产地='宁波' and 规格型号='M8'")),
                     written);
            // On the initially empty sp, the numbers run from 1 with no gaps, so the highest 编号
            // equals the count written.
            QCOMPARE(db_->scalar(QStringLiteral("select max(编号) from sp")).toInt(), written);
        }
    }

    // The catalog window's "&I导入商品": the goods show in its grid, the bar is hidden again.
    void catalogWindowImports() {
        // The existing A1 good. The sheet's a1 row matches it regardless of case, so its name
        // stays 原有 instead of becoming 改名.
        db_->insert(QStringLiteral("sp"), {{"编号", 1}, {"商品编号", "A1"}, {"名称", "原有"}});
        writeWorkbook(file(QStringLiteral("商品资料.xlsx")), QStringLiteral("商品资料"),
                      {texts({"商品编号", "名称", "售价"}), QVariantList{"a1", "改名", 1},
                       QVariantList{"A2", "螺母", 0.3}});
        auto hub = db_->openHub();
        hub->spqry->open();
        TSpForm window(*hub);
        window.setMode(TSpForm::kBrowse);
        window.show();
        // The button, bar and grid are found by object name, so renaming them in the form would
        // break this test.
        auto* button = window.findChild<QPushButton*>(QStringLiteral("importButton"));
        auto* bar = window.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
        auto* grid = window.findChild<ui::DataGrid*>(QStringLiteral("spgrid"));
        QVERIFY(button && bar && grid);
        QCOMPARE(button->text(), QStringLiteral("&I导入商品"));

        ui::ScriptedDialogs dialogs;
        dialogs.answerFile(file(QStringLiteral("商品资料.xlsx")));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(dialogs.messages(), QStringList{kImportDoneText});
        // The grid shows A1 and the new A2. The existing good was not duplicated.
        QCOMPARE(grid->view()->model()->rowCount(), 2);
        QCOMPARE(hub->spqry->value(1, QStringLiteral("商品编号")).toString(), QStringLiteral("A2"));
        QCOMPARE(hub->spqry->value(0, QStringLiteral("名称")).toString(), QStringLiteral("原有"));
        QVERIFY(bar->isHidden());
        QCOMPARE(bar->value(), 0);

        // Cancelling asks nothing more and changes nothing.
        dialogs.clear();
        // The second click is cancelled at the file question. The list still holds the two goods.
        dialogs.answerFile(QString());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(dialogs.asked.size(), size_t(1));
        QCOMPARE(hub->spqry->count(), 2);
    }
};

// QTEST_MAIN supplies main, which creates the application object and runs every private slot as a
// test, with init and cleanup around each one.
QTEST_MAIN(TestImport)
#include "tst_import.moc"
