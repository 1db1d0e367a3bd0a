#include "data/Database.h"

#include "data/BusyWait.h"
#include "data/DbError.h"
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
    Q_INIT_RESOURCE(data);
}

namespace data {

namespace {

// SQLite's own wait, until ours is installed (and on connections that copy these options elsewhere).
constexpr int kBusyTimeoutMs = 5000;

QMutex failuresLock;
QHash<QString, QString> failures;  // connection name -> why its file could not be opened

void setOpenFailure(const QString& connectionName, const QString& text) {
    QMutexLocker lock(&failuresLock);
    if (text.isEmpty())
        failures.remove(connectionName);
    else
        failures.insert(connectionName, text);
}

QString readResource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw DbError(QStringLiteral("无法读取程序的数据库结构：%1").arg(path));
    return QString::fromUtf8(f.readAll());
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

QSqlDatabase connect(const QString& path, const QString& connectionName, const char* mode) {
    if (QSqlDatabase::contains(connectionName)) QSqlDatabase::removeDatabase(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(uriOf(path, mode));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!db.open()) {
        const QSqlError e = db.lastError();
        throw databaseError(db, e.nativeErrorCode().toInt(),
                            e.databaseText().isEmpty() ? e.text() : e.databaseText());
    }
    installBusyHandler(db);
    return db;
}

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
    registerSqlFunctions(db);
}

// Looks at the file's first bytes only: an empty file or one that is not SQLite is never opened.
void refuseForeignFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(describeDatabaseError(SQLITE_CANTOPEN, f.errorString(), shownPath(path)),
                      SQLITE_CANTOPEN, f.errorString());
    if (f.size() == 0) throw notOurs(path, QStringLiteral("它是一个空文件，0 字节"));
    static const QByteArray kMagic("SQLite format 3", 16);  // with its terminating zero
    if (f.read(kMagic.size()) != kMagic) throw notOurs(path, QStringLiteral("它不是 SQLite 数据库文件"));
}

// The tables the first version of the schema made: every file of ours has them.
QStringList baselineTables() {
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
    if (version <= 0 && missing.size() == baselineTables().size())
        throw notOurs(path, QStringLiteral("其中没有本程序的表"));
    if (version <= 0) throw notOurs(path, QStringLiteral("其中没有本程序的结构版本"));
    if (!missing.isEmpty())
        throw notOurs(path, QStringLiteral("其中缺少表 %1").arg(missing.join(QStringLiteral("、"))));
}

QSqlDatabase openChecked(const QString& path, const QString& connectionName) {
    if (!QFileInfo::exists(path))
        throw DbError(
            QStringLiteral(
                "找不到数据库文件 %1。\n请把数据库文件 trfp.mdb 放回程序所在的文件夹（或从备份恢复）"
                "后再启动程序。")
                .arg(shownPath(path)));
    refuseForeignFile(path);
    QSqlDatabase db = connect(path, connectionName, "rw");
    try {
        requireOurSchema(db, path);
        prepareConnection(db);
        if (isReadOnly(db))
            throw DbError(QStringLiteral("数据库文件 %1 是只读的，无法保存任何资料。请检查文件的权限。")
                              .arg(shownPath(path)));
        migrate(db, path, builtInMigrations());
    } catch (const DbError&) {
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

QList<Migration> builtInMigrations() {
    static const bool registered = (initDataResources(), true);
    Q_UNUSED(registered);
    QList<Migration> out{{1, readResource(QStringLiteral(":/data/sql/schema.sql"))}};
    const QStringList files =
        QDir(QStringLiteral(":/data/sql")).entryList({QStringLiteral("0*.sql")}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
        const int version = f.section(QLatin1Char('_'), 0, 0).toInt();
        if (version > 1) out << Migration{version, readResource(QStringLiteral(":/data/sql/") + f)};
    }
    return out;
}

int currentSchemaVersion() {
    return builtInMigrations().last().version;
}

int schemaVersion(const QSqlDatabase& db) {
    return scalar(db, Statement{QStringLiteral("PRAGMA user_version")}).toInt();
}

void runScript(const QSqlDatabase& db, const QString& script) {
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
    if (seen == latest) return;
    inWriteTransaction(db, [&] {
        // Read again under the write lock: another copy may have brought the file up to date meanwhile.
        const int have = schemaVersion(db);
        refuseNewer(have);
        if (have == latest) return;
        if (have <= 0 && !tablesOf(db).isEmpty())
            throw notOurs(path, QStringLiteral("其中没有本程序的结构版本"));
        if (have > 0) {
            // Nothing is written yet and no other copy can write now: the copy is the file as it was.
            const QString backup = path + QStringLiteral(".bak-%1").arg(have);
            QFile::remove(backup);
            if (!QFile::copy(path, backup))
                throw DbError(QStringLiteral("升级数据库前无法备份到 %1，数据库没有改动。")
                                  .arg(QDir::toNativeSeparators(backup)));
        }
        for (const Migration& m : migrations) {
            if (m.version <= have) continue;
            runScript(db, m.sql);
            execRaw(db, QStringLiteral("PRAGMA user_version=%1").arg(m.version));
        }
    });
}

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

QSqlDatabase createDatabase(const QString& path, const QString& connectionName) {
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("文件 %1 已经存在").arg(QDir::toNativeSeparators(path)));
    QSqlDatabase db = connect(path, connectionName, "rwc");
    prepareConnection(db);
    migrate(db, path, builtInMigrations());
    return db;
}

bool isServer(const QSqlDatabase& db) {
    return db.driverName() == QLatin1String("QPSQL");
}

}  // namespace data
