// The workbook export: the cells of the written file read back, the refusals and the hand-over to
// the desktop.
#include "TestDatabase.h"
#include "data/Dataset.h"
#include "reports/WorkbookExport.h"
#include "ui/DataGrid.h"
#include "ui/ScriptedDialogs.h"
#include "workbook/XlsxReader.h"
#include "workbook/ZipArchive.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QtTest>

using namespace reports;

namespace {

// Builds one grid column description. Visibility defaults to shown, so only the hidden columns in
// the fixtures pass false.
ui::GridColumn column(const QString& field, const QString& title, bool visible = true) {
    ui::GridColumn c;
    c.field = field;
    c.title = title;
    c.visible = visible;
    return c;
}

// The type attribute of a cell in the sheet's XML ("" for a number or date, "s"/"inlineStr"/"str" for
// texts), or "absent" when the sheet holds no such cell; style tells whether a format is set.
QString cellType(const QString& path, const QString& ref, bool* styled = nullptr) {
    workbook::ZipArchive zip;
    if (!zip.open(path)) return QStringLiteral("no zip");
    // Reads the raw XML of the first sheet straight from the zip, so the test sees how each cell
    // was typed as written, not as XlsxReader interprets it.
    const QString xml = QString::fromUtf8(zip.read(QStringLiteral("xl/worksheets/sheet1.xml")));
    // The reference is placed into the pattern unescaped. That is fine for refs such as "C3",
    // which hold only letters and digits. The capture takes the attribute text of the cell's
    // opening tag.
    const QRegularExpression cell(QStringLiteral("<c r=\"%1\"([^>]*)>").arg(ref));
    const auto m = cell.match(xml);
    // "absent" is kept apart from the empty result: an empty result means a cell that exists with
    // no t attribute, which is how numbers and dates are written.
    if (!m.hasMatch()) return QStringLiteral("absent");
    const QString attrs = m.captured(1);
    // styled is written only when the cell was found, so callers start it at a known value.
    if (styled) *styled = attrs.contains(QStringLiteral(" s=\""));
    // Returns a null QString when no t attribute exists. That is why number and date cells compare
    // equal to QString().
    const auto t = QRegularExpression(QStringLiteral("t=\"(\\w+)\"")).match(attrs);
    return t.hasMatch() ? t.captured(1) : QString();
}

// Lists regular files only. The tests use it to show that refused or cancelled exports leave
// nothing behind and that no second file appears.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

}  // namespace

// Each test gets a fresh database, a temporary directory set as the export folder, and a dataset
// shown through a grid, all rebuilt by init() and torn down by cleanup().
class TstExport : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> t_;
    std::unique_ptr<QTemporaryDir> out_;
    std::unique_ptr<data::Dataset> ds_;
    std::unique_ptr<ui::DataGrid> grid_;

    // Replaces the dataset's statement with the seven view fields plus an optional extra clause,
    // such as "where 1=0" for an empty result, then opens it.
    void openRows(const QString& where = {}) {
        ds_->setStatement(
            {QStringLiteral("select 送货单号, 客户名称, 日期2, 数量, 金额, 备注, 售价 from shd_view"),
             where});
        ds_->open();
    }

  private slots:
    void init() {
        t_ = std::make_unique<TestDatabase>();
        out_ = std::make_unique<QTemporaryDir>();
        // Exports without an explicit folder (exportGrid) go to this directory. cleanup() clears
        // it again, so no later test writes into a deleted folder.
        setExportFolder(out_->path());
        // The left join gives a note without lines one row whose line fields are Null. Ordering by
        // note number makes row 0 the "0001" note and row 1 the "0002" note.
        data::execRaw(
            t_->db(),
            QStringLiteral("create view shd_view as select shd.送货单号, shd.客户名称, shd.日期2, "
                           "shdsp.数量, shdsp.金额, shdsp.备注, shdsp.售价 from shd left join shdsp on "
                           "shd.送货单号 = shdsp.送货单号 order by shd.送货单号"));
        // The first note carries texts that look like numbers ("0001" and, on the line, "12"), a
        // date text, and an amount with more than four places. Each of these checks one typing
        // rule of the writer.
        t_->insert("shd", {{"送货单号", "0001"}, {"客户名称", "甲 公司"}, {"日期2", "2009-11-07"}});
        t_->insert("shdsp",
                   {{"送货单号", "0001"}, {"数量", 2.5}, {"金额", 12.3456789}, {"备注", "12"}, {"售价", 3}});
        // A Null customer and no line at all, which the view turns into a row with Null quantity,
        // amount and note.
        t_->insert("shd",
                   {{"送货单号", "0002"}, {"客户名称", QVariant()}, {"日期2", "2009-11-08"}});  // no lines
        ds_ = std::make_unique<data::Dataset>(QStringLiteral("rows"));
        ds_->setDatabase(t_->db());
        grid_ = std::make_unique<ui::DataGrid>();
        // Grid order differs from the statement's field order, and the sheet follows the grid.
        // Customer and price are hidden, so five columns remain. The 数量 title is empty, which
        // makes the writer fall back to the field name. The first title holds blanks that the
        // writer removes.
        grid_->setColumns({column("送货单号", "送 货 单号"), column("客户名称", "客户名称", false),
                           column("日期2", "日期"), column("售价", "售价", false), column("数量", ""),
                           column("金额", "金额"), column("备注", "备注")});
        // The grid keeps a raw pointer to the dataset. This is why cleanup() resets the grid
        // before the dataset.
        grid_->setDataset(ds_.get());
    }
    void cleanup() {
        // Tear-down runs from the grid down to the database: each object is released before the
        // one it was handed or uses.
        grid_.reset();
        ds_.reset();
        setExportFolder({});
        t_.reset();
    }

    void cellsOfTheWorkbook() {
        openRows();
        // Moves to the second note, so a writer that walks the dataset's cursor would leave it on
        // a different row.
        ds_->setCurrentRow(1);
        const QString path = writeGridWorkbook(*grid_, QStringLiteral("对账单"), out_->path());
        QCOMPARE(ds_->currentRow(), 1);  // the grid did not follow the export

        workbook::XlsxReader book(path);
        QCOMPARE(book.title(), kExportDocumentTitle);
        const workbook::Sheet s = book.sheetAt(0);
        // Row 1 holds only the title, in column 3. Column headers sit on row 2 and records start
        // on row 3.
        QCOMPARE(s.cell(1, 1), QString());
        QCOMPARE(s.cell(1, 2), QString());
        QCOMPARE(s.cell(1, 3), QStringLiteral("对账单"));
        // Hidden columns packed away, blanks removed from the titles, a title left empty is the field.
        QCOMPARE(QStringList({s.cell(2, 1), s.cell(2, 2), s.cell(2, 3), s.cell(2, 4), s.cell(2, 5)}),
                 QStringList({"送货单号", "日期", "数量", "金额", "备注"}));
        // Exactly the five visible grid columns: the hidden customer and price columns are not
        // written as empty columns.
        QCOMPARE(s.columnCount(), 5);
        QCOMPARE(QStringList({s.cell(3, 1), s.cell(3, 2), s.cell(3, 3), s.cell(3, 4), s.cell(3, 5)}),
                 QStringList({"0001", "2009-11-07", "2.5", "12.3456789", "12"}));
        // The note without lines: Null gives empty cells, and the row still counts.
        QCOMPARE(QStringList({s.cell(4, 1), s.cell(4, 2), s.cell(4, 3), s.cell(4, 4), s.cell(4, 5)}),
                 QStringList({"0002", "2009-11-08", "", "", ""}));
        // Title row, header row and two records: 1 + 1 + 2 = 4.
        QCOMPARE(s.rowCount(), 4);

        // Numbers are numbers, dates are dates with a format, texts stay texts (even "0001" and "12").
        bool styled = false;
        // The quantity 2.5 is a number: no t attribute.
        QCOMPARE(cellType(path, "C3"), QString());
        // The amount is a number with no style index, so the spreadsheet shows it in its general
        // format and not rounded.
        QCOMPARE(cellType(path, "D3", &styled), QString());
        QVERIFY(!styled);  // the general format
        // The date cell has no text type but does carry a style, the date format.
        QCOMPARE(cellType(path, "B3", &styled), QString());
        QVERIFY(styled);
        // "0001" and "12" stay texts, whatever type string the writer chooses for them, as long as
        // the cell exists and is typed.
        QVERIFY(!cellType(path, "A3").isEmpty() && cellType(path, "A3") != "absent");
        QVERIFY(!cellType(path, "E3").isEmpty() && cellType(path, "E3") != "absent");
        // The Null quantity of the note without lines writes no cell at all, not an empty one.
        QCOMPARE(cellType(path, "C4"), QStringLiteral("absent"));
        // The number is written unrounded (the grids show four places).
        workbook::ZipArchive zip;
        QVERIFY(zip.open(path));
        QVERIFY(QString::fromUtf8(zip.read("xl/worksheets/sheet1.xml")).contains("<v>12.3456789</v>"));
    }

    void noRecordsGiveTheTitleAlone() {
        // Zero records: only the title row is written, with no header row either. The column count
        // is 3 because the title sits in column 3.
        openRows(QStringLiteral("where 1=0"));
        const QString path = writeGridWorkbook(*grid_, QStringLiteral("利润统计"), out_->path());
        const workbook::Sheet s = workbook::XlsxReader(path).sheetAt(0);
        QCOMPARE(s.rowCount(), 1);
        QCOMPARE(s.columnCount(), 3);
        QCOMPARE(s.cell(1, 3), QStringLiteral("利润统计"));
        QCOMPARE(cellType(path, "A2"), QStringLiteral("absent"));
    }

    void twoExportsNeverShareAFile() {
        openRows();
        // Same grid, same title and same folder twice in a row. The writer must choose a new path
        // the second time instead of overwriting the first file.
        const QString a = writeGridWorkbook(*grid_, QStringLiteral("货品资料"), out_->path());
        const QString b = writeGridWorkbook(*grid_, QStringLiteral("货品资料"), out_->path());
        QVERIFY(a != b);
        QCOMPARE(filesIn(out_->path()).size(), 2);
        // The name starts with the title, an underscore and the time stamp these tests expect.
        QVERIFY(QFileInfo(a).fileName().startsWith(QStringLiteral("货品资料_20091107-103000")));
    }

    void notRunYetIsRefusedBeforeAnyWorkbook() {
        // ScriptedDialogs records every dialog the code asks for and returns scripted answers.
        // Here the dataset was never opened.
        ui::ScriptedDialogs dialogs;
        // An empty path is the refusal result. The warning comes before any file is created, as
        // the empty folder shows.
        QCOMPARE(exportGrid(*grid_, QStringLiteral("对账单")), QString());
        QCOMPARE(dialogs.messages(), QStringList{kNotRunMessage});
        QCOMPARE(dialogs.asked.front().icon, ui::Dialogs::Icon::Warning);
        QVERIFY(filesIn(out_->path()).isEmpty());
    }

    void handedToTheSpreadsheetApplication() {
        openRows();
        ui::ScriptedDialogs dialogs;
        // Scripts the default application lookup and a successful open. The export then asks
        // exactly these two things and shows no message.
        dialogs.answerDefaultApplication(QStringLiteral("libreoffice-calc.desktop")).answerOpenUrl(true);
        const QString path = exportGrid(*grid_, QStringLiteral("对账单"));
        QVERIFY(QFileInfo::exists(path));
        // The file sits directly in the export folder set in init(), not in a subfolder.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(out_->path()).absoluteFilePath());
        QCOMPARE(dialogs.asked.size(), size_t(2));
        // The first request is the default application lookup for the xlsx MIME type. The second
        // opens the written file as a local URL.
        QCOMPARE(dialogs.asked[0].text, kXlsxMimeType);
        QCOMPARE(dialogs.asked[1].kind, QStringLiteral("openUrl"));
        QCOMPARE(QUrl(dialogs.asked[1].text).toLocalFile(), path);
        QVERIFY(dialogs.messages().isEmpty());
    }

    void noSpreadsheetApplicationSaysWhereTheFileIs() {
        openRows();
        ui::ScriptedDialogs dialogs;
        // An empty application name means none is installed. The file is still written, and the
        // user is told its native path instead of having it opened.
        dialogs.answerDefaultApplication(QString());
        const QString path = exportGrid(*grid_, QStringLiteral("对账单"));
        QVERIFY(QFileInfo::exists(path));
        QCOMPARE(dialogs.messages().size(), 1);
        const QString text = dialogs.lastMessage();
        QVERIFY2(text.startsWith(QStringLiteral("没有安装Excel!\n请先安装!")), qPrintable(text));
        QVERIFY2(text.contains(QDir::toNativeSeparators(path)), qPrintable(text));
        // With no application, the URL is never opened.
        for (const auto& a : dialogs.asked) QVERIFY(a.kind != QLatin1String("openUrl"));
    }

    void unwritableFolderIsReported() {
        openRows();
        // A plain file named like the export folder makes creating the workbook inside it fail.
        QFile blocker(out_->filePath("blocked"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
        blocker.close();
        setExportFolder(out_->filePath("blocked"));
        ui::ScriptedDialogs dialogs;
        // Failure returns an empty path with one critical message, not the not-run warning.
        QCOMPARE(exportGrid(*grid_, QStringLiteral("对账单")), QString());
        QCOMPARE(dialogs.messages().size(), 1);
        QCOMPARE(dialogs.asked.front().icon, ui::Dialogs::Icon::Critical);
    }

    void aHundredThousandRowsInSeconds() {
        data::execRaw(
            t_->db(),
            QStringLiteral("create table big (送货单号 TEXT, 日期2 TEXT, 数量 REAL, 金额 REAL, 备注 TEXT)"));
        data::execRaw(
            t_->db(),
            QStringLiteral("insert into big with recursive n(i) as (select 1 union all select i + 1 from n "
                           "where i < 100000) select printf('%010d', i), '2009-11-07', i, i * 1.5, "
                           "'第' || i || '行' from n"));
        // The grid keeps the seven columns from init(). big lacks 客户名称 and 售价, which are hidden
        // anyway, so the sheet columns are note number, date, quantity, amount and note.
        ds_->setStatement({QStringLiteral("select * from big")});
        ds_->open();
        QCOMPARE(ds_->count(), 100000);
        int calls = 0, lastDone = 0;
        QElapsedTimer timer;
        timer.start();
        const QString path =
            writeGridWorkbook(*grid_, QStringLiteral("对账单"), out_->path(), [&](int done, int total) {
                ++calls;
                lastDone = done;
                QCOMPARE(total, 100000);
            });
        const qint64 ms = timer.elapsed();
        qInfo("100000 rows written in %lld ms", ms);
        QVERIFY2(ms < 30000, qPrintable(QString::number(ms)));
        QVERIFY(calls > 10);
        QCOMPARE(lastDone, 100000);
        const workbook::Sheet s = workbook::XlsxReader(path).sheetAt(0);
        // 100000 records plus the title and header rows. Column 4 of the last row is the amount.
        QCOMPARE(s.rowCount(), 100002);
        QCOMPARE(s.cell(100002, 1), QStringLiteral("0000100000"));
        QCOMPARE(s.cell(100002, 4), QStringLiteral("150000"));
    }

    // Through the export button as the windows use it: a timer of the interface thread keeps firing
    // while a long list is written and zipped, and 取消 leaves no file behind, whenever it is clicked.
    void longExportKeepsTheWindowAliveAndCanBeCancelled_data() {
        // A positive value cancels on that tick. A negative value cancels on the second tick seen
        // while the bar stands at its end, that is while zipping.
        QTest::addColumn<int>("cancelAfterTicks");  // 0: not cancelled
        QTest::newRow("to its end") << 0;
        QTest::newRow("cancelled early") << 3;
        QTest::newRow("cancelled while zipping") << -1;
    }
    // Runs exportGrid as a window would. Ticks of a 1 ms QTimer only count if the export lets the
    // interface thread's event loop run.
    void longExportKeepsTheWindowAliveAndCanBeCancelled() {
        QFETCH(int, cancelAfterTicks);
        data::execRaw(t_->db(), QStringLiteral("create table big (送货单号 TEXT, 数量 REAL, 备注 TEXT)"));
        data::execRaw(
            t_->db(),
            QStringLiteral("insert into big with recursive n(i) as (select 1 union all select i + 1 from n "
                           "where i < 100000) select printf('%010d', i), i, '第' || i || '行' from n"));
        ds_->setStatement({QStringLiteral("select * from big")});
        ds_->open();
        int ticks = 0;
        int zipTicks = 0;  // ticks after the last row: the second one comes while the file is zipped
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            QProgressDialog* bar = nullptr;
            // The progress dialog is looked up among the top-level widgets on every tick. Ticks
            // before it appears return early.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QProgressDialog*>(w)) bar = b;
            if (!bar) return;
            // The bar stands at its end once every row is read: the file is being zipped.
            if (bar->value() >= 100000) ++zipTicks;
            // Cancelling at tick 3 lands while rows are still being written. Cancelling at the
            // second zip tick lands after every row, so both stages must clean up.
            if ((cancelAfterTicks > 0 && ticks >= cancelAfterTicks) ||
                (cancelAfterTicks < 0 && zipTicks == 2))
                bar->cancel();
        });
        tick.start(1);
        ui::ScriptedDialogs dialogs;
        // The hand-over is scripted to succeed, so in the uncancelled case the only dialog calls
        // are the lookup and the open.
        dialogs.answerDefaultApplication(QStringLiteral("libreoffice-calc.desktop")).answerOpenUrl(true);
        const QString path = exportGrid(*grid_, QStringLiteral("对账单"));
        tick.stop();
        // At least three ticks show that the event loop turned during the export, in every case.
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
        if (cancelAfterTicks == 0) {
            // Two ticks at the bar's end show that zipping also kept the window alive.
            QVERIFY2(zipTicks >= 2, qPrintable(QString::number(zipTicks)));
            QVERIFY(QFileInfo::exists(path));
            const workbook::Sheet s = workbook::XlsxReader(path).sheetAt(0);
            QCOMPARE(s.rowCount(), 100002);
            QCOMPARE(s.cell(100002, 1), QStringLiteral("0000100000"));
            QCOMPARE(filesIn(out_->path()).size(), 1);
        } else {
            // A cancel in either stage returns an empty path and removes the partial file.
            QCOMPARE(path, QString());
            QCOMPARE(filesIn(out_->path()), QStringList());
            QVERIFY(dialogs.asked.empty());  // neither a message nor a hand-over
        }
    }
};

QTEST_MAIN(TstExport)
#include "tst_export.moc"
