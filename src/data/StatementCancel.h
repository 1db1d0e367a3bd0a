#pragma once
#include <QSqlDatabase>

#include <atomic>
#include <mutex>

namespace data {

// Lets another thread stop the statement that one thread runs on its server connection: libpq's cancel
// request, which the server answers by ending the statement with "canceling statement due to user
// request" (a DbError of code SQLITE_INTERRUPT). On a file's connection it sends nothing: there SQLite's
// progress handler compares `running()` with the latest ticket and stops the statement within a few
// thousand steps.
//
// The running thread brackets each statement that may be stopped with `began(ticket)` and `ended()`;
// `cancelOlderThan(ticket)` from any thread stops the running statement if it was begun for an older
// ticket, and nothing else: a statement begun later, or the connection's own reads between statements,
// are never hit.
class StatementCancel {
  public:
    StatementCancel() = default;
    ~StatementCancel();
    StatementCancel(const StatementCancel&) = delete;
    StatementCancel& operator=(const StatementCancel&) = delete;

    // On the connection's thread, once it is open (again after it was opened anew); a closed
    // connection or none clears it.
    void attach(const QSqlDatabase& db);
    void began(quint64 ticket);
    void ended();
    // Any thread.
    void cancelOlderThan(quint64 ticket);
    quint64 running() const { return running_.load(); }  // the ticket of the statement under way, or 0

  private:
    void detach();
    std::mutex mutex_;
    std::atomic<quint64> running_{0};  // written under mutex_
    void* serverCancel_ = nullptr;  // libpq's PGcancel of a server connection
};

}  // namespace data
