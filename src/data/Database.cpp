/*
 * Opens, checks, creates and upgrades the program's database, which is either a SQLite file or a
 * PostgreSQL server database. A file is checked in order: it must exist, start with SQLite's
 * header, hold the baseline tables and a schema version, and be writable; only then is it migrated
 * inside a write transaction, after a backup copy. The server path mirrors this with its own
 * version table and its own scripts. A failed open records its text by connection name for
 * openFailure and leaves a closed connection under that name. openCopyOf clones an open connection
 * for another thread.
 */
#include "data/Database.h"

#include "data/BusyWait.h"
#include "data/DbError.h"
#include "data/Dialect.h"
#include "data/Sql.h"
#include "data/SqlFunctions.h"
#include "data/Transaction.h"

#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>

// The schema files are a resource of this static library; it must be registered by hand.
static void initDataResources() {
    // Q_INIT_RESOURCE may not be used inside a namespace, so it is wrapped here. schemaResource
    // calls it once, through a function-local static.
    Q_INIT_RESOURCE(data);
}

namespace data {

namespace {

// SQLite's own wait, until ours is installed (and on connections that copy these options elsewhere).
constexpr int kBusyTimeoutMs = 5000;

// setOpenFailure and openFailure both take this lock, so an open on one thread and a question on
// another don't race on the hash.
QMutex failuresLock;
QHash<QString, QString> failures;  // connection name -> why its file could not be opened

// An empty text removes the entry, so a later successful open forgets an earlier failure.
void setOpenFailure(const QString& connectionName, const QString& text) {
    QMutexLocker lock(&failuresLock);
    if (text.isEmpty())
        failures.remove(connectionName);
    else
        failures.insert(connectionName, text);
}

QString shownPath(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

QString uriOf(const QString& path, const char* mode) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
           QStringLiteral("?mode=") + QLatin1String(mode);
}

// A file that is not this program's database: refused, and neither used nor changed.
DbError notOurs(const QString& path, const QString& why) {
    return DbError(QStringLiteral("文件 %1 不是本程序的数据库（%2），程序没有使用它，也没有改动它。\n"
                                  "请换回本程序的数据库文件 trfp.mdb（或从备份恢复）后再启动程序。")
                       .arg(shownPath(path), why));
}

// Any earlier connection of this name is removed first, so addDatabase starts from a fresh one.
QSqlDatabase connect(const QString& path, const QString& connectionName, const char* mode) {
    if (QSqlDatabase::contains(connectionName)) QSqlDatabase::removeDatabase(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(uriOf(path, mode));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open()) {
        const QSqlError e = db.lastError();
        // nativeErrorCode carries SQLite's result code as text. The database's own message is
        // preferred over Qt's when it has one.
        throw databaseError(db, e.nativeErrorCode().toInt(),
                            e.databaseText().isEmpty() ? e.text() : e.databaseText());
    }
    // Replaces the five-second timeout set in the options as soon as the connection is open.
    installBusyHandler(db);
    return db;
}

// sqlite3_db_readonly gives 1 for read-only, 0 for read-write and -1 when the handle has no
// "main"; only 1 counts as read-only.
bool isReadOnly(const QSqlDatabase& db) {
    const QVariant h = db.driver()->handle();
    if (!h.isValid()) return false;
    sqlite3* handle = *static_cast<sqlite3* const*>(h.data());
    return sqlite3_db_readonly(handle, "main") == 1;
}

void prepareConnection(const QSqlDatabase& db) {
    // The rollback journal works on network shares, WAL does not.
    execRaw(db, QStringLiteral("PRAGMA journal_mode=DELETE"));
    execRaw(db, QStringLiteral("PRAGMA foreign_keys=OFF"));
    // SQL functions belong to one connection, which is why openCopyOf registers them again on each
    // clone.
    registerSqlFunctions(db);
}

// Looks at the file's first bytes only: an empty file or one that is not SQLite is never opened.
void refuseForeignFile(const QString& path) {
    QFile f(path);
    // A file that cannot even be read is reported as SQLITE_CANTOPEN, with the system's reason.
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(describeDatabaseError(SQLITE_CANTOPEN, f.errorString(), shownPath(path)),
                      SQLITE_CANTOPEN, f.errorString());
    // Refused before SQLite opens it, since SQLite accepts a zero-byte file as an empty database.
    if (f.size() == 0) throw notOurs(path, QStringLiteral("它是一个空文件，0 字节"));
    static const QByteArray kMagic("SQLite format 3", 16);  // with its terminating zero
    if (f.read(kMagic.size()) != kMagic) throw notOurs(path, QStringLiteral("它不是 SQLite 数据库文件"));
}

// The tables the first version of the schema made: every file of ours has them.
QStringList baselineTables() {
    // Worked out once from the first migration's script, taking each CREATE TABLE name whether
    // quoted or not. For example, CREATE TABLE "cust" ( gives cust.
    static const QStringList tables = [] {
        QStringList out;
        static const QRegularExpression create(QStringLiteral("CREATE\\s+TABLE\\s+\"?([^\\s\"(]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
        auto it = create.globalMatch(builtInMigrations().first().sql);
        while (it.hasNext()) out << it.next().captured(1);
        return out;
    }();
    return tables;
}

// Includes SQLite's own tables of type 'table', such as sqlite_sequence, when the file has them.
QStringList tablesOf(const QSqlDatabase& db) {
    QStringList out;
    for (const QVariantMap& r :
         rows(db, Statement{QStringLiteral("select name from sqlite_master where type='table'")}))
        out << r.value(QStringLiteral("name")).toString();
    return out;
}

// Reads only: a file that is not ours is left as it was.
void requireOurSchema(const QSqlDatabase& db, const QString& path) {
    const int version = schemaVersion(db);
    const QStringList have = tablesOf(db);
    QStringList missing;
    for (const QString& t : baselineTables())
        if (!have.contains(t, Qt::CaseInsensitive)) missing << t;
    // No version and every baseline table missing means an unrelated SQLite file. Tables without a
    // version are reported apart. A file with a version but missing tables gets the missing ones
    // listed.
    if (version <= 0 && missing.size() == baselineTables().size())
        throw notOurs(path, QStringLiteral("其中没有本程序的表"));
    if (version <= 0) throw notOurs(path, QStringLiteral("其中没有本程序的结构版本"));
    if (!missing.isEmpty())
        throw notOurs(path, QStringLiteral("其中缺少表 %1").arg(missing.join(QStringLiteral("、"))));
}

// The checks that only read (header, tables, version) come before prepareConnection and migrate,
// so a foreign file is refused before anything is set on it.
QSqlDatabase openChecked(const QString& path, const QString& connectionName) {
    if (!QFileInfo::exists(path))
        throw DbError(
            QStringLiteral(
                "找不到数据库文件 %1。\n请把数据库文件 trfp.mdb 放回程序所在的文件夹（或从备份恢复）"
                "后再启动程序。")
                .arg(shownPath(path)));
    refuseForeignFile(path);
    // The mode is rw and never rwc: a missing file was already reported above, and rw keeps SQLite
    // from creating one.
    QSqlDatabase db = connect(path, connectionName, "rw");
    try {
        requireOurSchema(db, path);
        prepareConnection(db);
        // Checked after opening, because SQLite opens a file it may read but not write as
        // read-only, even under mode=rw.
        if (isReadOnly(db))
            throw DbError(QStringLiteral("数据库文件 %1 是只读的，无法保存任何资料。请检查文件的权限。")
                              .arg(shownPath(path)));
        migrate(db, path, builtInMigrations());
    } catch (const DbError&) {
        // The connection is closed but stays registered, so openDatabase records the failure
        // against the name and keeps it.
        db.close();
        throw;
    }
    return db;
}

}  // namespace

QString openFailure(const QString& connectionName) {
    QMutexLocker lock(&failuresLock);
    return failures.value(connectionName);
}

QString schemaResource(const QString& path) {
    // The comma expression runs initDataResources on the first call only. A function-local static
    // is initialised once, even across threads.
    static const bool registered = (initDataResources(), true);
    Q_UNUSED(registered);
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw DbError(QStringLiteral("无法读取程序的数据库结构：%1").arg(path));
    return QString::fromUtf8(f.readAll());
}

QList<Migration> migrationsIn(const QString& folder) {
    // Version 1 is always schema.sql. Every other file gets its version from the number before the
    // first underscore: 0003_notes.sql gives 3. A number of 1 or below is skipped. Files come in
    // name order, which is version order only while the numbers have the same width.
    QList<Migration> out{{1, schemaResource(folder + QStringLiteral("/schema.sql"))}};
    const QStringList files = QDir(folder).entryList({QStringLiteral("0*.sql")}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
        const int version = f.section(QLatin1Char('_'), 0, 0).toInt();
        if (version > 1) out << Migration{version, schemaResource(folder + QLatin1Char('/') + f)};
    }
    return out;
}

QList<Migration> builtInMigrations() {
    return migrationsIn(QStringLiteral(":/data/sql"));
}

int currentSchemaVersion() {
    // Takes the last migration to be the highest one, as migrationsIn's name order gives.
    return builtInMigrations().last().version;
}

namespace {
int serverSchemaVersion(const QSqlDatabase& db);
}

int schemaVersion(const QSqlDatabase& db) {
    if (isServer(db)) return serverSchemaVersion(db);
    // user_version is 0 in a file that never set it; the callers read that as "no schema yet".
    return scalar(db, Statement{QStringLiteral("PRAGMA user_version")}).toInt();
}

void runScript(const QSqlDatabase& db, const QString& script) {
    // Comments are removed before splitting, so a ";" inside a comment doesn't end a statement. A
    // statement ends at ";" followed by a line end or the end of the script. For example, "create
    // table a(x);\ninsert into a values(1);" runs as two statements.
    static const QRegularExpression comment(QStringLiteral("--[^\n]*"));
    QString text = script;
    text.remove(comment);
    static const QRegularExpression end(QStringLiteral(";\\s*(\n|$)"));
    for (const QString& st : text.split(end, Qt::SkipEmptyParts)) {
        if (!st.trimmed().isEmpty()) execRaw(db, st);
    }
}

void migrate(QSqlDatabase& db, const QString& path, const QList<Migration>& migrations) {
    const int latest = migrations.isEmpty() ? 0 : migrations.last().version;
    // A file newer than the highest known migration is refused, both before the transaction and
    // again inside it.
    const auto refuseNewer = [&](int have) {
        if (have > latest)
            throw DbError(
                QStringLiteral(
                    "数据库文件 %1 的结构版本是 %2，比本程序认识的版本 %3 新。请使用新版本的程序打开它。")
                    .arg(shownPath(path))
                    .arg(have)
                    .arg(latest));
    };
    const int seen = schemaVersion(db);
    refuseNewer(seen);
    // A file already up to date takes no write lock at all.
    if (seen == latest) return;
    inWriteTransaction(db, [&] {
        // Read again under the write lock: another copy may have brought the file up to date meanwhile.
        const int have = schemaVersion(db);
        refuseNewer(have);
        if (have == latest) return;
        // Version 0 with tables is someone else's file. Version 0 with no tables is a new file
        // from createDatabase, and it gets every migration.
        if (have <= 0 && !tablesOf(db).isEmpty())
            throw notOurs(path, QStringLiteral("其中没有本程序的结构版本"));
        if (have > 0) {
            // Nothing is written yet and no other copy can write now: the copy is the file as it was.
            const QString backup = path + QStringLiteral(".bak-%1").arg(have);
            // A backup of the same version left by an earlier attempt is replaced: upgrading
            // trfp.mdb from version 3 writes trfp.mdb.bak-3. A failed copy throws before any
            // migration has run.
            QFile::remove(backup);
            if (!QFile::copy(path, backup))
                throw DbError(QStringLiteral("升级数据库前无法备份到 %1，数据库没有改动。")
                                  .arg(QDir::toNativeSeparators(backup)));
        }
        // Each migration above the file's version runs in order and sets user_version to its own
        // number, all inside the one write transaction.
        for (const Migration& m : migrations) {
            if (m.version <= have) continue;
            runScript(db, m.sql);
            execRaw(db, QStringLiteral("PRAGMA user_version=%1").arg(m.version));
        }
    });
}

// Records either success or the failure text under the connection name, for openFailure. The
// DbError still goes on to the caller.
QSqlDatabase openDatabase(const QString& path, const QString& connectionName) {
    try {
        QSqlDatabase db = openChecked(path, connectionName);
        setOpenFailure(connectionName, {});
        return db;
    } catch (const DbError& e) {
        setOpenFailure(connectionName, e.text());
        // The connection stays known by its name and file, closed, so that every later statement on it
        // can say which file could not be opened and why.
        if (!QSqlDatabase::contains(connectionName))
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName)
                .setDatabaseName(uriOf(path, "rw"));
        throw;
    }
}

// An existing path is refused, so mode rwc only ever creates a file. The new file has version 0
// and no tables, so migrate runs everything from schema.sql up.
QSqlDatabase createDatabase(const QString& path, const QString& connectionName) {
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("文件 %1 已经存在").arg(QDir::toNativeSeparators(path)));
    QSqlDatabase db = connect(path, connectionName, "rwc");
    prepareConnection(db);
    migrate(db, path, builtInMigrations());
    return db;
}

bool isServer(const QSqlDatabase& db) {
    // A server connection is recognised only by its Qt driver name.
    return db.driverName() == QLatin1String("QPSQL");
}

// --- the program's database on a PostgreSQL server ---------------------------------------------------

namespace {

// On the server the schema version lives in this table, not in user_version.
const QString kServerVersionTable = QStringLiteral("trfp_version");

QString serverName(const ServerSettings& s) {
    // An empty host is shown as localhost: no host and port 5432 give localhost:5432.
    return QStringLiteral("%1:%2").arg(s.host.isEmpty() ? QStringLiteral("localhost") : s.host).arg(s.port);
}

QString shownServerDatabase(const ServerSettings& s) {
    return QStringLiteral("%1（服务器 %2）").arg(s.database, serverName(s));
}

// A server database that is not this program's: refused, and neither used nor changed.
DbError notOursOnServer(const ServerSettings& s, const QString& why) {
    return DbError(
        QStringLiteral(
            "数据库服务器 %1 上的数据库 %2 不是本程序的数据库（%3），程序没有使用它，也没有改动它。\n"
            "请检查程序文件夹中 trfp.server 的 database，或请管理员建好本程序的数据库后再启动程序。")
            .arg(serverName(s), s.database, why));
}

void configureServerConnection(QSqlDatabase& db, const ServerSettings& s) {
    db.setHostName(s.host);
    db.setPort(s.port);
    db.setDatabaseName(s.database);
    db.setUserName(s.user);
    db.setPassword(s.password);
    // libpq's connect_timeout is in seconds, so an unreachable server is given up after about 5 s.
    db.setConnectOptions(QStringLiteral("connect_timeout=5;application_name=trfp"));
}

// Why the server could not be reached or would not let us in, in the user's words.
DbError connectRefusal(const ServerSettings& s, const QSqlError& e) {
    // Sorts the server's English wording into three cases: login refused, database missing, or
    // server unreachable. Whatever the server said is added after the program's own text.
    const QString said = serverErrorText(e.databaseText().isEmpty() ? e.text() : e.databaseText());
    const QString server = serverName(s);
    QString what;
    if (said.contains(QLatin1String("password authentication failed")) ||
        said.contains(QLatin1String("no password supplied")) ||
        (said.contains(QLatin1String("role")) && said.contains(QLatin1String("does not exist"))) ||
        said.contains(QLatin1String("no pg_hba.conf entry")))
        what = QStringLiteral(
                   "数据库服务器 %1 拒绝了用户 %2 的登录。\n请检查程序文件夹中 trfp.server 的 user 和 "
                   "password。")
                   .arg(server, s.user);
    else if (said.contains(QLatin1String("database \"")) && said.contains(QLatin1String("does not exist")))
        what = QStringLiteral(
                   "数据库服务器 %1 上没有数据库 %2。\n请检查程序文件夹中 trfp.server 的 database，"
                   "或请管理员建好本程序的数据库。")
                   .arg(server, s.database);
    else
        what = QStringLiteral(
                   "无法连接数据库服务器 %1。\n请确认服务器已经开启、网络可以连通，"
                   "并检查程序文件夹中 trfp.server 的 host 和 port。")
                   .arg(server);
    return DbError(said.isEmpty() ? what : what + QStringLiteral("\n数据库的提示：") + said);
}

void prepareServerSession(const QSqlDatabase& db) {
    // A lock another workstation holds is waited for as long as the file's busy wait lasts.
    execRaw(db, QStringLiteral("set lock_timeout = %1").arg(busyLimits().giveUpMs));
    execRaw(db, QStringLiteral("set client_min_messages = warning"));
    // The program's database is small beside a server's memory: reading an index in its order costs
    // about what reading the table does. At the default (4) the note list's order was read by sorting
    // every note (600 ms for 200,000 notes, their numbers compared without case) instead of from the
    // index that gives it (75 ms).
    execRaw(db, QStringLiteral("set random_page_cost = 1.1"));
}

QSqlDatabase connectServer(const ServerSettings& s, const QString& connectionName) {
    if (QSqlDatabase::contains(connectionName)) QSqlDatabase::removeDatabase(connectionName);
    // Checked before addDatabase, so a missing driver gets a message telling how to go back to the
    // file, instead of a failed open.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw DbError(
            QStringLiteral("程序文件夹中有 trfp.server，但本机没有安装连接 PostgreSQL 数据库服务器的组件"
                           "（Qt 的 QPSQL 驱动，Debian 软件包 libqt6sql6-psql）。\n请安装它，"
                           "或删除 trfp.server 改用 trfp.mdb。"));
    if (s.database.isEmpty())
        throw DbError(
            QStringLiteral("程序文件夹中的 trfp.server 没有写数据库名（[server] 组的 database）。\n"
                           "请写上数据库服务器上本程序的数据库名后再启动程序。"));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    configureServerConnection(db, s);
    // open fails alike for a refused login and an unreachable server; connectRefusal tells the two
    // apart.
    if (!db.open()) throw connectRefusal(s, db.lastError());
    prepareServerSession(db);
    return db;
}

QStringList serverTables(const QSqlDatabase& db) {
    QStringList out;
    for (const QVariantMap& r :
         rows(db, Statement{
                      QStringLiteral("select table_name from information_schema.tables"),
                      QStringLiteral("where table_schema = current_schema() and table_type = 'BASE TABLE'")}))
        out << r.value(QStringLiteral("table_name")).toString();
    return out;
}

// The schema version of a database whose tables are `tables`.
int serverSchemaVersion(const QSqlDatabase& db, const QStringList& tables) {
    // A database without the version table counts as version 0. createServerDatabase makes the
    // table holding 0, so every migration then runs.
    if (!tables.contains(kServerVersionTable)) return 0;
    return scalar(db, Statement{QStringLiteral("select max(version) from trfp_version")}).toInt();
}

int serverSchemaVersion(const QSqlDatabase& db) {
    return serverSchemaVersion(db, serverTables(db));
}

// Runs a script of the server's own dialect as it stands (functions with bodies hold ";" of their own).
void runServerScript(const QSqlDatabase& db, const QString& script) {
    QSqlQuery q(db);
    if (!q.exec(script)) throw databaseRefusal(db, q.lastError());
}

// serverFunctions runs once per upgrade, before the migrations that are missing.
void migrateServer(const QSqlDatabase& db, const ServerSettings& s) {
    const QList<Migration> migrations = serverMigrations();
    const int latest = migrations.last().version;
    const auto refuseNewer = [&](int have) {
        if (have > latest)
            throw DbError(
                QStringLiteral("数据库 %1 的结构版本是 %2，比本程序认识的版本 %3 新。请使用新版本的程序。")
                    .arg(shownServerDatabase(s))
                    .arg(have)
                    .arg(latest));
    };
    const int before = serverSchemaVersion(db);
    refuseNewer(before);
    if (before == latest) return;
    inWriteTransaction(db, [&] {
        // Read again under the write lock: another workstation may have brought it up to date meanwhile.
        const int have = serverSchemaVersion(db);
        refuseNewer(have);
        if (have == latest) return;
        runServerScript(db, serverFunctions());
        for (const Migration& m : migrations) {
            if (m.version <= have) continue;
            runServerScript(db, m.sql);
            // Sets every row of trfp_version; createServerDatabase inserts just one.
            exec(db, Statement{QStringLiteral("update trfp_version set version = :v")}.bind(
                         QStringLiteral("v"), m.version));
        }
    });
}

void requireOurServerSchema(const QSqlDatabase& db, const ServerSettings& s) {
    const QStringList have = serverTables(db);
    const int version = serverSchemaVersion(db, have);
    QStringList missing;
    // Compared in lower case, because PostgreSQL folds unquoted names: CREATE TABLE Cust is listed
    // as cust.
    for (const QString& t : baselineTables())
        if (!have.contains(t.toLower())) missing << t;
    if (version <= 0 && missing.size() == baselineTables().size())
        throw notOursOnServer(s, QStringLiteral("其中没有本程序的表"));
    if (version <= 0) throw notOursOnServer(s, QStringLiteral("其中没有本程序的结构版本"));
    if (!missing.isEmpty())
        throw notOursOnServer(s, QStringLiteral("其中缺少表 %1").arg(missing.join(QStringLiteral("、"))));
}

// Like openDatabase for a file, keeps a closed connection with the settings under the name, unless
// one is already registered.
void keepClosedServerConnection(const ServerSettings& s, const QString& connectionName) {
    if (QSqlDatabase::contains(connectionName)) return;
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    configureServerConnection(db, s);
}

}  // namespace

QSqlDatabase openServerDatabase(const ServerSettings& settings, const QString& connectionName) {
    try {
        QSqlDatabase db = connectServer(settings, connectionName);
        try {
            requireOurServerSchema(db, settings);
            migrateServer(db, settings);
        } catch (const DbError&) {
            // Closed but still registered, so the outer handler records the failure against this
            // name.
            db.close();
            throw;
        }
        setOpenFailure(connectionName, {});
        return db;
    } catch (const DbError& e) {
        setOpenFailure(connectionName, e.text());
        keepClosedServerConnection(settings, connectionName);
        throw;
    }
}

QSqlDatabase createServerDatabase(const ServerSettings& settings, const QString& connectionName) {
    QSqlDatabase db = connectServer(settings, connectionName);
    // Only a database with no tables at all is set up; any table means it is refused rather than
    // mixed with another schema.
    if (!serverTables(db).isEmpty())
        throw DbError(QStringLiteral("数据库 %1 中已经有表，没有在其中建立本程序的数据库。")
                          .arg(shownServerDatabase(settings)));
    // The version table starts at 0, so migrateServer, in a write transaction of its own, runs
    // every migration.
    inWriteTransaction(db, [&] {
        runServerScript(db, QStringLiteral("create table trfp_version (version integer not null);"
                                           "insert into trfp_version (version) values (0)"));
    });
    migrateServer(db, settings);
    return db;
}

QSqlDatabase openOrCreateServerDatabase(const ServerSettings& settings, const QString& connectionName) {
    bool empty = false;
    {
        // The probe only asks whether the database has tables. Either path then connects again
        // under the same name, and connectServer removes this connection first.
        QSqlDatabase probe = connectServer(settings, connectionName);
        empty = serverTables(probe).isEmpty();
        probe.close();
    }
    return empty ? createServerDatabase(settings, connectionName) : openServerDatabase(settings, connectionName);
}

QSqlDatabase openCopyOf(const QString& sourceConnection, const QString& connectionName) {
    try {
        // The clone reaches the same file or server. The session settings, busy handler and SQL
        // functions belong to a single connection, so they are set again here.
        QSqlDatabase db = QSqlDatabase::cloneDatabase(sourceConnection, connectionName);
        if (!db.open()) throw databaseRefusal(db, db.lastError());
        if (isServer(db)) {
            prepareServerSession(db);
        } else {
            installBusyHandler(db);
            registerSqlFunctions(db);
        }
        return db;
    } catch (const DbError&) {
        // A clone that failed is removed entirely, unlike openDatabase, which keeps a closed
        // connection under its name.
        QSqlDatabase::removeDatabase(connectionName);
        throw;
    }
}

}  // namespace data
