#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace workbook {

// A workbook that cannot be read: not a workbook at all, damaged, larger than an import reads, or
// without the sheet asked for. `text()` says which, in words a user can follow.
class WorkbookError : public std::runtime_error {
  public:
    explicit WorkbookError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

  private:
    QString text_;
};

// What a sheet may hold, as a spreadsheet program allows it (rows, columns, characters in a cell) and
// as an import needs it (filled cells, inflated size of one part of a package). A workbook beyond any
// of them is refused with a WorkbookError before it costs more than seconds and some tens of MB.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;  // column XFD
inline constexpr int kMaxCellText = 32767;
inline constexpr int kMaxCells = 1000000;
inline constexpr qint64 kMaxPartBytes = 128ll * 1024 * 1024;

// One row of a sheet: its filled cells by column. Kept sparse, so that a lone cell far to the right
// costs one cell and not the columns before it.
class SheetRow {
  public:
    SheetRow() = default;
    SheetRow(const QStringList& cells);  // NOLINT: a row as a list of texts, "" for an empty cell

    // The text in the 0-based column col, "" when the cell is empty.
    QString value(int col) const;
    // One past the last filled column; 0 for an empty row.
    int size() const { return cells_.isEmpty() ? 0 : cells_.last().col + 1; }
    bool isEmpty() const { return cells_.isEmpty(); }
    // Puts text into the 0-based column col; "" empties it.
    void set(int col, const QString& text);

  private:
    struct Cell {
        int col;
        QString text;
    };
    QList<Cell> cells_;  // by ascending column
};

// Cells counted from 1 as the spreadsheet shows them, inclusive.
struct CellRange {
    int firstRow = 0;
    int firstCol = 0;
    int lastRow = 0;
    int lastCol = 0;
    bool contains(int row, int col) const {
        return row >= firstRow && row <= lastRow && col >= firstCol && col <= lastCol;
    }
};

// A cell that shows something the workbook does not give as a value.
struct CellIssue {
    enum Kind {
        FormulaWithoutResult,  // a formula the file holds no computed result for
        ErrorValue,            // an error such as #N/A (detail holds it)
        Merged,                // inside a merged area whose text stands in its first cell (detail: "A2:A5")
    };
    int row = 0;  // counted from 1
    int col = 0;  // counted from 1
    Kind kind = FormulaWithoutResult;
    QString detail;
};

// One worksheet read as a table of texts: the first row holds the headings, every further row is a
// record. A row ends with its last filled cell (it may be shorter than the headings, or empty); a cell
// that the workbook does not hold is "". A text ends at its first NUL character.
struct Sheet {
    QString name;
    QStringList headings;         // the sheet's first row
    QList<SheetRow> rows;         // the rows after the first, in sheet order
    QList<CellRange> merged;      // merged areas
    QList<CellIssue> unreadable;  // formula cells without a result and error values, by row and column

    // The cell at (row, col), both counted from 1 as the spreadsheet shows them: row 1 is the
    // headings. "" outside the sheet.
    QString cell(int row, int col) const;
    // Rows and columns the sheet spans, up to its last filled cell (the headings row counts as row 1).
    int rowCount() const;
    int columnCount() const;
    // 0-based column of the first heading equal to `heading` (surrounding blanks ignored); -1 if none.
    int column(const QString& heading) const;
    // The first cell, by row and then column, in one of the 1-based columns among the rows after the
    // headings (also past the last filled row), whose value the workbook does not give: a formula without a
    // result, an error value, or a cell covered by a merged area whose first cell holds a text (that text
    // shows across the area, but belongs to the first cell only).
    std::optional<CellIssue> firstIssue(const QList<int>& columns) const;
};

// Collects the cells of one sheet in any order and makes the Sheet, keeping to the limits above:
// a cell beyond kMaxRows or kMaxColumns, a text longer than kMaxCellText or more than kMaxCells
// filled cells throw WorkbookError naming the sheet and the cell.
class SheetBuilder {
  public:
    explicit SheetBuilder(const QString& sheetName) : name_(sheetName) {}
    // row and col counted from 1 (row 1: the headings); an empty text leaves the cell empty.
    void set(qint64 row, qint64 col, QString text);
    void addIssue(qint64 row, qint64 col, CellIssue::Kind kind, const QString& detail = {});
    void addMerged(const CellRange& range);
    // Throws unless row and col lie inside a sheet.
    void checkPlace(qint64 row, qint64 col) const;
    Sheet finish();

  private:
    void count();
    QString name_;
    QList<SheetRow> grid_;  // every row including the headings, as far as the last one written
    QList<CellRange> merged_;
    QList<CellIssue> issues_;
    int cells_ = 0;
};

// Builds a sheet from its rows as read (row 0 becomes the headings) and drops the empty rows at its end.
Sheet makeSheet(const QString& name, const QList<QStringList>& grid);

// A number's text as a user typed it: whole numbers without a fraction ("12", not "12.0"), other
// numbers with the digits they need ("12.5", "0.1").
QString numberText(double value);

// "A1" style reference of a cell counted from 1; columns beyond XFD as far as they go.
QString cellReference(qint64 row, qint64 col);
// The column letters of a 1-based column ("A", "AB").
QString columnLetters(qint64 col);

// How a number format shows a number: 'd' a date (with a time when it has one), 't' a time of day,
// 'p' a percentage, 'n' anything else. From the format's code, or from the id of one of the formats
// every spreadsheet program knows without a code.
char formatKind(const QString& code);
char builtInFormatKind(int id);
// A number as its format kind shows it: dates as yyyy-MM-dd (with " HH:mm:ss" when the time is not
// midnight), times as HH:mm:ss, percentages as the percent figure followed by "%" (0.95: "95%"),
// others by numberText(). Serial day numbers count from 1899-12-30, or from 1904-01-01 when date1904.
QString formattedNumber(double value, char kind, bool date1904);

enum class WorkbookKind { NotWorkbook, Xls, Xlsx };
// What the file is by its first bytes: an OLE2 compound file (Excel 97-2003) or a zip package
// (Excel 2007 and later); the name's extension does not matter.
WorkbookKind workbookKind(const QString& path);

// The sheets of a workbook of either kind, in workbook order. Throws WorkbookError.
QStringList readSheetNames(const QString& path);
// The sheet named sheetName (compared without regard to case, as spreadsheets do) of the workbook at
// path, whichever kind it is. Throws WorkbookError when the file is not a workbook, cannot be read,
// exceeds the limits above, or has no such sheet.
Sheet readWorkbookSheet(const QString& path, const QString& sheetName);

// For the readers: the index of sheetName in names (case ignored), -1 if absent; the error text for a
// workbook without it.
int sheetIndex(const QStringList& names, const QString& sheetName);
QString noSuchSheetText(const QString& path, const QString& sheetName);

}  // namespace workbook
