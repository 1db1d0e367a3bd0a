#include "data/BusyWait.h"

#include "data/DbError.h"
#include "data/Sql.h"

#include <sqlite3.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <iterator>

namespace data {

namespace {

std::atomic<BusyObserver*> observer{nullptr};
std::atomic<int> noticeMs{BusyLimits{}.noticeMs};
std::atomic<int> giveUpMs{BusyLimits{}.giveUpMs};

// One wait at a time per thread: SQLite calls the handler from inside the statement that waits.
struct Wait {
    QElapsedTimer since;
    bool told = false;    // the observer was told that this wait began
    bool gaveUp = false;  // the last wait ran out of time
    qint64 waitedMs = 0;
};
thread_local Wait wait;

constexpr int kLongestStepMs = 20;

bool onUserThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

sqlite3* handleOf(const QSqlDatabase& db) {
    if (!db.isOpen() || !db.driver()) return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(h.data());
}

QString fileOf(sqlite3* handle) {
    const char* name = sqlite3_db_filename(handle, "main");
    return name ? QDir::toNativeSeparators(QString::fromUtf8(name)) : QString();
}

// Short sleeps first (a commit of another copy is usually over within milliseconds), then steps of
// 20 ms: a copy that writes in a row of short transactions (a large import) leaves a pause between
// them longer than that, and a waiting copy gets its turn in it.
int onBusy(void* arg, int count) {
    if (count == 0) wait.since.start();
    const qint64 waited = wait.since.elapsed();
    const int limit = giveUpMs.load();
    if (waited >= limit) {
        wait.gaveUp = true;
        wait.waitedMs = waited;
        return 0;
    }
    if (!wait.told && waited >= noticeMs.load() && onUserThread()) {
        if (BusyObserver* o = observer.load()) {
            wait.told = true;
            o->waitStarted(fileOf(static_cast<sqlite3*>(arg)));
        }
    }
    static constexpr int steps[] = {1, 2, 5, 10, 15};
    const int step = count < int(std::size(steps)) ? steps[count] : kLongestStepMs;
    QThread::msleep(ulong(std::clamp<qint64>(limit - waited, 1, step)));
    return 1;
}

void endWait() {
    if (!wait.told) return;
    wait.told = false;
    if (BusyObserver* o = observer.load()) o->waitEnded();
}

bool askAgain(const QSqlDatabase& db, const DbError& e, RetryWhen when) {
    if (e.code() != SQLITE_BUSY || !wait.gaveUp || !onUserThread()) return false;
    BusyObserver* o = observer.load();
    if (!o) return false;
    // A statement inside a transaction is not run again on its own (the transaction's commit is).
    if (inTransaction(db) != (when == RetryWhen::TransactionOpen)) return false;
    return o->retryAfterLongWait(databaseFile(db), int((wait.waitedMs + 500) / 1000));
}

}  // namespace

void setBusyObserver(BusyObserver* o) {
    observer.store(o);
}
BusyObserver* busyObserver() {
    return observer.load();
}

BusyLimits busyLimits() {
    return {noticeMs.load(), giveUpMs.load()};
}
void setBusyLimits(const BusyLimits& limits) {
    noticeMs.store(limits.noticeMs);
    giveUpMs.store(limits.giveUpMs);
}

void installBusyHandler(const QSqlDatabase& db) {
    if (sqlite3* handle = handleOf(db)) sqlite3_busy_handler(handle, &onBusy, handle);
}

bool inTransaction(const QSqlDatabase& db) {
    sqlite3* handle = handleOf(db);
    return handle && sqlite3_get_autocommit(handle) == 0;
}

void runWaiting(const QSqlDatabase& db, const std::function<void()>& attempt, RetryWhen when) {
    for (;;) {
        wait.gaveUp = false;
        try {
            attempt();
            endWait();
            return;
        } catch (const DbError& e) {
            endWait();
            if (!askAgain(db, e, when)) throw;
        }
    }
}

}  // namespace data
