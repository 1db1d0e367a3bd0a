/*
 * Shows a data::Dataset as an editable table and keeps the view's current cell and the dataset's
 * current row in step both ways. DataGrid owns a QTableView and a private Impl that holds the
 * state. GridModel presents the dataset's rows through the grid's columns, declared or built from
 * the fields, and repeats the dataset's row signals. GridDelegate paints row frames and ellipsis
 * buttons and checks an editor's text before it may leave; GridFooter paints column totals and
 * widens columns too narrow for them. An edit goes from the editor through GridModel::setData and
 * Impl::setCell to Dataset::setData, and the dataset receives handOver through addEditor to commit
 * an open editor.
 */
#include "ui/DataGrid.h"

#include "data/Sql.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "data/Money.h"
#include "ui/Dialogs.h"
#include "ui/GridParts.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace ui {

namespace {

// One height for every data row, the footer and, plus two pixels, the column titles, so the footer
// lines up with a row.
constexpr int kRowHeight = 22;
// Width of the ellipsis button painted at a cell's right edge; an editor in such a cell is made
// this much narrower so the button stays clickable.
constexpr int kEllipsisWidth = 18;

// Both the null state and the value must agree, so a change between a null and a non-null value
// always counts as a change, whatever QVariant equality alone would say.
bool sameValue(const QVariant& a, const QVariant& b) {
    return a.isNull() == b.isNull() && a == b;
}

// A row refused on its way to the database: a rule's refusal is a warning, the database's an error.
void tell(const data::DbError& e) {
    // Only a data::Refusal counts as a rule's refusal; every other DbError is shown as an error.
    if (dynamic_cast<const data::Refusal*>(&e))
        dialogs().warn(e.text());
    else
        dialogs().error(e.text());
}

}  // namespace

// Non-finite values (infinity, NaN) go to QString::number as they are; a non-negative decimals
// gives exactly that many places; otherwise ten places are written and trailing zeros trimmed.
QString formatGridNumber(double d, int decimals) {
    if (!std::isfinite(d)) return QString::number(d);
    if (decimals >= 0) return QString::number(d, 'f', decimals);
    // Ten places take away the binary noise (0.1 + 0.2) without hiding real digits of money values.
    QString s = QString::number(d, 'f', 10);
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    // The fixed format always writes a point, so trimming zeros can only eat decimals: 5.0 becomes
    // "5.0000000000", then "5.", then "5"; 0.1 + 0.2 becomes "0.3".
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    // A tiny negative such as -1e-11 prints as "-0.0000000000" and trims to "-0"; it is shown as
    // "0" instead.
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

// Display text of one stored value: invalid or null gives an empty string, dates and date-times
// get fixed ISO-like patterns, numbers follow the column's decimals, and anything else is its
// toString.
QString formatGridValue(const QVariant& v, int decimals) {
    if (!v.isValid() || v.isNull()) return {};
    // Floating values always go through formatGridNumber, so with decimals of -1 they still lose
    // binary noise.
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return formatGridNumber(v.toDouble(), decimals);
    // Other values that data::isNumberValue accepts keep their own text unless the column asks for
    // fixed places.
    if (data::isNumberValue(v)) return decimals >= 0 ? formatGridNumber(v.toDouble(), decimals) : v.toString();
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A string that parses as a number is formatted like one when the column sets decimals: "
    // 3.14159" with decimals 2 shows "3.14". Text that does not parse is shown unchanged.
    if (decimals >= 0 && v.typeId() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok) return formatGridNumber(d, decimals);
    }
    return v.toString();
}

// Writes the fixed-point raw value with four decimals, the raw count being in ten-thousandths: raw
// 12345 gives "1.2345", raw -5 gives "-0.0005", raw 0 gives "0.0000".
QString formatMoney4(const data::Money& m) {
    const qint64 raw = m.raw();
    // The magnitude is taken in unsigned arithmetic as -(raw + 1) + 1, so even the most negative
    // qint64 has a representable absolute value.
    const quint64 a = raw < 0 ? quint64(-(raw + 1)) + 1 : quint64(raw);
    return QStringLiteral("%1%2.%3")
        .arg(raw < 0 ? QStringLiteral("-") : QString())
        .arg(a / 10000)
        .arg(a % 10000, 4, 10, QLatin1Char('0'));
}

// ------------------------------------------------------------------------------------------------------
// The grid's private half: keeps the view and the dataset in step.

class DataGrid::Impl : public QObject {
  public:
    // Parented to the grid, but the grid's destructor deletes it explicitly after the view.
    explicit Impl(DataGrid* grid) : QObject(grid), q(grid) {}

    // The grid this half belongs to; its columns_, dataset_, readOnly_ and view_ are read through
    // it.
    DataGrid* q;
    // Owned through Qt parenting by this object; the view only displays it.
    GridModel* model = nullptr;
    GridDelegate* delegate = nullptr;
    GridFooter* footer = nullptr;
    FindDialog* findDialog = nullptr;
    QList<GridColumn> autoColumns;  // every field of the dataset, when the window declares none
    // Connections made in connectDataset, dropped before another dataset is bound.
    QList<QMetaObject::Connection> datasetConnections;
    bool banded = true;
    bool footerVisible = false;
    // Gives a footer text per field; a null string falls back to the column's sum or fixed text,
    // while any non-null string, empty included, is used as it is.
    std::function<QString(const QString&)> footerProvider;
    // Colour for a whole row; an invalid colour means the row has none and the column or band
    // colour applies.
    std::function<QColor(int)> rowBackground;
    // When set, a title click calls it instead of the dataset's own sortRows.
    std::function<void(const QString&, Qt::SortOrder)> sortHandler;
    EnterAction enterAction = EnterAction::NextColumn;
    // Matched case-insensitively against column fields; empty or unmatched means no sort marker.
    QString sortField;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    // Not owned; shown for right clicks on the view and inside cell editors.
    QMenu* contextMenu = nullptr;
    // Values for a row appended by Down on the last row; empty function turns that off.
    std::function<QVariantMap()> appendValues;
    // Run by Ctrl+Delete on a current row of an editable grid; DbErrors it throws are shown.
    std::function<void()> deleteHandler;
    bool titlesBold = false;
    bool syncing = false;  // the view is being moved to the dataset's row
    // The dataset is adding or taking rows: the view's current row moves by itself then, and the
    // dataset tells its new row afterwards.
    bool rowsChanging = false;
    bool inSetData = false;  // guards against a second commit while a message box is up
    bool refused = false;    // the last commit was refused

    // Declared columns win; the automatic list is only used, and only filled, while none are
    // declared.
    const QList<GridColumn>& cols() const { return q->columns_.isEmpty() ? autoColumns : q->columns_; }
    // Case-insensitive; the first match wins and -1 means no column shows that field.
    int columnOf(const QString& field) const {
        const auto& c = cols();
        for (int i = 0; i < c.size(); ++i)
            if (c[i].field.compare(field, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }
    data::Dataset* ds() const { return q->dataset_; }
    // Read-only when the grid is set so, when no dataset is bound, or when the dataset says so.
    bool gridReadOnly() const { return q->readOnly_ || !ds() || ds()->isReadOnly(); }
    // A column is editable only inside an editable grid, when not itself read-only, and when the
    // dataset has its field; out-of-range indexes are never editable.
    bool editable(int col) const {
        if (gridReadOnly() || col < 0 || col >= cols().size()) return false;
        return !cols()[col].readOnly && ds()->hasField(cols()[col].field);
    }

    // One default column per dataset field, in the dataset's order; only the field is set.
    void rebuildAutoColumns() {
        autoColumns.clear();
        if (!q->columns_.isEmpty() || !ds()) return;
        for (const QString& f : ds()->fieldNames()) {
            GridColumn c;
            c.field = f;
            autoColumns << c;
        }
    }

    // Pushes the column list onto the header after a reset has recreated its sections: widths,
    // hidden state and the sort marker, then editability and footer texts.
    void applyColumns() {
        QHeaderView* h = q->view_->horizontalHeader();
        const auto& c = cols();
        for (int i = 0; i < c.size(); ++i) {
            h->resizeSection(i, c[i].width);
            q->view_->setColumnHidden(i, !c[i].visible);
        }
        const int s = columnOf(sortField);
        // The marker is hidden when sortField names no column, so clearing sortField removes it.
        h->setSortIndicatorShown(s >= 0);
        if (s >= 0) h->setSortIndicator(s, sortOrder);
        applyEditability();
        footerChanged();
    }

    // Edit triggers follow the dataset's derived read-only state. No delayed edit on a click into the
    // current row: it would open a second editor over the digits being typed right after the click.
    void applyEditability() {
        q->view_->setEditTriggers(gridReadOnly() ? QAbstractItemView::NoEditTriggers
                                                 : QAbstractItemView::DoubleClicked |
                                                       QAbstractItemView::EditKeyPressed |
                                                       QAbstractItemView::AnyKeyPressed);
        // When the grid turns read-only an open editor is closed without committing, so its typed
        // text is dropped.
        if (gridReadOnly())
            if (QWidget* editor = openEditor()) emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
        q->view_->viewport()->update();
    }

    // Only the current cell's editor counts; edits happen only in the current cell.
    QWidget* openEditor() const {
        const QModelIndex idx = q->view_->currentIndex();
        return idx.isValid() ? q->view_->indexWidget(idx) : nullptr;
    }

    // Why the text typed into a cell cannot be taken (empty: it can).
    QString refusalOf(int col, const QString& text) const {
        if (!ds() || col < 0 || col >= cols().size() || !ds()->isNumericField(cols()[col].field)) return {};
        const QString t = text.trimmed();
        if (t.isEmpty()) return {};
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok || !std::isfinite(d)) return QStringLiteral("“%1”不是有效的数字，请重新输入。").arg(t);
        // Amounts are summed in fixed point: a line's quantity × price must stay far inside its range.
        if (!data::Money::withinTypedRange(d))
            return QStringLiteral("“%1”超出了可以计算的范围，请输入绝对值小于一千万的数。").arg(t);
        return {};
    }

    // An editor whose text is refused stays open with the focus and its text selected for
    // correction; the user is told once per text.
    bool acceptEditorText(QWidget* editor) {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (!line) return true;
        const QString refusal = refusalOf(q->view_->currentIndex().column(), line->text());
        if (refusal.isEmpty()) return true;
        if (line->property("refusedText").toString() != line->text()) {
            line->setProperty("refusedText", line->text());
            dialogs().warn(refusal);
        }
        line->setFocus();
        line->selectAll();
        return false;
    }

    // The grid's part of the edit protocol: an open cell editor hands its text to the dataset.
    bool handOver() {
        if (inSetData) return true;  // the editor is being committed right now
        QWidget* editor = openEditor();
        if (!editor) return true;
        if (!acceptEditorText(editor)) return false;
        refused = false;
        // commitData reaches GridModel::setData and setCell synchronously, so refused is up to
        // date on the next line.
        emit delegate->commitData(editor);
        if (refused) return false;
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    }

    // Asks the dataset to leave edit mode, storing a pending row; its refusal or DbError yields
    // false, with the error shown to the user.
    bool settle() {
        if (!ds()) return true;
        try {
            return ds()->checkBrowseMode();
        } catch (const data::DbError& e) {
            tell(e);
            return false;
        }
    }

    // Order of precedence: a valid row colour, then a highlighted column's own or default colour,
    // then the band colour on odd rows; none otherwise. Row 3 in a plain column of a banded grid
    // gets the band colour.
    QColor background(int row, int col) const {
        if (rowBackground) {
            const QColor c = rowBackground(row);
            if (c.isValid()) return c;
        }
        if (col >= 0 && col < cols().size() && cols()[col].highlighted)
            return cols()[col].highlightColor.isValid() ? cols()[col].highlightColor : kHighlightColor;
        if (banded && row % 2 == 1) return kBandColor;
        return {};
    }

    // With editableOnly and no visible editable column, falls back to the first visible column; -1
    // only when no column is visible. The result may therefore be visible yet not editable.
    int firstVisibleColumn(bool editableOnly) const {
        for (int i = 0; i < cols().size(); ++i)
            if (cols()[i].visible && (!editableOnly || editable(i))) return i;
        return editableOnly ? firstVisibleColumn(false) : -1;
    }

    // The view's current column, or the first visible column when the view has none.
    int currentColumn() const {
        const int c = q->view_->currentIndex().column();
        return c >= 0 ? c : firstVisibleColumn(false);
    }

    // Moves the view onto the dataset's current row, keeping the column.
    void syncViewToDataset() {
        if (!ds()) return;
        // While syncing is set, viewMoved ignores the currentChanged this move raises.
        QScopedValueRollback guard(syncing, true);
        const int row = ds()->currentRow();
        QItemSelectionModel* sel = q->view_->selectionModel();
        // A dataset with no current row, or one the model has not yet counted, leaves the view
        // with nothing selected.
        if (row < 0 || row >= model->rowCount()) {
            sel->clear();
            return;
        }
        const int col = currentColumn();
        if (col < 0) return;
        const QModelIndex idx = model->index(row, col);
        // Setting the index only when it differs avoids a needless currentChanged and keeps the
        // row selection whole.
        if (q->view_->currentIndex() != idx || !sel->isRowSelected(row, {}))
            sel->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        q->view_->scrollTo(idx);
    }

    // The user moved the view: the dataset follows, posting a pending change on the way.
    void viewMoved(const QModelIndex& current) {
        // Moves the grid makes itself, the view's own moves during row inserts, removals and
        // resets, and invalid indexes are not passed on.
        if (syncing || rowsChanging || !ds() || !current.isValid()) return;
        // A move within the same row only changes the column; the dataset stays put.
        if (current.row() == ds()->currentRow()) return;
        bool ok = false;
        {
            QScopedValueRollback guard(syncing, true);
            try {
                ok = ds()->setCurrentRow(current.row());
            } catch (const data::DbError& e) {
                tell(e);
            }
        }
        // The dataset refused, threw, or ended on another row: the view is put back on the
        // dataset's row now and once more after the event loop runs.
        if (!ok || ds()->currentRow() != current.row()) {
            syncViewToDataset();
            // The view selects the clicked row after telling about the move; put it back afterwards.
            QTimer::singleShot(0, this, [this] { syncViewToDataset(); });
        }
    }

    // Moves the dataset first and the view only when the dataset landed on that row; out-of-range
    // rows and refused moves return false with the view resynced.
    bool moveTo(int row, int col) {
        if (!ds() || row < 0 || row >= ds()->count()) return false;
        if (row != ds()->currentRow()) {
            bool ok = false;
            try {
                ok = ds()->setCurrentRow(row);
            } catch (const data::DbError& e) {
                tell(e);
            }
            if (!ok || ds()->currentRow() != row) {
                syncViewToDataset();
                return false;
            }
        }
        // The view's move must not reach viewMoved, which would ask the dataset to move again.
        QScopedValueRollback guard(syncing, true);
        const QModelIndex idx = model->index(row, col);
        q->view_->selectionModel()->setCurrentIndex(
            idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        q->view_->scrollTo(idx);
        return true;
    }

    // Writes one cell from an edit. It returns false and sets refused on refused text, on a failed
    // write or for a non-editable column; the inSetData guard keeps a second commit out while a
    // message box is open.
    bool setCell(const QModelIndex& idx, const QVariant& value) {
        if (inSetData) return false;
        QScopedValueRollback guard(inSetData, true);
        refused = false;
        if (!ds() || !editable(idx.column())) return false;
        const QString field = cols()[idx.column()].field;
        QVariant v = value;
        // From an open editor: a refused text keeps it, told once.
        if (QWidget* editor = openEditor(); editor && !acceptEditorText(editor)) {
            refused = true;
            return false;
        }
        // Numeric text goes to the dataset trimmed and as a string, so " 12.50 " is written as
        // "12.50" and the dataset does the conversion.
        if (ds()->isNumericField(field)) {
            const QString refusal = refusalOf(idx.column(), value.toString());
            if (!refusal.isEmpty()) {
                refused = true;
                dialogs().warn(refusal);
                return false;
            }
            v = value.toString().trimmed();
        }
        // Read before the write so cellEdited fires only when the stored value really changed.
        const QVariant before = ds()->value(idx.row(), field);
        bool done = false;
        {
            // The dataset may report its current row while writing; syncing keeps the view from
            // moving under the open editor.
            QScopedValueRollback sync(syncing, true);
            try {
                done = ds()->setData(ds()->index(idx.row(), ds()->fieldIndex(field)), v);
            } catch (const data::DbError& e) {
                dialogs().error(e.text());
            }
        }
        if (!done) {
            refused = true;
            // The view is resynced only after the event loop, once the editor has closed.
            QTimer::singleShot(0, this, [this] { syncViewToDataset(); });
            return false;
        }
        // The dataset's current row after the write is reported, which need not be the edited
        // index's row.
        const int row = ds()->currentRow();
        if (!sameValue(before, ds()->value(row, field))) emit q->cellEdited(row, field);
        return true;
    }

    // Return or Enter. A read-only grid reports activated for the current row; an editable one
    // moves as enterAction says.
    void enter() {
        if (gridReadOnly()) {
            if (ds() && ds()->currentRow() >= 0) emit q->activated(ds()->currentRow());
            return;
        }
        if (!ds() || ds()->currentRow() < 0) return;
        const int row = ds()->currentRow();
        const int col = currentColumn();
        switch (enterAction) {
            case EnterAction::None:
                return;
            case EnterAction::NextRow:
                // On the last row the cursor stays, but the row's pending change is stored.
                if (row + 1 < ds()->count())
                    moveTo(row + 1, col);
                else
                    settle();  // the last row stays, but its change is saved
                return;
            case EnterAction::NextColumn:
            case EnterAction::NextColumnInRow: {
                // When the grid has an editable column, only editable columns are stopped at;
                // otherwise every visible column is.
                const bool anyEditable = firstVisibleColumn(true) >= 0 && editable(firstVisibleColumn(true));
                for (int c = col + 1; c < cols().size(); ++c)
                    if (cols()[c].visible && (!anyEditable || editable(c))) {
                        moveTo(row, c);
                        return;
                    }
                // At the end of a row, NextColumnInRow wraps to the first column of the same row;
                // NextColumn goes to the first column of the next row, and on the last row does
                // nothing. Example: columns A read-only, B and C editable, on C of row 2 of 5,
                // NextColumn moves to B of row 3.
                if (enterAction == EnterAction::NextColumnInRow)
                    moveTo(row, firstVisibleColumn(anyEditable));
                else if (row + 1 < ds()->count())
                    moveTo(row + 1, firstVisibleColumn(anyEditable));
                return;
            }
        }
    }

    // Down on the last row: a new row, unless the new row is still the one being typed.
    bool appendOnDown() {
        // gridReadOnly already covers a missing dataset, so ds() is non-null below it.
        if (!appendValues || gridReadOnly() || !ds()->isOpen()) return false;
        // Only on the last row, or in an empty dataset; elsewhere Down moves as usual.
        if (ds()->count() > 0 && ds()->currentRow() < ds()->count() - 1) return false;
        // A new row nobody typed into stays the one to type; a filled one is stored first.
        if (ds()->isUntouchedInsert() || !settle()) return true;
        const int col = currentColumn();
        try {
            ds()->append(appendValues());
        } catch (const data::DbError& e) {
            dialogs().error(e.text());
        }
        // The cursor keeps its column on the new row.
        if (col >= 0) moveTo(ds()->currentRow(), col);
        return true;
    }

    // Escape is consumed only when the current row has changes to throw away.
    bool cancelRow() {
        if (!ds() || !ds()->isModified()) return false;
        try {
            ds()->cancel();
        } catch (const data::DbError& e) {
            dialogs().error(e.text());
        }
        return true;
    }

    // Every title click is reported. For a sortable column the order toggles: a first click or a
    // click on another column sorts ascending, a second click on the same column descending, a
    // third ascending again.
    void titleClicked(int section) {
        if (section < 0 || section >= cols().size()) return;
        const GridColumn col = cols()[section];
        emit q->titleClicked(col.field);
        if (!col.sortable) {
            // The header may have put its own marker on the clicked section; reapplying restores
            // the grid's marker.
            applyColumns();  // a click must not leave a marker of its own
            return;
        }
        const Qt::SortOrder order =
            sortField.compare(col.field, Qt::CaseInsensitive) == 0 && sortOrder == Qt::AscendingOrder
                ? Qt::DescendingOrder
                : Qt::AscendingOrder;
        sortField = col.field;
        sortOrder = order;
        try {
            if (sortHandler)
                sortHandler(col.field, order);
            else if (ds())
                ds()->sortRows(col.field, order);
        } catch (const data::DbError& e) {
            dialogs().error(e.text());
        }
        // Shows the marker for the new order, also after a failed sort.
        applyColumns();
    }

    // A guarded pointer, so removeEditor is only called on a dataset that still exists.
    QPointer<data::Dataset> linked;  // the dataset this grid is an attached editor of

    // Rebinds to the grid's current dataset: the old dataset loses its editor registration and
    // connections, and the new one gets handOver plus signals for editability, current row and
    // footer sums.
    void connectDataset() {
        for (const auto& c : datasetConnections) QObject::disconnect(c);
        datasetConnections.clear();
        if (linked) linked->removeEditor(q);
        linked = ds();
        data::Dataset* d = ds();
        if (!d) return;
        d->addEditor(q, [this] { return handOver(); });
        datasetConnections << connect(d, &data::Dataset::editableChanged, this, [this] { applyEditability(); });
        auto footerUpdate = [this] { footerChanged(); };
        datasetConnections << connect(d, &data::Dataset::currentRowChanged, this, [this] {
            if (!syncing) syncViewToDataset();
        });
        datasetConnections << connect(d, &QAbstractItemModel::dataChanged, this, footerUpdate);
        datasetConnections << connect(d, &QAbstractItemModel::rowsInserted, this, footerUpdate);
        datasetConnections << connect(d, &QAbstractItemModel::rowsRemoved, this, footerUpdate);
        datasetConnections << connect(d, &QAbstractItemModel::modelReset, this, footerUpdate);
        datasetConnections << connect(d, &data::Dataset::totalsChanged, this, footerUpdate);
        // A dataset deleted while bound leaves the grid and model without one, so nothing reads
        // the dead object.
        datasetConnections << connect(d, &QObject::destroyed, this, [this] {
            datasetConnections.clear();
            q->dataset_ = nullptr;
            model->setDataset(nullptr);
        });
    }

    // Sums are taken once per change of the data, not at every paint (a long list reads every row).
    mutable QHash<int, QString> footerCache;
    // Empties the cached footer texts and repaints, so the next paint computes each again.
    void footerChanged() {
        footerCache.clear();
        if (footer) footer->update();
    }

    // Each column's text is computed at most once per change; an index outside the columns, as for
    // an unknown field, gives an empty text.
    QString footerAt(int col) const {
        if (col < 0 || col >= cols().size()) return {};
        if (auto it = footerCache.constFind(col); it != footerCache.constEnd()) return *it;
        const QString text = computeFooter(col);
        footerCache.insert(col, text);
        return text;
    }

    // Provider first, then a money sum if the column asks for one, then the column's fixed text.
    QString computeFooter(int col) const {
        const GridColumn& c = cols()[col];
        if (footerProvider) {
            const QString s = footerProvider(c.field);
            if (!s.isNull()) return s;
        }
        if (c.footerSum) {
            data::Money sum;
            // A result read in the background has its sums from the database, not from reading every row.
            if (ds() && ds()->backgroundLoading())
                return ds()->totalOf(c.field, &sum) ? formatMoney4(sum) : QString();
            // Every row is added as Money, so a field the dataset lacks sums to "0.0000".
            if (ds() && ds()->hasField(c.field))
                for (int r = 0; r < ds()->count(); ++r)
                    sum += data::Money::fromVariant(ds()->value(r, c.field));
            return formatMoney4(sum);
        }
        return c.footerText;
    }

    // Compares with the text the cell shows, column decimals included, ignoring case: 12.5 in a
    // two-decimal column is "12.50", found whole by "12.50" and in part by "2.5".
    bool matches(int row, int col, const QString& text, bool wholeCell) const {
        const QString cell = formatGridValue(ds()->value(row, cols()[col].field), cols()[col].decimals);
        return wholeCell ? cell.compare(text, Qt::CaseInsensitive) == 0
                         : cell.contains(text, Qt::CaseInsensitive);
    }
};

// ------------------------------------------------------------------------------------------------------

GridModel::GridModel(DataGrid::Impl* impl) : QAbstractTableModel(impl), impl_(impl) {}

// The whole switch is one model reset. Afterwards the dataset's begin/end signals are repeated as
// the model's own pairs, and rowsChanging is set between them so the view's automatic current-row
// moves are not taken as user moves.
void GridModel::setDataset(data::Dataset* d) {
    beginResetModel();
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    dataset_ = d;
    impl_->rebuildAutoColumns();
    if (d) {
        connections_ << connect(d, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            impl_->rowsChanging = true;
            beginResetModel();
        });
        connections_ << connect(d, &QAbstractItemModel::modelReset, this, [this] {
            // A reset may change the dataset's fields, so automatic columns are rebuilt before the
            // view rereads them.
            impl_->rebuildAutoColumns();
            impl_->rowsChanging = false;
            endResetModel();
        });
        connections_ << connect(d, &QAbstractItemModel::rowsAboutToBeInserted, this,
                                [this](const QModelIndex&, int first, int last) {
                                    impl_->rowsChanging = true;
                                    beginInsertRows({}, first, last);
                                });
        connections_ << connect(d, &QAbstractItemModel::rowsInserted, this, [this] {
            endInsertRows();
            impl_->rowsChanging = false;
        });
        connections_ << connect(d, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                                [this](const QModelIndex&, int first, int last) {
                                    impl_->rowsChanging = true;
                                    beginRemoveRows({}, first, last);
                                });
        connections_ << connect(d, &QAbstractItemModel::rowsRemoved, this, [this] {
            endRemoveRows();
            impl_->rowsChanging = false;
        });
        connections_ << connect(
            d, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& tl, const QModelIndex& br) {
                // Grid columns do not follow the dataset's column numbers, so a change is widened
                // to all grid columns of the changed rows.
                if (columnCount() > 0)
                    emit dataChanged(index(tl.row(), 0), index(br.row(), columnCount() - 1));
            });
        // A reordering, as after sorting, is passed on as a full reset, so the grid's reset
        // handler reapplies the columns and puts the view back on the dataset's row.
        connections_ << connect(d, &QAbstractItemModel::layoutAboutToBeChanged, this,
                                [this] { beginResetModel(); });
        connections_ << connect(d, &QAbstractItemModel::layoutChanged, this, [this] { endResetModel(); });
    }
    endResetModel();
}

// setColumns brackets the change of the column list with these two, so the view never reads a list
// out of step with its count.
void GridModel::columnsAboutToChange() {
    beginResetModel();
}
void GridModel::columnsChanged() {
    endResetModel();
}
// Only the titles changed; the view repaints the header without a reset.
void GridModel::titlesChanged() {
    if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int GridModel::rowCount(const QModelIndex& parent) const {
    // Rows come straight from the dataset; a flat table has no children.
    return parent.isValid() || !dataset_ ? 0 : dataset_->rowCount();
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(impl_->cols().size());
}

// Display text uses the column's decimals while the edit text keeps every digit: 3.14159 shows
// "3.14" in a two-decimal column but opens in the editor as "3.14159".
QVariant GridModel::data(const QModelIndex& idx, int role) const {
    if (!idx.isValid() || !dataset_ || idx.column() >= impl_->cols().size()) return {};
    const GridColumn& col = impl_->cols()[idx.column()];
    switch (role) {
        case Qt::DisplayRole:
            return formatGridValue(dataset_->value(idx.row(), col.field), col.decimals);
        case Qt::EditRole:
            return formatGridValue(dataset_->value(idx.row(), col.field), -1);
        case Qt::BackgroundRole: {
            const QColor c = impl_->background(idx.row(), idx.column());
            return c.isValid() ? QVariant(c) : QVariant();
        }
        case Qt::TextAlignmentRole:
            // Alignment follows the stored value, so a number is right-aligned even in a column of
            // mixed content.
            return int(
                (data::isNumberValue(dataset_->value(idx.row(), col.field)) ? Qt::AlignRight : Qt::AlignLeft) |
                Qt::AlignVCenter);
        default:
            return {};
    }
}

bool GridModel::setData(const QModelIndex& idx, const QVariant& value, int role) {
    // Only edits reach the dataset; any other role is refused.
    if (role != Qt::EditRole || !idx.isValid()) return false;
    return impl_->setCell(idx, value);
}

Qt::ItemFlags GridModel::flags(const QModelIndex& idx) const {
    if (!idx.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Editable only where Impl::editable agrees, which includes the dataset's own read-only state.
    if (impl_->editable(idx.column())) f |= Qt::ItemIsEditable;
    return f;
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= impl_->cols().size())
        return QAbstractTableModel::headerData(section, o, role);
    const GridColumn& col = impl_->cols()[section];
    switch (role) {
        case Qt::DisplayRole:
            // A column without a title shows its field name.
            return col.title.isEmpty() ? col.field : col.title;
        case Qt::ForegroundRole:
            return col.titleColor.isValid() ? QVariant(col.titleColor) : QVariant();
        case Qt::TextAlignmentRole:
            return int(Qt::AlignCenter);
        case Qt::FontRole:
            // The bold font is built from the application font each time, so it follows a change
            // of that font.
            if (impl_->titlesBold) {
                QFont f = QApplication::font();
                f.setBold(true);
                return f;
            }
            return {};
        default:
            return {};
    }
}

// ------------------------------------------------------------------------------------------------------

GridDelegate::GridDelegate(DataGrid::Impl* impl) : QStyledItemDelegate(impl), impl_(impl) {}

// Out-of-range columns never have the button.
bool GridDelegate::hasEllipsis(const QModelIndex& idx) const {
    return idx.isValid() && idx.column() < impl_->cols().size() && impl_->cols()[idx.column()].ellipsis;
}

// The button sits inside the cell's right edge, one pixel off top and bottom: for a cell spanning
// x 0 to 99 and 22 pixels high it covers x 82 to 98 and 20 pixels.
QRect GridDelegate::ellipsisRect(const QRect& cell) {
    return QRect(cell.right() - kEllipsisWidth + 1, cell.top() + 1, kEllipsisWidth - 1, cell.height() - 2);
}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& idx) const {
    QStyleOptionViewItem cell = option;
    // A row whose data gives it a colour (a note's status) keeps it while current: the selection is a
    // frame around the row instead of the highlight fill, so that both can be seen.
    const bool framed = (option.state & QStyle::State_Selected) && impl_->rowBackground &&
                        impl_->rowBackground(idx.row()).isValid();
    // The base paint must not fill the selection, or the row colour would be hidden.
    if (framed) cell.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, cell, idx);
    if (framed) {
        // First and last visible columns, so the frame's left and right sides are drawn only at
        // the ends of the row.
        int first = -1, last = -1;
        for (int c = 0; c < impl_->cols().size(); ++c)
            if (!impl_->q->view()->isColumnHidden(c)) {
                if (first < 0) first = c;
                last = c;
            }
        const QColor frame = option.palette.color(QPalette::Active, QPalette::Highlight);
        const QRect r = option.rect;
        constexpr int kFrame = 2;
        // Top and bottom bars go on every cell of the row, joining into one frame.
        painter->fillRect(QRect(r.left(), r.top(), r.width(), kFrame), frame);
        painter->fillRect(QRect(r.left(), r.bottom() - kFrame + 1, r.width(), kFrame), frame);
        if (idx.column() == first) painter->fillRect(QRect(r.left(), r.top(), kFrame, r.height()), frame);
        if (idx.column() == last)
            painter->fillRect(QRect(r.right() - kFrame + 1, r.top(), kFrame, r.height()), frame);
    }
    // The button is drawn over the cell's own painting, so it hides the last characters of long
    // texts.
    if (!hasEllipsis(idx)) return;
    QStyleOptionButton button;
    button.rect = ellipsisRect(option.rect);
    button.text = QStringLiteral("…");
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, w);
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& idx) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, idx);
    // An editor gets the grid's menu instead of its own, opened through dialogs().
    if (editor && impl_->contextMenu) {
        editor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(editor, &QWidget::customContextMenuRequested, editor, [this, editor](const QPoint& pos) {
            if (impl_->contextMenu) dialogs().popup(impl_->contextMenu, editor->mapToGlobal(pos));
        });
    }
    return editor;
}

void GridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& idx) const {
    QStyledItemDelegate::updateEditorGeometry(editor, option, idx);
    // Narrows the editor by the button's width so the button stays visible and clickable while
    // editing.
    if (hasEllipsis(idx)) editor->setGeometry(editor->geometry().adjusted(0, 0, -kEllipsisWidth, 0));
}

bool GridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                               const QModelIndex& idx) {
    // Press, release and double click on the button are all consumed so none starts an edit; only
    // the release acts.
    if (hasEllipsis(idx) &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick)) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton && ellipsisRect(option.rect).contains(me->position().toPoint())) {
            if (event->type() == QEvent::MouseButtonRelease) {
                const QString field = impl_->cols()[idx.column()].field;
                // ellipsisClicked is only emitted once the dataset has moved to the clicked row.
                if (impl_->moveTo(idx.row(), idx.column())) emit impl_->q->ellipsisClicked(idx.row(), field);
            }
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, idx);
}

// Watches each open editor. On a refused text the base filter is skipped, since it would commit
// and close the editor on focus loss or on leaving keys.
bool GridDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* editor = qobject_cast<QWidget*>(object);
    if (editor && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window came up (a message, a picker) or the user switched programs: the editor
        // stays open with its text, to be finished on return.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return false;
        // The focus went elsewhere: a refused text keeps its editor.
        if (!impl_->acceptEditorText(editor)) return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // Keys that leave the cell (the line editor passes Up and Down on to the view, which moves).
        static const QList<int> leavingKeys{Qt::Key_Tab,  Qt::Key_Backtab, Qt::Key_Return,  Qt::Key_Enter,
                                            Qt::Key_Up,   Qt::Key_Down,    Qt::Key_PageUp, Qt::Key_PageDown};
        const bool leaves = leavingKeys.contains(ke->key());
        // A leaving key with refused text is swallowed, so the cursor stays in the cell.
        if (editor && leaves && !impl_->acceptEditorText(editor)) return true;
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            if (!editor) return false;
            // Cleared first so the flag tells about this commit only.
            impl_->refused = false;
            emit commitData(editor);
            const bool refused = impl_->refused;
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            // The cursor moves on only when the commit was taken; the key is consumed either way
            // so the base does not commit a second time.
            if (!refused) impl_->enter();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ------------------------------------------------------------------------------------------------------

GridFooter::GridFooter(DataGrid::Impl* impl, QWidget* parent) : QWidget(parent), impl_(impl) {
    // Fixed at one row's height, the same as data rows.
    setFixedHeight(kRowHeight);
    setObjectName(QStringLiteral("footer"));
}

namespace {
constexpr int kFooterPadLeft = 3, kFooterPadRight = 4;  // inside a footer cell, around its text
constexpr double kFooterSmallest = 0.75;                // of the footer's font size
}  // namespace

// Tries the bold footer font from its full size down to three quarters of it, in half points or
// whole pixels, and returns the first size that fits. With a 10 point font that is 10, 9.5, 9,
// 8.5, 8 and 7.5; the small tolerance keeps 7.5 in the loop. When none fits, the smallest font
// comes back with the width it needs.
GridFooter::Fit GridFooter::fit(const QString& text, int room) const {
    QFont f = font();
    f.setBold(true);
    // Sizes in points where the font has them, else in pixels; half-point (one-pixel) steps.
    const bool points = f.pointSizeF() > 0;
    const double full = points ? f.pointSizeF() : f.pixelSize();
    const double step = points ? 0.5 : 1;
    auto width = [&](double size) {
        points ? f.setPointSizeF(size) : f.setPixelSize(int(size));
        return QFontMetricsF(f, this).horizontalAdvance(text);
    };
    for (double size = full; size >= full * kFooterSmallest - 1e-9; size -= step)
        if (width(size) <= room) return {f, true, 0};
    return {f, false, int(std::ceil(width(full * kFooterSmallest)))};
}

// Paints one cell per visible column, aligned to the header's sections and clipped to the view's
// viewport, so scrolled-off columns and the scroll bar area stay empty.
void GridFooter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    QTableView* view = impl_->q->view();
    QHeaderView* header = view->horizontalHeader();
    // The viewport's origin expressed in footer coordinates; together with sectionViewportPosition
    // this follows horizontal scrolling.
    const int offset = view->viewport()->mapTo(impl_->q, QPoint(0, 0)).x() - x();
    const int right = offset + view->viewport()->width();
    p.setClipRect(QRect(offset, 0, right - offset, height()));
    for (int c = 0; c < impl_->cols().size(); ++c) {
        if (header->isSectionHidden(c)) continue;
        const QRect cell(offset + header->sectionViewportPosition(c), 0, header->sectionSize(c), height());
        p.setPen(palette().color(QPalette::Mid));
        p.drawRect(cell.adjusted(0, 0, -1, -1));
        const QString text = impl_->footerAt(c);
        if (text.isEmpty()) continue;
        p.setPen(impl_->cols()[c].footerColor.isValid() ? impl_->cols()[c].footerColor
                                                        : palette().color(QPalette::Text));
        const QRect inner = cell.adjusted(kFooterPadLeft, 0, -kFooterPadRight, 0);
        const Fit f = fit(text, inner.width());
        p.setFont(f.font);
        // Until the column is wider, a sum keeps its leading digits: cutting them would show a wrong number.
        p.drawText(inner, (f.fits ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, text);
        // The needed width plus both paddings and two pixels for the cell's border lines. Entries
        // collect until widenColumns runs.
        if (!f.fits) widen_.insert(c, f.needed + kFooterPadLeft + kFooterPadRight + 2);  // a pixel to spare
    }
    // Not while painting: the header's new geometry repaints the footer.
    if (!widen_.isEmpty()) QTimer::singleShot(0, this, [this] { widenColumns(); });
}

// Only grows columns, never shrinks them, and skips sections the header no longer has. The pending
// map is emptied before resizing, so repaints the resize causes start a fresh list.
void GridFooter::widenColumns() {
    QHeaderView* header = impl_->q->view()->horizontalHeader();
    const QHash<int, int> widen = std::exchange(widen_, {});
    for (auto it = widen.constBegin(); it != widen.constEnd(); ++it)
        if (it.key() < header->count() && header->sectionSize(it.key()) < it.value())
            header->resizeSection(it.key(), it.value());
}

// ------------------------------------------------------------------------------------------------------

FindDialog::FindDialog(DataGrid* grid) : QDialog(grid), grid_(grid) {
    // A non-modal dialog owned by the grid; openFindDialog reuses it between searches.
    setObjectName(QStringLiteral("findDialog"));
    setWindowTitle(QStringLiteral("查找"));
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("findText"));
    column_ = new QComboBox(this);
    column_->setObjectName(QStringLiteral("findColumn"));
    backward_ = new QRadioButton(QStringLiteral("向前"), this);
    backward_->setObjectName(QStringLiteral("findBackward"));
    forward_ = new QRadioButton(QStringLiteral("向后"), this);
    forward_->setObjectName(QStringLiteral("findForward"));
    // Searches go forward unless the user picks the other direction.
    forward_->setChecked(true);
    auto* next = new QPushButton(QStringLiteral("查找下一个"), this);
    next->setObjectName(QStringLiteral("findNext"));
    // As default button, Return in the text field runs the search.
    next->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("findClose"));

    auto* form = new QVBoxLayout(this);
    auto* row1 = new QHBoxLayout;
    row1->addWidget(new QLabel(QStringLiteral("查找内容："), this));
    row1->addWidget(text_, 1);
    row1->addWidget(next);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(new QLabel(QStringLiteral("查找范围："), this));
    row2->addWidget(column_, 1);
    row2->addWidget(close);
    auto* row3 = new QHBoxLayout;
    row3->addWidget(new QLabel(QStringLiteral("方向："), this));
    row3->addWidget(backward_);
    row3->addWidget(forward_);
    row3->addStretch(1);
    form->addLayout(row1);
    form->addLayout(row2);
    form->addLayout(row3);
    connect(next, &QPushButton::clicked, this, &FindDialog::findNext);
    // Closing only hides the dialog, so text, column and direction are kept for the next opening.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// Rebuilds the column list from the visible columns each time it opens, keeping an earlier choice
// by field when that column is still listed. The empty item data stands for all columns, which
// find treats as every visible column.
void FindDialog::prepare() {
    const QString keep = column_->currentData().toString();
    column_->clear();
    column_->addItem(QStringLiteral("全部列"), QString());
    for (const GridColumn& c : grid_->columns())
        if (c.visible) column_->addItem(c.title.isEmpty() ? c.field : c.title, c.field);
    const int i = column_->findData(keep);
    column_->setCurrentIndex(i >= 0 ? i : 0);
    const QString field = grid_->currentField();
    if (keep.isEmpty() && !field.isEmpty()) {
        // Start in all columns; the user narrows it when he wants to.
        column_->setCurrentIndex(0);
    }
    text_->selectAll();
    text_->setFocus();
}

// An empty text is not searched; a search without a match tells the user so.
void FindDialog::findNext() {
    const QString text = text_->text();
    if (text.isEmpty()) return;
    if (!grid_->find(text, column_->currentData().toString(), forward_->isChecked()))
        dialogs().inform(QStringLiteral("找不到“%1”").arg(text));
}

// ------------------------------------------------------------------------------------------------------

DataGrid::DataGrid(QWidget* parent) : QWidget(parent) {
    // The view is created before Impl because Impl and the delegates are reached through the
    // grid's members.
    view_ = new QTableView(this);
    view_->setObjectName(QStringLiteral("view"));
    impl_ = new Impl(this);
    impl_->model = new GridModel(impl_);
    impl_->delegate = new GridDelegate(impl_);
    view_->setModel(impl_->model);
    view_->setItemDelegate(impl_->delegate);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setShowGrid(true);
    view_->setWordWrap(false);
    view_->setAlternatingRowColors(false);  // the grid bands its rows itself
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(kRowHeight);
    view_->verticalHeader()->setMinimumSectionSize(kRowHeight);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setSectionsClickable(true);
    view_->horizontalHeader()->setHighlightSections(false);
    view_->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Two pixels taller than a row, matching kRowHeight elsewhere.
    view_->horizontalHeader()->setFixedHeight(kRowHeight + 2);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The grid filters the view's keys and the viewport's clicks in eventFilter.
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);
    // A current row that stays visible when the focus is elsewhere.
    QPalette pal = view_->palette();
    // The inactive highlight takes the active colours, so the current row looks the same with or
    // without focus.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText,
                 pal.color(QPalette::Active, QPalette::HighlightedText));
    view_->setPalette(pal);

    impl_->footer = new GridFooter(impl_, this);
    // Hidden until setFooterVisible shows it.
    impl_->footer->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view_, 1);
    layout->addWidget(impl_->footer);
    // Focus given to the grid goes to the table.
    setFocusProxy(view_);

    Impl* d = impl_;
    // A reset recreates the header's sections, so widths, hidden columns and the marker are
    // reapplied and the view moved back onto the dataset's row.
    connect(impl_->model, &QAbstractItemModel::modelReset, d, [d] {
        d->applyColumns();
        d->syncViewToDataset();
    });
    connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, d,
            [d](const QModelIndex& current) { d->viewMoved(current); });
    connect(view_->horizontalHeader(), &QHeaderView::sectionClicked, d, [d](int s) { d->titleClicked(s); });
    // A resize by the user is stored in the column list, so it survives the next reset; size 0, as
    // when a column is hidden, is not stored.
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, d, [d](int s, int, int size) {
        auto& cols = d->q->columns_.isEmpty() ? d->autoColumns : d->q->columns_;
        if (s >= 0 && s < cols.size() && size > 0) cols[s].width = size;
        d->footer->update();
    });
    connect(view_->horizontalHeader(), &QHeaderView::sectionMoved, d->footer, qOverload<>(&QWidget::update));
    connect(view_->horizontalHeader(), &QHeaderView::geometriesChanged, d->footer,
            qOverload<>(&QWidget::update));
    connect(view_->horizontalScrollBar(), &QScrollBar::valueChanged, d->footer,
            qOverload<>(&QWidget::update));
    // Double clicks only activate in a read-only grid; in an editable one they open the editor.
    connect(view_, &QAbstractItemView::doubleClicked, d, [d](const QModelIndex& idx) {
        if (d->gridReadOnly() && idx.isValid()) emit d->q->activated(idx.row());
    });
    // A right click on a cell first moves there; if the dataset refuses the move, no menu appears.
    // A click outside any cell shows the menu without moving.
    connect(view_, &QWidget::customContextMenuRequested, d, [d](const QPoint& pos) {
        if (!d->contextMenu) return;
        const QModelIndex idx = d->q->view_->indexAt(pos);
        if (idx.isValid() && !d->moveTo(idx.row(), idx.column())) return;
        dialogs().popup(d->contextMenu, d->q->view_->viewport()->mapToGlobal(pos));
    });
}

DataGrid::~DataGrid() {
    // The view asks the model for its titles while it goes away, and the titles live in this object's
    // members: the view must go first, and tell the private half nothing on the way.
    QObject::disconnect(view_->selectionModel(), nullptr, impl_, nullptr);
    QObject::disconnect(view_->horizontalHeader(), nullptr, impl_, nullptr);
    QObject::disconnect(view_->horizontalScrollBar(), nullptr, impl_->footer, nullptr);
    QObject::disconnect(view_, nullptr, impl_, nullptr);
    // The find dialog is a child of the grid and is removed before the view and columns it reads.
    delete impl_->findDialog;
    impl_->findDialog = nullptr;
    delete impl_->footer;
    impl_->footer = nullptr;
    delete view_;
    view_ = nullptr;
    for (const auto& c : impl_->datasetConnections) QObject::disconnect(c);
    delete impl_;
    impl_ = nullptr;
}

// A refused cell swallows mouse presses anywhere in the viewport. Keys on the view run the grid's
// own actions and are consumed; all others pass to the view.
bool DataGrid::eventFilter(QObject* watched, QEvent* event) {
    // A click elsewhere in the grid while the cell being typed holds a refused text: the cell stays.
    if (watched == view_->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        if (QWidget* editor = impl_->openEditor(); editor && !impl_->acceptEditorText(editor)) return true;
    }
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->key() == Qt::Key_F && (ke->modifiers() & Qt::ControlModifier)) {
            openFindDialog();
            return true;
        }
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            impl_->enter();
            return true;
        }
        // Only a bare Down is caught, and only when appendOnDown took it; otherwise the view moves
        // as usual.
        if (ke->key() == Qt::Key_Down && ke->modifiers() == Qt::NoModifier && impl_->appendOnDown())
            return true;
        // Escape falls through to the view when the row has nothing to cancel.
        if (ke->key() == Qt::Key_Escape && impl_->cancelRow()) return true;
        if (ke->key() == Qt::Key_Delete && (ke->modifiers() & Qt::ControlModifier)) {
            if (impl_->deleteHandler && dataset_ && dataset_->currentRow() >= 0 && !impl_->gridReadOnly()) {
                try {
                    impl_->deleteHandler();
                } catch (const data::DbError& e) {
                    dialogs().error(e.text());
                }
            }
            // Ctrl+Delete is consumed even when nothing was deleted, so the view never sees it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// connectDataset reads dataset_, so the pointer is set first; the model reset that follows applies
// columns and syncs the view.
void DataGrid::setDataset(data::Dataset* dataset) {
    dataset_ = dataset;
    impl_->connectDataset();
    impl_->model->setDataset(dataset);
}

// Declaring any column replaces the automatic ones; an empty list brings them back.
void DataGrid::setColumns(const QList<GridColumn>& columns) {
    impl_->model->columnsAboutToChange();
    columns_ = columns;
    impl_->rebuildAutoColumns();
    impl_->model->columnsChanged();
}

void DataGrid::setColumnVisible(const QString& field, bool visible) {
    const int c = impl_->columnOf(field);
    // Only declared columns can be hidden this way; with automatic columns columns_ is empty and
    // nothing changes.
    if (c < 0 || c >= columns_.size()) return;
    columns_[c].visible = visible;
    view_->setColumnHidden(c, !visible);
    impl_->footer->update();
}

void DataGrid::setColumnTitle(const QString& field, const QString& title) {
    const int c = impl_->columnOf(field);
    if (c < 0 || c >= columns_.size()) return;
    columns_[c].title = title;
    // Like visibility, titles can only be set on declared columns.
    impl_->model->titlesChanged();
}

bool DataGrid::isColumnVisible(const QString& field) const {
    const int c = impl_->columnOf(field);
    // An unknown field counts as not visible.
    return c >= 0 && impl_->cols()[c].visible;
}

QString DataGrid::columnTitle(const QString& field) const {
    const int c = impl_->columnOf(field);
    if (c < 0) return {};
    const GridColumn& col = impl_->cols()[c];
    return col.title.isEmpty() ? col.field : col.title;
}

void DataGrid::setReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    // applyColumns re-evaluates edit triggers and closes an open editor when the grid becomes
    // read-only.
    impl_->applyColumns();
}

void DataGrid::setBanded(bool banded) {
    impl_->banded = banded;
    view_->viewport()->update();
}

void DataGrid::setFooterVisible(bool visible) {
    impl_->footerVisible = visible;
    impl_->footer->setVisible(visible);
}

void DataGrid::setFooterProvider(std::function<QString(const QString&)> provider) {
    impl_->footerProvider = std::move(provider);
    // The footer's cache is emptied, so a new provider is asked at the next paint.
    refreshFooter();
}

QString DataGrid::footerText(const QString& field) const {
    // An unknown field gives column -1 and so an empty text.
    return impl_->footerAt(impl_->columnOf(field));
}

void DataGrid::refreshFooter() {
    impl_->footerChanged();
}

void DataGrid::setRowBackground(std::function<QColor(int)> background) {
    impl_->rowBackground = std::move(background);
    view_->viewport()->update();
}

void DataGrid::setEnterAction(EnterAction action) {
    impl_->enterAction = action;
}

void DataGrid::setSortHandler(std::function<void(const QString&, Qt::SortOrder)> handler) {
    impl_->sortHandler = std::move(handler);
}

// Only the marker changes; no sort is run.
void DataGrid::setSortMarker(const QString& field, Qt::SortOrder order) {
    impl_->sortField = field;
    impl_->sortOrder = order;
    impl_->applyColumns();
}

void DataGrid::clearSortMarker() {
    impl_->sortField.clear();
    // Ascending is restored so the next click on any title sorts ascending.
    impl_->sortOrder = Qt::AscendingOrder;
    impl_->applyColumns();
}

QString DataGrid::sortField() const {
    return impl_->sortField;
}

void DataGrid::setContextMenu(QMenu* menu) {
    impl_->contextMenu = menu;
}

void DataGrid::setAppendOnDown(std::function<QVariantMap()> values) {
    impl_->appendValues = std::move(values);
}

void DataGrid::setDeleteHandler(std::function<void()> handler) {
    impl_->deleteHandler = std::move(handler);
}

void DataGrid::setTitlesBold(bool bold) {
    impl_->titlesBold = bold;
    impl_->model->titlesChanged();
}

// Empty when the view has no current cell.
QString DataGrid::currentField() const {
    const int c = view_->currentIndex().column();
    return c >= 0 && c < impl_->cols().size() ? impl_->cols()[c].field : QString();
}

// Stays on the dataset's current row; nothing happens without one or for an unknown field.
void DataGrid::setCurrentField(const QString& field) {
    const int c = impl_->columnOf(field);
    if (c < 0 || !dataset_ || dataset_->currentRow() < 0) return;
    impl_->moveTo(dataset_->currentRow(), c);
}

// Created once and reused; prepare refreshes its column list each time.
void DataGrid::openFindDialog() {
    if (!impl_->findDialog) impl_->findDialog = new FindDialog(this);
    impl_->findDialog->prepare();
    impl_->findDialog->show();
    impl_->findDialog->raise();
    impl_->findDialog->activateWindow();
}

// Numbers the searched cells in reading order as row times width plus the column's position among
// the searched columns, then walks from the current cell without wrapping. Example: searched
// columns 0, 2 and 3, current row 4 on column 2: start 13; forward checks 14 (row 4, column 3)
// then 15 (row 5, column 0); backward checks 12 (row 4, column 0) then 11 (row 3, column 3).
bool DataGrid::find(const QString& text, const QString& field, bool forward, bool wholeCell) {
    if (!dataset_ || text.isEmpty() || dataset_->count() == 0) return false;
    QList<int> searched;
    if (field.isEmpty()) {
        for (int c = 0; c < impl_->cols().size(); ++c)
            if (impl_->cols()[c].visible) searched << c;
    } else if (const int c = impl_->columnOf(field); c >= 0) {
        searched << c;
    }
    if (searched.isEmpty()) return false;
    // Cells in reading order, starting after the current cell (before it, backwards).
    const int rows = dataset_->count();
    const int width = int(searched.size());
    const int curRow = qMax(0, dataset_->currentRow());
    int curPos = searched.indexOf(view_->currentIndex().column());
    // With a single searched column the current column does not matter and the search starts on
    // the next or previous row.
    if (width == 1)
        curPos = 0;
    else if (curPos < 0)
        curPos = forward ? -1 : width;  // the whole current row is still ahead
    const int start = curRow * width + curPos;
    const int step = forward ? 1 : -1;
    // The search stops at the first or last cell; it does not wrap around.
    for (int cell = start + step; cell >= 0 && cell < rows * width; cell += step) {
        const int r = cell / width;
        const int c = searched[cell % width];
        if (impl_->matches(r, c, text, wholeCell)) return impl_->moveTo(r, c);
    }
    return false;
}

}  // namespace ui
