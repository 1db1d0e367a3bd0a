#pragma once
#include <QDialog>
#include <QVariantMap>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QProgressBar;
class QStatusBar;

namespace data {
class DataHub;
}
namespace ui {
class DataGrid;
}

namespace stock {

// What a pick does with the good under the cursor (every field of its sp row). Returns true when the
// pick is done and the window closes; false keeps it open for another pick (e.g. a refused duplicate).
using PickHandler = std::function<bool(const QVariantMap& good)>;

// The goods catalog window: maintenance of sp (search as you type, add, edit, save, delete) and the
// goods picker. The opener sets the mode before showing it modally:
//   "xg"   browse only: a double-click does nothing;
//   "xz"   a double-click hands the good to the delivery list (the handler fills its current row);
//   any other mode with a handler (the receipts use "jhxz") works the same way through its handler.
// Mode, 进价 visibility, search text and query stay from one showing to the next; the rows are read
// again at every showing (stock moves while the window is closed).
//
// The grid is open for typing only between "&A增加"/"&E修改" and "&S保存"; closing the window, or an
// opener setting a mode, ends that. A pending good is stored or refused (empty or taken 商品编号)
// whichever way it is to be written.
//
// Controls (objectName): locedit (search), spgrid, addButton "&A增加", editButton "&E修改",
// saveButton "&S保存", deleteButton "&D删除", importButton "&I导入商品", exportButton "&I导出Excel",
// closeButton "&X关闭", cz (the hidden mode label), StatusBar1, ProgressBar1 (the import's progress).
class TSpForm : public QDialog {
    Q_OBJECT
  public:
    static inline const QString kBrowse = QStringLiteral("xg");
    static inline const QString kPickForDeliveryList = QStringLiteral("xz");

    explicit TSpForm(data::DataHub& hub, QWidget* parent = nullptr);

    // Settles what the catalog still holds and puts the grid back to browsing for this mode. False
    // when a pending good was refused (the user has been told): it stays open for typing.
    bool setMode(const QString& mode, PickHandler onPick = {});
    QString mode() const;
    // 进价 is shown when opened from the system menu or a receipt, hidden for a delivery list.
    void setPurchasePriceVisible(bool visible);
    bool isPurchasePriceVisible() const;

    ui::DataGrid* grid() const { return spgrid_; }
    QPushButton* importButton() const { return importButton_; }
    QPushButton* exportButton() const { return exportButton_; }
    QProgressBar* progressBar() const { return progress_; }
    bool isEditing() const { return editing_; }

    // What a double-click on row does in the current mode; true when a good was handed over.
    bool pick(int row);
    void search(const QString& text);  // the search as you type
    void addGood();                    // "&A增加"
    void editGoods();                  // "&E修改"
    bool saveGoods();                  // "&S保存"; false when the pending good was refused
    void deleteGood();                 // "&D删除"
    void exportGoods();                // "&I导出Excel"
    void importGoods();                // "&I导入商品"

  public slots:
    void reject() override;  // "&X关闭", Esc and the window's X: asks about unsaved work

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool settle();  // the edit protocol on the catalog
    void setEditing(bool editing);
    void runWaitingSearch();
    void nextColumn();

    data::DataHub& hub_;
    QLineEdit* locedit_;    // 查找：the search text
    ui::DataGrid* spgrid_;  // the catalog list
    QLabel* cz_;            // the mode set by the opener
    QPushButton* importButton_;
    QPushButton* exportButton_;
    QStatusBar* statusBar_;
    QProgressBar* progress_;
    PickHandler onPick_;
    bool editing_ = false;            // between "&A增加"/"&E修改" and "&S保存"
    bool searchWaiting_ = false;      // the search text changed and is not applied yet
    bool searchRefusalTold_ = false;  // the pending good held the search back and the user was told
};

}  // namespace stock
