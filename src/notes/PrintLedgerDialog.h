#pragma once
#include <QDialog>
#include <QSqlDatabase>

class QLabel;

namespace data {
class Dataset;
}
namespace ui {
class DataGrid;
}

namespace notes {

// "打印记录": the print ledger of one note, read-only, oldest print first (打印时间, 打印人员, 打印机,
// 报表名称, 份数). Opened from the note list's status menu for the current note.
class PrintLedgerDialog : public QDialog {
    Q_OBJECT
  public:
    explicit PrintLedgerDialog(const QSqlDatabase& db, QWidget* parent = nullptr);

    // Reads the ledger of the note (throws data::DbError) and titles the window with its number.
    void showNote(const QString& number);
    data::Dataset* ledger() const { return dyjlqry_; }
    ui::DataGrid* grid() const { return grid_; }

  private:
    data::Dataset* dyjlqry_;  // the prints of the note
    ui::DataGrid* grid_;
    QLabel* caption_;
};

}  // namespace notes
