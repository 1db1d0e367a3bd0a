// The copy tool: a trfp.mdb into another database and back gives the same tables, ids included; a target
// with rows, or a value the target cannot take, leaves the target as it was. On a test server
// (TRFP_TEST_BACKEND=postgres) the middle database is a server database, otherwise another file.
#include "DbCopy.h"
#include "TestDatabase.h"
#include "data/Database.h"
#include "data/ServerSettings.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QSqlQuery run(const QSqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db);
    if (!q.prepare(sql)) qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    for (const QVariant& v : values) q.addBindValue(v);
    if (!q.exec()) qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return q;
}

// A file with a little of everything: texts with quotes, line breaks, the unit separator and nothing
// (empty and NULL apart), amounts whose sums a rounding would change, a picture with zero bytes, keys
// with gaps, and more lines than one insert statement of the tool carries.
void fill(const QSqlDatabase& db) {
    QSqlDatabase(db).transaction();
    run(db,
        QStringLiteral(
            "insert into usertable (id, 用户, 密码, 权限, 提示) values (3, '系统管理员', '', '管理', 1)"));
    run(db, QStringLiteral("insert into djno (id, 送货单日期, 送货单号) values (1, '2009-11', 17)"));
    run(db,
        QStringLiteral(
            "insert into 销货单位 (id, 中文名称, 公司图标, 月天) values (1, ?, ?, '每月从 1 开始')"),
        {QStringLiteral("某某\"公司'"), QByteArray("\x89PNG\0\x01\xff", 7)});
    run(db,
        QStringLiteral("insert into cust (psid, fatherid, 客户名称, 备注) values (5, 0, '客户甲', ?), (9, 5, "
                       "'客户乙', NULL), (12, 5, 'abc', '')"),
        {QStringLiteral("第一行\n第二行")});
    run(db, QStringLiteral("insert into sp (id, 编号, 商品编号, 名称, 售价, 进价, 库存) values (1, 1, 'G1', "
                           "'货品', 1.005, 0.1, 1e-12), (4, 2.5, 'g2', NULL, -3.5, 0.2, 1000000)"));
    for (int n = 1; n <= 3; ++n)
        run(db,
            QStringLiteral("insert into shd (id, 送货单号, 日期, 日期2, 客户名称, 总金额, 状态, 备注) values "
                           "(?, ?, '2009-11-07', '2009-11-07', '客户甲', ?, '已打印', ?)"),
            {n * 10, QStringLiteral("200911%1").arg(n, 4, 10, QLatin1Char('0')), 0.1 * n + 0.2,
             QString(QChar(31)) + QStringLiteral("备注")});
    for (int i = 1; i <= 450; ++i)
        run(db,
            QStringLiteral("insert into shdsp (id, 送货单号, 商品编号, 数量, 售价, 折扣, 金额) values (?, "
                           "'2009110001', 'G1', ?, 1.005, NULL, ?)"),
            {i * 2, i, i * 1.005});
    run(db, QStringLiteral(
                "insert into purd (ID, 单据编号, 商品编号, 数量, 进价) values (7, 'JH0001', 'G1', 2, 0.1)"));
    QSqlDatabase(db).commit();
}

// Every table of a file (the note search's texts too), row by row in key order, each value with its
// type, so that NULL and '' or 1 and 1.0 stay apart.
QStringList dump(const QSqlDatabase& db) {
    QStringList out;
    QSqlQuery tables = run(
        db, QStringLiteral("select name from sqlite_master where type = 'table' and name not like 'sqlite%' "
                           "and name not like 'shd_fts%' and name <> 'shd_search_changes' order by name"));
    QStringList names;
    while (tables.next()) names << tables.value(0).toString();
    for (const QString& table : names) {
        QSqlQuery q = run(db, QStringLiteral("select * from \"%1\" order by 1").arg(table));
        while (q.next()) {
            QStringList row{table};
            for (int i = 0; i < q.record().count(); ++i) {
                const QVariant v = q.value(i);
                row << (v.isNull() ? QStringLiteral("NULL")
                        : v.typeId() == QMetaType::Double
                            ? QStringLiteral("real:") + QString::number(v.toDouble(), 'g', 17)
                            : QString::fromLatin1(v.typeName()) + QLatin1Char(':') +
                                  (v.typeId() == QMetaType::QByteArray
                                       ? QString::fromLatin1(v.toByteArray().toHex())
                                       : v.toString()));
            }
            out << row.join(QLatin1Char('|'));
        }
    }
    return out;
}

struct File {
    QTemporaryDir dir;
    QString name;
    QSqlDatabase db;
    explicit File(const QString& connection) : name(connection) {
        db = data::createDatabase(path(), connection);
    }
    ~File() {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    QString path() const { return dir.filePath(QStringLiteral("trfp.mdb")); }
};

qint64 rows(const QSqlDatabase& db, const QString& table) {
    QSqlQuery q = run(db, QStringLiteral("select count(*) from \"%1\"").arg(table));
    q.next();
    return q.value(0).toLongLong();
}

}  // namespace

class TestDbCopy : public QObject {
    Q_OBJECT
  private slots:
    void roundTripGivesTheSameTables();
    void theToolBothWaysThroughTheServerFile();
    void aNoteWrittenDuringTheCopyIsNotInIt();
    void refusals_data();
    void refusals();
};

void TestDbCopy::roundTripGivesTheSameTables() {
    File source(QStringLiteral("source"));
    fill(source.db);
    TestDatabase middle;  // the server's database on a test server
    const QList<dbcopy::TableCheck> checks = dbcopy::copyDatabase(source.db, middle.db());

    auto checkOf = [&](const QString& table) {
        for (const auto& c : checks)
            if (c.table == table) return c;
        return dbcopy::TableCheck{};
    };
    QCOMPARE(checkOf(QStringLiteral("shdsp")).rows, 450);
    const auto lines = checkOf(QStringLiteral("shdsp"));
    const auto amount = std::find_if(lines.sums.cbegin(), lines.sums.cend(), [](const dbcopy::ColumnSum& s) {
        return s.column == QStringLiteral("金额");
    });
    QVERIFY(amount != lines.sums.cend());
    QVERIFY(qAbs(amount->sum - 1.005 * 450 * 451 / 2) < 1e-6);
    // The notes' search texts are made on the target as the notes arrive.
    QCOMPARE(middle.count(QStringLiteral("shd_search")), 3);

    // New rows continue after the copied ids, on the server as in a file.
    QCOMPARE(middle.insert(QStringLiteral("cust"), {{QStringLiteral("客户名称"), QStringLiteral("新客户")}}),
             13);
    QCOMPARE(
        middle.insert(QStringLiteral("shdsp"), {{QStringLiteral("送货单号"), QStringLiteral("2009110002")}}),
        901);
    run(middle.db(), QStringLiteral("delete from cust where psid = 13"));
    run(middle.db(), QStringLiteral("delete from shdsp where id = 901"));

    File back(QStringLiteral("back"));
    dbcopy::copyDatabase(middle.db(), back.db);
    const QStringList was = dump(source.db), is = dump(back.db);
    QCOMPARE(is.size(), was.size());
    for (int i = 0; i < was.size(); ++i) QCOMPARE(is[i], was[i]);
}

void TestDbCopy::theToolBothWaysThroughTheServerFile() {
    TestDatabase server;
    if (!server.onServer()) QSKIP("needs a test server (TRFP_TEST_BACKEND=postgres)");
    const auto settings = data::readServerSettings(data::serverFilePath(server.dir()));
    QVERIFY(settings);

    QString sourcePath;
    QStringList was;
    {
        File source(QStringLiteral("source"));
        fill(source.db);
        was = dump(source.db);
        sourcePath = source.path();
        source.db.close();
        const auto checks = dbcopy::copyFileToServer(sourcePath, *settings);
        QVERIFY(!checks.isEmpty());
        QCOMPARE(server.count(QStringLiteral("shdsp")), 450);

        // Into the same database again: it has rows now, and stays as it is.
        try {
            dbcopy::copyFileToServer(sourcePath, *settings);
            QFAIL("a second copy into the same database was not refused");
        } catch (const dbcopy::CopyError& e) {
            QVERIFY2(e.text().contains(QStringLiteral("不是空的")), qPrintable(e.text()));
        }
        QCOMPARE(server.count(QStringLiteral("shdsp")), 450);
    }

    QTemporaryDir dir;
    const QString backPath = dir.filePath(QStringLiteral("trfp.mdb"));
    dbcopy::copyServerToFile(*settings, backPath);
    QSqlDatabase back = data::openDatabase(backPath, QStringLiteral("back"));
    QCOMPARE(dump(back), was);
    back.close();
    back = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("back"));
}

// Another workstation stores a note while the copy reads the lines: the copy is of the moment it began,
// and its check agrees with it.
void TestDbCopy::aNoteWrittenDuringTheCopyIsNotInIt() {
    TestDatabase server;
    if (!server.onServer()) QSKIP("needs a test server (TRFP_TEST_BACKEND=postgres)");
    {
        File source(QStringLiteral("source"));
        fill(source.db);
        dbcopy::copyDatabase(source.db, server.db());
    }
    QSqlDatabase other = data::openServerDatabase(
        *data::readServerSettings(data::serverFilePath(server.dir())), QStringLiteral("other"));
    bool written = false;
    {
        File back(QStringLiteral("back"));
        dbcopy::copyDatabase(server.db(), back.db, [&](const QString& table, qint64) {
            if (table != QStringLiteral("shdsp") || written) return;
            run(other, QStringLiteral("insert into shd (id, 送货单号, 总金额) values (99, '2009119999', 5)"));
            written = true;
        });
        QVERIFY(written);
        QCOMPARE(rows(back.db, QStringLiteral("shd")), 3);
    }
    QCOMPARE(server.count(QStringLiteral("shd")), 4);
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
}

// What the target holds before the copy, and what the user reads. The target is left as it was.
void TestDbCopy::refusals_data() {
    QTest::addColumn<QString>("prepareTarget");
    QTest::addColumn<QString>("prepareSource");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("serverOnly");
    QTest::newRow("target has rows") << QStringLiteral(
                                            "insert into bbmc (id, 编号, 报表名称) values (1, 1, '送货单')")
                                     << QString() << QStringLiteral("不是空的（表 bbmc 已有 1 行记录）")
                                     << QString();
    // SQLite keeps a text in a REAL column; the server refuses it in the middle of the copy, after other
    // tables were written, and none of them stays.
    QTest::newRow("a value the server cannot take")
        << QString() << QStringLiteral("insert into sp (id, 商品编号, 售价) values (2, 'G9', '十元')")
        << QStringLiteral("写入服务器数据库") << QStringLiteral("server");
}

void TestDbCopy::refusals() {
    QFETCH(QString, prepareTarget);
    QFETCH(QString, prepareSource);
    QFETCH(QString, message);
    QFETCH(QString, serverOnly);
    File source(QStringLiteral("source"));
    fill(source.db);
    if (!prepareSource.isEmpty()) run(source.db, prepareSource);
    TestDatabase target;
    if (!serverOnly.isEmpty() && !target.onServer())
        QSKIP("needs a test server (TRFP_TEST_BACKEND=postgres)");
    if (!prepareTarget.isEmpty()) run(target.db(), prepareTarget);
    const qint64 before = rows(target.db(), QStringLiteral("bbmc"));
    try {
        dbcopy::copyDatabase(source.db, target.db());
        QFAIL("the copy was not refused");
    } catch (const dbcopy::CopyError& e) {
        QVERIFY2(e.text().contains(message), qPrintable(e.text()));
        QVERIFY2(e.text().contains(QStringLiteral("复制没有进行")), qPrintable(e.text()));
    }
    QCOMPARE(rows(target.db(), QStringLiteral("bbmc")), before);
    for (const QString& table : {QStringLiteral("cust"), QStringLiteral("shd"), QStringLiteral("shdsp"),
                                 QStringLiteral("shd_search"), QStringLiteral("usertable")})
        QCOMPARE(rows(target.db(), table), 0);
}

QTEST_GUILESS_MAIN(TestDbCopy)
#include "tst_dbcopy.moc"
