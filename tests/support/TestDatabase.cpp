/*
 * Builds each test's database, either a file in the temporary folder or, when the environment
 * names a postgres server, a new database that is made and later dropped through the server's
 * maintenance database. The constructor picks the backend, opens the test's own connection under a
 * unique name, and points the environment's clock and program folder at this object. The
 * destructor closes that connection before it drops a server database. The writing helpers branch
 * on onServer() because the two dialects differ in how a new key comes back and in trigger syntax.
 */
#include "TestDatabase.h"

#include "data/DataHub.h"
#include "data/Database.h"
#include "data/Environment.h"
#include "data/ServerSettings.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <optional>

namespace {

// The server the tests run on, from the environment; nullopt for trfp.mdb files.
std::optional<data::ServerSettings> testServer() {
    // Any other value, unset included, keeps the file backend.
    if (qEnvironmentVariable("TRFP_TEST_BACKEND") != QLatin1String("postgres")) return std::nullopt;
    data::ServerSettings s;
    s.host = qEnvironmentVariable("TRFP_TEST_PGHOST", QStringLiteral("127.0.0.1"));
    // An unset or non-numeric port reads as 0, which the next line turns into 5432.
    s.port = qEnvironmentVariableIntValue("TRFP_TEST_PGPORT");
    if (s.port <= 0) s.port = 5432;
    s.user = qEnvironmentVariable("TRFP_TEST_PGUSER");
    s.password = qEnvironmentVariable("TRFP_TEST_PGPASSWORD");
    return s;
}

// CREATE and DROP DATABASE, run from the server's maintenance database.
void onMaintenanceDatabase(const data::ServerSettings& server, const QString& sql) {
    // A fixed name is enough because each call adds the connection and removes it before it
    // returns.
    const QString name = QStringLiteral("test-maintenance");
    {
        // The connection and query live in this block so no handle to them remains when
        // removeDatabase runs below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setUserName(server.user);
        db.setPassword(server.password);
        // The maintenance database is used because a session cannot drop the database it is
        // connected to.
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open())
            qFatal("test server %s:%d: %s", qPrintable(server.host), server.port,
                   qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        if (!q.exec(sql)) qFatal("test server: %s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
}

}  // namespace

TestDatabase::TestDatabase(const QDateTime& now)
    : envGuard_(std::make_unique<data::EnvironmentOverride>()), now_(now) {
    // The serial keeps connection names distinct within the process, and with the pid it keeps
    // server database names distinct across parallel test processes: the second fixture in process
    // 4242 gets "test2" and "trfp_test_4242_2".
    static int serial = 0;
    connection_ = QStringLiteral("test%1").arg(++serial);
    if (auto server = testServer()) {
        serverDatabase_ =
            QStringLiteral("trfp_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(serial);
        onMaintenanceDatabase(*server, QStringLiteral("CREATE DATABASE %1").arg(serverDatabase_));
        // The database is set before both uses, so the test's connection and the trfp.server file
        // that openConnection and the program read point at the new database.
        server->database = serverDatabase_;
        db_ = data::createServerDatabase(*server, connection_);
        data::writeServerSettings(data::serverFilePath(dir()), *server);
    } else {
        db_ = data::createDatabase(path(), connection_);
    }
    // The hook reads now_ at every call, so setNow changes the time the program sees without
    // reinstalling the hook.
    data::env().now = [this] { return now_; };
    const QString folder = dir();
    data::env().programDir = [folder] { return folder; };
}

TestDatabase::~TestDatabase() {
    // The handle in db_ is dropped before removeDatabase, so that this object holds no copy of the
    // connection when its name is removed.
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
    // WITH (FORCE) ends sessions still open on the database, such as second connections, before
    // the drop.
    if (auto server = testServer(); server && onServer())
        onMaintenanceDatabase(*server,
                              QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(serverDatabase_));
}

QString TestDatabase::path() const {
    return QDir(dir_.path()).filePath(QStringLiteral("trfp.mdb"));
}
QString TestDatabase::dir() const {
    return dir_.path();
}
void TestDatabase::setNow(const QDateTime& now) {
    now_ = now;
}

qint64 TestDatabase::insert(const QString& table, const QVariantMap& values) {
    data::Statement st;
    QStringList cols, marks;
    int i = 0;
    // Columns are quoted and bound as :v0, :v1, … in the map's key order, so each placeholder
    // lines up with its column.
    for (auto it = values.cbegin(); it != values.cend(); ++it, ++i) {
        cols << QLatin1Char('"') + it.key() + QLatin1Char('"');
        marks << QStringLiteral(":v%1").arg(i);
        st.bind(QStringLiteral("v%1").arg(i), it.value());
    }
    st.line(QStringLiteral("insert into \"%1\" (%2) values (%3)")
                .arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
    if (onServer()) {
        // The server tells no last id; every table's key is its first column.
        st.line(QStringLiteral("returning *"));
        QSqlQuery q = data::exec(db_, st);
        // Returns 0 when no row came back.
        return q.next() ? q.value(0).toLongLong() : 0;
    }
    return data::exec(db_, st).lastInsertId().toLongLong();
}

QVariant TestDatabase::scalar(const QString& sql, const QVariantMap& params) {
    data::Statement st{sql};
    st.params = params;
    return data::scalar(db_, st);
}

int TestDatabase::count(const QString& table, const QString& where, const QVariantMap& params) {
    // With where "状态 = :s" this runs select count(*) from "shd" where 状态 = :s; an empty where
    // counts every row.
    return scalar(QStringLiteral("select count(*) from \"%1\" %2")
                      .arg(table, where.isEmpty() ? QString() : QStringLiteral("where ") + where),
                  params)
        .toInt();
}

void TestDatabase::addDeliveredRows() {
    insert(QStringLiteral("usertable"), {{QStringLiteral("用户"), QStringLiteral("系统管理员")},
                                         {QStringLiteral("权限"), QStringLiteral("管理")},
                                         {QStringLiteral("提示"), 1}});
    insert(QStringLiteral("djno"), {{QStringLiteral("送货单日期"), QVariant()}});
    insert(QStringLiteral("销货单位"), {{QStringLiteral("中文名称"), QStringLiteral("测试公司")},
                                        {QStringLiteral("中文简称"), QStringLiteral("测试")},
                                        {QStringLiteral("公司地址"), QStringLiteral("测试路1号")},
                                        {QStringLiteral("公司电话"), QStringLiteral("0571-1234567")},
                                        {QStringLiteral("公司传真"), QStringLiteral("0571-7654321")},
                                        {QStringLiteral("月天"), QStringLiteral("每月从 1 开始")}});
    insert(QStringLiteral("bbmc"),
           {{QStringLiteral("编号"), 1}, {QStringLiteral("报表名称"), QStringLiteral("送货单")}});
}

void TestDatabase::refuseWrites(const QString& name, const QString& timing, const QString& message,
                                const QString& when) {
    const auto run = [this](const QString& sql) {
        QSqlQuery q(db_);  // as written: neither prepared nor read in the file's dialect
        if (!q.exec(sql)) qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    };
    QString quotedMessage = message;
    // Single quotes are doubled because the message becomes a string literal in either dialect.
    quotedMessage.replace(QLatin1Char('\''), QStringLiteral("''"));
    if (!onServer()) {
        run(QStringLiteral("create trigger %1 %2 %3 begin select raise(abort, '%4'); end")
                .arg(name, timing, when.isEmpty() ? QString() : QStringLiteral("when ") + when,
                     quotedMessage));
        return;
    }
    // In RAISE a lone % is a placeholder, so doubling it prints the message's % as written.
    quotedMessage.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // A postgres trigger needs a function to run, named here after the trigger.
    run(QStringLiteral(
            "create function %1_refuse() returns trigger language plpgsql as $$ begin raise exception "
            "'%2'; end $$")
            .arg(name, quotedMessage));
    // Postgres requires the condition in parentheses.
    run(QStringLiteral("create trigger %1 %2 for each row %3 execute function %1_refuse()")
            .arg(name, timing, when.isEmpty() ? QString() : QStringLiteral("when (%1)").arg(when)));
}

QSqlDatabase TestDatabase::openConnection(const QString& name) {
    if (onServer()) {
        const auto settings = data::readServerSettings(data::serverFilePath(dir()));
        if (!settings) qFatal("no trfp.server in the test's folder");
        return data::openServerDatabase(*settings, name);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path());
    if (!db.open()) qFatal("%s: %s", qPrintable(path()), qPrintable(db.lastError().text()));
    return db;
}

std::unique_ptr<data::DataHub> TestDatabase::openHub() {
    auto hub = std::make_unique<data::DataHub>();
    // An empty string means the hub opened; any text is the reason, and it ends the test.
    const QString failure = hub->openDatabaseFile(path());
    if (!failure.isEmpty()) qFatal("hub could not open the test database: %s", qPrintable(failure));
    return hub;
}
