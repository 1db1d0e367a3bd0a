#include "data/StatementCancel.h"

#include <libpq-fe.h>
#include <QSqlDriver>
#include <QVariant>

namespace data {

StatementCancel::~StatementCancel() {
    detach();
}

void StatementCancel::attach(const QSqlDatabase& db) {
    detach();
    if (!db.isOpen() || !db.driver()) return;
    const QVariant h = db.driver()->handle();
    if (!h.isValid()) return;
    const std::lock_guard lock(mutex_);
    // The driver names libpq's connection by its struct.
    if (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0) return;
    if (PGconn* conn = *static_cast<PGconn* const*>(h.data())) serverCancel_ = PQgetCancel(conn);
}

void StatementCancel::detach() {
    const std::lock_guard lock(mutex_);
    if (serverCancel_) PQfreeCancel(static_cast<PGcancel*>(serverCancel_));
    serverCancel_ = nullptr;
}

void StatementCancel::began(quint64 ticket) {
    const std::lock_guard lock(mutex_);
    running_ = ticket;
}

void StatementCancel::ended() {
    const std::lock_guard lock(mutex_);
    running_ = 0;
}

// Holding the lock, the statement cannot end and another begin before the request is out: a request
// that reaches the server after the statement ended finds it idle, which the server ignores.
void StatementCancel::cancelOlderThan(quint64 ticket) {
    const std::lock_guard lock(mutex_);
    if (running_ == 0 || running_ >= ticket || !serverCancel_) return;
    char why[256];
    PQcancel(static_cast<PGcancel*>(serverCancel_), why, int(sizeof why));
}

}  // namespace data
