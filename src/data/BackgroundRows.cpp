/*
 * Runs a query off the interface thread and hands its rows back in pages. Each start takes a new
 * ticket. Results come back through queued calls that are dropped unless their ticket is still the
 * latest, so a newer start or a stop silences older runs. Rows are read on one long-lived thread
 * whose RowsWorker keeps its own connection, packed by Packer into RowPages whose texts are
 * numbered once, and appended on the interface thread into PagedRows. Requested fields are summed
 * as Money while rows are read. When a SQLite result reaches a second page, a separate thread runs
 * a MoneySum statement so totals arrive before the last page.
 */
#include "data/BackgroundRows.h"

#include "data/BusyWait.h"
#include "data/Database.h"
#include "data/DbError.h"
#include "data/SqlFunctions.h"
#include "data/StatementCancel.h"

#include <sqlite3.h>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUuid>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace data {

// --- the rows kept ---------------------------------------------------------------------------------------

QVariant PagedRows::value(int row, int column) const {
    // Any row or column out of range gives an invalid QVariant.
    if (row < 0 || row >= count_ || column < 0 || column >= columns_) return {};
    // firstRow_ holds each page's first row number in ascending order, and upper_bound minus one
    // finds the page holding row. Example: with {0, 64, 200}, row 100 falls in the page starting
    // at 64, as its local row 36.
    const auto it = std::upper_bound(firstRow_.begin(), firstRow_.end(), row) - 1;
    const RowPage& page = *pages_[size_t(it - firstRow_.begin())];
    // Cells lie row by row, page.columns to a row.
    const size_t cell = size_t(row - *it) * size_t(page.columns) + size_t(column);
    const quint64 bits = page.cells[cell];
    switch (page.types[cell]) {
        case RowPage::Integer:
            return qlonglong(bits);
        case RowPage::Real: {
            double d;
            // Real cells hold the double's bits unchanged; memcpy turns them back without breaking
            // aliasing rules.
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case RowPage::Text:
        case RowPage::Blob:
            // Text and blob cells hold an index into texts_, which all pages share.
            return texts_.value(qsizetype(bits));
        default:
            return {};
    }
}

// New texts are appended in the order they were sent, so their positions in texts_ match the
// numbers Packer gave them.
void PagedRows::append(RowPage&& page) {
    quint32 begin = 0;
    for (size_t i = 0; i < page.newEnds.size(); ++i) {
        const char* p = page.newBytes.data() + begin;
        const int n = int(page.newEnds[i] - begin);
        texts_ << (page.newKinds[i] == RowPage::Blob ? QVariant(QByteArray(p, n))
                                                     : QVariant(QString::fromUtf8(p, n)));
        begin = page.newEnds[i];
    }
    // The transfer buffers are freed once copied; the page is then kept read-only.
    page.newBytes = {};
    page.newEnds = {};
    page.newKinds = {};
    // An empty page would repeat the previous start in firstRow_, and lookups at that row number
    // would then land on it.
    if (page.rows == 0) return;
    firstRow_.push_back(count_);
    count_ += page.rows;
    pages_.push_back(std::make_unique<const RowPage>(std::move(page)));
}

void PagedRows::clear() {
    pages_.clear();
    firstRow_.clear();
    texts_.clear();
    count_ = 0;
    columns_ = 0;
}

// --- the workers -----------------------------------------------------------------------------------------

namespace {

// Only the SQLite path also flushes on time; the other path flushes on row counts alone.
constexpr int kFirstPageRows = 64;    // shown at once
constexpr int kPageRows = 16384;      // later pages ...
constexpr qint64 kPageEveryMs = 100;  // ... or what has come within this time

// For drivers other than SQLite this gives nullptr, and the caller then reads through QSqlQuery.
sqlite3* sqliteHandle(const QSqlDatabase& db) {
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(h.data());
}

// Connection names are process-wide in QSqlDatabase, so each gets a fresh unique name.
QString workerConnectionName() {
    return QStringLiteral("rows-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A connection of the worker's own to the database `source` names (the interface thread's).
class WorkerConnection {
  public:
    explicit WorkerConnection(const QString& source) : name_(workerConnectionName()) {
        openCopyOf(source, name_);
    }
    // The inner scope drops the last QSqlDatabase copy before removeDatabase, which expects the
    // connection no longer to be in use.
    ~WorkerConnection() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

  private:
    QString name_;
};

}  // namespace

// The rows' thread: its connection to the database, kept from one run to the next while the window's
// connection names the same database.
class RowsWorker : public QObject {
  public:
    ~RowsWorker() override { drop(); }
    // A different key closes the old connection and opens a new one; the same key reuses it across
    // runs.
    QSqlDatabase connection(const QString& source, const QString& key) {
        if (key != key_) drop();
        if (name_.isEmpty()) {
            const QString name = workerConnectionName();
            cancel.attach(openCopyOf(source, name));
            name_ = name;
            key_ = key;
        }
        return QSqlDatabase::database(name_, false);
    }

    StatementCancel cancel;  // a later run, or none, stops the statement on the server

  private:
    // The cancel is detached before the connection it points at goes away.
    void drop() {
        cancel.attach(QSqlDatabase());
        if (name_.isEmpty()) return;
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
        name_.clear();
        key_.clear();
    }
    QString name_;
    QString key_;  // what the connection was made for
};

namespace {

// Stops the engine once another run has been started (checked every thousand steps of it).
struct Interrupt {
    const std::atomic<quint64>* latest;
    quint64 ticket;
    // A nonzero return makes SQLite interrupt the statement, which then fails with
    // SQLITE_INTERRUPT.
    static int check(void* self) {
        auto* i = static_cast<Interrupt*>(self);
        return i->latest->load() != i->ticket;
    }
};

// Finalizes the statement on every way out of its scope, a throw included.
struct Finalize {
    sqlite3_stmt* s;
    ~Finalize() { sqlite3_finalize(s); }
};

// Packs rows into pages, each text once per column of the result. Texts and blobs are numbered in the order
// they are first sent, which is the order the interface thread keeps them in.
class Packer {
  public:
    // At least one slot is kept even for a result without columns.
    explicit Packer(int columns)
        : columns_(columns), last_(std::max(columns, 1)), texts_(std::max(columns, 1)) {
        fresh();
    }

    void null() { put(RowPage::Null, 0); }
    void integer(qint64 v) { put(RowPage::Integer, quint64(v)); }
    void real(double d) {
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        put(RowPage::Real, bits);
    }
    // A column often repeats the text of the row before (the lines of one note): that is looked up once.
    void text(int column, const char* p, int n) {
        if (!p) p = "";
        const std::string_view bytes(p, size_t(n));
        Last& last = last_[size_t(column)];
        // Same column, same bytes as the row before: the previous number is reused without
        // hashing.
        if (last.index >= 0 && last.bytes == bytes) return put(RowPage::Text, quint64(last.index));
        auto& texts = texts_[size_t(column)];
        auto it = texts.find(bytes);
        if (it == texts.end()) {
            // The bytes are copied because SQLite's text buffer is only valid until the next step,
            // while the map key must outlive it. Numbers are shared by all columns, so texts a, b,
            // a in one column get 0, 1, 0, and b then in another column gets 2.
            it = texts.emplace(keep(bytes), next_++).first;
            sendNew(RowPage::Text, bytes);
        }
        last.bytes = it->first;
        last.index = qint64(it->second);
        put(RowPage::Text, it->second);
    }
    void blob(const char* p, int n) {
        // Blobs are never shared: each one gets a fresh number and is sent again.
        sendNew(RowPage::Blob, std::string_view(p ? p : "", size_t(n)));
        put(RowPage::Blob, next_++);
    }
    void endRow() { ++page_->rows; }
    int rows() const { return page_->rows; }
    std::shared_ptr<RowPage> take() {
        auto page = std::move(page_);
        fresh();
        return page;
    }

  private:
    void fresh() {
        page_ = std::make_shared<RowPage>();
        page_->columns = columns_;
        page_->types.reserve(size_t(columns_) * 1024);
        page_->cells.reserve(size_t(columns_) * 1024);
    }
    void sendNew(quint8 kind, std::string_view bytes) {
        page_->newBytes.append(bytes);
        // newEnds records each new text's end offset in newBytes; PagedRows::append cuts them
        // apart by these offsets.
        page_->newEnds.push_back(quint32(page_->newBytes.size()));
        page_->newKinds.push_back(kind);
    }
    void put(quint8 type, quint64 bits) {
        page_->types.push_back(type);
        page_->cells.push_back(bits);
    }
    // The bytes of a text seen for the first time, kept where they never move.
    std::string_view keep(std::string_view bytes) {
        // A text that does not fit starts a new block of at least 64 KiB, or exactly the text's
        // size when larger. The rest of the old block is left unused. Blocks live as long as the
        // Packer, so the views in the maps stay valid.
        if (bytes.size() > room_) {
            const size_t size = std::max<size_t>(bytes.size(), 64 * 1024);
            blocks_.push_back(std::make_unique<char[]>(size));
            free_ = blocks_.back().get();
            room_ = size;
        }
        std::memcpy(free_, bytes.data(), bytes.size());
        const std::string_view kept(free_, bytes.size());
        free_ += bytes.size();
        room_ -= bytes.size();
        return kept;
    }
    // FNV-1a: short texts, many lookups.
    struct Fnv {
        size_t operator()(std::string_view s) const noexcept {
            quint64 h = 14695981039346656037ull;
            for (const char c : s) h = (h ^ quint8(c)) * 1099511628211ull;
            return size_t(h);
        }
    };
    struct Last {
        std::string_view bytes;
        qint64 index = -1;
    };
    int columns_;
    std::vector<Last> last_;  // by column
    quint32 next_ = 0;
    // By column: a column's few texts (goods, units) stay apart from the many of another (numbers).
    std::vector<std::unordered_map<std::string_view, quint32, Fnv>> texts_;
    std::vector<std::unique_ptr<char[]>> blocks_;  // the texts' bytes
    char* free_ = nullptr;
    size_t room_ = 0;
    std::shared_ptr<RowPage> page_;
};

// The totals statement: the statement without a closing ORDER BY, summed field by field in fixed point.
QStringList withoutOrderBy(QStringList lines) {
    static const QRegularExpression orderBy(QStringLiteral("^\\s*order\\s+by\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    if (!lines.isEmpty() && orderBy.match(lines.last()).hasMatch()) lines.removeLast();
    return lines;
}

// MoneySum(x): the sum of x in ten-thousandths, each value rounded first, as the grids' footers add.
void moneySumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // SQLite zero-fills the aggregate context on its first use, so the sum starts at 0. A null
    // context means the allocation failed.
    auto* sum = static_cast<qint64*>(sqlite3_aggregate_context(ctx, sizeof(qint64)));
    if (!sum) return;
    Money m;
    switch (sqlite3_value_type(argv[0])) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            m = Money::fromDouble(sqlite3_value_double(argv[0]));
            break;
        case SQLITE_TEXT:
            m = Money::fromVariant(QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_value_text(argv[0])), sqlite3_value_bytes(argv[0])));
            break;
        // NULL and blob values are left out of the sum.
        default:
            return;
    }
    Money total = Money::fromRaw(*sum);
    total += m;
    *sum = total.raw();
}

void moneySumFinal(sqlite3_context* ctx) {
    // Size 0 asks for no allocation, so a result without rows gives null here and the sum is 0.
    auto* sum = static_cast<qint64*>(sqlite3_aggregate_context(ctx, 0));
    sqlite3_result_int64(ctx, sum ? *sum : 0);
}

}  // namespace

// The counter is shared so that worker closures can keep it alive and read it.
BackgroundRows::BackgroundRows(QObject* parent)
    : QObject(parent), ticket_(std::make_shared<std::atomic<quint64>>(0)) {}

BackgroundRows::~BackgroundRows() {
    stop();
    if (rowsThread_) {
        rowsThread_->quit();
        rowsThread_->wait();
    }
    for (QThread* t : std::as_const(threads_)) {
        t->wait();
        delete t;
    }
}

void BackgroundRows::stop() {
    // Raising the counter makes every pending delivery of older runs drop itself.
    ticket_->fetch_add(1);
    running_ = false;
    cancelOlderRuns();
}

void BackgroundRows::cancelOlderRuns() {
    // The worker's StatementCancel is asked to stop any run with an older ticket.
    if (rowsWorker_) rowsWorker_->cancel.cancelOlderThan(ticket_->load());
}

// Each totals job runs on a thread of its own, which is removed from threads_ and deleted once it
// finishes.
void BackgroundRows::launch(std::function<void()> job) {
    QThread* t = QThread::create(std::move(job));
    threads_ << t;
    connect(t, &QThread::finished, this, [this, t] {
        threads_.removeOne(t);
        t->deleteLater();
    });
    t->start();
}

void BackgroundRows::launchRows(std::function<void(RowsWorker*)> job) {
    if (!rowsThread_) {
        // Created on the first start. The worker has no parent so that it can be moved to the
        // thread.
        rowsThread_ = new QThread(this);
        rowsWorker_ = new RowsWorker;
        rowsWorker_->moveToThread(rowsThread_);
        // Goes on the rows' thread, which made its connection.
        connect(rowsThread_, &QThread::finished, rowsWorker_, [w = rowsWorker_] { delete w; });
        rowsThread_->start();
    }
    // Jobs are queued on the rows thread and run one after another in the order started. An older
    // job stops quickly once its ticket is stale.
    QMetaObject::invokeMethod(
        rowsWorker_, [w = rowsWorker_, job = std::move(job)] { job(w); }, Qt::QueuedConnection);
}

void BackgroundRows::start(const QSqlDatabase& db, const Statement& st, const QStringList& sumFields) {
    // This run's ticket is the counter after the increment; for example, a counter at 4 gives
    // ticket 5.
    const quint64 ticket = ticket_->fetch_add(1) + 1;
    running_ = true;
    cancelOlderRuns();
    const QString source = db.connectionName();
    // A change in any of these parts makes the worker open a new connection.
    const QString key = QStringList{db.driverName(), db.databaseName(),          db.connectOptions(),
                                    db.hostName(),   QString::number(db.port()), db.userName()}
                            .join(QLatin1Char('\n'));
    auto latest = ticket_;
    // Tells on the interface thread, unless another run has started meanwhile.
    auto tell = [this, ticket](auto&& what) {
        QMetaObject::invokeMethod(
            this,
            [this, ticket, what = std::forward<decltype(what)>(what)] {
                if (current(ticket)) what();
            },
            Qt::QueuedConnection);
    };
    auto fail = [this, tell](const QString& text) {
        tell([this, text] {
            running_ = false;
            // Raising the counter also drops whatever the other worker of this run still sends.
            ticket_->fetch_add(1);  // the other worker's results no longer count
            emit failed(text);
        });
    };

    // The totals by a statement of their own, for a result of many pages: they are there long before
    // its last rows. A short result is summed as it is read.
    std::function<void()> totalsJob = [=, this] {
        try {
            // The totals job opens a fresh connection each time and closes it when the job ends.
            WorkerConnection connection(source);
            const QSqlDatabase wdb = connection.db();
            sqlite3* h = sqliteHandle(wdb);
            if (sqlite3_create_function_v2(h, "MoneySum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                           nullptr, &moneySumStep, &moneySumFinal, nullptr) != SQLITE_OK)
                throw DbError(QString::fromUtf8(sqlite3_errmsg(h)));
            Interrupt interrupt{latest.get(), ticket};
            sqlite3_progress_handler(h, 1000, &Interrupt::check, &interrupt);
            const QStringList inner = withoutOrderBy(st.lines);
            QStringList present;  // the fields asked for that the statement gives
            {
                // The probe is prepared only to read the column names, and it is finalized at the
                // end of this block.
                sqlite3_stmt* probe = prepareBound(wdb, h, inner.join(QLatin1Char('\n')), st.params);
                Finalize finalize{probe};
                for (int i = 0; i < sqlite3_column_count(probe); ++i) {
                    const QString name = QString::fromUtf8(sqlite3_column_name(probe, i));
                    if (sumFields.contains(name, Qt::CaseInsensitive)) present << name;
                }
            }
            QHash<QString, Money> totals;
            for (const QString& f : sumFields) totals.insert(f, Money());
            // When no requested field is present, zero totals are reported at once.
            if (present.isEmpty()) return tell([this, totals] { emit totalsKnown(totals); });
            QStringList sums;
            for (const QString& f : std::as_const(present))
                sums << QStringLiteral("MoneySum(%1)").arg(quotedName(f));
            // Example: with 数量 and 金额 both present, the outer statement selects MoneySum of each
            // quoted name from the inner statement.
            const QString text = QStringLiteral("SELECT %1 FROM (\n%2\n)")
                                     .arg(sums.join(QStringLiteral(", ")), inner.join(QLatin1Char('\n')));
            sqlite3_stmt* stmt = prepareBound(wdb, h, text, st.params);
            Finalize finalize{stmt};
            const int rc = sqlite3_step(stmt);
            // An aggregate without GROUP BY yields one row, so anything else is an error or an
            // interrupt; an interrupted, stale run returns silently.
            if (rc != SQLITE_ROW) {
                if (!current(ticket)) return;
                throw databaseError(wdb, rc, QString::fromUtf8(sqlite3_errmsg(h)));
            }
            // Each present column's fixed-point result is stored under every requested spelling
            // that matches it case-insensitively.
            for (int i = 0; i < present.size(); ++i)
                for (const QString& f : sumFields)
                    if (f.compare(present[i], Qt::CaseInsensitive) == 0)
                        totals[f] = Money::fromRaw(sqlite3_column_int64(stmt, i));
            tell([this, totals] { emit totalsKnown(totals); });
        } catch (const DbError& e) {
            if (current(ticket)) fail(e.text());
        }
    };

    // The rows, summed as they are read.
    launchRows([=, this](RowsWorker* worker) {
        try {
            const QSqlDatabase wdb = worker->connection(source, key);
            sqlite3* h = sqliteHandle(wdb);
            QHash<QString, Money> totals;
            for (const QString& f : sumFields) totals.insert(f, Money());
            QList<std::pair<int, QString>> summed;  // column, field
            QElapsedTimer sincePage;
            sincePage.start();
            int shown = 0;
            bool totalsStarted = false;
            std::optional<Packer> packer;
            // Sends the page packed so far; a result of many pages has its totals taken beside it.
            auto send = [&] {
                tell([this, page = packer->take()] { emit pageArrived(page); });
                sincePage.restart();
                // Only from the second page on, once per run, on the SQLite path and with summed
                // fields. The launch is decided on the interface thread and skipped if the run has
                // ended meanwhile.
                if (shown > 0 && !totalsStarted && h && !summed.isEmpty()) {
                    totalsStarted = true;
                    tell([this, totalsJob] {
                        if (running_) launch(totalsJob);
                    });
                }
            };
            auto columnsAre = [&](const QStringList& names) {
                tell([this, names] { emit columnsKnown(names); });
                for (int i = 0; i < names.size(); ++i)
                    for (const QString& f : sumFields)
                        if (f.compare(names[i], Qt::CaseInsensitive) == 0) summed << std::pair(i, f);
                // Packer needs the column count before the first row.
                packer.emplace(int(names.size()));
            };
            if (h) {
                Interrupt interrupt{latest.get(), ticket};
                sqlite3_progress_handler(h, 1000, &Interrupt::check, &interrupt);
                sqlite3_stmt* stmt = prepareBound(wdb, h, st.text(), st.params);
                Finalize finalize{stmt};
                const int columns = sqlite3_column_count(stmt);
                QStringList names;
                for (int i = 0; i < columns; ++i) names << QString::fromUtf8(sqlite3_column_name(stmt, i));
                columnsAre(names);
                for (;;) {
                    const int rc = sqlite3_step(stmt);
                    if (rc == SQLITE_DONE) break;
                    if (rc != SQLITE_ROW) {
                        if (!current(ticket)) return;
                        throw databaseError(wdb, rc, QString::fromUtf8(sqlite3_errmsg(h)));
                    }
                    // SQLite types each value, not each column, so the type is read cell by cell.
                    for (int i = 0; i < columns; ++i) {
                        switch (sqlite3_column_type(stmt, i)) {
                            case SQLITE_INTEGER:
                                packer->integer(sqlite3_column_int64(stmt, i));
                                break;
                            case SQLITE_FLOAT:
                                packer->real(sqlite3_column_double(stmt, i));
                                break;
                            case SQLITE_NULL:
                                packer->null();
                                break;
                            case SQLITE_BLOB:
                                packer->blob(static_cast<const char*>(sqlite3_column_blob(stmt, i)),
                                             sqlite3_column_bytes(stmt, i));
                                break;
                            default:
                                packer->text(i, reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                             sqlite3_column_bytes(stmt, i));
                        }
                    }
                    for (const auto& [i, f] : std::as_const(summed)) {
                        const int type = sqlite3_column_type(stmt, i);
                        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
                            totals[f] += Money::fromDouble(sqlite3_column_double(stmt, i));
                        else if (type == SQLITE_TEXT)
                            totals[f] += Money::fromVariant(
                                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                                                  sqlite3_column_bytes(stmt, i)));
                    }
                    packer->endRow();
                    const int rows = packer->rows();
                    // Example: the first page goes at 64 rows; later pages go at 16384 rows, or at
                    // a multiple of 16 rows once 100 ms have passed. The multiple of 16 limits
                    // clock reads.
                    if ((shown == 0 && rows >= kFirstPageRows) || rows >= kPageRows ||
                        ((rows & 15) == 0 && sincePage.elapsed() >= kPageEveryMs)) {
                        // A stale run stops here without sending anything.
                        if (!current(ticket)) return;
                        send();
                        shown += rows;
                    }
                }
            } else {
                // Registers this run for cancellation on the server; the guard ends the
                // registration on every way out.
                worker->cancel.began(ticket);
                const auto ended = qScopeGuard([worker] { worker->cancel.ended(); });
                if (!current(ticket)) return;
                QSqlQuery q = exec(wdb, st);
                const QSqlRecord rec = q.record();
                QStringList names;
                for (int i = 0; i < rec.count(); ++i) names << rec.fieldName(i);
                columnsAre(names);
                while (q.next()) {
                    if (!current(ticket)) return;
                    for (int i = 0; i < names.size(); ++i) {
                        const QVariant v = q.value(i);
                        if (v.isNull())
                            packer->null();
                        else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
                            packer->real(v.toDouble());
                        else if (isNumberValue(v))
                            packer->integer(v.toLongLong());
                        else if (v.typeId() == QMetaType::QByteArray) {
                            const QByteArray b = v.toByteArray();
                            packer->blob(b.constData(), int(b.size()));
                        } else {
                            const QByteArray b = v.toString().toUtf8();
                            packer->text(i, b.constData(), int(b.size()));
                        }
                    }
                    for (const auto& [i, f] : std::as_const(summed))
                        totals[f] += Money::fromVariant(q.value(i));
                    packer->endRow();
                    const int rows = packer->rows();
                    // This path has no time rule.
                    if ((shown == 0 && rows >= kFirstPageRows) || rows >= kPageRows) {
                        send();
                        shown += rows;
                    }
                }
            }
            // The last page, which may be empty and is then dropped by PagedRows::append, the end
            // of the run, the row-by-row totals and finished go out in one queued call. These
            // totals follow any earlier ones from the totals job.
            tell([this, last = packer->take(), totals] {
                emit pageArrived(last);
                running_ = false;
                emit totalsKnown(totals);
                emit finished();
            });
        } catch (const DbError& e) {
            if (current(ticket)) fail(e.text());
        }
    });
}

}  // namespace data
