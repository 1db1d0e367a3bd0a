/*
 * Holds one sheet of a workbook as a row of headings plus sparse data rows. XlsReader and
 * XlsxReader produce it through SheetBuilder, which takes 1-based positions in any order, enforces
 * the limits on place, text length and item count, and in finish turns the first remaining row
 * into the headings. Sheet then answers cells by 1-based position and reports the first unreadable
 * or merged-away cell in the chosen columns. Free helpers format numbers and serial dates, write
 * A1-style references, and pick a reader from the file's first bytes.
 */
#include "workbook/Sheet.h"

#include "workbook/XlsReader.h"
#include "workbook/XlsxReader.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace workbook {

// Only non-empty cells are stored, with their 0-based column, so a row's cells stay in ascending
// column order.
SheetRow::SheetRow(const QStringList& cells) {
    for (int c = 0; c < cells.size(); ++c)
        if (!cells[c].isEmpty()) cells_.append(Cell{c, cells[c]});
}

QString SheetRow::value(int col) const {
    // Cells come in column order; a binary search keeps a wide row cheap.
    const auto it = std::lower_bound(cells_.cbegin(), cells_.cend(), col,
                                     [](const Cell& c, int wanted) { return c.col < wanted; });
    return it != cells_.cend() && it->col == col ? it->text : QString();
}

void SheetRow::set(int col, const QString& text) {
    // A cell to the right of the last stored one is appended without a search; an empty text there
    // stores nothing.
    if (cells_.isEmpty() || cells_.last().col < col) {  // the usual case: left to right
        if (!text.isEmpty()) cells_.append(Cell{col, text});
        return;
    }
    const auto it = std::lower_bound(cells_.begin(), cells_.end(), col,
                                     [](const Cell& c, int wanted) { return c.col < wanted; });
    if (it != cells_.end() && it->col == col) {
        // Setting a cell to empty text removes it, which keeps the rule that empty cells are never
        // stored.
        if (text.isEmpty())
            cells_.erase(it);
        else
            it->text = text;
    } else if (!text.isEmpty()) {
        cells_.insert(it, Cell{col, text});
    }
}

QString Sheet::cell(int row, int col) const {
    // Positions are 1-based and row 1 is the headings, so row 2 is rows[0]. Any position outside
    // the sheet gives an empty string.
    if (row < 1 || col < 1) return {};
    if (row == 1) return headings.value(col - 1);
    return row - 2 < rows.size() ? rows[row - 2].value(col - 1) : QString();
}

int Sheet::rowCount() const {
    // The headings row counts as a row even when there are no data rows, so a sheet holding only
    // headings has one row.
    if (rows.isEmpty() && headings.isEmpty()) return 0;
    return int(rows.size()) + 1;
}

int Sheet::columnCount() const {
    int width = int(headings.size());
    for (const SheetRow& r : rows) width = std::max(width, r.size());
    return width;
}

int Sheet::column(const QString& heading) const {
    // Surrounding spaces are ignored on both sides, and the first match wins when headings repeat.
    // The index is 0-based, and -1 means no heading matched.
    const QString wanted = heading.trimmed();
    for (int i = 0; i < headings.size(); ++i)
        if (headings[i].trimmed() == wanted) return i;
    return -1;
}

std::optional<CellIssue> Sheet::firstIssue(const QList<int>& columns) const {
    std::optional<CellIssue> first;
    const auto consider = [&](const CellIssue& issue) {
        // Rows past the last filled one count too: a row whose only cells are unreadable looks empty.
        if (issue.row < 2 || !columns.contains(issue.col)) return;
        // Issues are ordered by row, then by column, so the answer is the top-left one among the
        // asked columns.
        if (!first || std::pair(issue.row, issue.col) < std::pair(first->row, first->col)) first = issue;
    };
    for (const CellIssue& issue : unreadable) consider(issue);
    for (const CellRange& m : merged) {
        // An area whose first cell is empty hides nothing: every cell of it is simply empty.
        if (cell(m.firstRow, m.firstCol).isEmpty()) continue;
        const QString area =
            cellReference(m.firstRow, m.firstCol) + QLatin1Char(':') + cellReference(m.lastRow, m.lastCol);
        for (int col : columns) {
            if (col < m.firstCol || col > m.lastCol) continue;
            // Cells in the heading row are skipped. For example, in an area B2:B4 whose B2 holds
            // text, column 2 starts at row 2, moves past the first cell to row 3, and reports B3
            // with the area "B2:B4".
            int row = std::max(m.firstRow, 2);
            if (row == m.firstRow && col == m.firstCol) ++row;  // the first cell holds the text
            if (row <= m.lastRow) consider(CellIssue{row, col, CellIssue::Merged, area});
        }
    }
    return first;
}

void SheetBuilder::checkPlace(qint64 row, qint64 col) const {
    // Both numbers arrive as qint64, so a huge value from a file is checked before it is narrowed
    // to int.
    if (row >= 1 && row <= kMaxRows && col >= 1 && col <= kMaxColumns) return;
    throw WorkbookError(
        QStringLiteral("工作表“%1”的单元格%2超出了工作表的范围（最多%3行、%4列），这个工作簿无法读取")
            .arg(name_, row >= 1 && col >= 1 ? cellReference(row, col) : QStringLiteral("（位置无效）"))
            .arg(kMaxRows)
            .arg(kMaxColumns));
}

void SheetBuilder::count() {
    // Every stored cell, issue and merged area counts against kMaxCells, which bounds the memory a
    // single sheet can take.
    if (++cells_ <= kMaxCells) return;
    throw WorkbookError(QStringLiteral("工作表“%1”有%2个以上的单元格，超出了导入能读取的范围，"
                                       "请把它分成几个工作簿分别导入")
                            .arg(name_)
                            .arg(kMaxCells));
}

void SheetBuilder::set(qint64 row, qint64 col, QString text) {
    checkPlace(row, col);
    // A NUL ends the text, as it does for every C string the text may pass through later (the
    // database's comparisons among them): what follows it is not part of the value.
    if (const qsizetype nul = text.indexOf(QChar(0)); nul >= 0) text.truncate(nul);
    // Empty text is neither stored nor counted, so blank cells in a file cost nothing.
    if (text.isEmpty()) return;
    if (text.size() > kMaxCellText)
        throw WorkbookError(QStringLiteral("工作表“%1”的单元格%2有%3个以上的字符，这个工作簿无法读取")
                                .arg(name_, cellReference(row, col))
                                .arg(kMaxCellText));
    count();
    // The grid grows only up to the lowest row that has been set, and rows between hold no cells.
    if (grid_.size() < row) grid_.resize(row);
    grid_[row - 1].set(int(col - 1), text);
}

void SheetBuilder::addIssue(qint64 row, qint64 col, CellIssue::Kind kind, const QString& detail) {
    checkPlace(row, col);
    count();
    issues_.append(CellIssue{int(row), int(col), kind, detail});
}

void SheetBuilder::addMerged(const CellRange& range) {
    checkPlace(range.firstRow, range.firstCol);
    checkPlace(range.lastRow, range.lastCol);
    // Each corner is still checked for its place first; an area with its corners swapped is then
    // dropped without a count.
    if (range.lastRow < range.firstRow || range.lastCol < range.firstCol) return;
    count();
    merged_.append(range);
}

Sheet SheetBuilder::finish() {
    while (!grid_.isEmpty() && grid_.last().isEmpty()) grid_.removeLast();
    Sheet s;
    s.name = name_;
    if (!grid_.isEmpty()) {
        const SheetRow first = grid_.takeFirst();
        // Gaps between heading cells become empty strings, so each heading sits at its column's
        // index.
        for (int c = 0; c < first.size(); ++c) s.headings << first.value(c);
        s.rows = std::move(grid_);
    }
    s.merged = std::move(merged_);
    s.unreadable = std::move(issues_);
    // The builder is left holding no rows once its grid has been moved out.
    grid_.clear();
    return s;
}

Sheet makeSheet(const QString& name, const QList<QStringList>& grid) {
    SheetBuilder b(name);
    for (int r = 0; r < grid.size(); ++r)
        for (int c = 0; c < grid[r].size(); ++c) b.set(r + 1, c + 1, grid[r][c]);
    return b.finish();
}

QString numberText(double value) {
    if (!std::isfinite(value)) return QString::number(value);
    // Whole numbers that a double holds exactly are written as integers, whatever their size.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

QString columnLetters(qint64 col) {
    QString letters;
    // A bijective base 26 with no zero digit: 28 gives 'B' and then 1, which gives 'A', so the
    // result is "AB"; 26 gives "Z". Column 0 or less gives an empty string.
    for (; col > 0; col = (col - 1) / 26) letters.prepend(QChar(char16_t('A' + (col - 1) % 26)));
    return letters;
}

QString cellReference(qint64 row, qint64 col) {
    return columnLetters(col) + QString::number(row);
}

char formatKind(const QString& code) {
    // Quoted texts, bracketed sections ([Red], [$-804]) and escaped characters are not part of the
    // pattern.
    QString pattern;
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != QLatin1Char('"');
        } else if (bracket) {
            bracket = c != QLatin1Char(']');
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char('[')) {
            bracket = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            // The character after a backslash, underscore or asterisk is skipped, since it is
            // literal, spacing or fill text and not part of the pattern.
            ++i;
        } else {
            pattern += c.toLower();
        }
    }
    // Only the section for positive numbers decides.
    pattern = pattern.section(QLatin1Char(';'), 0, 0);
    if (pattern.contains(QLatin1Char('y')) || pattern.contains(QLatin1Char('d'))) return 'd';
    // h and s are checked before m, because m is minutes next to them and a month only on its own.
    // For example, "h:mm" gives 't' and "yyyy-mm-dd hh:mm" gives 'd'.
    if (pattern.contains(QLatin1Char('h')) || pattern.contains(QLatin1Char('s'))) return 't';
    if (pattern.contains(QLatin1Char('m'))) return 'd';  // "mmm" alone is a month
    // For example, "[Red]0.00%;-0.00%" reduces to "0.00%" and gives 'p'.
    if (pattern.contains(QLatin1Char('%'))) return 'p';
    return 'n';
}

char builtInFormatKind(int id) {
    // The ids of the built-in formats sort into the same kinds formatKind returns, and an id not
    // listed counts as a plain number.
    if (id == 9 || id == 10) return 'p';
    if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return 'd';
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return 't';
    return 'n';
}

QString formattedNumber(double value, char kind, bool date1904) {
    // A percentage is scaled by 100 first, so 0.125 gives "12.5%".
    if (kind == 'p' && std::isfinite(value)) return numberText(value * 100) + QLatin1Char('%');
    // Negative values, values past the upper limit and non-finite values are written as plain
    // numbers, because they are no date.
    if ((kind != 'd' && kind != 't') || !std::isfinite(value) || value < 0 || value > 2958465.0)
        return numberText(value);
    // Serial day numbers: from 1899-12-30 (which absorbs the 1900 leap-year slip for every date
    // after February 1900), or from 1904-01-01 in workbooks that use the 1904 system.
    const QDateTime epoch(date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    // The value is rounded to whole seconds: 2.0 gives 1900-01-01 in the 1900 system.
    const QDateTime t = epoch.addMSecs(qint64(std::llround(value * 86400.0)) * 1000);
    // A time kind below one day shows only the clock, so 0.75 gives "18:00:00".
    if (kind == 't' && value < 1.0) return t.toString(QStringLiteral("HH:mm:ss"));
    if (t.time() == QTime(0, 0)) return t.toString(QStringLiteral("yyyy-MM-dd"));
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

WorkbookKind workbookKind(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return WorkbookKind::NotWorkbook;
    const QByteArray head = f.read(8);
    // The first eight bytes decide: the fixed signature of the older binary format marks .xls, and
    // a zip entry header marks .xlsx. A file that cannot be opened counts as no workbook.
    if (head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"))) return WorkbookKind::Xls;
    if (head.startsWith(QByteArrayLiteral("PK\x03\x04"))) return WorkbookKind::Xlsx;
    return WorkbookKind::NotWorkbook;
}

namespace {
[[noreturn]] void notWorkbook(const QString& path) {
    // A missing file and a file of another kind get different messages, and the function never
    // returns.
    if (!QFileInfo::exists(path)) throw WorkbookError(QStringLiteral("找不到文件“%1”").arg(path));
    throw WorkbookError(QStringLiteral("“%1”不是Excel工作簿").arg(QFileInfo(path).fileName()));
}
}  // namespace

QStringList readSheetNames(const QString& path) {
    switch (workbookKind(path)) {
        case WorkbookKind::Xls:
            return XlsReader(path).sheetNames();
        case WorkbookKind::Xlsx:
            return XlsxReader(path).sheetNames();
        case WorkbookKind::NotWorkbook:
            break;
    }
    // Both switches leave only for a file that is not a workbook, and notWorkbook always throws,
    // so no return is needed after it.
    notWorkbook(path);
}

Sheet readWorkbookSheet(const QString& path, const QString& sheetName) {
    switch (workbookKind(path)) {
        case WorkbookKind::Xls:
            return XlsReader(path).sheet(sheetName);
        case WorkbookKind::Xlsx:
            return XlsxReader(path).sheet(sheetName);
        case WorkbookKind::NotWorkbook:
            break;
    }
    notWorkbook(path);
}

int sheetIndex(const QStringList& names, const QString& sheetName) {
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(sheetName, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QString noSuchSheetText(const QString& path, const QString& sheetName) {
    return QStringLiteral("工作簿“%1”中没有名为“%2”的工作表").arg(QFileInfo(path).fileName(), sheetName);
}

}  // namespace workbook
