#pragma once
#include "data/Database.h"
#include "data/DbError.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// The one place where trfp.mdb (SQLite) and a PostgreSQL server differ. The program's statements are
// written in SQLite's dialect; on a server connection the statement helpers (data/Sql.h) hand them to
// serverStatementText first, and the few things that are not statements (the schema version, a new
// row's key, column types, the write lock, the error texts) are asked here by connection.
namespace data {

// A statement written for SQLite as the server reads it, with the same meaning:
//   Date(), Now()          the workstation's today and now (data::today(), data::now()) as text literals
//   like                   ilike (SQLite's LIKE ignores the case of A to Z)
//   x [not] glob 'pat'     x ~ / !~ the same pattern as an anchored regular expression
//   char(n)                chr(n)
//   trim(x)                trfp_trim(x): also of a number, as its text (SQLite's columns hold either)
//   json_each(:keys)       trfp_json_keys(:keys): the integer keys of a JSON array, as column value
//   cast(x as real)        cast(x as double precision)
//   where 0                where false
//   "Name", [Name]         "name": the server's names are lower case (Chinese names are kept)
//   +column                column (SQLite's sign that keeps an index out of a plan)
//   from (select ...)      from (select ...) AS trfp_subN (the server wants a statement in brackets named)
//   ... group by k         ... group by k ORDER BY k, when the statement has no order of its own
//                          (SQLite gives groups in the order of their keys)
//   the note search's "select rowid from shd_fts where shd_fts match :q"
//                          the trigram-indexed "select id from shd_search where 文本 ilike <phrase>"
// Texts in quotes, comments and parameters are kept as they are. Everything else (ifnull, instr,
// substr, group_concat, Year, Month, CDate, Str, Nz, round ...) are functions the schema makes.
QString serverStatementText(const QString& sqliteText, const QDate& today, const QDateTime& now);

// The text to run on db: unchanged on SQLite, serverStatementText with the program's clock on a server.
QString statementText(const QSqlDatabase& db, const QString& sqliteText);

// The key the row just inserted by q was given (the table's integer key left empty in the insert).
QVariant insertedKey(const QSqlDatabase& db, const QSqlQuery& q);

// Declared type of each column of table, by lower-case name ("REAL", "TEXT", "double precision" ...);
// empty when the table is unknown. Reads nothing that could fail a transaction.
QHash<QString, QString> columnTypes(const QSqlDatabase& db, const QString& table);

// The schema and migrations for the server (sql/pg/), numbered as builtInMigrations(), and the
// program's server functions (made again by every migration and by createServerDatabase).
QList<Migration> serverMigrations();
QString serverFunctions();

// The statement that takes the write lock at the start of a write transaction on a server (what
// BEGIN IMMEDIATE is on the file): one lock for every writer of the database, held to COMMIT or ROLLBACK.
// Readers never wait for it.
QString serverWriteLockStatement();

// The DbError for a refusal that Qt reports on db (either dialect), in the user's words.
DbError databaseRefusal(const QSqlDatabase& db, const QSqlError& e);

// A refusal of the server (QPSQL gives the SQLSTATE as the native code) as SQLite's result code, so
// that describeDatabaseError words it as it words the file's; the server's own text stays its last line.
// Returns 0 for a SQLSTATE the table does not know.
int sqliteCodeOfServerState(const QString& sqlState);
// The server's message without its "ERROR:" prefix, with its DETAIL line (the key a UNIQUE refusal names).
QString serverErrorText(const QString& databaseText);

// The notification a server sends to every connection that listens when notes, lines, customers or
// goods are written (LISTEN trfp_changed); on a file PRAGMA data_version tells the same.
inline constexpr const char* kChangeChannel = "trfp_changed";

}  // namespace data
