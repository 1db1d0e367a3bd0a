/*
 * Keeps a customer tree widget in step with the cust table through the hub's datasets, each node
 * carrying its cust.psid under kPsidRole. load builds the nodes recursively from loadCustomerTree.
 * A change of the current node runs loadCustomer, which writes pending edits and then requeries
 * sele_qry for the new psid; a click also narrows shdTqry to that customer's notes. The buttons
 * and drag and drop change the database first and the tree only afterwards, so a refused change
 * leaves the tree as it was. Structural edits run with the tree's signals blocked and end in
 * select, which runs the selection change once by hand.
 */
#include "customers/CustomerTreeController.h"

#include "customers/CustomerTree.h"
#include "data/DataHub.h"
#include "data/DbError.h"
#include "ui/Dialogs.h"
#include "ui/EditProtocol.h"

#include <QAbstractButton>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidget>

namespace customers {

namespace {

// Bound in loadCustomer with the node's psid. With no node selected that psid is 0.
const QStringList kSelectedCustomer = {QStringLiteral("select * from cust"),
                                       QStringLiteral("where psid=:psid")};
// Newest date first, and within one date the highest note number first. :kh is the name read from
// the freshly loaded header, not the node's text.
const QStringList kCustomerNotes = {QStringLiteral("select * from shd"), QStringLiteral("where 客户名称=:kh"),
                                    QStringLiteral(" order by 日期 desc,送货单号 desc")};

// Every database refusal in this file ends here as an error box. The caller then returns without
// touching the tree.
void showError(const data::DbError& e) {
    ui::dialogs().error(e.text());
}

}  // namespace

CustomerTreeController::CustomerTreeController(QTreeWidget* trv, QAbstractButton* sameLevel,
                                               QAbstractButton* oneLevelDown, QAbstractButton* rename,
                                               QAbstractButton* remove, data::DataHub& hub, QObject* parent)
    : QObject(parent), trv_(trv), hub_(hub) {
    // icon_ is set here and read by makeItem, so this has to run before any load builds nodes.
    applyAppearance();
    // Fires for keyboard and mouse moves of the current node alike. The previous node is not
    // needed.
    connect(trv_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { selectionChanged(current); });
    // itemClicked also fires on the node that is already current, so clicking the shown customer
    // again still narrows the note list.
    connect(trv_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { clicked(item); });
    // Any button may be null; a missing one is simply not wired.
    if (sameLevel) connect(sameLevel, &QAbstractButton::clicked, this, &CustomerTreeController::addSameLevel);
    if (oneLevelDown)
        connect(oneLevelDown, &QAbstractButton::clicked, this, &CustomerTreeController::addOneLevelDown);
    if (rename) connect(rename, &QAbstractButton::clicked, this, &CustomerTreeController::renameSelected);
    if (remove) connect(remove, &QAbstractButton::clicked, this, &CustomerTreeController::deleteSelected);
    // The filter sits on the viewport because an item view receives its drag and drop events
    // there.
    trv_->viewport()->installEventFilter(this);
}

void CustomerTreeController::applyAppearance() {
    QFont font = trv_->font();
    // 宋体 where the machine has it; otherwise the first Chinese face that is installed.
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPixelSize(15);
    trv_->setFont(font);
    trv_->setIndentation(19);
    icon_ = trv_->style()->standardIcon(QStyle::SP_DirIcon);
    trv_->setColumnCount(1);
    trv_->setHeaderHidden(true);
    trv_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection stays visible while another control has the focus.
    QPalette pal = trv_->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    trv_->setPalette(pal);
    // The view starts drags itself; where they may land and what a drop does is decided in
    // eventFilter.
    trv_->setDragEnabled(true);
    trv_->setAcceptDrops(true);
    trv_->setDragDropMode(QAbstractItemView::InternalMove);
    trv_->setDefaultDropAction(Qt::MoveAction);
}

// 0 stands for no node. An item without the role also gives 0, since an invalid QVariant converts
// to 0.
qint64 CustomerTreeController::psidOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kPsidRole).toLongLong() : 0;
}

qint64 CustomerTreeController::selectedPsid() const {
    return psidOf(trv_->currentItem());
}

// Walks the whole tree depth first and returns the first match. The search is linear in the number
// of nodes, and nullptr comes back when no node has that psid.
QTreeWidgetItem* CustomerTreeController::itemOf(qint64 psid) const {
    for (QTreeWidgetItemIterator it(trv_); *it; ++it)
        if (psidOf(*it) == psid) return *it;
    return nullptr;
}

QTreeWidgetItem* CustomerTreeController::makeItem(qint64 psid, const QString& name) const {
    auto* item = new QTreeWidgetItem(QStringList{name});
    item->setData(0, kPsidRole, psid);
    item->setIcon(0, icon_);
    // The nodes must be both drag sources and drop targets for the internal move.
    item->setFlags(item->flags() | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    return item;
}

// On a database error the tree is still cleared and stays empty, and select(nullptr) then shows no
// customer.
void CustomerTreeController::load() {
    QList<CustomerNode> nodes;
    try {
        nodes = loadCustomerTree(hub_.cnn);
    } catch (const data::DbError& e) {
        showError(e);
    }
    {
        // Without the blocker, clear and every addTopLevelItem could move the current item and
        // reload a customer for each step.
        const QSignalBlocker blocker(trv_);
        trv_->clear();
        // Held in a std::function so the lambda can call itself for the children.
        std::function<void(const QList<CustomerNode>&, QTreeWidgetItem*)> add =
            [&](const QList<CustomerNode>& list, QTreeWidgetItem* under) {
                for (const CustomerNode& n : list) {
                    QTreeWidgetItem* item = makeItem(n.psid, n.name);
                    if (under)
                        under->addChild(item);
                    else
                        trv_->addTopLevelItem(item);
                    // Children are added after their node, so the tree keeps the depth-first order
                    // of the loaded list.
                    add(n.children, item);
                }
            };
        add(nodes, nullptr);
    }
    trv_->setFocus();
    // Follows first children down to a leaf. For example, A{B{C},D} selects C, and an empty tree
    // gives nullptr.
    QTreeWidgetItem* leaf = trv_->topLevelItem(0);
    while (leaf && leaf->childCount() > 0) leaf = leaf->child(0);
    select(leaf);
}

void CustomerTreeController::select(QTreeWidgetItem* item) {
    {
        // The blocker keeps setCurrentItem from running selectionChanged. It is run once at the
        // end instead, even when item was already current.
        const QSignalBlocker blocker(trv_);
        trv_->setCurrentItem(item);
        if (!item) trv_->clearSelection();
    }
    if (item) {
        // Every ancestor is expanded so that scrollToItem can reach a node inside collapsed
        // branches.
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
        trv_->scrollToItem(item);
    }
    selectionChanged(item);
}

void CustomerTreeController::loadCustomer(qint64 psid) {
    data::Dataset* customer = hub_.sele_qry;
    data::Dataset* list = hub_.seledt_qry;
    // A pending change of the list or the header belongs to the customer shown so far: write it before
    // the datasets move on (an untouched new row goes).
    list->checkBrowseMode();
    customer->checkBrowseMode();
    customer->setStatement(kSelectedCustomer);
    customer->setParam(QStringLiteral("psid"), psid);
    customer->requery();  // the list follows its master when open
    // The first call opens the list. On later calls it is already open and is not reopened here.
    if (!list->isOpen()) list->open();
}

// customerSelected is emitted only after a successful load. A refused write or query shows the
// error and emits nothing.
void CustomerTreeController::selectionChanged(QTreeWidgetItem* item) {
    try {
        loadCustomer(psidOf(item));
    } catch (const data::DbError& e) {
        showError(e);
        return;
    }
    emit customerSelected(psidOf(item));
}

// A mouse press that moves the current node has already run selectionChanged, so loadCustomer here
// requeries the same psid a second time before the notes are narrowed.
void CustomerTreeController::clicked(QTreeWidgetItem* item) {
    if (!item) return;
    try {
        loadCustomer(psidOf(item));
        data::Dataset* notes = hub_.shdTqry;
        notes->setStatement(kCustomerNotes);
        // The name comes from sele_qry after it moved to this psid, so the list follows the stored
        // name.
        notes->setParam(QStringLiteral("kh"), hub_.sele_qry->field(QStringLiteral("客户名称")));
        notes->requery();
    } catch (const data::DbError& e) {
        showError(e);
        return;
    }
    emit customerClicked(psidOf(item));
}

void CustomerTreeController::addSameLevel() {
    addCustomer(false);
}
void CustomerTreeController::addOneLevelDown() {
    addCustomer(true);
}

void CustomerTreeController::addCustomer(bool oneLevelDown) {
    const auto entered =
        oneLevelDown
            ? ui::dialogs().input(QStringLiteral("新增次级"), QStringLiteral("请输入次级名称：  "), {})
            : ui::dialogs().input(QStringLiteral("新增同级"), QStringLiteral("请输入同级名称：  "), {});
    if (!entered) return;
    // A cancelled box or a name that normalises to empty adds nothing.
    const QString name = normalizedName(*entered);
    if (name.isEmpty()) return;
    QTreeWidgetItem* selected = trv_->currentItem();
    // For one level down the new node's parent is the selected node. For the same level it is the
    // selected node's parent. Either is nullptr at the top level or when nothing is selected, and
    // psidOf then passes 0 as the parent.
    QTreeWidgetItem* parentItem = oneLevelDown ? selected : (selected ? selected->parent() : nullptr);
    qint64 psid = 0;
    try {
        // The row first: a refused insert leaves no node without a row behind.
        psid = insertCustomer(hub_.cnn, psidOf(parentItem), name);
    } catch (const data::DbError& e) {
        showError(e);
        return;
    }
    // The node is appended as the last child and then selected, which loads the new customer.
    QTreeWidgetItem* item = makeItem(psid, name);
    if (parentItem)
        parentItem->addChild(item);
    else
        trv_->addTopLevelItem(item);
    select(item);
}

void CustomerTreeController::renameSelected() {
    QTreeWidgetItem* item = trv_->currentItem();
    if (!item) return;
    const auto entered = ui::dialogs().input(QStringLiteral("修改"), QStringLiteral("请输入新的名称： "), {});
    if (!entered) return;
    const QString name = normalizedName(*entered);
    if (name.isEmpty()) return;
    try {
        // A pending list row still carries the old name; written after the rename it would fall out of
        // the list.
        if (!ui::settle({hub_.seledt_qry, hub_.sele_qry})) return;
        renameCustomer(hub_.cnn, psidOf(item), name);
    } catch (const data::DbError& e) {
        showError(e);
        return;
    }
    // The tree text changes only after the database accepted the rename.
    item->setText(0, name);
    // The header is reloaded so it shows the new name.
    selectionChanged(item);
}

void CustomerTreeController::deleteSelected() {
    QTreeWidgetItem* item = trv_->currentItem();
    if (!item) return;
    if (!ui::dialogs().confirm(QStringLiteral("是否删除分类及下级分类？"), QStringLiteral("提示"))) return;
    DeleteOutcome outcome;
    try {
        if (!ui::settle({hub_.seledt_qry, hub_.sele_qry})) return;
        outcome = deleteCustomer(hub_.cnn, psidOf(item));
    } catch (const data::DbError& e) {
        showError(e);
        return;
    }
    // Both refusals leave the row and the node untouched.
    if (outcome == DeleteOutcome::HasChildren) {
        ui::dialogs().warn(QStringLiteral("该类别下有子类别,不能删除该类别"));
        return;
    }
    if (outcome == DeleteOutcome::HasDeliveryList) {
        ui::dialogs().warn(QStringLiteral("该类别下有商品资料,不能删除该类别"));
        return;
    }
    // The neighbour the user expects: the next sibling, else the previous one, else the father.
    QTreeWidgetItem* parent = item->parent();
    // Example: with siblings A, B and C, deleting B selects C and deleting C selects B. Deleting
    // an only child selects its parent, and deleting the only top-level node selects nothing.
    const int index = parent ? parent->indexOfChild(item) : trv_->indexOfTopLevelItem(item);
    const int siblings = parent ? parent->childCount() : trv_->topLevelItemCount();
    auto sibling = [&](int i) { return parent ? parent->child(i) : trv_->topLevelItem(i); };
    QTreeWidgetItem* neighbour =
        index + 1 < siblings ? sibling(index + 1) : (index > 0 ? sibling(index - 1) : parent);
    {
        const QSignalBlocker blocker(trv_);
        // Deleting the item also removes its children. The blocker keeps whatever node Qt makes
        // current meanwhile from loading; select(neighbour) does the loading.
        delete item;
    }
    select(neighbour);
}

// Climbs from target to the root. Dropping on dragged itself or on any node below it would make a
// node its own descendant. A drop on empty space has a null target and is refused.
bool CustomerTreeController::dropAllowed(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) {
    if (!dragged || !target) return false;
    for (const QTreeWidgetItem* at = target; at; at = at->parent())
        if (at == dragged) return false;
    return true;
}

bool CustomerTreeController::moveNode(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
    if (!dropAllowed(dragged, target)) return false;
    try {
        if (!ui::settle({hub_.seledt_qry, hub_.sele_qry})) return false;
        // A move the database declines leaves the tree as it was, with no message.
        if (!moveCustomer(hub_.cnn, psidOf(dragged), psidOf(target))) return false;
    } catch (const data::DbError& e) {
        showError(e);
        return false;
    }
    // Repainting is held off while the node is out of the tree and back in.
    trv_->setUpdatesEnabled(false);
    {
        const QSignalBlocker blocker(trv_);
        // The expansion is saved before the take and insert and put back afterwards.
        const bool expanded = dragged->isExpanded();
        if (QTreeWidgetItem* from = dragged->parent())
            from->removeChild(dragged);
        else
            trv_->takeTopLevelItem(trv_->indexOfTopLevelItem(dragged));
        target->insertChild(0, dragged);  // the subtree travels with its node
        dragged->setExpanded(expanded);
    }
    trv_->setUpdatesEnabled(true);
    // The target is selected, not the moved node, and that loads the target customer.
    select(target);
    return true;
}

bool CustomerTreeController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != trv_->viewport()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::DragEnter: {
            auto* e = static_cast<QDragEnterEvent*>(event);
            // Only drags started in this tree are accepted.
            if (e->source() == trv_)
                e->acceptProposedAction();
            else
                e->ignore();
            return true;
        }
        case QEvent::DragMove:
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            // The dragged node is taken as the current one, since in single selection the pressed
            // node becomes current.
            QTreeWidgetItem* dragged = trv_->currentItem();
            QTreeWidgetItem* target = trv_->itemAt(e->position().toPoint());
            const bool ok = e->source() == trv_ && dropAllowed(dragged, target);
            // While moving, accept and ignore only set the drop cursor; nothing changes yet.
            if (event->type() == QEvent::DragMove) {
                if (ok) {
                    e->setDropAction(Qt::MoveAction);
                    e->accept();
                } else {
                    e->ignore();
                }
                return true;
            }
            // The move is done here; the drop is reported as ignored so the view does not remove the
            // dragged rows a second time.
            if (ok) moveNode(dragged, target);
            e->ignore();
            // Returning true keeps the view's own drag and drop handling from seeing the event.
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
    }
}

}  // namespace customers
