#pragma once
#include "workbook/Sheet.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <stdexcept>

class QProgressBar;

namespace data {
class DataHub;
class Dataset;
}  // namespace data

// Filling a master table from a workbook that the user prepared: each row of one sheet becomes a new
// record unless a record with the same key exists.
namespace stock {

// What every failed import tells the user (caption "错误提示"), followed by an empty line and the
// reason (ImportError::text()).
extern const QString kImportFailedText;
extern const QString kImportDoneText;  // "导入操作成功！" (caption "操作提示")

struct ImportColumn {
    QString name;          // the sheet's heading and the table's column
    bool required = true;  // the sheet must have a column with this heading
    bool numeric = false;  // a filled cell must be a number; it is written as a number
    // The column holds a percentage itself (折扣: 95 is 95 %), so a cell showing "95%" gives 95. In
    // other numeric columns "95%" is the number 0.95.
    bool percent = false;
};

// One kind of import: the target table, the key by which an existing record is recognised, and the
// copied columns, each filled from the sheet column with the same heading.
struct ImportSpec {
    QString table;
    QString key;  // one of columns
    QList<ImportColumn> columns;
    QString orderColumn;  // when set, a new record gets the greatest value of this column plus one
};

// Buyer units into 购货单位 by 单位名称; every copied column needs its heading.
const ImportSpec& buyerUnitsImport();
// Goods into sp by 商品编号: 商品编号 and 名称 are required, the others copied when present; the
// prices, discount and stock columns must hold numbers; 编号 follows the greatest 编号.
const ImportSpec& goodsImport();

struct ImportResult {
    int added = 0;     // new records
    int existing = 0;  // rows skipped because their key was already in the table (or earlier in the sheet)
    int blank = 0;     // rows skipped because their key was empty
    bool cancelled = false;  // stopped between two write transactions: `added` records are written
};

// Why an import failed, in words the user can act on: the sheet, row and column, or what the file lacks.
class ImportError : public std::runtime_error {
  public:
    explicit ImportError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

  private:
    QString text_;
};

// Called after the sheet is read with (0, total) and after each row with (rows done, total).
using ImportProgress = std::function<void(int done, int total)>;

// The sheet an import reads from a file: the file's name without its folder and its extension
// ("D:/资料/购货单位.xls" and "购货单位.xlsx" give 购货单位).
QString importSheetName(const QString& path);

// Adds every row of sheet whose key is new to spec's table, in sheet order; a key that stands twice
// is added once, from its first row; rows with an empty key (blanks around it ignored) are skipped.
// Empty cells are written as Null. A missing heading, a value that cannot be written (in a row that
// would be added) or a cell of a copied column that shows what the workbook does not hold as a value
// (a formula without a stored result, an error value, a merged area) fails with ImportError before
// anything is added. The rows are written in write
// transactions of a fraction of a second each, so that other copies sharing the file can save in
// between, however large the sheet; a database failure leaves the transactions before it written.
// stopRequested is asked after each write transaction but the last; when it says so, the import stops
// there, with the rows written so far and cancelled set.
ImportResult importSheet(const QSqlDatabase& db, const workbook::Sheet& sheet, const ImportSpec& spec,
                         const ImportProgress& progress = {},
                         const std::function<bool()>& stopRequested = {});
// Reads the sheet importSheetName(path) of the workbook at path (.xls or .xlsx, told apart by content)
// without touching any database, so that it may run on a worker thread. Throws ImportError.
workbook::Sheet readImportSheet(const QString& path);
// Reads the sheet importSheetName(path) of the workbook at path (.xls or .xlsx, told apart by content)
// and imports it. Throws ImportError for every failure, the file's included.
ImportResult importWorkbook(const QSqlDatabase& db, const QString& path, const ImportSpec& spec,
                            const ImportProgress& progress = {});

// The import as an importing window runs it: asks for the file (workbooks offered first, any file
// allowed), shows pgb with the rows done while it runs and hides it (back at 0) afterwards, tells
// "导入操作成功！" or kImportFailedText with the reason (also when memory runs out), and in every case, a
// cancel included, re-reads list so that it shows what the table now holds. The window stays painted while a
// large sheet is imported: the workbook is read on a worker thread, and the writes, which stay on the
// thread of db, turn the event loop as they go. A modal progress dialog with 取消 shows meanwhile: 取消
// while the workbook is read imports nothing and says nothing; 取消 while it is written stops after the
// current write transaction and says how many records were written. A pending edit of list is dropped by the
// re-read: the window posts or cancels it first. Returns true when the import ran to its end.
bool importWithUi(const QSqlDatabase& db, const ImportSpec& spec, data::Dataset* list, QProgressBar* pgb);

// "&I导入商品" of the goods catalog: goods into sp, then the catalog list spqry re-read.
bool importGoodsWithUi(data::DataHub& hub, QProgressBar* pgb);
// Buyer units into 购货单位, then ghqry re-read (no window offers it; kept for the invoice data).
bool importBuyerUnitsWithUi(data::DataHub& hub, QProgressBar* pgb);

}  // namespace stock
