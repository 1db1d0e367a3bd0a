#pragma once
#include <QSqlDatabase>
#include <QString>
#include <functional>

// Several copies of the program share one file. A statement that finds the file locked by another copy
// waits for it: it sleeps in short steps, tells an observer after a moment (the program shows a wait
// cursor and a status text), and gives up only after a long wait, longer than any normal save or report
// read of another copy; the observer may then ask the user whether to try again.
namespace data {

class DbError;

class BusyObserver {
  public:
    virtual ~BusyObserver() = default;
    // A statement on the user's thread has waited BusyLimits::noticeMs for the file.
    virtual void waitStarted(const QString& file) = 0;
    // That wait is over: the statement ran, or it gave up.
    virtual void waitEnded() = 0;
    // A statement gave up after BusyLimits::giveUpMs; true runs the same statement again, with a new wait.
    virtual bool retryAfterLongWait(const QString& file, int waitedSeconds) = 0;
};

// Not owned; nullptr (tools, most tests): nobody is told, and a statement that gives up fails.
void setBusyObserver(BusyObserver* observer);
BusyObserver* busyObserver();

struct BusyLimits {
    int noticeMs = 300;
    int giveUpMs = 30000;
};
BusyLimits busyLimits();
void setBusyLimits(const BusyLimits& limits);  // tests shorten the wait

// Puts our waiting on an open connection, in place of SQLite's fixed busy timeout.
void installBusyHandler(const QSqlDatabase& db);
// How long a copy that writes many transactions in a row pauses between them, so that copies waiting
// for the file get their turn (they look again at least this often).
constexpr int kTurnPauseMs = 50;

// True while db is inside a transaction (BEGIN ... not yet committed or rolled back).
bool inTransaction(const QSqlDatabase& db);

// When a failed attempt may be run again after the user said so.
enum class RetryWhen {
    OutsideTransaction,  // a statement on its own; inside a transaction the transaction decides
    TransactionOpen,     // COMMIT: SQLite keeps the transaction open when the commit had to give up
};

// Runs attempt. When it fails because the file stayed locked for the whole wait, on the user's thread,
// the observer is asked and attempt runs again on yes; otherwise the DbError goes on to the caller.
// The observer's wait is ended after every attempt.
void runWaiting(const QSqlDatabase& db, const std::function<void()>& attempt,
                RetryWhen when = RetryWhen::OutsideTransaction);

}  // namespace data
