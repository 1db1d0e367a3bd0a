/*
 * Drives the workbook readers and writer through Qt Test: cell texts and sheet shapes read from
 * fixture .xlsx and .xls files, round trips through XlsxWriter, telling a workbook's kind by its
 * content, and the error texts for unreadable, damaged or hostile files. Each data-driven slot
 * pairs a _data method that fills a table of rows with a method that fetches one row per run.
 * Generated workbooks are built with the testxlsx helpers and written into one temporary directory
 * that lives as long as the test object. Slots that build a file under a fixed name remove it
 * first. The hostile cases also measure the time and resident memory of the read.
 */
#include "XlsxPackage.h"
#include "workbook/Sheet.h"
#include "workbook/XlsReader.h"
#include "workbook/XlsxReader.h"
#include "workbook/XlsxWriter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace workbook;

namespace {

// Fixture paths are anchored at the source tree through the TRFP_SOURCE_DIR string macro, so they
// resolve from any working directory.
QString fixture(const QString& name) {
    return QStringLiteral(TRFP_SOURCE_DIR "/tests/workbook/fixtures/") + name;
}

// A failed open is recorded by QVERIFY as a test failure, but QVERIFY returns only from this
// helper, so the calling slot carries on.
void writeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

// Resident memory of this process, in MB: now, and at its peak since resetPeakMemory().
qint64 memoryMb(const char* field) {
    // Reads the Linux process status file and returns 0 when it cannot be opened or the field is
    // absent, so the memory check in hostileXlsx then sees no growth.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // The pattern matches the field name, a colon, spaces and a count in kB. For example "VmHWM:
    // 204800 kB" gives 204800 / 1024 = 200 MB, and integer division drops any remainder below 1
    // MB.
    const auto m = QRegularExpression(QStringLiteral("%1:\\s+(\\d+) kB").arg(QLatin1String(field)))
                       .match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? m.captured(1).toLongLong() / 1024 : 0;
}
void resetPeakMemory() {
    // Writing to this kernel file resets the peak that VmHWM reports to the current resident size.
    // If the file cannot be opened, nothing happens and the older peak stays.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

using testxlsx::Content;
using testxlsx::Piece;

}  // namespace

// Each private slot is one test. Qt Test runs initTestCase first and then the slots in declaration
// order, calling a data-driven slot once per row. tmp_ and everything in it are removed when the
// object is destroyed.
class TestWorkbook : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_;
    // Path of the hand-built xlsx fixture that several slots share, set once in initTestCase.
    QString handMade_;

  private slots:
    void initTestCase() {
        // Every generated file goes into tmp_, so a directory that could not be made fails the run
        // here, before any slot.
        QVERIFY(tmp_.isValid());
        handMade_ = fixture(QStringLiteral("hand.xlsx"));
    }

    // Rows give a 1-based row and column and the text expected there. A null QString means an
    // empty cell, including the row the sheet has no row element for and 9,9 beyond the data.
    // Whole numbers such as 3.0 lose their fraction, and the escaped carriage return comes back as
    // the real character.
    void xlsxCells_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("text");
        QTest::newRow("shared string heading") << 1 << 1 << QStringLiteral("商品编号");
        QTest::newRow("gap in the headings") << 1 << 2 << QString();
        QTest::newRow("inline heading") << 1 << 3 << QStringLiteral("名称");
        QTest::newRow("whole number") << 2 << 1 << QStringLiteral("10002");
        QTest::newRow("whole number written 3.0") << 2 << 2 << QStringLiteral("3");
        QTest::newRow("rich-text runs joined") << 2 << 3 << QStringLiteral("六角 螺栓");
        QTest::newRow("fraction") << 2 << 4 << QStringLiteral("12.5");
        QTest::newRow("phonetic guide left out") << 3 << 1 << QStringLiteral("平垫圈");
        QTest::newRow("cell without reference follows the last") << 3 << 2 << QStringLiteral("1000");
        QTest::newRow("true") << 3 << 3 << QStringLiteral("TRUE");
        QTest::newRow("false") << 3 << 4 << QStringLiteral("FALSE");
        QTest::newRow("formula result") << 3 << 5 << QStringLiteral("公式");
        QTest::newRow("row the sheet leaves out") << 4 << 1 << QString();
        QTest::newRow("built-in date format") << 5 << 2 << QStringLiteral("2009-11-07");
        QTest::newRow("custom date format with time") << 5 << 3 << QStringLiteral("2009-11-07 12:00:00");
        QTest::newRow("quoted d is no date") << 5 << 4 << QStringLiteral("7");
        QTest::newRow("inline rich text") << 5 << 5 << QStringLiteral("内联");
        QTest::newRow("escaped character") << 5 << 6 << QStringLiteral("甲\r乙");
        QTest::newRow("outside the sheet") << 9 << 9 << QString();
    }
    void xlsxCells() {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QString, text);
        // A fresh reader per row. Besides the one cell, each row also checks the sheet names in
        // workbook order and the title stored in the fixture.
        XlsxReader book(handMade_);
        QCOMPARE(book.sheetNames(), QStringList({QStringLiteral("商品"), QStringLiteral("Other")}));
        QCOMPARE(book.title(), QStringLiteral("数据导出窗口"));
        const Sheet s = book.sheetAt(0);
        QCOMPARE(s.cell(row, col), text);
    }

    // rowCount 5 counts the heading row, while rows holds the 4 data rows counted from 0, so
    // rows[2] is sheet row 4. column() gives 名称 as 2 although its cell is (1,3), because it
    // indexes headings from 0 across the gap. It returns -1 when no heading matches.
    void xlsxSheetShape() {
        const Sheet s = readWorkbookSheet(handMade_, QStringLiteral("商品"));
        QCOMPARE(s.name, QStringLiteral("商品"));
        QCOMPARE(s.rowCount(), 5);
        QCOMPARE(s.columnCount(), 6);
        QCOMPARE(s.headings.size(), 3);
        QCOMPARE(s.rows.size(), 4);
        QCOMPARE(s.column(QStringLiteral("名称")), 2);
        QCOMPARE(s.column(QStringLiteral("单位")), -1);
        QVERIFY(s.rows[2].isEmpty());  // the row the sheet leaves out
        // Prefixed element names and an absolute relation target; sheet names match without case.
        QCOMPARE(readWorkbookSheet(handMade_, QStringLiteral("other")).cell(1, 1), QStringLiteral("另一页"));
    }

    // The same kind of table as xlsxCells_data, for the .xls reader. Whole-valued doubles lose the
    // .0, an 11-digit value stays in full rather than in exponent form, and a date comes out as
    // yyyy-mm-dd.
    void xlsCells_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<QString>("text");
        QTest::newRow("heading") << 1 << 2 << QStringLiteral("名称");
        QTest::newRow("whole number") << 2 << 1 << QStringLiteral("1");
        QTest::newRow("whole number written 12.0") << 2 << 3 << QStringLiteral("12");
        QTest::newRow("fraction") << 2 << 4 << QStringLiteral("12.5");
        QTest::newRow("date") << 2 << 5 << QStringLiteral("2009-11-07");
        QTest::newRow("quote in a text") << 3 << 2 << QStringLiteral("O'Brien");
        QTest::newRow("small fraction") << 3 << 4 << QStringLiteral("0.1");
        QTest::newRow("empty cell") << 3 << 6 << QString();
        QTest::newRow("large whole number") << 4 << 1 << QStringLiteral("12345678901");
        QTest::newRow("gap") << 4 << 2 << QString();
        QTest::newRow("negative") << 4 << 4 << QStringLiteral("-4.25");
        QTest::newRow("last column") << 4 << 6 << QStringLiteral("末列");
    }
    void xlsCells() {
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(QString, text);
        // Unlike xlsxCells, the sheet is looked up by name here rather than by index.
        XlsReader book(fixture(QStringLiteral("types.xls")));
        QCOMPARE(book.sheetNames(), QStringList({QStringLiteral("资料"), QStringLiteral("Sheet2")}));
        const Sheet s = book.sheet(QStringLiteral("资料"));
        QCOMPARE(s.rowCount(), 4);
        QCOMPARE(s.cell(row, col), text);
    }

    // The writer lives in its own block, so it is closed and destroyed before the reader opens the
    // same path. Reading back checks that XML-special characters survive and that 3.0 reads as 3.
    // It also checks that the sheet's extent comes from the farthest cell written, (4,5), while
    // (1,1) stays empty.
    void writerRoundTrip() {
        const QString path = tmp_.filePath(QStringLiteral("written.xlsx"));
        {
            // The brace list gives the sheet name, a flag that is false here and true in the
            // row-by-row test, and a date format.
            XlsxWriter w(path, {QStringLiteral("导出"), false, QStringLiteral("yyyy-mm-dd")});
            w.setTitle(QStringLiteral("数据导出窗口"));
            w.writeText(1, 3, QStringLiteral("货品资料"));
            w.writeText(2, 1, QStringLiteral("O'Brien <&>"));
            w.writeNumber(3, 1, 12.5);
            w.writeNumber(3, 2, 3.0);
            w.writeDate(3, 3, QDate(2009, 11, 7));
            w.writeText(3, 4, QString());  // Null: stays empty
            // A tiny negative value has to read back in plain decimals, not in exponent form.
            w.writeNumber(4, 5, -0.0001);
            w.close();
        }
        XlsxReader book(path);
        QCOMPARE(book.title(), QStringLiteral("数据导出窗口"));
        QCOMPARE(book.sheetNames(), QStringList(QStringLiteral("导出")));
        const Sheet s = book.sheetAt(0);
        QCOMPARE(s.cell(1, 1), QString());
        QCOMPARE(s.cell(1, 3), QStringLiteral("货品资料"));
        QCOMPARE(s.cell(2, 1), QStringLiteral("O'Brien <&>"));
        QCOMPARE(s.cell(3, 1), QStringLiteral("12.5"));
        QCOMPARE(s.cell(3, 2), QStringLiteral("3"));
        QCOMPARE(s.cell(3, 3), QStringLiteral("2009-11-07"));
        QCOMPARE(s.cell(3, 4), QString());
        QCOMPARE(s.cell(4, 5), QStringLiteral("-0.0001"));
        QCOMPARE(s.rowCount(), 4);
        QCOMPARE(s.columnCount(), 5);
    }

    // Rows are written in ascending order. An empty sheet name makes the reader see Sheet1, and 2
    // * 1.5 reads back as 3.
    void writerRowByRowUsesInlineStrings() {
        const QString path = tmp_.filePath(QStringLiteral("rows.xlsx"));
        XlsxWriter w(path, {QString(), true, QStringLiteral("yyyy-mm-dd")});
        for (int r = 1; r <= 3; ++r) {
            w.writeText(r, 1, QStringLiteral("行%1").arg(r));
            w.writeNumber(r, 2, r * 1.5);
        }
        w.close();
        const Sheet s = XlsxReader(path).sheetAt(0);
        QCOMPARE(s.name, QStringLiteral("Sheet1"));
        QCOMPARE(s.cell(3, 1), QStringLiteral("行3"));
        QCOMPARE(s.cell(2, 2), QStringLiteral("3"));
    }

    // The folder does not exist, yet the first write does not throw. Row 0 is refused at once
    // because rows count from 1. The missing folder only surfaces at close(), which leaves no file
    // behind.
    void writerRefusesWhatItCannotWrite() {
        XlsxWriter w(tmp_.filePath(QStringLiteral("no/such/folder/x.xlsx")));
        w.writeText(1, 1, QStringLiteral("x"));
        QVERIFY_THROWS_EXCEPTION(WorkbookError, w.writeText(0, 1, QStringLiteral("row 0")));
        QVERIFY_THROWS_EXCEPTION(WorkbookError, w.close());
        QVERIFY(!QFile::exists(tmp_.filePath(QStringLiteral("no/such/folder/x.xlsx"))));
    }

    // A writer destroyed without close() must not leave a partial workbook at its path.
    void abandonedWriterLeavesNoFile() {
        const QString path = tmp_.filePath(QStringLiteral("abandoned.xlsx"));
        {
            XlsxWriter w(path);
            w.writeText(1, 1, QStringLiteral("x"));
        }
        QVERIFY(!QFile::exists(path));
    }

    // workbookKind goes by content, not by the extension, and the renamed copy is read as xls. The
    // sheet name "sheet2" still finds Sheet2.
    void kindByContent() {
        // An Excel 97-2003 workbook named .xlsx is still read as what it is.
        const QString renamed = tmp_.filePath(QStringLiteral("renamed.xlsx"));
        QVERIFY(QFile::copy(fixture(QStringLiteral("types.xls")), renamed));
        QCOMPARE(workbookKind(renamed), WorkbookKind::Xls);
        QCOMPARE(readWorkbookSheet(renamed, QStringLiteral("sheet2")).cell(2, 1), QStringLiteral("乙"));
        QCOMPARE(readSheetNames(handMade_), QStringList({QStringLiteral("商品"), QStringLiteral("Other")}));
    }

    // Each row names a file, its content, the sheet to ask for and a piece of the expected
    // message. unreadableFiles decides by the name whether the file comes from the fixtures, is
    // copied, is written or is left missing.
    void unreadableFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");  // written to file unless empty and the file is given
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("error");
        QTest::newRow("text file") << "notes.xls" << QByteArray("商品编号,名称\nA1,螺丝\n") << "notes"
                                   << "“notes.xls”不是Excel工作簿";
        QTest::newRow("empty file") << "empty.xls" << QByteArray() << "empty"
                                    << "“empty.xls”不是Excel工作簿";
        QTest::newRow("OLE2 signature only")
            << "fake.xls" << QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0') << "fake"
            << "“fake.xls”不是可以读取的Excel 97-2003工作簿";
        QTest::newRow("zip that is no workbook") << "other.xlsx" << QByteArray("zip") << "other"
                                                 << "“other.xlsx”不是Excel工作簿";
        // A cell record whose length is off by a byte puts every record after it out of step; FreeXL would
        // read on into memory that is not the file's.
        {
            // The damaged copy is built while the rows are set up, so unreadableFiles only has to
            // write it out.
            QFile f(fixture(QStringLiteral("formulas.xls")));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QByteArray xls = f.readAll();
            // The search starts at offset 512. One byte of the first match is overwritten, which
            // puts the records out of step as the comment above describes.
            const qsizetype at = xls.indexOf(QByteArray("\xFD\x00\x0A\x00", 4), 512);
            QVERIFY(at > 0);
            xls[at + 2] = char(0xFF);
            QTest::newRow("xls record out of step") << "stepped.xls" << xls << "stepped"
                                                    << "工作簿“stepped.xls”已损坏：工作表“stored”无法读取";
        }
        // Empty content with no special case means no file is written, so the reader meets a path
        // that does not exist.
        QTest::newRow("missing file") << "missing.xls" << QByteArray() << "missing"
                                      << "找不到文件";
        QTest::newRow("xls without the sheet") << "types.xls" << QByteArray() << "Sheet1"
                                               << "工作簿“types.xls”中没有名为“Sheet1”的工作表";
        QTest::newRow("xlsx without the sheet") << "hand.xlsx" << QByteArray() << "Sheet1"
                                                << "工作簿“hand.xlsx”中没有名为“Sheet1”的工作表";
    }
    void unreadableFiles() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, sheet);
        QFETCH(QString, error);
        // types.xls and hand.xlsx point at the fixtures themselves. Only the copied zip and the
        // empty file need their own branch, because empty content otherwise means that nothing is
        // written.
        QString path = tmp_.filePath(file);
        if (file == QLatin1String("types.xls"))
            path = fixture(file);
        else if (file == QLatin1String("hand.xlsx"))
            path = handMade_;
        else if (file == QLatin1String("other.xlsx"))
            QVERIFY(QFile::copy(fixture(QStringLiteral("not_a_workbook.zip")), path));
        else if (file == QLatin1String("empty.xls"))
            writeFile(path, {});
        else if (!content.isEmpty())
            writeFile(path, content);
        // A successful read fails the row. The caught message must contain the expected piece, and
        // the full text is printed when it does not.
        try {
            readWorkbookSheet(path, sheet);
            QFAIL("the file was read");
        } catch (const WorkbookError& e) {
            QVERIFY2(e.text().contains(error), qPrintable(e.text()));
        }
    }

    // What a cell shows and what the workbook holds differ: formulas (with and without a stored result),
    // error values, merged areas, percentages, a NUL. `issue` is the first unreadable cell in the cell's
    // column ("" for none), as "kind at ref detail".
    void cellsBeyondValues_data() {
        // An "xlsx:" value splits at '|' into styles, sheet rows and the content after sheetData.
        QTest::addColumn<QString>("file");  // a sheet of formulas.xls, or "xlsx:" and a sheet's rows
        QTest::addColumn<QString>("ref");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("issue");
        QTest::newRow("xls number result") << "stored"
                                           << "C2"
                                           << "2.5"
                                           << "";
        QTest::newRow("xls number result as key") << "stored"
                                                  << "A3"
                                                  << "1002"
                                                  << "";
        QTest::newRow("xls text result") << "stored"
                                         << "A4"
                                         << "F3"
                                         << "";
        QTest::newRow("xls formula without result") << "unstored"
                                                    << "A3"
                                                    << ""
                                                    << "formula at A3";
        QTest::newRow("xls error result") << "errors"
                                          << "C2"
                                          << ""
                                          << "error at C2 #DIV/0!";
        QTest::newRow("xls merged area") << "merged"
                                         << "C3"
                                         << ""
                                         << "merged at C3 C2:C3";
        // A merged area that holds no value raises no issue at all.
        QTest::newRow("xls merged empty area") << "mergedblank"
                                               << "C3"
                                               << ""
                                               << "";
        QTest::newRow("xls 0%") << "percent"
                                << "D2"
                                << "95%"
                                << "";
        QTest::newRow("xls 0.0%") << "percent"
                                  << "D3"
                                  << "87.5%"
                                  << "";
        QTest::newRow("xls general format") << "percent"
                                            << "D4"
                                            << "90"
                                            << "";
        QTest::newRow("xls NUL ends the text") << "nul"
                                               << "A2"
                                               << "N"
                                               << "";
        // The prefix shared by the percentage rows: before the bar stand a custom format 170 and
        // three cell formats. s="1" then picks built-in format 9 and s="2" the custom format, so
        // 0.125 reads as 12.5%.
        const QString styles =
            "xlsx:<numFmts><numFmt numFmtId=\"170\" formatCode=\"0.0%;[Red]-0.0%\"/></numFmts>"
            "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"9\"/><xf numFmtId=\"170\"/></cellXfs>|";
        QTest::newRow("xlsx formula with result")
            << "xlsx:|<row r=\"2\"><c r=\"A2\"><f>1+1</f><v>2</v></c></row>"
            << "A2"
            << "2"
            << "";
        QTest::newRow("xlsx formula with empty text result")
            << "xlsx:|<row r=\"2\"><c r=\"A2\" t=\"str\"><f>\"\"</f><v></v></c></row>"
            << "A2"
            << ""
            << "";
        QTest::newRow("xlsx formula without result") << "xlsx:|<row r=\"2\"><c r=\"A2\"><f>1+1</f></c></row>"
                                                     << "A2"
                                                     << ""
                                                     << "formula at A2";
        QTest::newRow("xlsx shared formula without result")
            << "xlsx:|<row r=\"3\"><c r=\"B3\" t=\"str\"><f t=\"shared\" si=\"0\"/></c></row>"
            << "B3"
            << ""
            << "formula at B3";
        QTest::newRow("xlsx error value")
            << "xlsx:|<row r=\"2\"><c r=\"A2\" t=\"e\"><f>NA()</f><v>#N/A</v></c></row>"
            << "A2"
            << ""
            << "error at A2 #N/A";
        // B3 lies inside B2:C4 but is not its top-left cell, so it reads empty and is reported as
        // merged along with the area.
        QTest::newRow("xlsx merged area")
            << "xlsx:|<row r=\"2\"><c r=\"B2\" t=\"inlineStr\"><is><t>螺丝</t></is></c></row>"
               "<row r=\"5\"><c r=\"A5\"><v>1</v></c></row>|<mergeCells><mergeCell "
               "ref=\"B2:C4\"/></mergeCells>"
            << "B3"
            << ""
            << "merged at B3 B2:C4";
        QTest::newRow("xlsx percent built in")
            << styles + "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>0.95</v></c></row>"
            << "A2"
            << "95%"
            << "";
        QTest::newRow("xlsx percent of its own")
            << styles + "<row r=\"2\"><c r=\"A2\" s=\"2\"><v>0.125</v></c></row>"
            << "A2"
            << "12.5%"
            << "";
    }
    // Each row either reads one sheet of formulas.xls or builds a one-sheet workbook from its
    // "xlsx:" parts, which are empty where the bars leave them out.
    void cellsBeyondValues() {
        QFETCH(QString, file);
        QFETCH(QString, ref);
        QFETCH(QString, text);
        QFETCH(QString, issue);
        Sheet s;
        if (file.startsWith(QLatin1String("xlsx:"))) {
            const QStringList parts = file.mid(5).split(QLatin1Char('|'));
            const QString path = tmp_.filePath(QStringLiteral("values.xlsx"));
            QFile::remove(path);
            QVERIFY(testxlsx::writeZip(
                path, testxlsx::oneSheet({Piece{parts.value(1).toUtf8()}}, parts.value(0).toUtf8(), {},
                                         parts.value(2).toUtf8())));
            // "sp" is the sheet name the generated workbook is asked for, here and in the later
            // hostile and damage slots.
            s = readWorkbookSheet(path, QStringLiteral("sp"));
        } else {
            s = readWorkbookSheet(fixture(QStringLiteral("formulas.xls")), file);
        }
        // Only the first letter of the column is used, which covers the A to Z references in these
        // rows. For example C3 gives column 'C' - 'A' + 1 = 3 and row 3.
        const auto m = QRegularExpression(QStringLiteral("^([A-Z]+)(\\d+)$")).match(ref);
        const int col = m.captured(1).at(0).unicode() - 'A' + 1;
        const int row = m.captured(2).toInt();
        QCOMPARE(s.cell(row, col), text);
        // firstIssue is asked about this one column only. The result tests false when the column
        // has no issue.
        const auto found = s.firstIssue({col});
        QString described;
        if (found) {
            // The kind indexes these names, so their order has to follow the kind's values.
            static const char* kinds[] = {"formula", "error", "merged"};
            // trimmed() drops the space left by an empty detail, so a formula without a result
            // reads "formula at A3".
            described = QStringLiteral("%1 at %2 %3")
                            .arg(QLatin1String(kinds[found->kind]), cellReference(found->row, found->col),
                                 found->detail)
                            .trimmed();
        }
        QCOMPARE(described, issue);
    }

    // Workbooks made to hurt: each is refused with a reason (or read) within seconds and some tens of
    // MB, however far its cells lie or however large it inflates.
    void hostileXlsx_data() {
        // Each row builds one sheet from pieces repeated the given number of times, plus content
        // placed after sheetData. An empty error means the sheet has to be read, and cell then
        // names one value to check.
        QTest::addColumn<Content>("sheetData");
        QTest::addColumn<QByteArray>("afterSheetData");
        QTest::addColumn<QString>("error");  // a part of the message; "" when the sheet is read
        QTest::addColumn<QString>("cell");   // when read: "row,col=text" of one cell to check
        const auto xml = [](const QByteArray& b) { return Content{Piece{b}}; };
        QTest::newRow("cell at A2000000000")
            << xml("<row r=\"2000000000\"><c r=\"A2000000000\"><v>1</v></c></row>") << QByteArray()
            << "单元格A2000000000超出了工作表的范围"
            << "";
        QTest::newRow("cell in column ZZZZZZ") << xml("<row r=\"1\"><c r=\"ZZZZZZ1\"><v>1</v></c></row>")
                                               << QByteArray() << "单元格ZZZZZZ1超出了工作表的范围"
                                               << "";
        QTest::newRow("row number of 30 digits")
            << xml("<row><c r=\"B123456789012345678901234567890\"><v>1</v></c></row>") << QByteArray()
            << "超出了工作表的范围"
            << "";
        // 16385 cells without a reference take columns 1 to 16385. XFD is column 16384, so the
        // last cell falls in XFE.
        QTest::newRow("cells without reference past XFD")
            << Content{{"<row r=\"1\">"}, {"<c><v>1</v></c>", 16385}, {"</row>"}} << QByteArray()
            << "单元格XFE1超出了工作表的范围"
            << "";
        QTest::newRow("merged area past the last row")
            << xml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")
            << QByteArray("<mergeCells><mergeCell ref=\"A1:A1048577\"/></mergeCells>")
            << "单元格A1048577超出了工作表的范围"
            << "";
        // The greatest row and column a sheet allows are still read.
        QTest::newRow("the last cell of a sheet")
            << xml("<row r=\"1048576\"><c r=\"XFD1048576\"><v>7</v></c></row>") << QByteArray() << ""
            << "1048576,16384=7";
        // 1 + 19998 + 1 rows make 20000, with the first and last reaching column XFD. A sheet that
        // is wide and long but sparse has to stay within the limits.
        QTest::newRow("a cell in column XFD of 20000 rows")
            << Content{{"<row><c r=\"A1\"><v>1</v></c><c r=\"XFD1\"><v>2</v></c></row>"},
                       {"<row><c t=\"inlineStr\"><is><t>x</t></is></c></row>", 19998},
                       {"<row r=\"20000\"><c r=\"XFD20000\"><v>3</v></c></row>"}}
            << QByteArray() << ""
            << "20000,16384=3";
        // 250001 rows of 4 cells give 1000004 cells, just past the 1000000 that the message names.
        QTest::newRow("more cells than an import reads")
            << Content{{"<row><c><v>1</v></c><c><v>1</v></c><c><v>1</v></c><c><v>1</v></c></row>", 250001}}
            << QByteArray() << "有1000000个以上的单元格"
            << "";
        // 129 pieces of 1 MB of spaces compress to little but inflate past the 128 MB limit.
        QTest::newRow("inflates past the limit") << Content{{QByteArray(1024 * 1024, ' '), 129}}
                                                 << QByteArray() << "xl/worksheets/sheet1.xml解压后超过128 MB"
                                                 << "";
        // 32768 characters, one more than the 32767 a cell may hold.
        QTest::newRow("text longer than a cell holds")
            << Content{{"<row><c t=\"inlineStr\"><is><t>"}, {"甲", 32768}, {"</t></is></c></row>"}}
            << QByteArray() << "单元格A1有32767个以上的字符"
            << "";
        // 2048 pieces of 1 KB give 2 MB of text without a single tag inside it.
        QTest::newRow("two MB without a tag") << Content{{"<row><c t=\"inlineStr\"><is><t>"},
                                                         {QByteArray(1024, 'a'), 2048},
                                                         {"</t></is></c></row>"}}
                                              << QByteArray() << "已损坏：有过长的文字"
                                              << "";
        QTest::newRow("shared string that is not there")
            << xml("<row><c t=\"s\"><v>7</v></c></row>") << QByteArray() << "共享文字7不存在"
            << "";
        // _x0000_ is the escape for NUL. Each text ends at it, so the first cell reads just A.
        QTest::newRow("NUL ends a text") << xml("<row><c t=\"inlineStr\"><is><t>A_x0000_x</t></is></c><c "
                                                "t=\"str\"><v>B_x0000_</v></c></row>")
                                         << QByteArray() << ""
                                         << "1,1=A";
    }
    // The file-size check makes sure any cost comes from what the file expands to, not from its
    // bytes on disk. The peak is reset and the resident size taken just before the read, so grown
    // is the growth during the read alone. The time and memory limits hold whether the sheet is
    // read or refused.
    void hostileXlsx() {
        QFETCH(Content, sheetData);
        QFETCH(QByteArray, afterSheetData);
        QFETCH(QString, error);
        QFETCH(QString, cell);
        const QString path = tmp_.filePath(QStringLiteral("hostile.xlsx"));
        QFile::remove(path);
        QVERIFY(testxlsx::writeZip(path, testxlsx::oneSheet(sheetData, {}, {}, afterSheetData)));
        QVERIFY2(QFileInfo(path).size() < 2 * 1024 * 1024, "the file itself is small");

        resetPeakMemory();
        const qint64 before = memoryMb("VmRSS");
        QElapsedTimer timer;
        timer.start();
        try {
            const Sheet s = readWorkbookSheet(path, QStringLiteral("sp"));
            QVERIFY2(error.isEmpty(), "the sheet was read");
            // cell has the form row,col=text, for example "20000,16384=3".
            const auto m = QRegularExpression(QStringLiteral("^(\\d+),(\\d+)=(.*)$")).match(cell);
            QCOMPARE(s.cell(m.captured(1).toInt(), m.captured(2).toInt()), m.captured(3));
        } catch (const WorkbookError& e) {
            QVERIFY2(!error.isEmpty() && e.text().contains(error), qPrintable(e.text()));
        }
        const qint64 ms = timer.elapsed();
        const qint64 grown = memoryMb("VmHWM") - before;
        qInfo("%lld ms, peak %lld MB above the start", ms, grown);
        QVERIFY2(ms < 5000, qPrintable(QString::number(ms)));
        QVERIFY2(grown < 150, qPrintable(QString::number(grown)));
    }

    // damage picks how the generated workbook is spoiled. 1 and 3 overwrite the size claimed for
    // the sheet member, and 4 adds a DOCTYPE that declares an entity the row uses.
    void packageDamage_data() {
        QTest::addColumn<int>("damage");
        QTest::addColumn<QString>("error");
        QTest::newRow("member larger than its header claims")
            << 1 << "已损坏：无法读取xl/worksheets/sheet1.xml";
        QTest::newRow("header claims 4 GB") << 3 << "解压后超过128 MB";
        QTest::newRow("an entity declared in a DTD") << 4 << "已损坏：含有DTD";
    }
    void packageDamage() {
        QFETCH(int, damage);
        QFETCH(QString, error);
        const QString path = tmp_.filePath(QStringLiteral("damaged.xlsx"));
        QFile::remove(path);
        // 1000 rows inflate to far more than the 100 bytes the first row claims.
        Content rows{{"<row><c><v>1</v></c></row>", 1000}};
        if (damage == 4) rows = {{"<row><c t=\"str\"><v>&e;</v></c></row>"}};
        auto parts = testxlsx::oneSheet(rows);
        if (damage == 4)
            parts[3].second.prepend(
                Piece{"<!DOCTYPE worksheet [<!ENTITY e \"" + QByteArray(4000, 'a') + "\">]>"});
        QVERIFY(testxlsx::writeZip(path, parts));
        // 0xFFFFFFF0 is just under the 4 GB a 32-bit size can state, far past the 128 MB limit.
        const quint32 claimed = damage == 1 ? 100 : damage == 2 ? 1000000 : damage == 3 ? 0xFFFFFFF0u : 0;
        if (claimed) QVERIFY(testxlsx::claimSize(path, "xl/worksheets/sheet1.xml", claimed));
        try {
            readWorkbookSheet(path, QStringLiteral("sp"));
            QFAIL("the workbook was read");
        } catch (const WorkbookError& e) {
            QVERIFY2(e.text().contains(error), qPrintable(e.text()));
        }
    }

    // Whole values lose their fraction and noise in the last digits is dropped, so 0.1 + 0.2,
    // stored as 0.30000000000000004, shows as 0.3. A 15-digit code stays in full, while 1e20
    // switches to exponent form.
    void numberTexts_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("whole") << 12.0 << "12";
        QTest::newRow("negative whole") << -3.0 << "-3";
        QTest::newRow("long code") << 440300123456789.0 << "440300123456789";
        QTest::newRow("fraction") << 0.35 << "0.35";
        QTest::newRow("float noise") << 0.1 + 0.2 << "0.3";
        QTest::newRow("huge") << 1e20 << "1e+20";
    }
    void numberTexts() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(numberText(value), text);
    }
};

// Runs the slots without creating a GUI application object.
QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
