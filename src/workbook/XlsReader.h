#pragma once
#include "workbook/Sheet.h"
#include "workbook/XlsRecords.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace workbook {

// Reads Excel 97-2003 workbooks (.xls, BIFF8) with FreeXL, and with XlsRecords what FreeXL leaves
// out. Every cell comes back as text: texts as they stand, numbers by numberText(), numbers in a
// percent format as "95%", dates as yyyy-MM-dd (date-times with their time, as FreeXL writes them),
// formulas as the result Excel stored, empty cells as "". A formula without a stored result and an
// error value are listed as unreadable cells; merged areas as they are.
class XlsReader {
  public:
    // Opens the workbook; throws WorkbookError when it is not one FreeXL can read.
    explicit XlsReader(const QString& path);
    ~XlsReader();
    XlsReader(const XlsReader&) = delete;
    XlsReader& operator=(const XlsReader&) = delete;

    const QStringList& sheetNames() const { return names_; }
    // The sheet with that name (case ignored); throws WorkbookError when there is none.
    Sheet sheet(const QString& name) const;
    Sheet sheetAt(int index) const;

  private:
    QString path_;
    const void* handle_ = nullptr;
    QStringList names_;
    std::unique_ptr<XlsRecords> records_;
};

}  // namespace workbook
