// The PostgreSQL server: the settings file, statements written for the file as the server reads them,
// the server's schema and functions against the file's, opening and refusing a server, its errors in the
// user's words, and the write lock. The parts that need a server run when TRFP_TEST_PGHOST names one
// (scripts/pg-cluster.sh); without it they are skipped.
#include "data/DataHub.h"
#include "data/Database.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "data/Dialect.h"
#include "data/Environment.h"
#include "data/ServerSettings.h"
#include "data/Sql.h"
#include "data/Transaction.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>
#include <memory>

using namespace data;

namespace {

// Gives the settings of the test server only when the host variable is set and not empty; every
// test that needs a server calls this and skips on the empty result. The port comes from
// qEnvironmentVariableIntValue, which yields 0 when the variable is missing or not a number. The
// database is the maintenance database postgres, which ServerDatabase replaces with a new name of
// its own.
std::optional<ServerSettings> testServer() {
    if (qEnvironmentVariableIsEmpty("TRFP_TEST_PGHOST")) return std::nullopt;
    ServerSettings s;
    s.host = qEnvironmentVariable("TRFP_TEST_PGHOST");
    s.port = qEnvironmentVariableIntValue("TRFP_TEST_PGPORT");
    s.user = qEnvironmentVariable("TRFP_TEST_PGUSER");
    s.password = qEnvironmentVariable("TRFP_TEST_PGPASSWORD");
    s.database = QStringLiteral("postgres");
    return s;
}

// An empty database of its own on the test server, dropped at the end.
class ServerDatabase {
  public:
    // with: how the database is made beyond its name (its collation ...)
    explicit ServerDatabase(const ServerSettings& server, const QString& with = {}) : settings(server) {
        // The name is a fixed prefix and the first 12 hex digits of a new UUID in its Id128 form,
        // so that runs side by side do not meet. QUuid writes its hex digits in lower case, and
        // PostgreSQL folds unquoted names to lower case, so the unquoted name in the statements
        // below reads back the same.
        settings.database =
            QStringLiteral("trfp_t_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        // `with` is appended verbatim, so listsInTheFilesOrder can pass a template and locale
        // clauses; when it is empty the statement ends in a plain space.
        admin("create database " + settings.database + " " + with);
    }
    // Each Qt connection registered for this database is closed first. Connections are closed but
    // not removed, so a later lookup by the same connection name finds a closed handle. The drop's
    // `with (force)` also ends any sessions still on the database.
    ~ServerDatabase() {
        // Walks the names of all registered connections; database(c, false) looks up a connection
        // without opening it.
        for (const QString& c : QSqlDatabase::connectionNames())
            if (QSqlDatabase::database(c, false).databaseName() == settings.database) {
                QSqlDatabase::database(c, false).close();
            }
        admin("drop database if exists " + settings.database + " with (force)");
    }
    // Runs one statement through a short-lived connection named "admin" to the postgres database,
    // since a database cannot be created or dropped from a connection to itself. A failed
    // connection ends the run with qFatal. A failed statement is only logged, so the destructor's
    // drop and the termination of sessions in errorsInTheUsersWords do not abort the test.
    void admin(const QString& sql) const {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "admin");
            ServerSettings s = settings;
            db.setHostName(s.host);
            db.setPort(s.port);
            db.setUserName(s.user);
            db.setPassword(s.password);
            db.setDatabaseName("postgres");
            if (!db.open()) qFatal("%s", qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            if (!q.exec(sql)) qWarning("%s", qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase("admin");
    }
    ServerSettings settings;
};

// Runs the action and returns the text of the DbError it throws, or an empty string when nothing
// is thrown. An empty result makes a later contains() of a non-empty fragment fail. Exceptions of
// other types pass through.
QString refusalOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DbError& e) {
        return e.text();
    }
    return {};
}

}  // namespace

class TstServer : public QObject {
    Q_OBJECT
  private slots:
    // Fixes the clock that env().now returns to the same day and instant that
    // statementsReadOnTheServer passes explicitly.
    void initTestCase() {
        env().now = [] { return QDateTime(QDate(2009, 11, 7), QTime(10, 30, 5)); };
    }
    // Drops the shared functions database through ~ServerDatabase once every row has run.
    void cleanupTestCase() { functions_.reset(); }

    // Each row pairs a statement as written for the file (SQLite) with the text the server must
    // receive.
    void statementsReadOnTheServer_data() {
        QTest::addColumn<QString>("sqlite");
        QTest::addColumn<QString>("server");
        // Date() and now() become text literals of the given day and instant. The column 日期 in the
        // where clause is left alone.
        QTest::newRow("today and now")
            << "select Date(), now( ), 日期 from shd where 日期 = date()"
            << "select CAST('2009-11-07' AS text), CAST('2009-11-07 10:30:05' AS text), "
               "日期 from shd where 日期 = CAST('2009-11-07' AS text)";
        // A bare name with no parentheses after it is not taken for a function call.
        QTest::newRow("a column named like a function stays") << "select date, now from t"
                                                              << "select date, now from t";
        QTest::newRow("like ignores case") << "where 客户名称 like :khmc or 状态 LIKE '%a%'"
                                           << "where 客户名称 ilike :khmc or 状态 ilike '%a%'";
        QTest::newRow("not glob") << "and substr(送货单号, :from) not glob '*[^0-9]*'"
                                  << "and substr(送货单号, :from) !~ '^.*[^0-9].*$'";
        // Worked case: 'a?.b*' becomes '^a.\.b.*$'. The ? matches one character and becomes '.',
        // the literal dot is escaped, * becomes '.*', and the pattern is anchored at both ends
        // because glob matches the whole text.
        QTest::newRow("glob with ? and a dot") << "where x glob 'a?.b*'"
                                               << "where x ~ '^a.\\.b.*$'";
        QTest::newRow("char and cast as real")
            << "select a || char(31) || b, cast(x as real), cast(y as integer), CAST(z AS BLOB)"
            << "select a || chr(31) || b, cast(x as double precision), cast(y as integer), CAST(z AS bytea)";
        QTest::newRow("trim") << "trim(shdsp.折扣) = ''"
                              << "trfp_trim(shdsp.折扣) = ''";
        QTest::newRow("names in brackets") << "select Month([shd].[日期2]) from [SP]"
                                           << "select Month(\"shd\".\"日期2\") from \"sp\"";
        // A grouped statement with no ORDER BY gets one made from its outer GROUP BY keys, each
        // with NULLS FIRST. The GROUP BY inside the subquery is left as it stands.
        QTest::newRow("groups in the order of their keys")
            << "select a, sum(b) from t where x in (select y from u group by y) group by a, Month(d) having "
               "sum(b) > 0"
            << "select a, sum(b) from t where x in (select y from u group by y) group by a, Month(d) having "
               "sum(b) > 0"
               "\nORDER BY a NULLS FIRST, Month(d) NULLS FIRST";
        // An explicit order is kept, and only the place of empty values is added to its descending
        // key.
        QTest::newRow("an order of its own stays") << "select a from t group by a order by 2 desc"
                                                   << "select a from t group by a order by 2 desc NULLS LAST";
        // A unary plus before a column is removed. The plus in `a + b` is binary and stays.
        QTest::newRow("a sign that keeps an index out")
            << "where (+shd.日期2 >= :frq) and +x < 1 and a + b = 2 order by +c"
            << "where (shd.日期2 >= :frq) and x < 1 and a + b = 2 order by c NULLS FIRST";
        // Only the derived table without an alias gets a generated one; `as x` and the bare `y`
        // already name theirs. The ascending ORDER BY key also gets NULLS FIRST.
        QTest::newRow("statements in brackets get a name")
            << "SELECT * FROM (\nselect a from t where b in (select c from u)\n) left join (select 1) as x"
               " on (1=1) join (select 2) y ORDER BY a"
            << "SELECT * FROM (\nselect a from t where b in (select c from u)\n) AS trfp_sub1 left join "
               "(select 1) as x on (1=1) join (select 2) y ORDER BY a NULLS FIRST";
        // Rule traced over this row: a key with no direction or asc gets NULLS FIRST, and a DESC
        // key gets NULLS LAST. This holds inside group_concat and in the subquery as well. A key
        // that already says nulls last is untouched, and the comment after -- is kept as it is.
        QTest::newRow("empty values first going up, last going down, as on the file")
            << "select a, group_concat(b order by b desc) from t where c in (select c from u order by c "
               "limit 3) order by a DESC, lower(b), c asc nulls last, \"d\" -- last\nlimit 10"
            << "select a, group_concat(b order by b desc NULLS LAST) from t where c in (select c from u "
               "order by c NULLS FIRST limit 3) order by a DESC NULLS LAST, lower(b) NULLS FIRST, c asc "
               "nulls last, \"d\" NULLS FIRST -- last\nlimit 10";
        QTest::newRow("keys of an order in texts and calls")
            << "select * from t order by Month(d), 'x''s' asc;"
            << "select * from t order by Month(d) NULLS FIRST, 'x''s' asc NULLS FIRST;";
        // `where 0` becomes `where false`, since PostgreSQL takes only a boolean in a where
        // clause.
        QTest::newRow("where 0") << "select * from \"sp\" where 0"
                                 << "select * from \"sp\" where false";
        // Quoted ASCII names are lowered ("ID" to "id"), while the quoted Chinese name is
        // unchanged.
        QTest::newRow("quoted names in lower case, Chinese kept")
            << "update \"purd\" set \"ID\"=:v0, \"名称\"=:v1 where \"ID\"=:rowkey"
            << "update \"purd\" set \"id\"=:v0, \"名称\"=:v1 where \"id\"=:rowkey";
        // Nothing inside a string literal (including the doubled quote) or after -- is rewritten.
        QTest::newRow("texts and comments are kept")
            << "select 'Date() like glob '' char(1)' -- like Date()\nfrom t"
            << "select 'Date() like glob '' char(1)' -- like Date()\nfrom t";
        // The full-text match on shd_fts becomes an ilike against the search table, using the
        // pattern the function builds from :fts.
        QTest::newRow("note search by trigrams")
            << " and id in (select rowid from shd_fts where shd_fts match :fts)"
            << " and id in (select id from shd_search where 文本 ilike trfp_fts_pattern(:fts))";
        QTest::newRow("rows by key")
            << "select * from shd where \"id\" in (select value from json_each(:keys))"
            << "select * from shd where \"id\" in (select value from trfp_json_keys(:keys))";
        // Parameter names that look like functions or keywords (:date, :like) are not rewritten.
        QTest::newRow("parameters are kept") << "where 日期=:date and x=:like"
                                             << "where 日期=:date and x=:like";
    }
    void statementsReadOnTheServer() {
        QFETCH(QString, sqlite);
        QFETCH(QString, server);
        QCOMPARE(
            serverStatementText(sqlite, QDate(2009, 11, 7), QDateTime(QDate(2009, 11, 7), QTime(10, 30, 5))),
            server);
    }

    // Covers a missing file (no settings) and a file whose values are padded with spaces around
    // '='. The quoted password keeps its comma and semicolon, and the port falls back to 5432 when
    // the file gives none. Writing and reading again keeps the changed port and the password.
    void settingsFile() {
        QTemporaryDir dir;
        const QString path = serverFilePath(dir.path());
        QCOMPARE(path, dir.filePath("trfp.server"));
        QVERIFY(!readServerSettings(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[server]\nhost = 192.168.1.20\ndatabase=送货单\nuser=clerk\npassword=\"a,b;c\"\n");
        f.close();
        const auto s = readServerSettings(path);
        QVERIFY(s);
        QCOMPARE(s->host, "192.168.1.20");
        QCOMPARE(s->port, 5432);
        QCOMPARE(s->database, "送货单");
        QCOMPARE(s->user, "clerk");
        QCOMPARE(s->password, "a,b;c");
        ServerSettings written = *s;
        written.port = 6543;
        writeServerSettings(path, written);
        QCOMPARE(readServerSettings(path)->port, 6543);
        QCOMPARE(readServerSettings(path)->password, "a,b;c");
    }

    // The file's and the server's migration lists must carry the same version numbers in the same
    // order.
    void migrationsAreNumberedAlike() {
        QList<int> file, server;
        for (const Migration& m : builtInMigrations()) file << m.version;
        for (const Migration& m : serverMigrations()) server << m.version;
        QCOMPARE(server, file);
    }

    // The same expression on the file and on the server gives the same value.
    void functionsAnswerAsOnTheFile_data() {
        QTest::addColumn<QString>("expression");
        // Each expression becomes one row, named by its own text.
        for (const char* e : {"CDate('2009-11-07')",
                              "CDate('2009-11-07 10:05:00')",
                              "CDate('2009/1/5')",
                              "CDate('2009.1.5')",
                              "CDate('2009年1月5日')",
                              "CDate('2009-02-30')",
                              "CDate('abc')",
                              "CDate(null)",
                              "Year('2009-11-07')",
                              "Month('2009/3/1 8:05')",
                              "Day('2009年1月5日')",
                              "Month('x')",
                              "Str(12.5)",
                              "Str(-3)",
                              "Str(0)",
                              "Nz(null, 'a')",
                              "Nz(2.5, 0)",
                              "ifnull(null, 0)",
                              "instr('送货单号', '单')",
                              "instr('abc', 'x')",
                              "substr('20091107', 5)",
                              "substr('20091107', 1, 6)",
                              "'a' || char(31) || 'b'",
                              "round(2.345, 2)",
                              "iif(1 > 2, 'a', 'b')",
                              "printf('%010d', 42)",
                              "printf('%.2f|%5d|%-4d|', 3.14159, 7, 8)",
                              "printf('%05d', -42)",
                              "printf('a%sb 100%%', 'x')",
                              "iif(2 > 1, 3, 4.5)",
                              "trim('  a ')",
                              "trim(2.5)",
                              "trim('xax', 'x')",
                              "round(-2.5, 0)",
                              "Date()",
                              "Now()",
                              "(select group_concat(x) from (select 'a' as x union all select 'b') as t)",
                              "'ABC' like 'abc'",
                              "'2009110701' not glob '*[^0-9]*'",
                              "'20091107a' not glob '*[^0-9]*'",
                              "cast('2.5' as real)"}) {
            QTest::newRow(e) << QString::fromUtf8(e);
        }
    }
    // The two databases are made on the first row that reaches here and are then reused through
    // functions_ and functionsDir_. They are later found by the connection names "pgfn" and
    // "filefn". Both sides must agree on null. Numbers and booleans are compared as doubles, so 1,
    // 1.0 and true agree. Everything else is compared as text.
    void functionsAnswerAsOnTheFile() {
        QFETCH(QString, expression);
        const auto server = testServer();
        if (!server) QSKIP("no test server (TRFP_TEST_PGHOST)");
        if (!functions_) {
            functions_ = std::make_unique<ServerDatabase>(*server);
            createServerDatabase(functions_->settings, "pgfn");
            createDatabase(functionsDir_.filePath("trfp.mdb"), "filefn");
        }
        const Statement st{"select " + expression + " as v"};
        const QVariant onFile = scalar(QSqlDatabase::database("filefn"), st);
        const QVariant onServer = scalar(QSqlDatabase::database("pgfn"), st);
        QCOMPARE(onServer.isNull(), onFile.isNull());
        if (onFile.isNull()) return;
        if (isNumberValue(onFile) || onFile.typeId() == QMetaType::Bool)
            QCOMPARE(onServer.toDouble(), onFile.toDouble());
        else
            QCOMPARE(onServer.toString(), onFile.toString());
    }

    // A server whose database sorts by a language's rules still lists as the file does (by the texts'
    // bytes, letters A to Z in either case alike where the file ignores case).
    void listsInTheFilesOrder() {
        // The server database is made from template0 with an ICU zh collation, yet the listing
        // must still come out in the file's order.
        const auto server = testServer();
        if (!server) QSKIP("no test server (TRFP_TEST_PGHOST)");
        ServerDatabase target(*server,
                              "template template0 locale_provider icu icu_locale 'zh' locale 'C.UTF-8'");
        QSqlDatabase onServer = createServerDatabase(target.settings, "zh");
        QTemporaryDir dir;
        QSqlDatabase onFile = createDatabase(dir.filePath("trfp.mdb"), "zhfile");
        const QStringList names{"b", "A", "张三", "a2", "阿", "Z", "1号"};
        // The same seven rows go into both databases. Each row's number is its index in names and
        // the name is stored in two columns, so the concatenated numbers spell out the order of
        // the rows.
        for (const QSqlDatabase& db : {onServer, onFile})
            for (int i = 0; i < names.size(); ++i)
                exec(db, Statement{"insert into shd (送货单号, 客户名称, 备注) values (:no, :name, :name)"}
                             .bind("no", QString::number(i))
                             .bind("name", names[i]));
        // Compares two orders: by customer name with the number as tie-break, and by the 备注 column
        // alone.
        for (const char* order : {"客户名称, 送货单号", "备注"}) {
            const Statement st{
                QStringLiteral("select group_concat(送货单号, ' ') from (select 送货单号 from shd order "
                               "by %1) as t")
                    .arg(QString::fromUtf8(order))};
            QCOMPARE(scalar(onServer, st).toString(), scalar(onFile, st).toString());
        }
        // Closes both connections before target's destructor drops the server database.
        onServer.close();
        onFile.close();
    }

    // `how` names the one setting that is spoiled, and `expected` is a fragment that the refusal
    // text must contain.
    void refusedServers_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nobody listens") << "port"
                                        << "无法连接数据库服务器 127.0.0.1:1。";
        QTest::newRow("wrong password") << "password"
                                        << "拒绝了用户";
        QTest::newRow("no such database") << "database"
                                          << "上没有数据库 trfp_missing_db";
        QTest::newRow("another program's tables") << "foreign"
                                                  << "不是本程序的数据库（其中没有本程序的表）";
        QTest::newRow("no database named") << "unnamed"
                                           << "没有写数据库名";
    }
    void refusedServers() {
        QFETCH(QString, how);
        QFETCH(QString, expected);
        const auto server = testServer();
        if (!server) QSKIP("no test server (TRFP_TEST_PGHOST)");
        ServerDatabase target(*server);
        ServerSettings s = target.settings;
        // The comma operator makes each of these lines two assignments. Port 1 has nothing
        // listening.
        if (how == "port") s.host = "127.0.0.1", s.port = 1;
        // Both the user and the password are changed, so the server refuses the login.
        if (how == "password") s.password = "not-the-password", s.user = "trfp_nobody";
        if (how == "database") s.database = "trfp_missing_db";
        if (how == "unnamed") s.database.clear();
        // Builds a complete schema, then drops the version table and every other table with
        // cascade, and leaves one unrelated table. The server then has tables, but none of the
        // program's.
        if (how == "foreign") {
            QSqlDatabase db = createServerDatabase(target.settings, "foreign");
            execRaw(db, "drop table trfp_version");
            for (const QString& t : db.tables()) execRaw(db, "drop table if exists \"" + t + "\" cascade");
            execRaw(db, "create table notes (id integer primary key, body text)");
            db.close();
        }
        // The open must throw. The connection "refused" stays registered but closed.
        const QString text = refusalOf([&] { openServerDatabase(s, "refused"); });
        QVERIFY2(text.contains(expected), qPrintable(text));
        QVERIFY(!QSqlDatabase::database("refused", false).isOpen());
        // Every later statement says why.
        QVERIFY(refusalOf([] {
                    // The reason stays with the connection, so a statement on it later repeats the
                    // same refusal.
                    scalar(QSqlDatabase::database("refused", false), Statement{"select 1"});
                }).contains(expected));
        // The refused open left the foreign database unchanged, and making the schema in it is
        // refused because tables are already there.
        if (how == "foreign") {
            QSqlDatabase db = QSqlDatabase::database("foreign");
            QVERIFY(db.open());
            QCOMPARE(db.tables(), QStringList{"notes"});  // left as it was
            QVERIFY(refusalOf([&] { createServerDatabase(target.settings, "again"); }).contains("已经有表"));
            db.close();
        }
    }

    // The duplicate-key text carries both the program's wording and the server's own message after
    // it.
    void errorsInTheUsersWords() {
        const auto server = testServer();
        if (!server) QSKIP("no test server (TRFP_TEST_PGHOST)");
        ServerDatabase target(*server);
        QSqlDatabase db = createServerDatabase(target.settings, "errors");
        exec(db, Statement{"insert into shd (送货单号) values ('2009110001')"});
        QString text =
            refusalOf([&] { exec(db, Statement{"insert into shd (送货单号) values ('2009110001')"}); });
        QVERIFY2(text.contains("中已经有相同的 送货单号，不能重复") &&
                     text.contains("数据库的提示：duplicate key"),
                 qPrintable(text));
        // Case does not make a number another one.
        exec(db, Statement{"insert into sp (商品编号) values ('ab-1')"});
        QVERIFY(refusalOf([&] {
                    exec(db, Statement{"insert into sp (商品编号) values ('AB-1')"});
                }).contains("不能重复"));
        // The stored 'ab-1' is counted by an equality with 'AB-1', so comparison on this column
        // ignores case.
        QCOMPARE(scalar(db, Statement{"select count(*) from sp where 商品编号 = 'AB-1'"}).toInt(), 1);
        // A trigger's refusal is the program's own words, as it stands.
        exec(db, Statement{"insert into usertable (用户, 权限) values ('admin', '管理')"});
        // A trigger's message comes back exactly, with nothing added before or after it; both the
        // update and the delete are refused the same way.
        QCOMPARE(
            refusalOf([&] { exec(db, Statement{"update usertable set 权限 = '' where 用户 = 'admin'"}); }),
            "至少要有一个用户保留管理权限!");
        QCOMPARE(refusalOf([&] { exec(db, Statement{"delete from usertable"}); }),
                 "至少要有一个用户保留管理权限!");
        text = refusalOf([&] { exec(db, Statement{"select * from nosuchtable"}); });
        QVERIFY2(text.contains("中没有表 nosuchtable"), qPrintable(text));
        // The connection ended by the server.
        target.admin("select pg_terminate_backend(pid) from pg_stat_activity where datname = '" +
                     target.settings.database + "'");
        // The admin statement ended every session on this database, so the next statement reports
        // the lost connection, beginning with the expected prefix and the database name.
        text = refusalOf([&] { exec(db, Statement{"select 1"}); });
        QVERIFY2(text.startsWith("与数据库服务器的连接断开了（" + target.settings.database),
                 qPrintable(text));
    }

    // An explicit key of 40 pushes the numbering on, so the appended row must get 41.
    void newRowsGetTheirKeys() {
        const auto server = testServer();
        if (!server) QSKIP("no test server (TRFP_TEST_PGHOST)");
        ServerDatabase target(*server);
        QSqlDatabase db = createServerDatabase(target.settings, "keys");
        // A copied row keeps its key and the numbering goes on past it.
        exec(db, Statement{"insert into cust (psid, 客户名称) values (40, 'copied')"});
        Dataset d("sele_qry");
        d.setDatabase(db);
        d.setStatement({"select * from cust order by psid"});
        d.setUpdateTable("cust", "psid");
        d.open();
        d.append();
        d.setField("客户名称", "新客户");
        d.post();
        QCOMPARE(d.value(d.currentRow(), "psid").toLongLong(), 41);
        QCOMPARE(scalar(db, Statement{"select 客户名称 from cust where psid = 41"}).toString(), "新客户");
        QVERIFY(d.isNumericField("psid"));
        QVERIFY(!d.isNumericField("客户名称"));
        // A note's search text follows the note and the trigram search finds it in any case.
        exec(db,
             Statement{
                 "insert into shd (送货单号, 客户名称, 状态) values ('2009110001', 'Acme 五金', '已打印')"});
        exec(db, Statement{"update shd set 状态 = '已签回' where 送货单号 = '2009110001'"});
        const Statement search{"select count(*) from shd where 1=1",
                               " and id in (select rowid from shd_fts where shd_fts match :fts)"};
        // The lower-case phrase finds the note stored with mixed case.
        QCOMPARE(scalar(db, Statement(search).bind("fts", "\"acme 五\"")).toInt(), 1);
        QCOMPARE(scalar(db, Statement(search).bind("fts", "\"已签回\"")).toInt(), 1);
        // The status from before the update no longer matches, so the search text follows the row.
        QCOMPARE(scalar(db, Statement(search).bind("fts", "\"已打印\"")).toInt(), 0);
        // The percent sign counts as a literal character and not as a wildcard, so it finds
        // nothing.
        QCOMPARE(scalar(db, Statement(search).bind("fts", "\"100%\"")).toInt(), 0);
        // A list that reads its rows by key.
        const qint64 id = scalar(db, Statement{"select id from shd"}).toLongLong();
        // The statement is written for the file. Key 99 matches no row, so only the note's number
        // comes back.
        QCOMPARE(
            scalar(db,
                   Statement{"select 送货单号 from shd where \"id\" in (select value from json_each(:keys))"}
                       .bind("keys", QStringLiteral("[%1,99]").arg(id)))
                .toString(),
            "2009110001");
    }

    // A write transaction holds the one write lock; another workstation's waits for it, and after the
    // wait gives up it is told in the same words as on the file, with nothing written.
    void writersQueueForOneLock() {
        // `one` makes the schema, and `two` opens it as another workstation would.
        const auto server = testServer();
        if (!server) QSKIP("no test server (TRFP_TEST_PGHOST)");
        ServerDatabase target(*server);
        QSqlDatabase one = createServerDatabase(target.settings, "one");
        QSqlDatabase two = openServerDatabase(target.settings, "two");
        // lock_timeout is in milliseconds, so two's wait for the lock gives up after 200.
        execRaw(two, "set lock_timeout = 200");
        QString text;
        // two's attempt runs while one still holds the lock. Its refusal is captured before one's
        // transaction commits.
        inWriteTransaction(one, [&] {
            exec(one, Statement{"insert into djno (送货单号) values (1)"});
            text = refusalOf([&] {
                inWriteTransaction(two,
                                   [&] { exec(two, Statement{"insert into djno (送货单号) values (2)"}); });
            });
        });
        QVERIFY2(text.contains("其他电脑正在使用数据库文件"), qPrintable(text));
        // A plain read is not blocked, and it shows that only one's row is there: two's insert was
        // rolled back.
        QCOMPARE(scalar(two, Statement{"select group_concat(送货单号) from djno"}).toString(), "1");
        // Once it is free the other goes on.
        inWriteTransaction(two, [&] { exec(two, Statement{"insert into djno (送货单号) values (2)"}); });
        QCOMPARE(scalar(one, Statement{"select count(*) from djno"}).toInt(), 2);
    }

    // A note written by one workstation is announced to every connection that listens, so that their
    // note searches read it at once; the last change's number grows with it.
    void writesOfNotesAreAnnounced() {
        // The listener subscribes to the channel named by kChangeChannel, and each notification
        // raises `told`.
        const auto server = testServer();
        if (!server) QSKIP("no test server (TRFP_TEST_PGHOST)");
        ServerDatabase target(*server);
        QSqlDatabase writer = createServerDatabase(target.settings, "writer");
        QSqlDatabase listener = openServerDatabase(target.settings, "listener");
        QVERIFY(listener.driver()->subscribeToNotification(QString::fromLatin1(kChangeChannel)));
        int told = 0;
        connect(listener.driver(), &QSqlDriver::notification, this, [&] { ++told; });
        const Statement last{"select coalesce(max(seq), 0) from shd_search_changes"};
        const qint64 before = scalar(listener, last).toLongLong();
        exec(writer, Statement{"insert into shd (送货单号) values ('2009110001')"});
        // QTRY_COMPARE runs the event loop until the count arrives or its timeout ends.
        QTRY_COMPARE(told, 1);
        QVERIFY(scalar(listener, last).toLongLong() > before);
        // A write inside a transaction is told when it is committed.
        inWriteTransaction(writer, [&] { exec(writer, Statement{"update shd set 状态 = '已打印'"}); });
        QTRY_COMPARE(told, 2);
        // Unsubscribes before the database is dropped at the end of the scope.
        listener.driver()->unsubscribeFromNotification(QString::fromLatin1(kChangeChannel));
    }

    // With no settings file, a missing database file is reported. With a settings file beside it,
    // the server named there takes the place of the file.
    void hubOpensTheServerNamedBesideTheFile() {
        QTemporaryDir dir;
        const QString mdb = dir.filePath("trfp.mdb");
        {
            DataHub hub;
            QVERIFY(hub.openDatabaseFile(mdb).contains("找不到数据库文件"));
        }
        ServerSettings unreachable;
        unreachable.host = "127.0.0.1";
        unreachable.port = 1;
        unreachable.database = "trfp";
        writeServerSettings(serverFilePath(dir.path()), unreachable);
        {
            DataHub hub;
            const QString text = hub.openDatabaseFile(mdb);
            // The unreachable server's refusal is returned as text rather than thrown, and the hub
            // stays unconnected.
            QVERIFY2(text.startsWith("无法连接数据库服务器 127.0.0.1:1。"), qPrintable(text));
            QVERIFY(!hub.isConnected());
            // Start-up goes on; every later action says why.
            const QString later = refusalOf([&] { hub.openMissing(); });
            // A later action throws a message that starts with its own words and repeats the first
            // reason.
            QVERIFY2(later.startsWith("数据库没有打开") && later.contains("无法连接数据库服务器 127.0.0.1:1"),
                     qPrintable(later));
        }
        const auto server = testServer();
        if (!server) QSKIP("no test server (TRFP_TEST_PGHOST)");
        ServerDatabase target(*server);
        // The schema is made through its own connection, which is closed so the hub opens its own.
        createServerDatabase(target.settings, "made").close();
        writeServerSettings(serverFilePath(dir.path()), target.settings);
        DataHub hub;
        QCOMPARE(hub.openDatabaseFile(mdb), QString());
        QVERIFY(isServer(hub.cnn));
        QCOMPARE(schemaVersion(hub.cnn), currentSchemaVersion());
        hub.openMissing();
        // Opening through the server leaves no database file behind.
        QVERIFY(!QFile::exists(mdb));
    }

    // The server is sent every ORDER BY key with the file's place for empty values (first going up, last
    // going down); an index serves such an order only when it is declared with that place. With sorting
    // priced out of reach (enable_sort off) a plan still sorts when no index gives the order, so a plan
    // without a sort shows that one does, whatever the planner would pick for these few rows.
    void ordersOfTheListsAreReadFromTheirIndexes() {
        const auto server = testServer();
        if (!server) QSKIP("no test server (TRFP_TEST_PGHOST)");
        ServerDatabase target(*server);
        createServerDatabase(target.settings, "made").close();
        QTemporaryDir dir;
        writeServerSettings(serverFilePath(dir.path()), target.settings);
        DataHub hub;
        QCOMPARE(hub.openDatabaseFile(dir.filePath("trfp.mdb")), QString());
        QSqlQuery q(hub.cnn);
        // 3,000 notes issued day by day over two years (stored in the order of their dates, as notes are),
        // every tenth without a date or a customer, three lines each.
        QVERIFY2(q.exec("insert into shd (送货单号, 日期, 客户名称) select 'N' || lpad(i::text, 5, '0'), "
                        "case when i % 10 = 0 then null else to_char(date '2008-01-01' + i / 4, "
                        "'YYYY-MM-DD') end, case when i % 10 = 0 then null else '客户' || i % 40 end "
                        "from generate_series(1, 3000) i"),
                 qPrintable(q.lastError().text()));
        QVERIFY2(
            q.exec("insert into shdsp (送货单号, 商品编号, 数量, 金额) select s.送货单号, 'G' || g, g, g "
                   "from shd s, generate_series(1, 3) g"),
            qPrintable(q.lastError().text()));
        // analyze gives the planner statistics for the new rows.
        QVERIFY(q.exec("analyze"));

        // Translates a dataset's statement lines as they would be sent, and puts a literal note
        // number in place of the :送货单号 parameter so explain can run without bound values.
        const auto sent = [&](const Dataset* d) {
            return serverStatementText(d->statementLines().join('\n'), today(), now())
                .replace(":送货单号", "'N00017'");
        };
        const QList<std::pair<const char*, QString>> statements{
            {"note list", sent(hub.shdTqry)},
            {"note list, keys only", sent(hub.shdTqry).replace("select * from", "select id from")},
            {"a note's lines", sent(hub.shdDqry)},
            {"customers of the notes", sent(hub.skhqry)},
            {"a customer's notes",
             serverStatementText("select * from shd where 客户名称='客户7' order by 日期 desc,送货单号 desc",
                                 today(), now())},
            {"notes found, by number",
             serverStatementText(
                 "select id, 总金额 from shd where 日期 >= '2009-01-01' ORDER BY 送货单号 desc", today(),
                 now())},
        };
        // With sorting priced out of reach, every statement must carry NULLS on its keys and show
        // no Sort in its plan.
        QVERIFY(q.exec("set enable_sort = off"));
        for (const auto& [name, text] : statements) {
            QVERIFY2(q.exec("explain " + text), qPrintable(q.lastError().text()));
            QStringList plan;
            while (q.next()) plan << q.value(0).toString();
            const QString shown = QString::fromUtf8(name) + ":\n" + text + "\n" + plan.join('\n');
            QVERIFY2(text.contains("NULLS"), qPrintable(shown));
            QVERIFY2(!plan.join('\n').contains("Sort"), qPrintable(shown));
        }
        // Resets sorting so the last check sees the plan the planner would pick by itself.
        QVERIFY(q.exec("reset enable_sort"));
        // And as the planner would pick it: the whole note list is read along its index.
        QVERIFY(q.exec("explain " + sent(hub.shdTqry)));
        QStringList plan;
        while (q.next()) plan << q.value(0).toString();
        // The plan's first line is its top node, and it must be an index scan on shd_list_order.
        QVERIFY2(plan.value(0).contains("Index Scan") && plan.value(0).contains("shd_list_order"),
                 qPrintable(plan.join('\n')));
    }

  private:
    // Created on the first functions row that has a server and kept for the rest; its matching
    // file database lives in functionsDir_.
    std::unique_ptr<ServerDatabase> functions_;  // one database for every row of the functions' table
    QTemporaryDir functionsDir_;
};

// The core application's event loop is what delivers the driver's notifications and lets
// QTRY_COMPARE wait.
QTEST_GUILESS_MAIN(TstServer)
#include "tst_server.moc"
