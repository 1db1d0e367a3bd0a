#pragma once
#include "data/Money.h"
#include "data/Sql.h"

#include <QByteArrayView>
#include <QHash>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

// The note list's search: one free-text box over twelve header columns, a range over the number's
// first eight characters and six per-column filters, run on every keystroke.
namespace notes {

struct NoteFilters {
    QString text;         // locedit: matched in any of the twelve columns
    QString from;         // rqedit: lower bound of the number's first eight characters
    QString to;           // TqEdit: upper bound
    QString customer;     // khedit
    QString plate;        // cpedit
    QString status;       // ztedit
    QString signer;       // qhedit
    QString issuer;       // kdedit
    QString salesperson;  // ywedit
};

// The search statement: every note whose twelve columns hold the text somewhere (patterns "%text%",
// also "%%" for no text), within the date range when both bounds are given (compared as text), and
// whose filter columns hold their texts; newest number first. The typed texts are not escaped: "%"
// and "_" act as wildcards.
data::Statement noteSearchStatement(const NoteFilters& filters);

// The same notes in the same order, found faster, as their 'id' and 总金额: the stored search texts
// of the notes (one column instead of twelve, read in the order of the number, and a trigram index for
// texts of three or more characters) replace or narrow down the twelve-column condition. onNotes: the
// statement reads shd itself, so that it can be ordered by any column of the notes.
data::Statement quickNoteSearchStatement(const NoteFilters& filters, bool onNotes = false);

// The search can be answered from the search texts held in memory (NoteTextIndex::find): the text and
// every filter without wildcards or the separator of the joined texts. Number bounds and a range of two
// dates are (the texts keep each note's 日期2 beside them).
bool searchesInMemory(const NoteFilters& filters);

// Whether the two edits of the range hold two dates: then the range is one of the days the notes are
// stored on (日期2); otherwise, with both filled, one of the number's first eight characters.
bool rangeIsOfDates(const NoteFilters& filters);

// A statement of the notes' own columns ("select * from shd ...") reading only 'id' and 总金额.
data::Statement leanStatement(const data::Statement& st);

// The statement with its order replaced by `field` ascending or descending; rows that are equal in it
// keep the statement's own order after it. The statement's ORDER BY is found on whatever line it stands
// (one outside brackets and quotes); without one an order is added.
QStringList orderedBy(const QStringList& lines, const QString& field, Qt::SortOrder order);

// The found rows of a search: their keys (shd.id) in order and the sum of 总金额 over all of them.
struct NoteSearchResult {
    quint64 ticket = 0;
    data::Statement statement;
    QVector<qint64> keys;
    data::Money total;
    QString error;  // the database's text when the search failed
};

// Every note's search text, newest number first, held in memory by the search thread. A text without
// wildcards is found in it by a plain byte search over the texts, several times faster than the
// database can read the same texts for a LIKE, which matters for the short texts that the trigram index
// cannot narrow down; the six filters are found the same way within their column's part of the text.
//
// It is read in steps, each a short read of the file, so that a save of the interface thread or of
// another copy sharing the file never waits long for it: first every note, a few thousand at a time in
// the order of the number, then, and after every later write, only the notes changed since it last
// looked (shd_search_changes). Whether any connection has changed the file since tells PRAGMA
// data_version, so the index must be used on a connection that never writes.
class NoteTextIndex {
  public:
    static constexpr int kStepRows = 2500;  // notes read in one step (a few milliseconds)

    // One step of bringing the texts up to date: one short read, or putting the changed notes read into
    // the texts (which reads nothing). True when they are now those of the file as it stood when the
    // catching up began. Throws data::DbError; a step that failed is repeated by the next.
    bool step(const QSqlDatabase& db, int rows = kStepRows);
    // Steps until the texts are up to date. Throws data::DbError.
    void update(const QSqlDatabase& db);
    // Loaded, and no connection has changed the file since the last step. Throws data::DbError.
    bool isCurrent(const QSqlDatabase& db) const;
    // Every note has been read once (the texts may lag behind the file by the changes since).
    bool isLoaded() const { return loaded_; }
    int size() const;
    // Whether find() answers for this text (or filter) exactly as the statement's LIKE '%text%' does.
    static bool canFind(const QString& text);
    // Adds to `result` the notes of which one of the twelve columns holds `text` as LIKE '%text%' finds
    // it (letters A to Z in either case, every other character as it is, a column read up to a zero
    // byte), newest number first, and their total.
    // `stop`, asked every few thousand notes, ends the search early: then it returns false.
    bool find(const QString& text, NoteSearchResult& result, const std::function<bool()>& stop = {}) const;
    // The same for a whole search for which searchesInMemory holds: the notes the search statement
    // finds, in its order, and their total. False also when the texts cannot tell (a note whose
    // columns cannot be told apart in its text, with a filter given): run the statement then.
    bool find(const NoteFilters& filters, NoteSearchResult& result,
              const std::function<bool()>& stop = {}) const;

  private:
    static constexpr int kFilterColumns = 6;  // 客户名称, 状态, 签回人员, 送货车牌, 开单人员, 业务员
    struct Column {                           // one text of each note, each followed by a zero byte
        QByteArray bytes;
        QVector<qint32> ends;  // where each note's text ends (its zero byte)
        void append(QByteArrayView text);
        void appendRange(const Column& other, int from, int to);
    };
    struct Notes {
        QByteArray texts;         // UTF-8, letters A to Z lowered, each note's text followed by a zero byte
        QVector<qint32> ends;     // where each note's text ends (its zero byte)
        QVector<quint8> regular;  // per note, 1 when its twelve columns can be told apart in its text
        QVector<qint64> ids;      // shd.id of each note
        QVector<qint64> totals;   // 总金额 of each note as a raw Money
        QByteArray numbers;       // 送货单号 of each note as stored (UTF-8), one after the other
        QVector<qint32> numberEnds;
        // The filters' columns of each note by themselves (lowered as in texts), so that a filter
        // searches only the bytes of its column.
        Column columns[kFilterColumns];
        // 日期2 of each note as stored, for a range of dates (empty when it is not a text).
        Column storedOn;
        int irregular = 0;  // notes whose columns cannot be told apart in their text
        void clear() { *this = Notes(); }
        void append(qint64 id, qint64 total, QByteArrayView number, QByteArrayView text,
                    QByteArrayView storedOn);
        void appendRange(const Notes& other, int from, int to);
        QByteArrayView number(int i) const;
        bool isRegular(int i) const;
    };
    struct Changed {  // a note as it stands after a change
        bool exists = false;
        qint64 total = 0;
        QByteArray number, text, storedOn;
    };
    using Added = std::pair<qint64, const Changed*>;  // id and note
    void readChunk(const QSqlDatabase& db, int rows);
    void readChunkFromServer(const QSqlDatabase& db, int rows);
    void takeChunk(const Notes& chunk, int count, int rows);
    bool readChanges(const QSqlDatabase& db, int rows);
    void applyChanges();
    static Notes merged(const Notes& block, const QVector<qint64>& gone, const Added* added, qsizetype count);

    // The notes as of the last completed step, in blocks of a few thousand one after the other, so that
    // a change rewrites only the block of the note it changes.
    QVector<Notes> blocks_;
    bool loaded_ = false;
    qint64 version_ = -1;  // data_version when the texts were last brought up to date
    // Reading every note: the notes read so far, the last number read and the last change before.
    bool loading_ = false;
    QVector<Notes> building_;
    QByteArray lastNumber_;
    qint64 seen_ = 0;  // changes up to this seq are in blocks_ (or in changed_)
    // Bringing the texts up to date: the notes changed since, by id (none: deleted), and the
    // data_version from before the first read of the changes.
    bool catchingUp_ = false;
    bool changesRead_ = false;  // every change has been read: what is left is to put them in
    qint64 catchUpVersion_ = -1;
    QHash<qint64, Changed> changed_;
};

// Runs note searches off the interface thread on a connection of its own to the same file, so that
// typing never waits for the database. A new search interrupts the one still running; only the
// result of the latest search is delivered (signal `found`, on the thread that made this object).
class NoteSearcher : public QObject {
    Q_OBJECT
  public:
    explicit NoteSearcher(const QSqlDatabase& db, QObject* parent = nullptr);
    ~NoteSearcher() override;

    // Starts st (a statement selecting 'id' and 总金额 of shd rows); returns its ticket. With
    // `filters` (those st searches for, searchesInMemory holding) the notes are found in the search
    // thread's NoteTextIndex, brought up to date with the changes since it last looked, instead of by
    // running st; they are the same notes. While the texts are first read, or when a great many notes
    // changed at once, st runs and the texts catch up in steps after it; with `waitForTexts` (a total,
    // which need not come at once) the texts are first read to the end, unless a later search starts.
    quint64 start(const data::Statement& st, const NoteFilters* filters = nullptr, bool waitForTexts = false);
    quint64 latestTicket() const { return latest_->load(); }
    bool isBusy() const { return delivered_ != latest_->load(); }
    // The search thread held the search texts of the file as it stood at its last search or step.
    bool hasTexts() const { return textsReady_->load(); }
    // How many searches were answered from the texts in memory (the others ran their statements).
    quint64 searchesInMemoryCount() const { return inMemory_->load(); }

    // Runs st on db in the calling thread: what a search finds. Throws data::DbError.
    static NoteSearchResult runNow(const QSqlDatabase& db, const data::Statement& st);

  signals:
    void found(const notes::NoteSearchResult& result);

  private:
    class Worker;
    void deliver(const NoteSearchResult& result);
    QThread* thread_ = nullptr;
    Worker* worker_ = nullptr;
    std::shared_ptr<std::atomic<quint64>> latest_;
    std::shared_ptr<std::atomic<bool>> textsReady_;
    std::shared_ptr<std::atomic<quint64>> inMemory_;
    quint64 delivered_ = 0;
};

}  // namespace notes
