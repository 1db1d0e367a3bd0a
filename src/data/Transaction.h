#pragma once
#include "data/Sql.h"

#include <exception>
#include <type_traits>

namespace data {

// Runs work inside one BEGIN IMMEDIATE transaction (the write lock is taken before anything is read,
// so two copies sharing the file cannot interleave). Commits when work returns; any exception rolls
// everything back and is rethrown. Not re-entrant: work must not open another one.
// Where another copy holds the file, this one waits (data/BusyWait.h): at BEGIN for its writer, at
// COMMIT for its readers. Keep work short and read nothing large in it: the other copies wait as long.
template <typename Work>
auto inWriteTransaction(const QSqlDatabase& db, Work&& work) -> std::invoke_result_t<Work> {
    execRaw(db, QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
            work();
            commit(db);
        } else {
            auto result = work();
            commit(db);
            return result;
        }
    } catch (...) {
        try {
            execRaw(db, QStringLiteral("ROLLBACK"));
        } catch (...) {
            // The failed COMMIT or statement may already have ended the transaction.
        }
        throw;
    }
}

}  // namespace data
