#include "TestDatabase.h"
#include "data/DataHub.h"
#include "data/Database.h"
#include "data/Sql.h"
#include "notes/NoteListController.h"
#include "notes/NoteSearch.h"
#include "ui/DataGrid.h"
#include "ui/ScriptedDialogs.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

using notes::NoteFilters;

Q_DECLARE_METATYPE(NoteFilters)

namespace {

// Notes of several months, customers, statuses and people, with empty columns, letters of both
// cases and the pattern characters % and _ in the texts.
void addNotes(TestDatabase& db) {
    const QStringList customers{QStringLiteral("甲公司"), QStringLiteral("乙工厂"),
                                QStringLiteral("Abc Trading"), QStringLiteral("已打包装厂")};
    const QStringList statuses{QStringLiteral("未打印"), QStringLiteral("已打印"), QStringLiteral("已签回"),
                               QStringLiteral("已过账"), QStringLiteral("已收款"), QStringLiteral("已作废")};
    for (int i = 0; i < 48; ++i) {
        const int month = 9 + i % 3;
        const QString number = QStringLiteral("2009%1%2")
                                   .arg(month, 2, 10, QLatin1Char('0'))
                                   .arg(i * 37 % 3200 + 1, 4, 10, QLatin1Char('0'));
        auto maybe = [i](int every, const QString& text) {
            return i % every == 0 ? QVariant() : QVariant(text);
        };
        db.insert(
            QStringLiteral("shd"),
            {{QStringLiteral("送货单号"), number},
             {QStringLiteral("日期"), QStringLiteral("2009年%1月%2日")
                                          .arg(month, 2, 10, QLatin1Char('0'))
                                          .arg(i % 28 + 1, 2, 10, QLatin1Char('0'))},
             {QStringLiteral("客户名称"), customers[i % customers.size()]},
             {QStringLiteral("状态"), statuses[i % statuses.size()]},
             {QStringLiteral("签回人员"), maybe(3, QStringLiteral("王签"))},
             {QStringLiteral("送货车牌"), maybe(4, QStringLiteral("浙A%1").arg(i))},
             {QStringLiteral("送货地址"), maybe(5, QStringLiteral("路%1号").arg(i % 7))},
             {QStringLiteral("联系电话"), maybe(6, QStringLiteral("0571-%1").arg(i * 11))},
             {QStringLiteral("开单人员"), maybe(7, i % 2 ? QStringLiteral("小王") : QStringLiteral("ABC"))},
             {QStringLiteral("业务员"), maybe(2, QStringLiteral("老李"))},
             {QStringLiteral("录入人员"), QStringLiteral("系统管理员")},
             {QStringLiteral("备注"),
              maybe(3, i % 5 ? QStringLiteral("折扣10%_优惠") : QStringLiteral("x已y"))},
             {QStringLiteral("总金额"), i * 10.125},
             {QStringLiteral("发货方式"), QStringLiteral("已打包")}});  // not one of the twelve columns
    }
}

QVariantList idsOf(const QSqlDatabase& db, const data::Statement& st) {
    QVariantList ids;
    for (const QVariantMap& r : data::rows(db, st)) ids << r.value(QStringLiteral("id"));
    return ids;
}

data::Money totalOf(const QSqlDatabase& db, const data::Statement& st) {
    data::Money sum;
    for (const QVariantMap& r : data::rows(db, st))
        sum += data::Money::fromVariant(r.value(QStringLiteral("总金额")));
    return sum;
}

// Each character as one keystroke would put it into the edit (QTest types only Latin-1).
void type(QLineEdit* edit, const QString& t) {
    for (const QChar c : t) edit->insert(QString(c));
}

NoteFilters text(const QString& t) {
    NoteFilters f;
    f.text = t;
    return f;
}

}  // namespace

// The list tab's controls on the hub of a database with notes.
struct ListFixture {
    TestDatabase db;
    std::unique_ptr<data::DataHub> hub;
    QWidget window;
    QLineEdit *locedit, *rqedit, *TqEdit, *khedit, *cpedit, *ztedit, *qhedit, *kdedit, *ywedit;
    ui::DataGrid *shdgrid, *cpgrid;
    QPushButton* operations;
    QMenu* lineMenu;
    std::unique_ptr<notes::NoteListController> controller;

    ListFixture() {
        db.addDeliveredRows();
        addNotes(db);
        hub = db.openHub();
        auto edit = [this](const char* name) {
            auto* e = new QLineEdit(&window);
            e->setObjectName(QString::fromLatin1(name));
            return e;
        };
        locedit = edit("locedit");
        rqedit = edit("rqedit");
        TqEdit = edit("TqEdit");
        khedit = edit("khedit");
        cpedit = edit("cpedit");
        ztedit = edit("ztedit");
        qhedit = edit("qhedit");
        kdedit = edit("kdedit");
        ywedit = edit("ywedit");
        shdgrid = new ui::DataGrid(&window);
        shdgrid->setDataset(hub->shdTqry);
        QList<ui::GridColumn> columns;
        for (const char* field : {"日期", "送货单号", "客户名称", "状态", "总金额"}) {
            ui::GridColumn c;
            c.field = QString::fromUtf8(field);
            columns << c;
        }
        shdgrid->setColumns(columns);
        cpgrid = new ui::DataGrid(&window);
        cpgrid->setDataset(hub->shdDqry);
        operations = new QPushButton(QStringLiteral("送货单操作 &E"), &window);
        lineMenu = new QMenu(&window);
        for (const char* item : {"增加", "修改", "删除"}) lineMenu->addAction(QString::fromUtf8(item));
        controller = std::make_unique<notes::NoteListController>(
            *hub, notes::NoteListWidgets{locedit, rqedit, TqEdit, khedit, cpedit, ztedit, qhedit, kdedit,
                                         ywedit, shdgrid, cpgrid, operations, lineMenu});
        hub->userqry->open();
        hub->shdTqry->open();
        hub->shdDqry->open();
        settle();
    }

    void settle() {
        QCoreApplication::processEvents();  // searches started by queued work
        QTRY_VERIFY_WITH_TIMEOUT(!controller->isSearching(), 10000);
        QCoreApplication::processEvents();
    }
    // The list holds the notes the described statement of the filters finds, and its footer their total.
    void showsWhatTheStatementFinds() {
        const data::Statement described = notes::noteSearchStatement(controller->filters());
        QCOMPARE(listedIds(), idsOf(db.db(), described));
        QCOMPARE(shdgrid->footerText(QStringLiteral("总金额")), notes::footerMoney(totalOf(db.db(), described)));
    }
    QVariantList listedIds() {
        QVariantList ids;
        for (int r = 0; r < hub->shdTqry->count(); ++r) ids << hub->shdTqry->value(r, QStringLiteral("id"));
        return ids;
    }
};

class TestNoteList : public QObject {
    Q_OBJECT
  private slots:
    void statementAsDescribed();
    void quickSearchFindsWhatTheStatementFinds_data();
    void quickSearchFindsWhatTheStatementFinds();
    void hugeTotalsNeverTurnNegative();
    void searchTextsFollowEveryChange();
    void textsInMemoryFollowOtherConnections();
    void textsFollowWritesBetweenTheirSteps();
    void changesAloneAreReadAfterAWrite();
    void columnsThatCannotBeToldApart();
    void olderFileGetsItsSearchTexts();
    void orderedByReplacesTheStatementsOwnOrder_data();
    void orderedByReplacesTheStatementsOwnOrder();

    void typingShowsRowsFooterAndLines();
    void dateRangeOfDatesFindsTheDaysStored_data();
    void dateRangeOfDatesFindsTheDaysStored();
    void datesInMemoryFollowAChangeOfTheDayAlone();
    void rereadKeepsTheLastStatement();
    void titleSortThenKeystrokeRestoresTheOrder();
    void searchAfterAnotherConnectionChangedTheFile();
    void manyChangesAreSearchedByTheStatementUntilCaughtUp();
    void keyedListReadsRowsWhenNeeded();
    void totalChangedWhileASearchIsUnderWayIsAddedUpAgain();
    void aLaterSearchStopsTheStatementUnderWay();
    void searchedListKeepsItsKeysInStep();
    void statusColours_data();
    void statusColours();
};

void TestNoteList::statementAsDescribed() {
    NoteFilters f;
    data::Statement st = notes::noteSearchStatement(f);
    QCOMPARE(st.lines.size(), 4);
    QVERIFY(st.lines[1].startsWith(QStringLiteral("where (日期 like :rq or 送货单号 like :sno")));
    QCOMPARE(st.lines.last(), QStringLiteral(" ORDER BY 送货单号 desc"));
    QCOMPARE(st.params.size(), 12);
    for (const QVariant& v : st.params) QCOMPARE(v.toString(), QStringLiteral("%%"));

    // One date edit alone adds no date condition; the filters are added in their order.
    f.from = QStringLiteral("20091000");
    f.status = QStringLiteral("已");
    f.customer = QStringLiteral("甲");
    st = notes::noteSearchStatement(f);
    QVERIFY(!st.text().contains(QStringLiteral("substr")));
    QCOMPARE(st.lines[3], QStringLiteral(" and (客户名称 like :skh)"));
    QCOMPARE(st.lines[4], QStringLiteral(" and (状态 like :szt)"));
    QCOMPARE(st.params.value(QStringLiteral("szt")).toString(), QStringLiteral("%已%"));

    f.to = QStringLiteral("20091099");
    st = notes::noteSearchStatement(f);
    QCOMPARE(st.lines[3],
             QStringLiteral(" and ((substr(送货单号,1,8) >= :srq) and (substr(送货单号,1,8) <=:trq))"));
    QCOMPARE(st.params.value(QStringLiteral("srq")).toString(), QStringLiteral("20091000"));
}

void TestNoteList::quickSearchFindsWhatTheStatementFinds_data() {
    QTest::addColumn<NoteFilters>("filters");
    QTest::addColumn<int>("atLeast");  // guards against a table of cases that all find nothing
    QTest::newRow("every edit empty") << NoteFilters{} << 48;
    QTest::newRow("one character") << text(QStringLiteral("1")) << 10;
    QTest::newRow("已打, also in a customer's name") << text(QStringLiteral("已打")) << 12;
    QTest::newRow("已打印") << text(QStringLiteral("已打印")) << 8;
    QTest::newRow("not one of the twelve columns") << text(QStringLiteral("已打包")) << 12;
    QTest::newRow("customer fragment") << text(QStringLiteral("乙工")) << 12;
    QTest::newRow("letter case of ASCII") << text(QStringLiteral("abc")) << 12;
    QTest::newRow("capitals, a blank") << text(QStringLiteral("C TRAD")) << 12;
    QTest::newRow("letters and a Chinese character") << text(QStringLiteral("x已")) << 1;
    QTest::newRow("digits and a sign") << text(QStringLiteral("0571-1")) << 3;
    QTest::newRow("number prefix") << text(QStringLiteral("200910")) << 16;
    QTest::newRow("month in the date text") << text(QStringLiteral("10月")) << 16;
    QTest::newRow("percent is a wildcard") << text(QStringLiteral("10%优")) << 5;
    QTest::newRow("underscore is a wildcard") << text(QStringLiteral("浙A_2")) << 1;
    QTest::newRow("across two columns")
        << text(QStringLiteral("王签") + QChar(31) + QStringLiteral("浙")) << 0;
    QTest::newRow("matches nothing") << text(QStringLiteral("没有这个")) << 0;
    QTest::newRow("quote in the text") << text(QStringLiteral("a\"b")) << 0;
    NoteFilters range;
    range.from = QStringLiteral("20091000");
    range.to = QStringLiteral("20091099");
    QTest::newRow("a month by its numbers") << range << 16;
    range.from = QStringLiteral("20091001");
    range.to = QStringLiteral("20091031");
    QTest::newRow("full dates select sequences 0100 to 3199") << range << 10;
    range.from = QStringLiteral("2009100");
    range.to = QStringLiteral("2009109");
    QTest::newRow("a bound ending in 9") << range << 16;
    NoteFilters textInRange = range;
    textInRange.text = QStringLiteral("已打");
    QTest::newRow("a text within number bounds") << textInRange << 1;
    textInRange.text = QStringLiteral("10%优");
    QTest::newRow("a wildcard text within number bounds") << textInRange << 1;
    textInRange.from = QStringLiteral("2009-10-01");
    textInRange.to = QStringLiteral("2009-11-30");
    textInRange.text = QStringLiteral("已打");
    QTest::newRow("a text within two dates") << textInRange << 1;
    textInRange.text = QStringLiteral("已打印");
    QTest::newRow("a long text within two dates") << textInRange << 1;
    textInRange.from = QStringLiteral("2008-01-01");
    QTest::newRow("a text within two dates years apart") << textInRange << 1;
    range.from = QStringLiteral("20091001");
    range.to = QString();
    QTest::newRow("one date edit only") << range << 48;
    range.from = QStringLiteral("200911");
    range.to = QStringLiteral("2009119");
    QTest::newRow("short texts are prefix bounds") << range << 10;
    NoteFilters filtered = text(QStringLiteral("王"));
    filtered.plate = QStringLiteral("浙");
    filtered.signer = QStringLiteral("签");
    filtered.issuer = QStringLiteral("王");
    QTest::newRow("empty columns excluded by filters") << filtered << 3;
    NoteFilters all = text(QStringLiteral("老"));
    all.customer = QStringLiteral("工厂");
    all.status = QStringLiteral("已");
    all.salesperson = QStringLiteral("李");
    all.from = QStringLiteral("2009");
    all.to = QStringLiteral("20099999");
    QTest::newRow("everything at once") << all << 3;
    // Each filter looks in its own column only.
    const auto filter = [](QString NoteFilters::*edit, const QString& t) {
        NoteFilters f;
        f.*edit = t;
        return f;
    };
    QTest::newRow("customer alone, in no other column")
        << filter(&NoteFilters::customer, QStringLiteral("已打")) << 12;
    QTest::newRow("customer alone, letter case")
        << filter(&NoteFilters::customer, QStringLiteral("aBC")) << 12;
    QTest::newRow("status alone") << filter(&NoteFilters::status, QStringLiteral("已签")) << 8;
    QTest::newRow("plate alone, letter case") << filter(&NoteFilters::plate, QStringLiteral("浙a1")) << 5;
    QTest::newRow("signer alone") << filter(&NoteFilters::signer, QStringLiteral("王")) << 30;
    QTest::newRow("issuer alone, not the signer's 王")
        << filter(&NoteFilters::issuer, QStringLiteral("王")) << 15;
    QTest::newRow("salesperson alone") << filter(&NoteFilters::salesperson, QStringLiteral("老李")) << 20;
    QTest::newRow("filter with a wildcard") << filter(&NoteFilters::plate, QStringLiteral("浙A_")) << 10;
    NoteFilters twoFilters = filter(&NoteFilters::status, QStringLiteral("已"));
    twoFilters.customer = QStringLiteral("公司");
    twoFilters.text = QStringLiteral("1");
    QTest::newRow("two filters and a text") << twoFilters << 2;
    twoFilters.from = QStringLiteral("20091000");
    twoFilters.to = QStringLiteral("20091199");
    QTest::newRow("two filters, a text and number bounds") << twoFilters << 1;
}

void TestNoteList::quickSearchFindsWhatTheStatementFinds() {
    QFETCH(NoteFilters, filters);
    QFETCH(int, atLeast);
    TestDatabase db;
    addNotes(db);
    // Stored on the day their number begins with, for the cases of two dates.
    db.scalar(
        QStringLiteral("update shd set 日期2 = substr(送货单号, 1, 4) || '-' || substr(送货单号, 5, 2) || "
                       "'-' || substr(送货单号, 7, 2)"));
    const data::Statement described = notes::noteSearchStatement(filters);
    const data::Statement quick = notes::quickNoteSearchStatement(filters);
    const QVariantList expected = idsOf(db.db(), described);
    QVERIFY2(expected.size() >= atLeast, qPrintable(QString::number(expected.size())));
    QCOMPARE(idsOf(db.db(), quick), expected);
    QCOMPARE(idsOf(db.db(), notes::quickNoteSearchStatement(filters, true)), expected);
    const notes::NoteSearchResult found = notes::NoteSearcher::runNow(db.db(), quick);
    QCOMPARE(QVariantList(found.keys.begin(), found.keys.end()), expected);
    QCOMPARE(found.total, totalOf(db.db(), described));

    // The texts held in memory find the same notes and the same total.
    if (notes::searchesInMemory(filters)) {
        notes::NoteTextIndex index;
        index.update(db.db());
        QCOMPARE(index.size(), 48);
        notes::NoteSearchResult inMemory;
        QVERIFY(index.find(filters, inMemory));
        QCOMPARE(QVariantList(inMemory.keys.begin(), inMemory.keys.end()), expected);
        QCOMPARE(inMemory.total, found.total);
    }
}

// Two notes whose totals together pass what the fixed-point sum holds: the footer's total stops at the
// largest amount, found by the statement and by the texts in memory alike.
void TestNoteList::hugeTotalsNeverTurnNegative() {
    TestDatabase db;
    for (const char* number : {"2009100001", "2009100002"})
        db.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), QString::fromLatin1(number)},
                                          {QStringLiteral("客户名称"), QStringLiteral("甲公司")},
                                          {QStringLiteral("总金额"), 9e14}});
    const qint64 most = std::numeric_limits<qint64>::max();
    const NoteFilters all = text(QString());
    QCOMPARE(notes::NoteSearcher::runNow(db.db(), notes::quickNoteSearchStatement(all)).total.raw(), most);
    notes::NoteTextIndex index;
    index.update(db.db());
    for (const QString& t : {QString(), QStringLiteral("甲公司")}) {
        notes::NoteSearchResult inMemory;
        QVERIFY(index.find(t, inMemory));
        QCOMPARE(inMemory.keys.size(), 2);
        QCOMPARE(inMemory.total.raw(), most);
    }
}

void TestNoteList::searchTextsFollowEveryChange() {
    TestDatabase db;
    addNotes(db);
    // The quick search finds what the statement finds; returns how many.
    auto same = [&](const QString& t) {
        const QVariantList expected = idsOf(db.db(), notes::noteSearchStatement(text(t)));
        return idsOf(db.db(), notes::quickNoteSearchStatement(text(t))) == expected ? int(expected.size())
                                                                                    : -1;
    };
    QCOMPARE(same(QStringLiteral("新备注内容")), 0);
    data::execRaw(db.db(), QStringLiteral("update shd set 备注='新备注内容' where id in (3, 4)"));
    QCOMPARE(same(QStringLiteral("新备注内容")), 2);
    data::execRaw(db.db(), QStringLiteral("update shd set 总金额=1 where id=3"));  // not a search column
    QCOMPARE(same(QStringLiteral("新备注内容")), 2);
    data::execRaw(db.db(), QStringLiteral("delete from shd where id=4"));
    QCOMPARE(same(QStringLiteral("新备注内容")), 1);
    db.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), QStringLiteral("2009120001")},
                                      {QStringLiteral("签回人员"), QStringLiteral("新备注内容")}});
    QCOMPARE(same(QStringLiteral("新备注内容")), 2);
    QCOMPARE(same(QStringLiteral("新备")), 2);
}

void TestNoteList::textsInMemoryFollowOtherConnections() {
    TestDatabase db;
    addNotes(db);
    // The search thread's connection: it never writes.
    QSqlDatabase reader = db.openConnection(QStringLiteral("reader"));
    {
        notes::NoteTextIndex index;
        QVERIFY(!index.isCurrent(reader));
        index.update(reader);
        QVERIFY(index.isCurrent(reader));
        auto found = [&](const QString& t) {
            notes::NoteSearchResult r;
            index.find(t, r);
            return QVariantList(r.keys.begin(), r.keys.end());
        };
        QCOMPARE(found(QStringLiteral("新备注")), QVariantList());
        data::execRaw(db.db(),
                      QStringLiteral("update shd set 备注='新备注内容', 总金额=7 where id in (3, 4)"));
        QVERIFY(!index.isCurrent(reader));
        QCOMPARE(found(QStringLiteral("新备注")), QVariantList());  // as the file stood when read
        index.update(reader);
        QVERIFY(index.isCurrent(reader));
        QCOMPARE(found(QStringLiteral("新备注")), idsOf(db.db(), notes::noteSearchStatement(text("新备注"))));
        QCOMPARE(found(QStringLiteral("新备注")).size(), 2);
        notes::NoteSearchResult all;
        index.find(QString(), all);
        QCOMPARE(all.total, totalOf(db.db(), notes::noteSearchStatement({})));
        data::execRaw(db.db(), QStringLiteral("delete from shd where id=4"));
        index.update(reader);
        QCOMPARE(found(QStringLiteral("新备注")), (QVariantList{3}));
    }
    reader.close();
    reader = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
}

namespace {
// A second connection to the test's database that only reads, as the search thread's does.
struct Reader {
    QSqlDatabase db;
    explicit Reader(TestDatabase& tdb) : db(tdb.openConnection(QStringLiteral("reader"))) {}
    ~Reader() {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("reader"));
    }
};

qint64 idAt(TestDatabase& db, int position) {  // by number, newest first
    return db
        .scalar(QStringLiteral("select id from shd order by 送货单号 desc limit 1 offset %1").arg(position))
        .toLongLong();
}
}  // namespace

// The texts are first read a few notes at a time. Notes written between two steps, among those read
// already, those not read yet, or moved from one part to the other by a new number, are as the file
// holds them once the texts have caught up.
void TestNoteList::textsFollowWritesBetweenTheirSteps() {
    TestDatabase db;
    addNotes(db);
    Reader reader(db);
    notes::NoteTextIndex index;
    QVERIFY(!index.step(reader.db, 10));  // the ten highest numbers
    QVERIFY(!index.isLoaded());
    const qint64 read = idAt(db, 2), renumbered = idAt(db, 5), unread = idAt(db, 30), gone = idAt(db, 40);
    data::execRaw(db.db(), QStringLiteral("update shd set 状态='改过的状态' where id=%1").arg(read));
    data::execRaw(db.db(),
                  QStringLiteral("update shd set 送货单号='2009000001' where id=%1").arg(renumbered));
    QVERIFY(!index.step(reader.db, 10));
    data::execRaw(db.db(),
                  QStringLiteral("update shd set 客户名称='改名公司', 总金额=1 where id=%1").arg(unread));
    data::execRaw(db.db(), QStringLiteral("delete from shd where id=%1").arg(gone));
    db.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), QStringLiteral("2009129999")},
                                      {QStringLiteral("客户名称"), QStringLiteral("新公司")},
                                      {QStringLiteral("总金额"), 3}});
    // More new notes than a block of the texts holds twice: all go into the first block, which is cut.
    data::execRaw(db.db(),
                  QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE "
                                 "i < 10500) INSERT INTO shd (送货单号, 客户名称, 总金额) SELECT "
                                 "printf('2010%06d', i), '批量公司' || (i % 7), i FROM n"));
    index.update(reader.db);
    QVERIFY(index.isCurrent(reader.db));
    QCOMPARE(index.size(), 48 + 10500);
    NoteFilters customer;
    customer.customer = QStringLiteral("公司");
    NoteFilters status;
    status.status = QStringLiteral("改过");
    for (const NoteFilters& f : {NoteFilters{}, customer, status, text(QStringLiteral("2009000001"))}) {
        const data::Statement described = notes::noteSearchStatement(f);
        notes::NoteSearchResult inMemory;
        QVERIFY(index.find(f, inMemory));
        QCOMPARE(QVariantList(inMemory.keys.begin(), inMemory.keys.end()), idsOf(db.db(), described));
        QVERIFY(!inMemory.keys.isEmpty());
        QCOMPARE(inMemory.total, totalOf(db.db(), described));
    }
}

// Once read, the texts catch up with a write by reading the notes it changed, not every note: with
// one change a read, two changed notes take two reads, a third that finds no more, and the step that
// puts them into the texts.
void TestNoteList::changesAloneAreReadAfterAWrite() {
    TestDatabase db;
    addNotes(db);
    Reader reader(db);
    notes::NoteTextIndex index;
    index.update(reader.db);
    QVERIFY(index.step(reader.db, 1));  // nothing changed: nothing to read
    data::execRaw(db.db(), QStringLiteral("update shd set 备注='新备注' where id in (%1, %2)")
                               .arg(idAt(db, 0))
                               .arg(idAt(db, 47)));
    QVERIFY(!index.isCurrent(reader.db));
    int steps = 0;
    while (!index.step(reader.db, 1)) QVERIFY(++steps <= 48);
    QCOMPARE(steps, 3);
    notes::NoteSearchResult found;
    QVERIFY(index.find(QStringLiteral("新备注"), found));
    QCOMPARE(found.keys, (QVector<qint64>{idAt(db, 0), idAt(db, 47)}));
}

// A zero byte ends a column as its LIKE reads it, and the columns after it are still searched. A
// column holding the separator of the joined text leaves the columns of its note unknown: a filter is
// then left to the statement, a text alone is still found.
void TestNoteList::columnsThatCannotBeToldApart() {
    TestDatabase db;
    addNotes(db);
    // The server refuses a zero byte in a text: there the name holds none.
    data::execRaw(db.db(), QStringLiteral("insert into shd (送货单号, 客户名称, 状态) values ('2009120001', "
                                          "'丙' || %1 '丁', '戊状态')")
                               .arg(db.onServer() ? QString() : QStringLiteral("char(0) ||")));
    Reader reader(db);
    notes::NoteTextIndex index;
    index.update(reader.db);
    NoteFilters status;
    status.status = QStringLiteral("戊");
    for (const NoteFilters& f : {text(QStringLiteral("丁")), text(QStringLiteral("丙")), status}) {
        notes::NoteSearchResult inMemory;
        QVERIFY(index.find(f, inMemory));
        QCOMPARE(QVariantList(inMemory.keys.begin(), inMemory.keys.end()),
                 idsOf(db.db(), notes::noteSearchStatement(f)));
    }
    data::execRaw(db.db(),
                  QStringLiteral("update shd set 备注='己' || char(31) || '庚' where 送货单号='2009120001'"));
    index.update(reader.db);
    notes::NoteSearchResult inMemory;
    QVERIFY(!index.find(status, inMemory));
    QVERIFY(index.find(text(QStringLiteral("庚")), inMemory));
    QCOMPARE(inMemory.keys.size(), 1);
}

void TestNoteList::olderFileGetsItsSearchTexts() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trfp.mdb"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        data::migrate(db, path, {data::builtInMigrations().first()});
        for (const char* n : {"2009100001", "2009100002"})
            data::exec(
                db,
                data::Statement{QStringLiteral("insert into shd (送货单号, 客户名称) values (:n, '旧客户')")}
                    .bind(QStringLiteral("n"), QString::fromLatin1(n)));
        data::migrate(db, path, data::builtInMigrations());
        QCOMPARE(data::schemaVersion(db), data::currentSchemaVersion());
        QCOMPARE(idsOf(db, notes::quickNoteSearchStatement(text(QStringLiteral("旧客户")))),
                 (QVariantList{2, 1}));
        QCOMPARE(idsOf(db, notes::quickNoteSearchStatement(text(QStringLiteral("旧")))),
                 (QVariantList{2, 1}));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
}

void TestNoteList::orderedByReplacesTheStatementsOwnOrder_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");
    const QString sorted = QStringLiteral(" ORDER BY 客户名称 DESC, 日期 desc,送货单号 desc");
    QTest::newRow("the start statement: its order on its only line")
        << QStringList{QStringLiteral("select * from shd order by 日期 desc,送货单号 desc")}
        << QStringList{QStringLiteral("select * from shd "), sorted};
    QTest::newRow("a customer's notes: the order on a line of its own")
        << QStringList{QStringLiteral("select * from shd"), QStringLiteral("where 客户名称=:kh"),
                       QStringLiteral(" order by 日期 desc,送货单号 desc")}
        << QStringList{QStringLiteral("select * from shd"), QStringLiteral("where 客户名称=:kh"), sorted};
    QTest::newRow("no order of its own")
        << QStringList{QStringLiteral("select * from shd")}
        << QStringList{QStringLiteral("select * from shd"), QStringLiteral(" ORDER BY 客户名称 DESC")};
    QTest::newRow("order by inside brackets and quotes is not the statement's")
        << QStringList{QStringLiteral("select * from shd where id in (select id from shd order by 送货单号)"),
                       QStringLiteral(" and ifnull(备注, '') <> 'x order by y' ORDER BY 送货单号 desc")}
        << QStringList{QStringLiteral("select * from shd where id in (select id from shd order by 送货单号)"),
                       QStringLiteral(" and ifnull(备注, '') <> 'x order by y' "),
                       QStringLiteral(" ORDER BY 客户名称 DESC, 送货单号 desc")};
}

void TestNoteList::orderedByReplacesTheStatementsOwnOrder() {
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    const QStringList ordered = notes::orderedBy(lines, QStringLiteral("客户名称"), Qt::DescendingOrder);
    QCOMPARE(ordered, expected);
    // The database takes it.
    TestDatabase db;
    addNotes(db);
    data::Statement st;
    st.lines = ordered;
    if (st.text().contains(QStringLiteral(":kh"))) st.bind(QStringLiteral("kh"), QStringLiteral("甲公司"));
    QVERIFY(!data::rows(db.db(), st).isEmpty());
}

void TestNoteList::typingShowsRowsFooterAndLines() {
    ListFixture f;
    data::exec(f.db.db(),
               data::Statement{QStringLiteral(
                   "insert into shdsp (送货单号, 商品编号, 金额) select 送货单号, 'G1', 1 from shd")});
    type(f.locedit, QStringLiteral("已打"));
    f.settle();
    const data::Statement described = notes::noteSearchStatement(f.controller->filters());
    QCOMPARE(f.listedIds(), idsOf(f.db.db(), described));
    QCOMPARE(f.shdgrid->footerText(QStringLiteral("总金额")),
             notes::footerMoney(totalOf(f.db.db(), described)));
    QCOMPARE(f.hub->shdDqry->count(), 1);
    QCOMPARE(f.hub->shdDqry->text(QStringLiteral("送货单号")),
             f.hub->shdTqry->text(QStringLiteral("送货单号")));

    // A filter alone narrows further; an unknown text empties the list and its footer.
    type(f.ztedit, QStringLiteral("未"));
    f.settle();
    QCOMPARE(f.listedIds(), idsOf(f.db.db(), notes::noteSearchStatement(f.controller->filters())));
    type(f.locedit, QStringLiteral("没有"));
    f.settle();
    QCOMPARE(f.hub->shdTqry->count(), 0);
    QCOMPARE(f.shdgrid->footerText(QStringLiteral("总金额")), QStringLiteral("0.0000"));
    QCOMPARE(f.hub->shdDqry->count(), 0);
}

// 日期从 and 日期到 holding dates (typed in any form the program reads, or picked) find the notes stored
// on those days, whatever their numbers; other texts keep comparing the number's first eight characters.
void TestNoteList::dateRangeOfDatesFindsTheDaysStored_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("found");  // numbers, newest first
    const QStringList december{QStringLiteral("X-2"), QStringLiteral("2009120001")};
    QTest::newRow("picked dates") << "2009-12-01"
                                  << "2009-12-31" << december;
    QTest::newRow("typed dates") << "2009/12/1"
                                 << "2009年12月31日" << december;
    QTest::newRow("one day") << "2009-12-15"
                             << "2009-12-15" << QStringList{QStringLiteral("X-2")};
    QTest::newRow("number prefixes") << "20091200"
                                     << "20091299" << QStringList{QStringLiteral("2009120001")};
}

void TestNoteList::dateRangeOfDatesFindsTheDaysStored() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, found);
    ListFixture f;
    const auto note = [&](const char* number, const char* stored) {
        f.db.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), QString::fromLatin1(number)},
                                            {QStringLiteral("日期2"), QString::fromLatin1(stored)}});
    };
    note("2009120001", "2009-12-01");  // the usual form: its first eight characters are a day of December
    note("X-2", "2009-12-15");         // typed by hand in another form
    note("2009119999", "2009-11-30");
    type(f.rqedit, from);
    type(f.TqEdit, to);
    f.settle();
    QStringList listed;
    for (int r = 0; r < f.hub->shdTqry->count(); ++r)
        listed << f.hub->shdTqry->value(r, QStringLiteral("送货单号")).toString();
    QCOMPARE(listed, found);
}

// The texts in memory keep each note's 日期2: a range of two dates finds what the statement finds,
// also after only the day a note is stored on changed, and never a note without a day.
void TestNoteList::datesInMemoryFollowAChangeOfTheDayAlone() {
    TestDatabase db;
    const auto note = [&](const char* number, const QVariant& stored) {
        db.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), QString::fromLatin1(number)},
                                          {QStringLiteral("日期2"), stored},
                                          {QStringLiteral("总金额"), 10}});
    };
    note("2009120001", QStringLiteral("2009-12-01"));
    note("2009120002", QStringLiteral("2009-12-31 18:00:00"));  // after the last day's own text
    note("2009120003", QVariant());
    note("2009120004", QStringLiteral(""));
    NoteFilters december;
    december.from = QStringLiteral("2009-12-01");
    december.to = QStringLiteral("2009年12月31日");
    QVERIFY(notes::searchesInMemory(december));
    const Reader reader(db);  // the search thread's connection, which sees the others' writes
    notes::NoteTextIndex index;
    const auto sameAsStatement = [&](const QStringList& numbers) {
        index.update(reader.db);
        notes::NoteSearchResult inMemory;
        QVERIFY(index.find(december, inMemory));
        QCOMPARE(QVariantList(inMemory.keys.begin(), inMemory.keys.end()),
                 idsOf(db.db(), notes::noteSearchStatement(december)));
        QCOMPARE(inMemory.total, totalOf(db.db(), notes::noteSearchStatement(december)));
        QCOMPARE(idsOf(db.db(), data::Statement{QStringLiteral("select id from shd where 送货单号 in ('") +
                                                 numbers.join(QStringLiteral("','")) +
                                                 QStringLiteral("') order by 送货单号 desc")}),
                 QVariantList(inMemory.keys.begin(), inMemory.keys.end()));
    };
    sameAsStatement({QStringLiteral("2009120001")});
    db.scalar(QStringLiteral("update shd set 日期2 = '2009-12-31' where 送货单号 = '2009120002'"));
    sameAsStatement({QStringLiteral("2009120002"), QStringLiteral("2009120001")});
    db.scalar(QStringLiteral("update shd set 日期2 = '2010-01-01' where 送货单号 = '2009120001'"));
    sameAsStatement({QStringLiteral("2009120002")});
}

void TestNoteList::rereadKeepsTheLastStatement() {
    ListFixture f;
    // The tree's customer click replaced the statement last.
    data::Dataset* list = f.hub->shdTqry;
    list->setStatement({QStringLiteral("select * from shd"), QStringLiteral("where 客户名称=:kh"),
                        QStringLiteral(" order by 日期 desc,送货单号 desc")});
    list->setParam(QStringLiteral("kh"), QStringLiteral("甲公司"));
    list->open();
    f.settle();
    const int before = list->count();
    QCOMPARE(
        f.shdgrid->footerText(QStringLiteral("总金额")),
        notes::footerMoney(totalOf(
            f.db.db(), data::Statement{QStringLiteral("select 总金额 from shd where 客户名称='甲公司'")})));
    f.db.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), QStringLiteral("2009119999")},
                                        {QStringLiteral("日期"), QStringLiteral("2009年12月01日")},
                                        {QStringLiteral("客户名称"), QStringLiteral("甲公司")},
                                        {QStringLiteral("总金额"), 5}});
    f.db.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), QStringLiteral("2009119998")},
                                        {QStringLiteral("客户名称"), QStringLiteral("乙工厂")}});
    f.controller->reread();
    f.settle();
    QCOMPARE(list->count(), before + 1);
    QCOMPARE(list->text(QStringLiteral("送货单号")), QStringLiteral("2009119999"));
}

void TestNoteList::titleSortThenKeystrokeRestoresTheOrder() {
    ListFixture f;
    type(f.locedit, QStringLiteral("已"));
    f.settle();
    f.controller->sortBy(QStringLiteral("客户名称"), Qt::DescendingOrder);
    f.settle();
    // What sorting the loaded rows by customer would give: customer descending, ties by number descending.
    QVariantList expected;
    for (const QVariantMap& r : data::rows(
             f.db.db(),
             data::Statement{QStringLiteral("select id from shd where id in (select id from shd_search where "
                                            "文本 like '%已%') order by 客户名称 desc, 送货单号 desc")}))
        expected << r.value(QStringLiteral("id"));
    QCOMPARE(f.listedIds(), expected);
    QCOMPARE(f.shdgrid->sortField(), QStringLiteral("客户名称"));

    QTest::keyClick(f.locedit, Qt::Key_Backspace);
    f.settle();
    QCOMPARE(f.listedIds(), idsOf(f.db.db(), notes::noteSearchStatement({})));
    QVERIFY(f.shdgrid->sortField().isEmpty());
}

void TestNoteList::searchAfterAnotherConnectionChangedTheFile() {
    ListFixture f;
    QTRY_VERIFY_WITH_TIMEOUT(f.controller->hasSearchTexts(), 10000);
    type(f.locedit, QStringLiteral("已打"));
    f.settle();
    const int before = f.hub->shdTqry->count();
    // Another copy of the program issues a note: the next keystroke finds it, and its total counts.
    f.db.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), QStringLiteral("2009129999")},
                                        {QStringLiteral("客户名称"), QStringLiteral("新的已打厂")},
                                        {QStringLiteral("总金额"), 1000.5}});
    // The first search after it reads that note alone and answers from the texts.
    const quint64 inMemory = f.controller->searchesAnsweredInMemory();
    type(f.locedit, QStringLiteral("厂"));
    f.settle();
    f.showsWhatTheStatementFinds();
    QCOMPARE(f.controller->searchesAnsweredInMemory(), inMemory + 1);
    QTest::keyClick(f.locedit, Qt::Key_Backspace);
    f.settle();
    f.showsWhatTheStatementFinds();
    QCOMPARE(f.hub->shdTqry->count(), before + 1);
    QCOMPARE(f.hub->shdTqry->text(QStringLiteral("送货单号")), QStringLiteral("2009129999"));
    // This copy's own save of the current note (its status) counts in the next filtered search, and in
    // the footer at once.
    f.hub->shdTqry->setField(QStringLiteral("状态"), QStringLiteral("已签回"));
    f.hub->shdTqry->setField(QStringLiteral("总金额"), 2000.25);
    QVERIFY(f.hub->shdTqry->checkBrowseMode());
    f.settle();
    f.showsWhatTheStatementFinds();
    const quint64 totalInMemory = f.controller->searchesAnsweredInMemory();
    QCOMPARE(totalInMemory, inMemory + 3);
    type(f.ztedit, QStringLiteral("签回"));
    f.settle();
    f.showsWhatTheStatementFinds();
    QCOMPARE(f.hub->shdTqry->text(QStringLiteral("送货单号")), QStringLiteral("2009129999"));
    QVERIFY(f.controller->searchesAnsweredInMemory() > totalInMemory);
}

// An import of another copy changes more notes than a search reads before it looks (and than one step
// queued before it reads): that search runs its statement, and the texts catch up behind it in short
// steps; the searches after answer from them.
void TestNoteList::manyChangesAreSearchedByTheStatementUntilCaughtUp() {
    ListFixture f;
    QTRY_VERIFY_WITH_TIMEOUT(f.controller->hasSearchTexts(), 10000);
    data::execRaw(f.db.db(),
                  QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE "
                                 "i < 24000) INSERT INTO shd (送货单号, 客户名称, 总金额) SELECT "
                                 "printf('2010%06d', i), '导入公司' || (i % 3), i FROM n"));
    const quint64 inMemory = f.controller->searchesAnsweredInMemory();
    f.khedit->insert(QStringLiteral("导入公司1"));  // one search (each catches up as far as it can)
    f.settle();
    f.showsWhatTheStatementFinds();
    QCOMPARE(f.hub->shdTqry->count(), 8000);
    QCOMPARE(f.controller->searchesAnsweredInMemory(), inMemory);
    QTRY_VERIFY_WITH_TIMEOUT(f.controller->hasSearchTexts(), 10000);
    QTest::keyClick(f.khedit, Qt::Key_Backspace);
    f.settle();
    f.showsWhatTheStatementFinds();
    QCOMPARE(f.hub->shdTqry->count(), 24000);
    QCOMPARE(f.controller->searchesAnsweredInMemory(), inMemory + 1);
}

void TestNoteList::keyedListReadsRowsWhenNeeded() {
    ListFixture f;
    data::Dataset* list = f.hub->shdTqry;
    // The footer of the list as it opens is added up from the search texts, read to the end for it.
    QCOMPARE(f.controller->searchesAnsweredInMemory(), quint64(1));
    QCOMPARE(
        f.shdgrid->footerText(QStringLiteral("总金额")),
        notes::footerMoney(totalOf(f.db.db(), data::Statement{QStringLiteral("select 总金额 from shd")})));
    QVERIFY(list->keyedLoading());
    const QVariantList expected = idsOf(f.db.db(), notes::noteSearchStatement({}));
    QCOMPARE(list->count(), expected.size());
    QCOMPARE(list->value(47, QStringLiteral("id")), expected[47]);
    QVERIFY(!list->value(47, QStringLiteral("送货单号")).toString().isEmpty());
    // Editing and refreshing a row that was not read yet.
    QVERIFY(list->setCurrentRow(30));
    list->setField(QStringLiteral("备注"), QStringLiteral("改过"));
    list->post();
    list->refresh();
    QCOMPARE(list->currentRow(), 30);
    QCOMPARE(list->text(QStringLiteral("备注")), QStringLiteral("改过"));
    QVERIFY(list->locate(QStringLiteral("送货单号"),
                         expected.size() ? list->value(5, QStringLiteral("送货单号")) : QVariant()));
    QCOMPARE(list->currentRow(), 5);
    // A saved total changes the footer of every note; it is added up from the search texts.
    QTRY_VERIFY_WITH_TIMEOUT(f.controller->hasSearchTexts(), 10000);
    f.settle();
    const quint64 inMemory = f.controller->searchesAnsweredInMemory();
    list->setField(QStringLiteral("总金额"), 123456.5);
    list->post();
    f.settle();
    QCOMPARE(
        f.shdgrid->footerText(QStringLiteral("总金额")),
        notes::footerMoney(totalOf(f.db.db(), data::Statement{QStringLiteral("select 总金额 from shd")})));
    QCOMPARE(f.controller->searchesAnsweredInMemory(), inMemory + 1);
}

void TestNoteList::totalChangedWhileASearchIsUnderWayIsAddedUpAgain() {
    ListFixture f;
    QTRY_VERIFY_WITH_TIMEOUT(f.controller->hasSearchTexts(), 10000);
    f.settle();
    data::Dataset* list = f.hub->shdTqry;
    QVERIFY(list->setCurrentRow(3));
    // A saved remark asks for the total; the answer is found but not yet in the list...
    const quint64 answered = f.controller->searchesAnsweredInMemory();
    list->setField(QStringLiteral("备注"), QStringLiteral("先改"));
    list->post();
    QCoreApplication::sendPostedEvents(f.controller.get(), QEvent::MetaCall);
    QVERIFY(f.controller->isSearching());
    QDeadlineTimer limit(10000);
    while (f.controller->searchesAnsweredInMemory() == answered && !limit.hasExpired()) QThread::msleep(5);
    // ... when a saved total changes what it added up.
    list->setField(QStringLiteral("总金额"), 98765.25);
    list->post();
    QCoreApplication::sendPostedEvents(f.controller.get(), QEvent::MetaCall);
    f.settle();
    QCOMPARE(
        f.shdgrid->footerText(QStringLiteral("总金额")),
        notes::footerMoney(totalOf(f.db.db(), data::Statement{QStringLiteral("select 总金额 from shd")})));
}

// A statement that would run for many minutes (on a file and on a server alike) stops when the next
// search starts, and when the searcher goes: neither waits for it.
void TestNoteList::aLaterSearchStopsTheStatementUnderWay() {
    TestDatabase db;
    addNotes(db);
    const data::Statement endless{
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000000000)"),
        QStringLiteral("SELECT id, 总金额 FROM shd WHERE (SELECT count(*) FROM n) > 0")};
    const data::Statement every{QStringLiteral("select * from shd order by 送货单号")};
    {
        notes::NoteSearcher searcher(db.db());
        QList<notes::NoteSearchResult> found;
        connect(&searcher, &notes::NoteSearcher::found, this,
                [&](const notes::NoteSearchResult& r) { found << r; });
        searcher.start(endless);
        QTest::qWait(300);  // under way
        QVERIFY(found.isEmpty());
        searcher.start(every);
        QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, 30000);
        const notes::NoteSearchResult result = found.front();
        QCOMPARE(result.error, QString());
        QCOMPARE(QVariantList(result.keys.begin(), result.keys.end()), idsOf(db.db(), every));
        searcher.start(endless);
        QTest::qWait(300);
    }
    // The searcher went while the statement ran; the connection takes the next statement at once.
    QCOMPARE(idsOf(db.db(), every).size(), 48);
}

void TestNoteList::searchedListKeepsItsKeysInStep() {
    ListFixture f;
    data::Dataset* list = f.hub->shdTqry;
    // More notes than one page of rows, so that most rows stay unread.
    data::execRaw(f.db.db(), QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                                            "WHERE i < 600) INSERT INTO shd (送货单号, 总金额) SELECT "
                                            "printf('2008%06d', i), i FROM n"));
    type(f.locedit, QStringLiteral("2"));
    QTest::keyClick(f.locedit, Qt::Key_Backspace);
    f.settle();
    QVariantList expected = idsOf(f.db.db(), notes::noteSearchStatement({}));
    QCOMPARE(list->count(), 648);
    // Removing a row that was read moves the unread rows after it up by one.
    QVERIFY(list->setCurrentRow(100));
    expected.removeAt(100);
    list->remove();
    QCOMPARE(list->value(400, QStringLiteral("id")), expected[400]);
    QCOMPARE(f.listedIds(), expected);
    list->sortRows(QStringLiteral("总金额"), Qt::AscendingOrder);
    QCOMPARE(list->count(), 647);
    QCOMPARE(list->value(0, QStringLiteral("总金额")).toDouble(), 0.0);
    QCOMPARE(list->value(646, QStringLiteral("总金额")).toDouble(), 600.0);
}

void TestNoteList::statusColours_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("未打印") << QStringLiteral("未打印") << QColor(253, 226, 187);
    QTest::newRow("已打印") << QStringLiteral("已打印") << QColor(166, 202, 240);
    QTest::newRow("已签回") << QStringLiteral("已签回") << QColor(192, 220, 192);
    QTest::newRow("已过账") << QStringLiteral("已过账") << QColor(251, 217, 81);
    QTest::newRow("已作废") << QStringLiteral("已作废") << QColor(128, 128, 128);
    QTest::newRow("已收款: normal colours") << QStringLiteral("已收款") << QColor();
    QTest::newRow("near miss") << QStringLiteral("已打印 ") << QColor();
}

void TestNoteList::statusColours() {
    QFETCH(QString, status);
    QFETCH(QColor, colour);
    QCOMPARE(notes::statusColor(status), colour);
}

QTEST_MAIN(TestNoteList)
#include "tst_notelist.moc"
