#pragma once
#include "data/Money.h"
#include "notes/NoteSearch.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>

class QAbstractButton;
class QLineEdit;
class QMenu;

namespace data {
class DataHub;
class Dataset;
}  // namespace data
namespace ui {
class DataGrid;
}

namespace notes {

// Background of a note in the list by its status (an invalid colour: the grid's own colours).
QColor statusColor(const QString& status);
// A sum as the footers show it: four decimal places.
QString footerMoney(data::Money sum);

// The controls of the list tab.
struct NoteListWidgets {
    QLineEdit* locedit = nullptr;           // the free-text search
    QLineEdit* rqedit = nullptr;            // date range, from
    QLineEdit* TqEdit = nullptr;            // date range, to
    QLineEdit* khedit = nullptr;            // customer filter
    QLineEdit* cpedit = nullptr;            // plate filter
    QLineEdit* ztedit = nullptr;            // status filter
    QLineEdit* qhedit = nullptr;            // signer filter
    QLineEdit* kdedit = nullptr;            // issuer filter
    QLineEdit* ywedit = nullptr;            // salesperson filter
    ui::DataGrid* shdgrid = nullptr;        // the notes (hub.shdTqry)
    ui::DataGrid* cpgrid = nullptr;         // the current note's lines (hub.shdDqry)
    QAbstractButton* operations = nullptr;  // "送货单操作 &E"
    QMenu* lineMenu = nullptr;              // cpgrid's mxxgpop: "增加", "修改", "删除"
    QLineEdit* signBack = nullptr;          // "扫码签回": a scanner types a note's number and Enter
    QAbstractButton* overdue = nullptr;     // "未签回超期": the printed notes not signed back in time
};

// The note list of the list tab: the search as the user types, sorting by titles, status colours,
// footer sums over every matching note, the status menu, deletion, and the correction of the lines of
// an unprinted note.
//
// Searches run off the interface thread (NoteSearcher) and the list holds only the keys of the found
// notes, reading a note's fields when it comes into view: typing stays fluid with hundreds of
// thousands of notes. The rows, their order and the footer are those of the search statement. The list
// shows whatever the user asked for last: a search answered after the list was re-read by someone else
// (a customer click in the tree) is dropped.
//
// The lines are part of the note: a change of a line amount writes the line and the note's total and
// words at once, and the controller is an attached editor of the note list, so that whatever settles or
// moves the list (another note, a search, printing, a menu item) has the line grid hand over first.
// The lines can be typed into while the current note is unprinted and the line menu opened them; the
// note grid taking the focus closes them again.
class NoteListController : public QObject {
    Q_OBJECT
  public:
    NoteListController(data::DataHub& hub, const NoteListWidgets& widgets, QObject* parent = nullptr);
    ~NoteListController() override;

    NoteFilters filters() const;                  // the filter edits as they stand
    data::Money total() const { return total_; }  // 总金额 over every note of the list
    bool isSearching() const;
    bool hasSearchTexts() const;  // the search thread holds the notes' search texts (NoteSearcher)
    quint64 searchesAnsweredInMemory() const;  // searches found in those texts, not by a statement

  public slots:
    // The current note and its lines stored as the user sees them (an open cell, a new amount with the
    // note's total), first thing in every action on the list and before printing reads the note. False:
    // stop the action, the user has been told.
    bool settleNote();
    void search();  // the search of the filter edits (runs on every change of one of them)
    void reread();  // the list again with its last statement (after a note has been issued)
    void sortBy(const QString& field, Qt::SortOrder order);  // a title click
    void showOperations();                      // "送货单操作 &E": the status menu at the mouse position
    void chooseOperation(const QString& item);  // one item of the status menu
    void addLine();                             // "增加"
    void changeLine();                          // "修改"
    void deleteLine();                          // "删除"
    // Enter in the box "扫码签回": the note of the number in the box is signed back as "已签回 &Q" does,
    // if the user may and the note is printed; the list then shows that note. Refused with a message,
    // and nothing changes, for an unknown number or another status.
    void signBackScanned();
    // "未签回超期" checked: the list shows the printed notes not signed back within the days of the
    // company profile, oldest print first; unchecked, the search of the filter edits again. Any other
    // search, or a customer click, unchecks it.
    void showOverdue(bool on);
    // "打印记录 &J" of the status menu: the print ledger of the current note.
    void showPrintLedger();

  signals:
    void listShown();  // a search's rows are in the list (and its footer)

  private:
    enum class Purpose { Search, Sort, Reread, Total };
    void run(const data::Statement& st, Purpose purpose, const NoteFilters* textsOnly = nullptr);
    void found(const NoteSearchResult& result);
    void listReplaced();
    void totalLater();
    void recomputeTotal();
    void restoreSortMarker();
    void lineFieldChanged(int row, const QString& field);
    void rereadLinesLater();
    void rereadLines();
    void setLinesOpened(bool opened);
    void focusChanged(QWidget* old, QWidget* now);
    void askToSaveLine();
    QString currentStatus() const;
    void showNote(const QString& number);
    void uncheckOverdue();

    data::DataHub& hub_;
    QPointer<data::Dataset> lines_;  // hub_.shdDqry while it lives (the hub may go first)
    NoteListWidgets w_;
    NoteSearcher* searcher_ = nullptr;
    QPointer<QMenu> editztMENU_;  // the status menu
    Purpose pending_ = Purpose::Search;
    quint64 staleUpTo_ = 0;      // searches up to this ticket were asked of a list since re-read by others
    quint64 totalOlderUpTo_ = 0;  // searches up to this ticket started before a total changed
    QStringList unsortedLines_;  // the statement before title clicks re-ordered it
    std::optional<NoteFilters> listFilters_;  // the search the list shows (none after a customer click)
    QString sortField_;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    data::Money total_;
    bool applying_ = false;      // a result is being put into the list
    bool computing_ = false;     // a line amount is being written
    bool rereadQueued_ = false;  // the lines are re-read once the edit in progress has finished
    bool asking_ = false;        // the save question is on the screen
    bool linesOpened_ = false;   // "增加", "修改" or "删除" opened the lines for typing
    QString noteToShow_;         // the list stands on this note once the search under way is in
};

}  // namespace notes
