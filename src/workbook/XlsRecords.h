#pragma once
#include "workbook/Sheet.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace workbook {

// What FreeXL does not tell about the sheets of an Excel 97-2003 workbook, read from the workbook's
// own records (BIFF8 in an OLE2 compound file): the results Excel stored with each formula (FreeXL
// reads formula cells as empty), merged areas, and which numbers are formatted as percentages.
// Every offset and length in the file is checked before it is used; a file that does not hold
// together throws WorkbookError, as does a sheet whose stated size is beyond what the format allows.
class XlsRecords {
  public:
    struct Formula {
        enum Kind { Number, Text, Boolean, Error, NoResult };
        int row = 0;  // counted from 0, as FreeXL counts
        int col = 0;
        Kind kind = NoResult;
        double number = 0;
        QString text;  // Text: the result; Error: "#N/A" and the like
        int xf = 0;    // the cell's format record
    };
    struct SheetRecords {
        QString name;
        QList<Formula> formulas;
        QList<CellRange> merged;                // counted from 1
        QSet<qint64> percentCells;              // key(row, col) of numbers in a percent format
        QList<std::pair<int, int>> errorCells;  // (row, col) of error constants, counted from 0
        QList<QString> errorTexts;
        static qint64 key(int row, int col) { return (qint64(row) << 16) | col; }
    };

    // Reads the records of the workbook at path; a workbook in another version than BIFF8 yields no
    // records (FreeXL reads its cells all the same).
    explicit XlsRecords(const QString& path);

    // The records of the sheet named name (as the workbook spells it); nullptr when there are none.
    const SheetRecords* sheet(const QString& name) const;
    // How the format of a cell's format record shows a number (formatKind()).
    char xfKind(int xf) const;
    bool date1904() const { return date1904_; }

  private:
    QList<SheetRecords> sheets_;
    QList<char> xfKinds_;
    bool date1904_ = false;
};

}  // namespace workbook
