// The schema, the delivered file, opening, migrations and transactions.
#include "TestDatabase.h"
#include "data/BusyWait.h"
#include "data/DataHub.h"
#include "data/Database.h"
#include "data/DbError.h"
#include "data/Dialect.h"
#include "data/Transaction.h"

#include <sqlite3.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QtTest>
#include <functional>

using namespace data;

namespace {
QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

void sqlite(const QString& path, const char* script) {
    sqlite3* h = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &h), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(h, script, nullptr, nullptr, &error);
    QVERIFY2(rc == SQLITE_OK, error);
    sqlite3_close(h);
}

// The files that are not ours, by kind ("missing" makes none).
void makeFile(const QString& kind, const QString& path) {
    QFile f(path);
    if (kind == "empty" || kind == "junk") {
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == "junk") f.write(QByteArray(4096, 'x'));
    } else if (kind == "foreign") {
        sqlite(
            path,
            "create table notes (id integer primary key, body text); insert into notes (body) values ('x');");
    } else if (kind == "foreign-wal") {
        sqlite(path,
               "pragma journal_mode=wal; create table notes (id integer primary key, body text);"
               "insert into notes (body) values ('x');");
    } else if (kind == "foreign-versioned") {
        sqlite(path, "create table sp (id integer primary key); pragma user_version=1;");
    } else if (kind == "unversioned") {
        { createDatabase(path, "unversioned").close(); }
        QSqlDatabase::removeDatabase("unversioned");
        sqlite(path, "pragma user_version=0;");
    }
}

QStringList columnsOf(const QSqlDatabase& db, const QString& table) {
    return columnTypes(db, table).keys();
}
}  // namespace

class TstDatabase : public QObject {
    Q_OBJECT
  private slots:
    void schemaHoldsEveryTableAndColumn_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("columns");
        QTest::newRow("usertable") << "usertable"
                                   << "用户 密码 职务 权限 提示";
        QTest::newRow("cust")
            << "cust"
            << "psid fatherid 客户名称 送货地址 联系电话 送货车牌 开单人员 业务员 发货方式 备注";
        QTest::newRow("cust_sp")
            << "cust_sp"
            << "客户名称 psid 商品编号 名称 类别 规格型号 单位 产地 售价 折扣 数量 金额 备注";
        QTest::newRow("sp")
            << "sp"
            << "编号 商品编号 名称 类别 规格型号 单位 产地 售价 进价 折扣 含税单价 库存 库存下限 库存上限";
        QTest::newRow("shd")
            << "shd"
            << "送货单号 日期 日期2 客户名称 送货地址 联系电话 送货车牌 开单人员 发货方式 业务员 备注 "
               "录入人员 录入时间 总金额 大写金额 状态 签回人员 签回时间";
        QTest::newRow("shdsp")
            << "shdsp"
            << "送货单号 商品编号 名称 类别 规格型号 单位 产地 数量 售价 折扣 金额 备注 客户名称";
        QTest::newRow("purm") << "purm"
                              << "单据编号 日期 供应商 仓库名称 工号 状态";
        QTest::newRow("purd") << "purd"
                              << "ID 单据编号 商品编号 名称 单位 规格型号 类别 产地 数量 进价 折扣 金额 备注";
        QTest::newRow("djno") << "djno"
                              << "送货单日期 送货单号 进仓单日期 进仓单号";
        QTest::newRow("销货单位")
            << "销货单位"
            << "中文名称 英文名称 中文简称 公司地址 公司电话 公司传真 公司网址 公司邮箱 公司图标 月天 "
               "单位名称 纳税人识别号 地址电话 开户行及帐号";
        QTest::newRow("购货单位") << "购货单位"
                                  << "单位名称 纳税人识别号 地址电话 开户行及帐号";
        QTest::newRow("bbmc") << "bbmc"
                              << "编号 报表名称";
        QTest::newRow("title")
            << "title"
            << "cid 发票号码 开票日期 购货单位名称 购货单位地址 购货单位银行 购货纳税人识别号 销货单位名称 "
               "销货单位地址 销货单位银行 销货纳税人识别号 小写金额 大写金额 是否收款 收款人 备注 密码1 "
               "密码2 密码3 密码4 密码5";
        QTest::newRow("detail") << "detail"
                                << "id cid 货物应税名称 规格型号 单位 数量 单价 金额 税率 税额 其它1 其它2 "
                                   "其它3 其它4 其它5 其它6";
        QTest::newRow("userlog") << "userlog"
                                 << "id 时间 用户 内容";
        for (const char* t : {"fpset1", "fpset2", "fpset3", "fpdz", "qry1", "qry3"})
            QTest::newRow(t) << t << "id";
    }
    void schemaHoldsEveryTableAndColumn() {
        QFETCH(QString, table);
        QFETCH(QString, columns);
        TestDatabase t;
        const QStringList have = columnsOf(t.db(), table);
        for (const QString& c : columns.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            QVERIFY2(have.contains(c, Qt::CaseInsensitive), qPrintable(table + "." + c));
    }

    void uniqueAndCaseInsensitiveKeys() {
        TestDatabase t;
        t.insert("sp", {{"商品编号", "ab-1"}});
        QVERIFY_THROWS_EXCEPTION(DbError, t.insert("sp", {{"商品编号", "AB-1"}}));
        t.insert("shd", {{"送货单号", "2009110001"}});
        QVERIFY_THROWS_EXCEPTION(DbError, t.insert("shd", {{"送货单号", "2009110001"}}));
        t.insert("purm", {{"单据编号", "JH2009110001"}});
        QVERIFY_THROWS_EXCEPTION(DbError, t.insert("purm", {{"单据编号", "jh2009110001"}}));
        t.insert("cust", {{"客户名称", "Acme"}});
        QCOMPARE(t.count("cust", "客户名称 = 'ACME'"), 1);
    }

    // The file itself keeps one user with the right 管理 (exactly that text), whoever writes to it.
    void theLastManagerIsKeptByTheFile_data() {
        QTest::addColumn<QString>("otherRight");  // the right of the second user, 老板 holding 管理
        QTest::addColumn<QString>("statement");
        QTest::addColumn<bool>("refused");
        const QString demote = "update usertable set 权限='操作' where 用户='老板'";
        const QString unset = "update usertable set 权限=null where 用户='老板'";
        const QString remove = "delete from usertable where 用户='老板'";
        QTest::newRow("the only manager loses the right") << "操作" << demote << true;
        QTest::newRow("the only manager's right emptied") << "操作" << unset << true;
        QTest::newRow("the only manager deleted") << "操作" << remove << true;
        QTest::newRow("every user deleted") << "操作"
                                            << "delete from usertable" << true;
        QTest::newRow("a right with a blank is none") << "管理 " << demote << true;
        QTest::newRow("one of two managers loses it") << "管理" << demote << false;
        QTest::newRow("one of two managers deleted") << "管理" << remove << false;
        QTest::newRow("the only manager renamed")
            << "操作"
            << "update usertable set 用户='老总', 职务='总经理' where 用户='老板'" << false;
        QTest::newRow("another user deleted") << "操作"
                                              << "delete from usertable where 用户='乙'" << false;
    }
    void theLastManagerIsKeptByTheFile() {
        QFETCH(QString, otherRight);
        QFETCH(QString, statement);
        QFETCH(bool, refused);
        TestDatabase t;
        t.insert("usertable", {{"用户", "老板"}, {"权限", "管理"}});
        t.insert("usertable", {{"用户", "乙"}, {"权限", otherRight}});
        try {
            exec(t.db(), Statement{statement});
            QVERIFY2(!refused, "the last manager went");
        } catch (const DbError& e) {
            QVERIFY2(refused, qPrintable(e.text()));
            QCOMPARE(e.text(), QStringLiteral("至少要有一个用户保留管理权限!"));
        }
        if (refused) {  // nothing of the statement stays
            QCOMPARE(t.count("usertable"), 2);
            QCOMPARE(t.count("usertable", "用户 = '老板' and 权限 = '管理'"), 1);
        }
        QVERIFY(t.count("usertable", "权限 = '管理'") >= 1);
    }

    void transactionFailingHalfWayLeavesNothing() {
        TestDatabase t;
        t.insert("sp", {{"商品编号", "A"}, {"库存", 5}});
        QVERIFY_THROWS_EXCEPTION(DbError, inWriteTransaction(t.db(), [&] {
                                     exec(t.db(), Statement{"update sp set 库存 = 0"});
                                     exec(t.db(), Statement{"insert into shd (送货单号) values ('1')"});
                                     exec(t.db(), Statement{"insert into nosuchtable values (1)"});
                                 }));
        QCOMPARE(t.scalar("select 库存 from sp").toInt(), 5);
        QCOMPARE(t.count("shd"), 0);
        // The connection is usable afterwards and commits normally.
        inWriteTransaction(t.db(), [&] { exec(t.db(), Statement{"update sp set 库存 = 7"}); });
        QCOMPARE(t.scalar("select 库存 from sp").toInt(), 7);
    }

    void migrationFromAnOlderFileKeepsDataAndABackup() {
        TestDatabase t;
        if (t.onServer()) QSKIP("the file's own behaviour (tst_server has the server's)");
        t.insert("cust", {{"客户名称", "老客户"}});
        const QByteArray before = fileHash(t.path());
        QList<Migration> migrations = builtInMigrations();
        const int next = migrations.last().version + 1;
        migrations << Migration{next,
                                "CREATE TABLE later_table (id INTEGER PRIMARY KEY);\n"
                                "INSERT INTO later_table (id) VALUES (42);\n"};
        migrate(t.db(), t.path(), migrations);
        QCOMPARE(schemaVersion(t.db()), next);
        QCOMPARE(t.scalar("select 客户名称 from cust").toString(), QStringLiteral("老客户"));
        QCOMPARE(t.scalar("select id from later_table").toInt(), 42);
        QCOMPARE(fileHash(t.path() + QStringLiteral(".bak-%1").arg(next - 1)), before);
    }

    void failingMigrationChangesNothing() {
        TestDatabase t;
        if (t.onServer()) QSKIP("the file's own behaviour (tst_server has the server's)");
        QList<Migration> migrations = builtInMigrations();
        const int before = migrations.last().version;
        migrations << Migration{before + 1,
                                "CREATE TABLE half (id INTEGER);\nINSERT INTO nosuch VALUES (1);\n"};
        QVERIFY_THROWS_EXCEPTION(DbError, migrate(t.db(), t.path(), migrations));
        QCOMPARE(schemaVersion(t.db()), before);
        QCOMPARE(t.count("sqlite_master", "name = 'half'"), 0);
    }

    // A file the program did not make is refused with words that name it, and left byte for byte as it
    // was: nothing added, no version set, no journal mode changed, no backup made.
    void refusesFilesThatAreNotOurs_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("words");
        QTest::newRow("missing") << "missing"
                                 << "找不到数据库文件";
        QTest::newRow("an empty file") << "empty"
                                       << "空文件";
        QTest::newRow("not SQLite") << "junk"
                                    << "不是 SQLite 数据库文件";
        QTest::newRow("another program's database") << "foreign"
                                                    << "没有本程序的表";
        QTest::newRow("another program's database in WAL mode") << "foreign-wal"
                                                                << "没有本程序的表";
        QTest::newRow("another program's database with a version and a table sp") << "foreign-versioned"
                                                                                  << "缺少表";
        QTest::newRow("our tables but no version") << "unversioned"
                                                   << "没有本程序的结构版本";
    }
    void refusesFilesThatAreNotOurs() {
        QFETCH(QString, kind);
        QFETCH(QString, words);
        QTemporaryDir dir;
        const QString path = dir.filePath("trfp.mdb");
        makeFile(kind, path);
        const QStringList filesBefore = QDir(dir.path()).entryList(QDir::Files);
        const QByteArray before = kind == "missing" ? QByteArray() : fileHash(path);
        try {
            openDatabase(path, "notours");
            QFAIL("the file was opened");
        } catch (const DbError& e) {
            QVERIFY2(e.text().contains(words), qPrintable(e.text()));
            QVERIFY2(e.text().contains(QDir::toNativeSeparators(path)), qPrintable(e.text()));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), filesBefore);
        if (kind != "missing") QCOMPARE(fileHash(path), before);
        QSqlDatabase::removeDatabase("notours");
    }

    void newerFileIsRefused() {
        TestDatabase newer;
        if (newer.onServer()) QSKIP("the file's own behaviour (tst_server has the server's)");
        exec(newer.db(), Statement{QStringLiteral("PRAGMA user_version=%1").arg(currentSchemaVersion() + 5)});
        try {
            openDatabase(newer.path(), "newer");
            QFAIL("a newer file opened");
        } catch (const DbError& e) {
            QVERIFY(e.text().contains(QStringLiteral("新")));
        }
    }

    void readOnlyFileIsRefused() {
        if (geteuid() == 0) QSKIP("root can write any file");
        TestDatabase t;
        if (t.onServer()) QSKIP("the file's own behaviour (tst_server has the server's)");
        QFile::setPermissions(t.path(), QFile::ReadOwner);
        QVERIFY_THROWS_EXCEPTION(DbError, openDatabase(t.path(), "ro"));
    }

    // Without anybody to ask (no observer), a statement that waited the whole limit fails in Chinese.
    void givingUpOnALockedFileSaysWhoHoldsIt() {
        TestDatabase t;
        if (t.onServer()) QSKIP("the file's own behaviour (tst_server has the server's)");
        t.addDeliveredRows();
        QSqlDatabase other = openDatabase(t.path(), "other");
        const BusyLimits saved = busyLimits();
        setBusyLimits({100, 600});
        execRaw(t.db(), "BEGIN IMMEDIATE");
        QElapsedTimer timer;
        timer.start();
        try {
            inWriteTransaction(other, [&] {});
            QFAIL("the locked file was written");
        } catch (const DbError& e) {
            QVERIFY(timer.elapsed() >= 500);  // it waited for the other copy before giving up
            QCOMPARE(e.code(), SQLITE_BUSY);
            QVERIFY2(e.text().startsWith(QStringLiteral("其他电脑正在使用数据库文件 ") +
                                         QDir::toNativeSeparators(t.path())),
                     qPrintable(e.text()));
            QVERIFY(e.text().endsWith(QStringLiteral("\n数据库的提示：database is locked")));
        }
        setBusyLimits(saved);
        execRaw(t.db(), "ROLLBACK");
        inWriteTransaction(other, [&] { exec(other, Statement{"update djno set 送货单号 = 1"}); });
        other.close();
    }

    // Each refusal the user can meet: what happened, to which file, what to do, and SQLite's words last
    // ("english": what SQLite said; "words": what the user reads instead, empty when nothing else).
    void refusalsInTheUsersWords_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("words");
        QTest::newRow("locked") << SQLITE_BUSY << "database is locked"
                                << "其他电脑正在使用数据库文件";
        QTest::newRow("not a database") << SQLITE_NOTADB << "file is not a database"
                                        << "不是本程序的数据库";
        QTest::newRow("malformed") << SQLITE_CORRUPT << "database disk image is malformed"
                                   << "已经损坏";
        QTest::newRow("cannot open") << SQLITE_CANTOPEN << "unable to open database file"
                                     << "无法打开数据库文件";
        QTest::newRow("disk full") << SQLITE_FULL << "database or disk is full"
                                   << "磁盘已满";
        QTest::newRow("table exists") << SQLITE_ERROR << "table sp already exists"
                                      << "已经有名为 sp 的表";
        QTest::newRow("extended code") << (SQLITE_IOERR | (3 << 8)) << "disk I/O error"
                                       << "读写数据库文件";
        QTest::newRow("text without a code") << 0 << "database or disk is full"
                                             << "磁盘已满";
        QTest::newRow("anything else") << SQLITE_ERROR << "near \"selec\": syntax error"
                                       << "拒绝了这次操作";
        QTest::newRow("a unique key") << SQLITE_CONSTRAINT << "UNIQUE constraint failed: sp.商品编号"
                                      << "已经有相同的 sp.商品编号";
        // A trigger of ours refuses in our own words: they are all the user reads.
        QTest::newRow("a trigger's words") << (SQLITE_CONSTRAINT | (7 << 8)) << "清单被锁定"
                                           << "";
    }
    void refusalsInTheUsersWords() {
        QFETCH(int, code);
        QFETCH(QString, english);
        QFETCH(QString, words);
        const QString file = QStringLiteral("D:\\送货\\trfp.mdb");
        const QString text = describeDatabaseError(code, english, file);
        if (words.isEmpty()) {
            QCOMPARE(text, english);
            return;
        }
        const QString told = text.section(QLatin1Char('\n'), 0, -2);
        QVERIFY2(told.contains(words), qPrintable(text));
        QVERIFY2(told.contains(file), qPrintable(text));
        QVERIFY2(!told.contains(english), qPrintable(text));
        QCOMPARE(text.section(QLatin1Char('\n'), -1), QStringLiteral("数据库的提示：") + english);
    }

    // The statement helpers throw those words, with SQLite's code.
    void statementRefusalsAreTranslated() {
        TestDatabase t;
        if (t.onServer()) QSKIP("SQLite's own words (tst_server has the server's)");
        try {
            exec(t.db(), Statement{"create table sp (x)"});
            QFAIL("a second sp was made");
        } catch (const DbError& e) {
            QCOMPARE(e.code(), SQLITE_ERROR);
            QCOMPARE(e.databaseText(), QStringLiteral("table sp already exists"));
            QVERIFY2(e.text().startsWith(QStringLiteral("数据库文件 %1 中已经有名为 sp 的表")
                                             .arg(QDir::toNativeSeparators(t.path()))),
                     qPrintable(e.text()));
        }
    }

    // After a failed start every action says that the database is not open, which file, and why.
    void hubKeepsGoingWithoutADatabase_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("why");
        QTest::newRow("missing") << "missing"
                                 << "找不到数据库文件";
        QTest::newRow("an empty file") << "empty"
                                       << "空文件";
    }
    void hubKeepsGoingWithoutADatabase() {
        QFETCH(QString, kind);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString path = dir.filePath("trfp.mdb");
        makeFile(kind, path);
        DataHub hub;
        const QString failure = hub.openDatabaseFile(path);
        QVERIFY(failure.contains(why));
        QVERIFY(!hub.isConnected());
        for (const auto& action : std::initializer_list<std::function<void()>>{
                 [&] { hub.openMissing(); }, [&] { exec(hub.cnn, Statement{"select 1"}); },
                 [&] { inWriteTransaction(hub.cnn, [] {}); }}) {
            try {
                action();
                QFAIL("an action ran without a database");
            } catch (const DbError& e) {
                QVERIFY2(e.text().startsWith(QStringLiteral("数据库没有打开")), qPrintable(e.text()));
                QVERIFY2(e.text().contains(why), qPrintable(e.text()));
                QVERIFY2(e.text().contains(QDir::toNativeSeparators(path)), qPrintable(e.text()));
            }
        }
        if (kind == "missing") QVERIFY(!QFile::exists(path));
    }

    // A worker's connection to the same file takes the program's statements; one that cannot be
    // opened says why in the user's words and leaves no connection behind.
    void copyOfAConnection() {
        QTemporaryDir dir;
        const QString path = dir.filePath("trfp.mdb");
        { createDatabase(path, "made").close(); }
        QSqlDatabase::removeDatabase("made");
        {
            QSqlDatabase source = openDatabase(path, "source");
            {
                const QSqlDatabase copy = openCopyOf("source", "copy");
                QCOMPARE(scalar(copy, Statement{"select Month(CDate('2009-03-02'))"}).toInt(), 3);
            }
            QSqlDatabase::removeDatabase("copy");
            QVERIFY(QFile::remove(path));
            try {
                openCopyOf("source", "copy");
                QFAIL("a connection to a removed file was opened");
            } catch (const DbError& e) {
                QVERIFY2(e.text().contains(QDir::toNativeSeparators(path)), qPrintable(e.text()));
            }
            QVERIFY(!QSqlDatabase::contains("copy"));
            source.close();
        }
        QSqlDatabase::removeDatabase("source");
    }

    void deliveredDatabaseTool() {
        QTemporaryDir dir;
        const QString path = dir.filePath("trfp.mdb");
        const QString tool = QStringLiteral(TRFP_BIN_DIR "/../tools/make-trfp-db");
        QCOMPARE(QProcess::execute(tool, {"--if-missing", path}), 0);
        {
            QSqlDatabase db = openDatabase(path, "delivered");
            QCOMPARE(
                scalar(
                    db,
                    Statement{"select count(*) from usertable where 权限 = '管理' and ifnull(密码,'') = ''"})
                    .toInt(),
                1);
            QCOMPARE(scalar(db, Statement{"select count(*) from djno"}).toInt(), 1);
            QCOMPARE(scalar(db, Statement{"select count(*) from 销货单位"}).toInt(), 1);
            QCOMPARE(scalar(db, Statement{"select 报表名称 from bbmc"}).toString(), QStringLiteral("送货单"));
            exec(db, Statement{"insert into cust (客户名称) values ('用户的资料')"});
            db.close();
        }
        QSqlDatabase::removeDatabase("delivered");
        // Running it again never overwrites the user's file.
        QCOMPARE(QProcess::execute(tool, {"--if-missing", path}), 0);
        QSqlDatabase db = openDatabase(path, "again");
        QCOMPARE(scalar(db, Statement{"select count(*) from cust"}).toInt(), 1);
        db.close();
    }
};

QTEST_GUILESS_MAIN(TstDatabase)
#include "tst_database.moc"
