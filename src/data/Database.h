#pragma once
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include "data/ServerSettings.h"

namespace data {

// One step of the schema: the statements that take a file from version `version - 1` to `version`.
struct Migration {
    int version;
    QString sql;  // statements separated by ";" at line ends
};

// A schema file among the program's resources. Throws DbError when it cannot be read.
QString schemaResource(const QString& path);
// The schema of a folder of the program's resources (":/data/sql", or ":/data/sql/pg" for a server): its
// schema.sql as version 1 and every numbered file NNN_*.sql after it.
QList<Migration> migrationsIn(const QString& folder);
// The program's schema: the baseline schema.sql (version 1) and every numbered file after it.
QList<Migration> builtInMigrations();
int currentSchemaVersion();  // the version this program writes and understands

// Opens an existing database file of this program read-write (never creates it), with the wait for
// other copies (data/BusyWait.h), the rollback journal, the program's SQL functions, and the schema
// brought up to date (a copy of an older file is kept as <file>.bak-<version> first). A file that does
// not hold this program's schema (an empty file, not SQLite, another program's database, a file
// without our schema version) is refused and left exactly as it was. Throws DbError in the user's
// words; on failure the named connection is left registered and closed, and openFailure() tells why.
QSqlDatabase openDatabase(const QString& path, const QString& connectionName);
// Why the last openDatabase on this connection name failed (naming the file); empty after a success.
QString openFailure(const QString& connectionName);

// Creates a new database file (refuses an existing one) with the current schema, for the tool that
// makes the delivered file and for tests.
QSqlDatabase createDatabase(const QString& path, const QString& connectionName);

// Applies the migrations above the file's version in one transaction, after copying the file aside
// under the write lock. A file newer than the last migration is refused, and so is a file with tables
// but no schema version (it is not ours).
void migrate(QSqlDatabase& db, const QString& path, const QList<Migration>& migrations);

int schemaVersion(const QSqlDatabase& db);

// Connects to this program's database on a PostgreSQL server (QPSQL), as openDatabase opens a file:
// an unreachable server, a refused login, a missing database or one that does not hold this program's
// schema are refused with a Chinese DbError naming the server; otherwise the schema is brought up to date
// by the same numbered migrations (in the server's dialect) and the connection is ready for every
// statement of the program. On failure the named connection stays registered and closed, and
// openFailure() tells why.
QSqlDatabase openServerDatabase(const ServerSettings& settings, const QString& connectionName);

// Puts the current schema, with the program's server functions, into an EMPTY database on the server
// (one with tables of its own is refused), for tests and the copy tool.
QSqlDatabase createServerDatabase(const ServerSettings& settings, const QString& connectionName);
// createServerDatabase for a database without tables, openServerDatabase for one with tables: the copy
// tool's target.
QSqlDatabase openOrCreateServerDatabase(const ServerSettings& settings, const QString& connectionName);

// Another connection, named connectionName, to the database that the connection sourceConnection names
// is connected to (a worker thread's; another workstation's in a benchmark), ready for the program's
// statements as that one is: on a file the wait for other copies and the SQL functions, on a server the
// lock wait. May be called on another thread than the source's. Throws DbError in the user's words;
// then the name is not left registered.
QSqlDatabase openCopyOf(const QString& sourceConnection, const QString& connectionName);

// True for a connection to a PostgreSQL server (QPSQL), false for trfp.mdb (QSQLITE).
bool isServer(const QSqlDatabase& db);

// Splits a script at the ";" that end its lines and runs each statement.
void runScript(const QSqlDatabase& db, const QString& script);

}  // namespace data
