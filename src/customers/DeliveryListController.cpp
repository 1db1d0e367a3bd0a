/*
 * Binds the delivery-list grid to seledt_qry and ties that list to the customer current in
 * sele_qry. New rows receive the customer's name and psid, the list is editable only while a
 * customer row is current, and changes to fields that affectsLineAmount accepts recompute 金额 from
 * 数量, 售价 and 折扣. Every change to the list's rows refreshes the amount-in-words box and the grid
 * footer. A context menu and keys add, delete and edit rows. The ellipsis on the goods code opens
 * the goods picker, and its choice goes through pickGood into the current row after a duplicate
 * check.
 */
#include "customers/DeliveryListController.h"

#include "customers/DeliveryList.h"
#include "data/DataHub.h"
#include "data/DbError.h"
#include "stock/TSpForm.h"
#include "ui/DataGrid.h"
#include "ui/Dialogs.h"
#include "ui/EditProtocol.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

namespace customers {

namespace {
// These names serve for reading sele_qry and for writing seledt_qry alike.
const QString kCustomerName = QStringLiteral("客户名称");
const QString kPsid = QStringLiteral("psid");
const QString kGoodsCode = QStringLiteral("商品编号");
const QString kAmount = QStringLiteral("金额");
}  // namespace

QList<ui::GridColumn> DeliveryListController::columns() {
    auto col = [](const char* field, int width, const QString& title = {}) {
        ui::GridColumn c;
        c.field = QString::fromUtf8(field);
        c.title = title;
        c.width = width;
        c.sortable = false;  // the list always stands in the order of 商品编号
        return c;
    };
    QList<ui::GridColumn> cols = {col("商品编号", 90, QStringLiteral("货品编号")),
                                  col("名称", 135),
                                  col("类别", 60),
                                  col("规格型号", 100),
                                  col("单位", 50),
                                  col("数量", 70, QStringLiteral("送货数量")),
                                  col("售价", 70),
                                  col("折扣", 70, QStringLiteral("折扣(%)")),
                                  col("金额", 80),
                                  col("产地", 80),
                                  col("备注", 100)};
    // The ellipsis button of this column emits the ellipsisClicked signal that the constructor
    // routes to openPicker.
    cols[0].ellipsis = true;
    cols[2].readOnly = true;
    // The label stands under 单位, just left of the quantity sum.
    cols[4].footerText = QStringLiteral("合计：");
    cols[5].titleColor = Qt::red;
    cols[5].highlighted = true;
    cols[5].highlightColor = ui::DataGrid::kBandColor;  // the quantity column always in money green
    // Only 数量 and 金额 are summed in the footer.
    cols[5].footerSum = true;
    cols[8].footerSum = true;
    return cols;
}

DeliveryListController::DeliveryListController(ui::DataGrid* hgrid, QLineEdit* jedx, data::DataHub& hub,
                                               QObject* parent)
    : QObject(parent), hgrid_(hgrid), jedx_(jedx), hub_(hub) {
    data::Dataset* list = hub_.seledt_qry;
    hgrid_->setColumns(columns());
    hgrid_->setDataset(list);
    hgrid_->setBanded(true);
    hgrid_->setFooterVisible(true);
    // Enter moves to the next row.
    hgrid_->setEnterAction(ui::DataGrid::EnterAction::NextRow);

    // Parented to the grid, which therefore owns the menu.
    popupMenu_ = new QMenu(hgrid_);
    popupMenu_->setObjectName(QStringLiteral("PopupMenu1"));
    connect(popupMenu_->addAction(QStringLiteral("增加")), &QAction::triggered, this,
            &DeliveryListController::addRow);
    connect(popupMenu_->addAction(QStringLiteral("删除")), &QAction::triggered, this,
            &DeliveryListController::deleteRow);
    connect(popupMenu_->addAction(QStringLiteral("修改")), &QAction::triggered, this,
            &DeliveryListController::editRow);
    hgrid_->setContextMenu(popupMenu_);
    // Down below the last row adds a row of the customer; Ctrl+Delete deletes as the menu does.
    hgrid_->setAppendOnDown([this]() -> QVariantMap {
        if (!hasCustomer()) return {};
        return {{kCustomerName, hub_.sele_qry->field(kCustomerName)}, {kPsid, hub_.sele_qry->field(kPsid)}};
    });
    hgrid_->setDeleteHandler([this] { deleteRow(); });

    connect(hgrid_, &ui::DataGrid::ellipsisClicked, this, [this](int row, const QString& field) {
        // The field name is compared case-insensitively. The row clicked is passed on so the
        // picker fills that row.
        if (field.compare(kGoodsCode, Qt::CaseInsensitive) == 0) openPicker(row);
    });
    connect(list, &data::Dataset::fieldChanged, this, &DeliveryListController::fieldChanged);
    // Every row added to the list, whichever way, belongs to the customer shown; with no customer
    // shown the list takes no rows.
    list->onNewRecord = [this] { claimNewRow(); };
    list->setEditableWhen([this] { return hasCustomer(); });
    // The words follow every change of the list's rows, whoever makes it.
    const auto follow = [this] { updateTotal(); };
    // Together these signals cover reloads, added and removed rows, edited cells and moves of the
    // current row.
    connect(list, &QAbstractItemModel::modelReset, this, follow);
    connect(list, &QAbstractItemModel::rowsInserted, this, follow);
    connect(list, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(list, &QAbstractItemModel::dataChanged, this, follow);
    connect(list, &data::Dataset::currentRowChanged, this, follow);

    updateTotal();
}

// A customer counts as shown only while the header is open and standing on a row; an empty header
// result has none.
bool DeliveryListController::hasCustomer() const {
    return hub_.sele_qry->isOpen() && hub_.sele_qry->currentRow() >= 0;
}

void DeliveryListController::claimNewRow() {
    data::Dataset* list = hub_.seledt_qry;
    if (!hasCustomer()) return;
    // Only empty fields are filled, so a row that already carries a name and psid keeps them.
    if (list->field(kCustomerName).isNull())
        list->setField(kCustomerName, hub_.sele_qry->field(kCustomerName));
    if (list->field(kPsid).isNull()) list->setField(kPsid, hub_.sele_qry->field(kPsid));
}

void DeliveryListController::fieldChanged(int row, const QString& field) {
    if (!affectsLineAmount(field)) return;
    data::Dataset* list = hub_.seledt_qry;
    // Only the current row is recomputed, so changes to other rows leave their amounts as they
    // are.
    if (row != list->currentRow()) return;
    list->setField(kAmount,
                   lineAmount(list->field(QStringLiteral("数量")), list->field(QStringLiteral("售价")),
                              list->field(QStringLiteral("折扣"))));
}

void DeliveryListController::updateTotal() {
    // Without the words box the footer is not refreshed here either.
    if (!jedx_) return;
    jedx_->setText(totalInWords(*hub_.seledt_qry));
    if (hgrid_) hgrid_->refreshFooter();
}

void DeliveryListController::addRow() {
    data::Dataset* list = hub_.seledt_qry;
    if (!hasCustomer() || !list->isOpen()) return;
    try {
        list->append();
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
        return;
    }
    // The cursor lands on the goods code of the new row, where typing or the picker starts.
    hgrid_->setCurrentField(kGoodsCode);
    hgrid_->setFocus();
}

void DeliveryListController::deleteRow() {
    data::Dataset* list = hub_.seledt_qry;
    if (!list->isOpen() || list->currentRow() < 0) return;
    if (!ui::dialogs().confirm(QStringLiteral("您是否确定要删除这笔记录吗?"))) return;
    try {
        list->remove();
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
    }
}

void DeliveryListController::editRow() {
    data::Dataset* list = hub_.seledt_qry;
    if (!list->isOpen() || list->currentRow() < 0) return;
    try {
        list->edit();
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
    }
}

// Nothing happens until picker_ is set, or while no customer is shown.
void DeliveryListController::openPicker(int row) {
    if (!picker_ || !hasCustomer()) return;
    data::Dataset* list = hub_.seledt_qry;
    // The pick reads the customer and goes into the list's current row, a new row nobody typed into
    // yet included: the header is settled, the cells hand over what they show, the row stays.
    if (!ui::settle({hub_.sele_qry})) return;
    try {
        // If the current row's pending cells cannot be written, the picker does not open.
        if (!list->updateRecord()) return;
        // A row outside the list keeps the current row.
        if (row >= 0 && row < list->count() && !list->setCurrentRow(row)) return;
    } catch (const data::DbError& e) {
        ui::dialogs().error(e.text());
        return;
    }
    picker_->setPurchasePriceVisible(false);
    picker_->setMode(stock::TSpForm::kPickForDeliveryList,
                     [this](const QVariantMap& good) { return pickGood(good); });
    // showPicker_, when set, decides how the picker is shown; otherwise it runs as a modal dialog.
    if (showPicker_)
        showPicker_(picker_);
    else
        picker_->exec();
}

// Returns false when the good is refused, either because it is a duplicate or because there is no
// customer or open list.
bool DeliveryListController::pickGood(const QVariantMap& good) {
    data::Dataset* list = hub_.seledt_qry;
    if (!hasCustomer() || !list->isOpen()) return false;
    const QString customer = data::textOf(hub_.sele_qry->field(kCustomerName));
    const QString code = data::textOf(good.value(kGoodsCode));
    // The stored list, and the other rows on screen (a row may still be waiting to be written).
    bool held = listHoldsGood(hub_.cnn, customer, code);
    // The current row is skipped, since it is the row being filled. Example: a saved row X and a
    // new current row; picking X's code matches X and is refused.
    for (int r = 0; r < list->count() && !held; ++r)
        held = r != list->currentRow() &&
               data::textOf(list->value(r, kGoodsCode)).compare(code, Qt::CaseInsensitive) == 0;
    if (held) {
        ui::dialogs().warn(QStringLiteral("已存在此商品，不能重复输入!"));
        return false;
    }
    // An empty list gets a new row. Otherwise the pick overwrites the fields of the current row.
    if (list->isEmpty())
        list->append();
    else
        list->edit();
    list->setField(kPsid, hub_.sele_qry->field(kPsid));
    for (const QString& f : pickedGoodsFields()) list->setField(f, good.value(f));
    return true;
}

}  // namespace customers
