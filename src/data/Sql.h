#pragma once
#include "data/DbError.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <initializer_list>

struct sqlite3;
struct sqlite3_stmt;

namespace data {

// A statement is a list of lines joined with line breaks, with named parameters (":kmc") that are
// always bound, never pasted into the text.
struct Statement {
    QStringList lines;
    QVariantMap params;

    Statement() = default;
    Statement(std::initializer_list<QString> l) : lines(l) {}
    Statement& line(const QString& l) {
        lines << l;
        return *this;
    }
    Statement& bind(const QString& name, const QVariant& value) {
        params.insert(name, value);
        return *this;
    }
    QString text() const { return lines.join(QLatin1Char('\n')); }
};

// Runs the statement on db; any refusal throws DbError (in the user's words, see below).
QSqlQuery exec(const QSqlDatabase& db, const Statement& st);
// The first column of the first row, or an invalid QVariant when there is no row.
QVariant scalar(const QSqlDatabase& db, const Statement& st);
// Every row as field name -> value.
QList<QVariantMap> rows(const QSqlDatabase& db, const Statement& st);
// Reads only `columns` (by name, case-insensitive) of every row of st straight from SQLite, without
// making values of the other columns: for statements that give very many rows. onRow gets the values in
// the order of `columns`; it returns false to stop early. Throws DbError like exec.
void scanColumns(const QSqlDatabase& db, const Statement& st, const QStringList& columns,
                 const std::function<bool(const QVariant* values)>& onRow);
// A table or column name as a quoted identifier ("name", a quote in it doubled), for statements built
// from names.
QString quotedName(const QString& identifier);
// Runs a raw text with no parameters (pragmas, BEGIN/COMMIT, schema scripts statement by statement).
void execRaw(const QSqlDatabase& db, const QString& sql);
// COMMIT; when another copy's long read keeps it waiting past the limit, the user may have it tried again
// (the transaction stays open meanwhile). Throws DbError.
void commit(const QSqlDatabase& db);

// Every statement helper above waits for a file that another copy of the program has locked (see
// data/BusyWait.h) and throws DbError in the user's words: describeDatabaseError.

// What the user reads when SQLite refuses: what happened to which file and what to do, with SQLite's
// own words (databaseText) as the last line. code is SQLite's result code; 0 when unknown, then the
// text tells.
QString describeDatabaseError(int code, const QString& databaseText, const QString& file);
// Prepares `text` on db's SQLite connection h and binds its :names from params (a name may be given with
// or without its colon); the caller finalizes the statement. A refusal is thrown as the file's DbError.
sqlite3_stmt* prepareBound(const QSqlDatabase& db, sqlite3* h, const QString& text,
                           const QVariantMap& params);
// The DbError for a refusal that SQLite reported on db (code and text as Qt or sqlite3_errmsg gave them).
DbError databaseError(const QSqlDatabase& db, int code, const QString& databaseText);
// The file db is (or was to be) opened on, with native separators; empty when it has none.
QString databaseFile(const QSqlDatabase& db);
// What a statement on a connection that is not open says: which file could not be opened, and why.
QString notOpenText(const QSqlDatabase& db);

// Text of a value as the grids and statements see it: Null stays an empty string.
inline QString textOf(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

// A value that holds a number (as the database returns REAL and INTEGER columns).
inline bool isNumberValue(const QVariant& v) {
    switch (v.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return true;
        default:
            return false;
    }
}

}  // namespace data
