#include "notes/NoteListController.h"

#include "data/DataHub.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "data/Environment.h"
#include "notes/Issuing.h"
#include "notes/LineEditing.h"
#include "notes/NoteStatus.h"
#include "notes/PrintLedger.h"
#include "notes/PrintLedgerDialog.h"
#include "ui/DataGrid.h"
#include "ui/Dialogs.h"
#include "ui/EditProtocol.h"
#include "users/Rights.h"
#include "users/UserAdmin.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTableView>
#include <QTimer>

#include <utility>

namespace notes {

QColor statusColor(const QString& status) {
    static const QList<QPair<QString, QColor>> colours{
        {kUnprinted, QColor(253, 226, 187)},  {kPrinted, QColor(166, 202, 240)},
        {kSignedBack, QColor(192, 220, 192)}, {kPosted, QColor(251, 217, 81)},
        {kVoided, QColor(128, 128, 128)},
    };
    for (const auto& [s, c] : colours)
        if (s == status) return c;
    return {};
}

QString footerMoney(data::Money sum) {
    const qint64 raw = sum.raw();
    const quint64 a = raw < 0 ? quint64(-(raw + 1)) + 1 : quint64(raw);
    return QStringLiteral("%1%2.%3")
        .arg(raw < 0 ? QStringLiteral("-") : QString())
        .arg(a / 10000)
        .arg(a % 10000, 4, 10, QLatin1Char('0'));
}

namespace {
QString textOf(const QLineEdit* e) {
    return e ? e->text() : QString();
}
void showError(const data::DbError& e) {
    ui::dialogs().error(e.text());
}
// The lines with the values the list holds for the parameters they name.
data::Statement withParamsOf(const QStringList& lines, const data::Dataset& notes) {
    data::Statement st;
    st.lines = lines;
    static const QRegularExpression names(QStringLiteral(":(\\w+)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    for (auto it = names.globalMatch(st.text()); it.hasNext();) {
        const QString name = it.next().captured(1);
        st.bind(name, notes.param(name));
    }
    return st;
}

// The list's statement with its parameter values.
data::Statement currentStatement(const data::Dataset& notes) {
    return withParamsOf(notes.statementLines(), notes);
}

bool isInside(const QWidget* w, const QWidget* container) {
    for (; w; w = w->parentWidget())
        if (w == container) return true;
    return false;
}
}  // namespace

NoteListController::NoteListController(data::DataHub& hub, const NoteListWidgets& widgets, QObject* parent)
    : QObject(parent), hub_(hub), lines_(hub.shdDqry), w_(widgets) {
    data::Dataset* notes = hub_.shdTqry;
    data::Dataset* lines = hub_.shdDqry;
    notes->setKeyedLoading(true);
    searcher_ = new NoteSearcher(hub_.cnn, this);
    connect(searcher_, &NoteSearcher::found, this, &NoteListController::found);

    for (QLineEdit* e :
         {w_.locedit, w_.rqedit, w_.TqEdit, w_.khedit, w_.cpedit, w_.ztedit, w_.qhedit, w_.kdedit, w_.ywedit})
        if (e) connect(e, &QLineEdit::textChanged, this, &NoteListController::search);
    if (w_.signBack)
        connect(w_.signBack, &QLineEdit::returnPressed, this, &NoteListController::signBackScanned);
    if (w_.overdue) {
        w_.overdue->setCheckable(true);
        connect(w_.overdue, &QAbstractButton::toggled, this, &NoteListController::showOverdue);
    }
    if (w_.rqedit && w_.TqEdit)
        connect(w_.rqedit, &QLineEdit::returnPressed, w_.TqEdit, [e = w_.TqEdit] { e->setFocus(); });

    // The footer sum covers every matching note, not only the rows read so far; it follows whatever
    // else re-reads the list (a customer click) or changes a note's total.
    connect(notes, &data::Dataset::opened, this, [this] {
        if (!applying_) listReplaced();
    });
    connect(notes, &data::Dataset::posted, this, &NoteListController::totalLater);
    connect(notes, &data::Dataset::removed, this, &NoteListController::totalLater);

    // The lines belong to the note: whatever settles or moves the note list has the line grid hand over
    // first, and a new amount handed over writes the note's total and words with the line.
    notes->addEditor(this, [this] { return !lines_ || !lines_->isOpen() || lines_->updateRecord(); });
    lines->setEditableWhen([this] { return linesOpened_ && linesEditable(*hub_.shdTqry); });
    connect(lines, &data::Dataset::fieldChanged, this, &NoteListController::lineFieldChanged);
    connect(qApp, &QApplication::focusChanged, this, &NoteListController::focusChanged);

    if (w_.shdgrid) {
        w_.shdgrid->setFooterProvider([this](const QString& field) {
            return field == QStringLiteral("总金额") ? footerMoney(total_) : QString();
        });
        w_.shdgrid->setRowBackground([this](int row) {
            return statusColor(hub_.shdTqry->value(row, QStringLiteral("状态")).toString());
        });
        w_.shdgrid->setSortHandler(
            [this](const QString& field, Qt::SortOrder order) { sortBy(field, order); });
    }

    if (w_.operations) {
        editztMENU_ = new QMenu(w_.operations);
        editztMENU_->setObjectName(QStringLiteral("editztMENU"));
        for (const QString& item : statusMenuItems()) {
            QAction* a = editztMENU_->addAction(item);
            connect(a, &QAction::triggered, this, [this, item] { chooseOperation(item); });
        }
        editztMENU_->addSeparator();
        QAction* ledger = editztMENU_->addAction(kPrintLedgerItem);
        connect(ledger, &QAction::triggered, this, &NoteListController::showPrintLedger);
        connect(w_.operations, &QAbstractButton::clicked, this, &NoteListController::showOperations);
    }

    if (w_.lineMenu) {
        for (QAction* a : w_.lineMenu->actions()) {
            if (a->text() == QStringLiteral("增加"))
                connect(a, &QAction::triggered, this, &NoteListController::addLine);
            if (a->text() == QStringLiteral("修改"))
                connect(a, &QAction::triggered, this, &NoteListController::changeLine);
            if (a->text() == QStringLiteral("删除"))
                connect(a, &QAction::triggered, this, &NoteListController::deleteLine);
        }
    }
}

NoteListController::~NoteListController() {
    if (lines_) lines_->setEditableWhen({});  // the rule asks this object
}

NoteFilters NoteListController::filters() const {
    return {textOf(w_.locedit), textOf(w_.rqedit), textOf(w_.TqEdit), textOf(w_.khedit), textOf(w_.cpedit),
            textOf(w_.ztedit),  textOf(w_.qhedit), textOf(w_.kdedit), textOf(w_.ywedit)};
}

bool NoteListController::isSearching() const {
    return searcher_->isBusy();
}

bool NoteListController::hasSearchTexts() const {
    return searcher_->hasTexts();
}

quint64 NoteListController::searchesAnsweredInMemory() const {
    return searcher_->searchesInMemoryCount();
}

bool NoteListController::settleNote() {
    return ui::settle({hub_.shdTqry, hub_.shdDqry});
}

// --- the list -----------------------------------------------------------------------------------

void NoteListController::search() {
    if (!settleNote()) return;
    uncheckOverdue();
    unsortedLines_.clear();
    sortField_.clear();
    if (w_.shdgrid) w_.shdgrid->clearSortMarker();
    listFilters_ = filters();
    run(quickNoteSearchStatement(*listFilters_), Purpose::Search, &*listFilters_);
}

void NoteListController::reread() {
    if (hub_.shdTqry->statementLines().isEmpty()) return;
    if (!settleNote()) return;
    // The search's notes come in the number's order, as the search texts hold them; a title's order
    // needs the statement.
    run(currentStatement(*hub_.shdTqry), Purpose::Reread,
        listFilters_ && sortField_.isEmpty() ? &*listFilters_ : nullptr);
}

void NoteListController::sortBy(const QString& field, Qt::SortOrder order) {
    data::Dataset* notes = hub_.shdTqry;
    if (!notes->isOpen() || !settleNote()) return restoreSortMarker();
    if (unsortedLines_.isEmpty()) {
        unsortedLines_ = notes->statementLines();
        // The search texts know only the number's order: sort the notes themselves.
        if (unsortedLines_.value(0).contains(QStringLiteral("shd_search"))) {
            const data::Statement onNotes = quickNoteSearchStatement(filters(), true);
            unsortedLines_ = onNotes.lines;
            for (auto it = onNotes.params.cbegin(); it != onNotes.params.cend(); ++it)
                notes->setParam(it.key(), it.value());
        }
    }
    sortField_ = field;
    sortOrder_ = order;
    const data::Statement st = withParamsOf(orderedBy(unsortedLines_, field, order), *notes);
    run(st, Purpose::Sort);
}

// The title shows the order the rows are in (the grid marks a clicked title at once).
void NoteListController::restoreSortMarker() {
    if (!w_.shdgrid) return;
    if (sortField_.isEmpty())
        w_.shdgrid->clearSortMarker();
    else
        w_.shdgrid->setSortMarker(sortField_, sortOrder_);
}

void NoteListController::run(const data::Statement& st, Purpose purpose, const NoteFilters* textsOnly) {
    if (!hub_.cnn.isOpen()) return;
    pending_ = purpose;
    // A total can wait for the search texts rather than read every note by a statement (at the start).
    searcher_->start(st, textsOnly, purpose == Purpose::Total);
}

// Someone else re-read the list with a statement of their own (a customer click in the tree): it is in
// force now, and whatever was asked of the list before answers a question nobody asks any more.
void NoteListController::listReplaced() {
    uncheckOverdue();
    staleUpTo_ = searcher_->latestTicket();
    listFilters_.reset();
    unsortedLines_.clear();
    sortField_.clear();
    if (w_.shdgrid) w_.shdgrid->clearSortMarker();
    totalLater();
}

// Queued: a change written inside a transaction is seen by the search connection once committed.
void NoteListController::totalLater() {
    if (!applying_)
        QMetaObject::invokeMethod(this, &NoteListController::recomputeTotal, Qt::QueuedConnection);
}

void NoteListController::recomputeTotal() {
    data::Dataset* notes = hub_.shdTqry;
    if (!notes->isOpen()) return;
    // A result on its way brings the list it was asked for; its total may be from before this change,
    // so the total is added up again once it is in.
    if (searcher_->isBusy() && searcher_->latestTicket() > staleUpTo_) {
        totalOlderUpTo_ = searcher_->latestTicket();
        return;
    }
    // The total of every note (the list as it opens, in any order) is that of a search for nothing.
    static const QRegularExpression everyNote(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+shd\\b\\s*(order\\s+by\\s+[^()']*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    std::optional<NoteFilters> f = listFilters_;
    if (!f && everyNote.match(notes->statementLines().join(QLatin1Char(' '))).hasMatch()) f = NoteFilters{};
    run(currentStatement(*notes), Purpose::Total, f ? &*f : nullptr);
}

void NoteListController::found(const NoteSearchResult& result) {
    if (result.ticket <= staleUpTo_) return;  // the list was re-read meanwhile: that stays
    data::Dataset* notes = hub_.shdTqry;
    if (!result.error.isEmpty()) {
        if (pending_ != Purpose::Total) notes->close();
        ui::dialogs().error(result.error);
        return;
    }
    total_ = result.total;
    if (pending_ != Purpose::Total) {
        applying_ = true;
        try {
            // What was typed meanwhile goes into the rows before they go (a refused cell keeps its
            // editor); the lines following the note store it.
            notes->checkBrowseMode();
            notes->openWithKeys(result.statement.lines, result.statement.params, result.keys);
        } catch (const data::DbError& e) {
            applying_ = false;
            showError(e);
            return;
        }
        applying_ = false;
        if (!noteToShow_.isEmpty()) notes->locate(QStringLiteral("送货单号"), std::exchange(noteToShow_, {}));
        if (w_.shdgrid) {
            if (pending_ == Purpose::Sort)
                w_.shdgrid->setSortMarker(sortField_, sortOrder_);
            else
                w_.shdgrid->clearSortMarker();
        }
    }
    if (w_.shdgrid) w_.shdgrid->refreshFooter();
    if (pending_ != Purpose::Total) emit listShown();
    if (result.ticket <= totalOlderUpTo_) {
        totalOlderUpTo_ = 0;
        recomputeTotal();
    }
}

// --- status menu and deletion ---------------------------------------------------------------------

QString NoteListController::currentStatus() const {
    const data::Dataset* notes = hub_.shdTqry;
    return notes->isOpen() && notes->currentRow() >= 0 ? notes->text(QStringLiteral("状态")) : QString();
}

void NoteListController::showOperations() {
    if (!settleNote()) return;
    if (editztMENU_) ui::dialogs().popup(editztMENU_, QCursor::pos());
}

void NoteListController::chooseOperation(const QString& item) {
    data::Dataset* notes = hub_.shdTqry;
    // A line being typed is stored first: deleting the note then takes it along, a new status finds it.
    if (!settleNote()) return;
    try {
        if (item == kDeleteItem) {
            if (currentStatus() != kUnprinted) {
                ui::dialogs().warn(kNotDeletable);
                return;
            }
            if (ui::dialogs().message(kConfirmDelete, kConfirmDeleteCaption, ui::Dialogs::Icon::Question,
                                      {ui::Dialogs::Button::Yes, ui::Dialogs::Button::No}) ==
                ui::Dialogs::Button::Yes)
                deleteCurrentNote(*notes);
            if (hub_.shdDqry->isOpen() || notes->isOpen()) hub_.shdDqry->requery();
            return;
        }
        const StatusMove* move = statusMoveOf(item);
        if (!move) return;
        if (!mayChoose(*move, users::currentRight(hub_))) {
            ui::dialogs().warn(move->refusal);
            users::logRefusal(hub_, move->refusal);
            return;
        }
        applyStatus(*notes, *move, users::currentUserName(hub_), data::now());
    } catch (const data::DbError& e) {
        showError(e);
    }
}

void NoteListController::signBackScanned() {
    if (!w_.signBack) return;
    const QString number = w_.signBack->text().trimmed();
    if (number.isEmpty()) return;
    if (!settleNote()) return;
    // Whatever the outcome, the next scan replaces what this one typed.
    auto readyForNextScan = [this] {
        w_.signBack->setFocus();
        w_.signBack->selectAll();
    };
    const StatusMove* move = nullptr;
    for (const StatusMove& m : statusMoves())
        if (m.status == kSignedBack) move = &m;
    try {
        if (!mayChoose(*move, users::currentRight(hub_))) {
            ui::dialogs().warn(move->refusal);
            users::logRefusal(hub_, move->refusal);
            return readyForNextScan();
        }
        const std::optional<QString> status = noteStatus(hub_.cnn, number);
        if (!status) {
            ui::dialogs().warn(kScannedNoteUnknown.arg(number));
            return readyForNextScan();
        }
        if (!scanMaySignBack(*status)) {
            ui::dialogs().warn(kScannedNoteRefused.arg(number, *status));
            return readyForNextScan();
        }
        signBackNote(hub_.cnn, number, users::currentUserName(hub_), data::now());
    } catch (const data::DbError& e) {
        showError(e);
        return readyForNextScan();
    }
    w_.signBack->clear();
    w_.signBack->setFocus();
    showNote(number);
}

// The list shows the one note: the filters give way to its number (a status filter would hide it now).
void NoteListController::showNote(const QString& number) {
    for (QLineEdit* e :
         {w_.rqedit, w_.TqEdit, w_.khedit, w_.cpedit, w_.ztedit, w_.qhedit, w_.kdedit, w_.ywedit})
        if (e) {
            const QSignalBlocker quiet(e);
            e->clear();
        }
    if (w_.locedit) {
        const QSignalBlocker quiet(w_.locedit);
        w_.locedit->setText(number);
    }
    noteToShow_ = number;
    search();
}

// --- overdue notes and the print ledger ------------------------------------------------------------

void NoteListController::uncheckOverdue() {
    if (!w_.overdue || !w_.overdue->isChecked()) return;
    const QSignalBlocker quiet(w_.overdue);
    w_.overdue->setChecked(false);
}

void NoteListController::showOverdue(bool on) {
    if (!on) return search();
    if (!settleNote()) return uncheckOverdue();
    unsortedLines_.clear();
    sortField_.clear();
    if (w_.shdgrid) w_.shdgrid->clearSortMarker();
    listFilters_.reset();  // the list shows no search now: re-reading and totals run the statement
    try {
        run(overdueStatement(data::today(), signBackDays(hub_.cnn)), Purpose::Search);
    } catch (const data::DbError& e) {
        uncheckOverdue();
        showError(e);
    }
}

void NoteListController::showPrintLedger() {
    if (!settleNote()) return;
    const data::Dataset* notes = hub_.shdTqry;
    if (!notes->isOpen() || notes->currentRow() < 0) {
        ui::dialogs().warn(QStringLiteral("没有选中的送货单"));
        return;
    }
    // Made for each showing: it holds no connection once closed.
    PrintLedgerDialog dialog(hub_.cnn, w_.shdgrid ? w_.shdgrid->window() : nullptr);
    try {
        dialog.showNote(notes->text(QStringLiteral("送货单号")));
    } catch (const data::DbError& e) {
        showError(e);
        return;
    }
    dialog.exec();
}

// --- line editing ------------------------------------------------------------------------------------

void NoteListController::setLinesOpened(bool opened) {
    linesOpened_ = opened;
    hub_.shdDqry->recheckEditable();
}

void NoteListController::addLine() {
    if (!settleNote()) return;
    if (!linesEditable(*hub_.shdTqry)) {
        setLinesOpened(false);
        ui::dialogs().warn(kAddLineRefused);
        return;
    }
    setLinesOpened(true);
    try {
        if (!hub_.shdDqry->isOpen()) hub_.shdDqry->open();
        hub_.shdDqry->append({{QStringLiteral("送货单号"), hub_.shdTqry->field(QStringLiteral("送货单号"))},
                              {QStringLiteral("客户名称"), hub_.shdTqry->field(QStringLiteral("客户名称"))}});
        if (w_.cpgrid) w_.cpgrid->setFocus();
    } catch (const data::DbError& e) {
        showError(e);
    }
}

// The current line takes what is typed next; it goes into editing with the first value typed, so that
// leaving it untouched asks nothing.
void NoteListController::changeLine() {
    if (!settleNote()) return;
    if (!linesEditable(*hub_.shdTqry)) {
        setLinesOpened(false);
        ui::dialogs().warn(kChangeLineRefused);
        return;
    }
    setLinesOpened(true);
    if (w_.cpgrid) w_.cpgrid->setFocus();
}

void NoteListController::deleteLine() {
    if (!settleNote()) return;
    if (!linesEditable(*hub_.shdTqry)) {
        setLinesOpened(false);
        ui::dialogs().warn(kDeleteLineRefused);
        return;
    }
    setLinesOpened(true);
    if (!ui::dialogs().confirm(kConfirmDeleteLine)) return;
    try {
        deleteLineAndTotal(*hub_.shdTqry, *hub_.shdDqry);
    } catch (const data::DbError& e) {
        showError(e);
        return;
    }
    rereadLines();
}

// A new amount (typed, or following a quantity, price or discount) writes the line and the note's
// total and words at once, so that whatever the user does next finds the header in step with the
// stored lines. This runs inside the grid's commit of the cell: the lines are re-read afterwards.
void NoteListController::lineFieldChanged(int row, const QString& field) {
    data::Dataset* lines = hub_.shdDqry;
    if (computing_ || row != lines->currentRow()) return;
    if (recomputesAmount(field)) {
        computing_ = true;
        try {
            lines->setField(QStringLiteral("金额"), lineAmount(lines->field(QStringLiteral("数量")),
                                                               lines->field(QStringLiteral("售价")),
                                                               lines->field(QStringLiteral("折扣"))));
        } catch (const data::DbError& e) {
            computing_ = false;
            showError(e);
            return;
        }
        computing_ = false;
    } else if (field != QStringLiteral("金额")) {
        return;
    }
    if (!lines->isModified()) return;
    try {
        saveLineAndTotal(*hub_.shdTqry, *lines);
    } catch (const data::DbError& e) {
        showError(e);
        return;
    }
    rereadLinesLater();
}

void NoteListController::rereadLinesLater() {
    if (rereadQueued_) return;
    rereadQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        rereadQueued_ = false;
        rereadLines();
    });
}

// The lines as stored, the cursor staying on the line and in the column it is in: what is typed next
// goes where the user is. A line being typed into is left alone; its own change re-reads them.
void NoteListController::rereadLines() {
    data::Dataset* lines = hub_.shdDqry;
    if (!lines->isOpen() || lines->isModified()) return;
    QTableView* view = w_.cpgrid ? w_.cpgrid->view() : nullptr;
    if (view && view->indexWidget(view->currentIndex())) return;  // a cell editor is open
    const QString field = w_.cpgrid ? w_.cpgrid->currentField() : QString();
    try {
        lines->refresh();
    } catch (const data::DbError& e) {
        showError(e);
        return;
    }
    if (w_.cpgrid && !field.isEmpty()) w_.cpgrid->setCurrentField(field);
}

void NoteListController::focusChanged(QWidget* old, QWidget* now) {
    // Another window (a message, a menu) or none: the user is still where he was.
    if (!now || !w_.cpgrid || now->window() != w_.cpgrid->window()) return;
    if (old && isInside(old, w_.cpgrid) && !isInside(now, w_.cpgrid)) askToSaveLine();
    // Entering the note grid ends line editing.
    if (w_.shdgrid && isInside(now, w_.shdgrid) && linesOpened_) setLinesOpened(false);
}

// The focus left the line grid (its view or a cell editor) while a line is pending: Yes stores it, No
// leaves it pending until another line or note becomes current. (A new amount has been stored with the
// note's total as it was typed: what can be pending here changes no total.)
void NoteListController::askToSaveLine() {
    data::Dataset* lines = hub_.shdDqry;
    if (asking_ || !lines->isOpen()) return;
    if (!lines->updateRecord()) return;  // a refused cell keeps the focus; the user has been told
    if (!lines->isModified() || lines->isUntouchedInsert()) return;
    asking_ = true;
    const bool save = ui::dialogs().confirm(ui::kSaveQuestion);
    asking_ = false;
    if (save && ui::settle({lines})) rereadLinesLater();
}

}  // namespace notes
