// The statistics variants and the profit list, run on a small fixture of notes across two years.
#include "TestDatabase.h"
#include "data/DateText.h"
#include "data/DbError.h"
#include "data/Sql.h"
#include "reports/Profit.h"
#include "reports/Statistics.h"

#include <QtTest>

using namespace reports;

namespace {

// Rows as "field=value;..." texts over the given fields, so that a table row states them at once.
QStringList render(const QList<QVariantMap>& rows, const QStringList& fields) {
    QStringList out;
    for (const QVariantMap& r : rows) {
        QStringList cells;
        for (const QString& f : fields) {
            const QVariant v = r.value(f);
            // A Null value renders as "-", so a missing field differs from an empty text, which
            // renders as nothing between the bars.
            cells << (v.isNull() ? QStringLiteral("-") : v.toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

void addNote(TestDatabase& t, const QString& no, const QString& customer, const QString& plate,
             const QString& sales, const QString& stored, const QString& status) {
    t.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), no},
                                     {QStringLiteral("客户名称"), customer},
                                     {QStringLiteral("送货车牌"), plate},
                                     {QStringLiteral("业务员"), sales},
                                     {QStringLiteral("日期2"), stored},
                                     {QStringLiteral("状态"), status}});
}

void addLine(TestDatabase& t, const QString& no, const QString& goods, const QVariant& qty,
             const QVariant& price, const QVariant& discount, const QVariant& amount) {
    // The good's name is derived from its code, so every line has a name without an extra
    // argument.
    t.insert(QStringLiteral("shdsp"), {{QStringLiteral("送货单号"), no},
                                       {QStringLiteral("商品编号"), goods},
                                       {QStringLiteral("名称"), QStringLiteral("货") + goods},
                                       {QStringLiteral("数量"), qty},
                                       {QStringLiteral("售价"), price},
                                       {QStringLiteral("折扣"), discount},
                                       {QStringLiteral("金额"), amount}});
}

// Notes from November of one year to November of the next: a voided note, an unprinted one and a
// note without lines among them.
void addStatisticsFixture(TestDatabase& t) {
    // Totals used by the tables below. Customer 甲 has 2 + 1 + 3 + 1 = 7 pieces and 20 + 5 + 30 +
    // 10 = 65. Plate 浙A1 has month 11 at 3 + 1 = 4 pieces for 25 + 10 = 35 and month 12 at 3
    // pieces for 30. Salesperson 张三 has 2 + 1 + 4 + 1 = 8 pieces and 75.
    addNote(t, "2008110001", "甲公司", "浙A1", "张三", "2008-11-05", "已打印");
    addLine(t, "2008110001", "A", 2, 10, QVariant(), 20);
    addLine(t, "2008110001", "B", 1, 5, QVariant(), 5);
    addNote(t, "2008120001", "甲公司", "浙A1", "李四", "2008-12-20", "已作废");
    addLine(t, "2008120001", "A", 3, 10, QVariant(), 30);
    addNote(t, "2009010001", "乙公司", "浙B2", "张三", "2009-01-10", "未打印");
    addLine(t, "2009010001", "C", 4, 10, QVariant(), 40);
    // This note has no lines, so statements show it with Null line fields and sums skip it.
    addNote(t, "2009010002", "甲公司", "浙B2", "张三", "2009-01-31", "已收款");  // no lines
    addNote(t, "2009110001", "甲公司", "浙A1", "张三", "2009-11-07", "已签回");
    addLine(t, "2009110001", "A", 1, 10, QVariant(), 10);
}

// Notes whose 日期2 is awkward: empty, missing, not a date, a date that does not exist, a time on the
// last day, and the days just outside 2009-11-01 .. 2009-11-07. Each has one line, so that counts and
// sums show which were taken.
void addAwkwardDates(TestDatabase& t) {
    const QList<QVariant> stored = {QString(),
                                    QVariant(),
                                    QStringLiteral("abc"),
                                    QStringLiteral("2009-11-0"),
                                    QStringLiteral("2009-02-30"),
                                    QStringLiteral("2009-11-31"),
                                    QStringLiteral("2009-10-31"),
                                    QStringLiteral("2009-10-31 23:59:59"),
                                    QStringLiteral("2009-11-01"),
                                    QStringLiteral("2009-11-01 00:00:00"),
                                    QStringLiteral("2009-11-03xyz"),
                                    QStringLiteral("2009-11-04"),
                                    QStringLiteral("2009-11-07"),
                                    QStringLiteral("2009-11-07 23:59:59"),
                                    QStringLiteral("2009-11-08"),
                                    QStringLiteral("2009-12-01"),
                                    QStringLiteral("2010-11-05")};
    for (int i = 0; i < stored.size(); ++i) {
        // Numbers run W0000 to W0016. The line of note i has quantity i + 1 and amount 10 × (i +
        // 1), so every note's contribution to a sum is distinct.
        const QString no = QStringLiteral("W%1").arg(i, 4, 10, QLatin1Char('0'));
        t.insert(QStringLiteral("shd"),
                 {{QStringLiteral("送货单号"), no},
                  {QStringLiteral("客户名称"), i % 2 ? QStringLiteral("甲公司") : QStringLiteral("乙公司")},
                  {QStringLiteral("送货车牌"), QStringLiteral("浙A1")},
                  {QStringLiteral("业务员"), QStringLiteral("张三")},
                  {QStringLiteral("日期2"), stored[i]},
                  {QStringLiteral("状态"), QStringLiteral("已打印")}});
        addLine(t, no, QStringLiteral("A"), i + 1, 10, QVariant(), (i + 1) * 10);
    }
}

// What a period must select, worked out apart from any statement: the notes whose 日期2 reads as a
// date within the period. The others are deleted, so that the statement without a period gives it.
void keepOnlyPeriod(TestDatabase& t, const QDate& from, const QDate& to) {
    const auto notes = data::rows(t.db(), data::Statement{QStringLiteral("SELECT 送货单号, 日期2 FROM shd")});
    for (const QVariantMap& n : notes) {
        // parseStoredDate returns an empty optional for text it cannot read. Those notes, Null
        // dates and dates outside the inclusive bounds are removed.
        const auto d = data::parseStoredDate(n.value(QStringLiteral("日期2")).toString());
        if (n.value(QStringLiteral("日期2")).isNull() || !d || *d < from || *d > to)
            t.scalar(QStringLiteral("DELETE FROM shd WHERE 送货单号 = :no"),
                     {{QStringLiteral("no"), n.value(QStringLiteral("送货单号"))}});
    }
}

QList<QVariantMap> runVariant(TestDatabase& t, const QString& caption, const StatisticsInputs& in) {
    // An unknown caption aborts at once, since every later step would use a null variant.
    const StatisticsVariant* v = findStatisticsVariant(caption);
    if (!v) qFatal("no variant %s", qPrintable(caption));
    return data::rows(t.db(), statisticsStatement(*v, in));
}

}  // namespace

class TstStatements : public QObject {
    Q_OBJECT
  private slots:
    void variantsInMenuOrder() {
        QStringList captions;
        for (const StatisticsVariant& v : statisticsVariants()) captions << v.caption;
        QCOMPARE(captions,
                 QStringList({"对账单", "送货统计报表(客户、月份)", "送货统计报表(客户)",
                              "送货统计报表(车牌、月份)", "送货统计报表(车牌)", "送货统计报表(业务员、月份)",
                              "送货统计报表(业务员)", "送货统计报表(月份)"}));
        // The statements share a pool of 17 columns, from which each variant chooses what it
        // shows.
        QCOMPARE(statisticsColumns().size(), 17);
    }

    void variants_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("filter");  // customer, plate or salesperson, by the variant
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QStringList>("expected");
        // Shared field lists per shape. Statement rows show line fields and status. The summaries
        // group on customer, plate or salesperson, which the "客户名称" field carries, and on month.
        const QStringList statement = {"送货单号", "商品编号", "数量", "金额", "状态"};
        const QStringList summary = {"客户名称", "月份", "数量", "金额"};
        const QStringList monthly = {"月份", "数量", "金额"};

        // Includes the voided and the unprinted notes, and the note without lines as "-" fields.
        QTest::newRow("statement, nothing typed: every line of every note by number")
            << "对账单"
            << ""
            << ""
            << "" << statement
            << QStringList{"2008110001|A|2|20|已打印", "2008110001|B|1|5|已打印", "2008120001|A|3|30|已作废",
                           "2009010001|C|4|40|未打印", "2009010002|-|-|-|已收款", "2009110001|A|1|10|已签回"};
        // Both ends are inclusive. The second customer's note is absent, and the line-less note in
        // the last month of the period counts.
        QTest::newRow("statement of one customer over a period across the year end")
            << "对账单"
            << "2008-11-01"
            << "2009-01-31"
            << "甲公司" << statement
            << QStringList{"2008110001|A|2|20|已打印", "2008110001|B|1|5|已打印", "2008120001|A|3|30|已作废",
                           "2009010002|-|-|-|已收款"};
        // With only one end typed, no period applies: every note of 甲公司 in every year.
        QTest::newRow("statement, one date empty: no period")
            << "对账单"
            << "2009-11-01"
            << ""
            << "甲公司" << statement
            << QStringList{"2008110001|A|2|20|已打印", "2008110001|B|1|5|已打印", "2008120001|A|3|30|已作废",
                           "2009010002|-|-|-|已收款", "2009110001|A|1|10|已签回"};
        QTest::newRow("statement, other date forms are read as dates")
            << "对账单"
            << "2009/1/10"
            << "2009年1月31日"
            << "" << statement << QStringList{"2009010001|C|4|40|未打印", "2009010002|-|-|-|已收款"};
        // The customer is compared whole: a prefix finds no note.
        QTest::newRow("customer typed partly finds nothing") << "对账单"
                                                             << ""
                                                             << ""
                                                             << "甲" << statement << QStringList{};
        // Months come out as plain numbers in text order: "1", "11", "12". A month whose only note
        // has no lines gets Null sums.
        QTest::newRow("customer by month: a month without lines has empty sums")
            << "送货统计报表(客户、月份)"
            << "2008-11-01"
            << "2009-01-31"
            << "甲公司" << summary << QStringList{"甲公司|1|-|-", "甲公司|11|3|25", "甲公司|12|3|30"};
        // This variant takes no period, so the typed dates change nothing: 7 pieces and 65 over
        // all of 甲公司's notes.
        QTest::newRow("customer ignores the dates") << "送货统计报表(客户)"
                                                    << "2009-01-01"
                                                    << "2009-01-31"
                                                    << "甲公司" << summary << QStringList{"甲公司||7|65"};
        QTest::newRow("customer typed partly") << "送货统计报表(客户)"
                                               << ""
                                               << ""
                                               << "甲公" << summary << QStringList{};
        QTest::newRow("plate by month") << "送货统计报表(车牌、月份)"
                                        << "2008-11-01"
                                        << "2009-12-31"
                                        << "浙A1" << summary << QStringList{"浙A1|11|4|35", "浙A1|12|3|30"};
        // The line-less note on 浙B2 adds nothing. The 4 pieces and 40 come from the other note.
        QTest::newRow("plate: the note without lines adds nothing")
            << "送货统计报表(车牌)"
            << ""
            << ""
            << "浙B2" << QStringList{"客户名称", "数量", "金额"} << QStringList{"浙B2|4|40"};
        // The voided note is counted for its own salesperson and shows up only under him.
        QTest::newRow("salesperson by month, voided note of another counted apart")
            << "送货统计报表(业务员、月份)"
            << "2008-12-01"
            << "2009-01-31"
            << "李四" << summary << QStringList{"李四|12|3|30"};
        QTest::newRow("salesperson over every date")
            << "送货统计报表(业务员)"
            << ""
            << ""
            << "张三" << QStringList{"客户名称", "数量", "金额"} << QStringList{"张三|8|75"};
        QTest::newRow("months of a period across the year end")
            << "送货统计报表(月份)"
            << "2008-11-01"
            << "2009-01-31"
            << "" << monthly << QStringList{"1|4|40", "11|3|25", "12|3|30"};
        // Months are grouped without their year: month 11 is 2 + 1 + 1 = 4 pieces and 20 + 5 + 10
        // = 35 from two years.
        QTest::newRow("months of different years fall together")
            << "送货统计报表(月份)"
            << "2008-01-01"
            << "2009-12-31"
            << "" << monthly << QStringList{"1|4|40", "11|4|35", "12|3|30"};
        QTest::newRow("both ends of the period count") << "送货统计报表(月份)"
                                                       << "2008-11-05"
                                                       << "2008-11-05"
                                                       << "" << monthly << QStringList{"11|3|25"};
    }
    void variants() {
        QFETCH(QString, caption);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, filter);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, expected);
        TestDatabase t;
        addStatisticsFixture(t);
        // Inputs are given in the order from, to, customer, plate, salesperson. The one filter
        // column goes to the field the caption names.
        StatisticsInputs in{from, to, {}, {}, {}};
        if (caption.contains(QStringLiteral("车牌")))
            in.plate = filter;
        else if (caption.contains(QStringLiteral("业务员")))
            in.salesperson = filter;
        else
            in.customer = filter;
        QCOMPARE(render(runVariant(t, caption, in), fields), expected);
    }

    void requiredInputs_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("plate");
        QTest::addColumn<QString>("sales");
        QTest::addColumn<QString>("message");
        // An empty message means no input is missing.
        QTest::newRow("statement needs nothing") << "对账单"
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << ""
                                                 << "";
        QTest::newRow("customer-month without end date") << "送货统计报表(客户、月份)"
                                                         << "2009-01-01"
                                                         << ""
                                                         << "甲公司"
                                                         << ""
                                                         << ""
                                                         << "日期和客户不能为空!";
        QTest::newRow("customer-month without customer") << "送货统计报表(客户、月份)"
                                                         << "2009-01-01"
                                                         << "2009-01-31"
                                                         << ""
                                                         << ""
                                                         << ""
                                                         << "日期和客户不能为空!";
        // Plate and salesperson do not stand in for a missing customer.
        QTest::newRow("customer without customer, dates filled") << "送货统计报表(客户)"
                                                                 << "2009-01-01"
                                                                 << "2009-01-31"
                                                                 << ""
                                                                 << "浙A1"
                                                                 << "张三"
                                                                 << "客户不能为空!";
        QTest::newRow("customer needs no dates") << "送货统计报表(客户)"
                                                 << ""
                                                 << ""
                                                 << "甲公司"
                                                 << ""
                                                 << ""
                                                 << "";
        QTest::newRow("plate-month without start") << "送货统计报表(车牌、月份)"
                                                   << ""
                                                   << "2009-01-31"
                                                   << ""
                                                   << "浙A1"
                                                   << ""
                                                   << "日期和送货车牌不能为空!";
        QTest::newRow("plate") << "送货统计报表(车牌)"
                               << ""
                               << ""
                               << "甲公司"
                               << ""
                               << ""
                               << "送货车牌不能为空!";
        QTest::newRow("sales-month") << "送货统计报表(业务员、月份)"
                                     << "2009-01-01"
                                     << "2009-01-31"
                                     << ""
                                     << ""
                                     << ""
                                     << "日期和业务员不能为空!";
        QTest::newRow("sales") << "送货统计报表(业务员)"
                               << ""
                               << ""
                               << ""
                               << ""
                               << ""
                               << "业务员不能为空!";
        QTest::newRow("months") << "送货统计报表(月份)"
                                << ""
                                << "2009-01-31"
                                << ""
                                << ""
                                << ""
                                << "日期不能为空!";
    }
    void requiredInputs() {
        QFETCH(QString, caption);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, customer);
        QFETCH(QString, plate);
        QFETCH(QString, sales);
        QFETCH(QString, message);
        // Returns the message for the first missing input or an empty text. Dates count as missing
        // when either end is empty.
        QCOMPARE(missingStatisticsInput(*findStatisticsVariant(caption), {from, to, customer, plate, sales}),
                 message);
    }

    void unreadableDateIsRefusedBeforeTheStatement_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("named");
        QTest::newRow("start") << "2009-13-01"
                               << "2009-12-31"
                               << "日期从“2009-13-01”";
        QTest::newRow("end") << "2009-01-01"
                             << "下个月"
                             << "日期到“下个月”";
    }
    void unreadableDateIsRefusedBeforeTheStatement() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, named);
        // Each variant with a period checks both date edits while building the statement and
        // throws DbError naming the edit and its text, before any database is touched.
        for (const QString& caption : {QStringLiteral("对账单"), QStringLiteral("送货统计报表(月份)")}) {
            try {
                statisticsStatement(*findStatisticsVariant(caption), {from, to, {}, {}, {}});
                QFAIL("an unreadable date was accepted");
            } catch (const data::DbError& e) {
                QVERIFY2(e.text().contains(named), qPrintable(e.text()));
            }
        }
        try {
            profitStatement({from, to, {}, {}, {}, {}});
            QFAIL("an unreadable date was accepted");
        } catch (const data::DbError& e) {
            QVERIFY2(e.text().contains(named), qPrintable(e.text()));
        }
        // Where no period applies, the date edits are not read at all.
        QVERIFY(statisticsStatement(*findStatisticsVariant(QStringLiteral("送货统计报表(客户)")),
                                    {from, to, QStringLiteral("甲公司"), {}, {}})
                    .params.size() == 1);
        // The profit statement with only a start date has no period and no filter, so it binds no
        // parameters at all.
        QVERIFY(profitStatement({from, {}, {}, {}, {}, {}}).params.isEmpty());
    }

    // Every statement with a period takes exactly the notes whose stored date reads as a date in it,
    // whatever else 日期2 holds; the sums and the grouping come out as without a period on those notes.
    void periodTakesTheNotesDatedWithinIt_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("a week") << "2009-11-01"
                                << "2009-11-07";
        QTest::newRow("one day, with and without a time") << "2009-11-07"
                                                          << "2009-11-07";
        QTest::newRow("years, typed in another form") << "2009/1/1"
                                                      << "2010年12月31日";
    }
    void periodTakesTheNotesDatedWithinIt() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        // The table rows give readable dates, so the optionals are not empty here.
        const QDate fromDate = *data::parseUserDate(from), toDate = *data::parseUserDate(to);
        // Renders every field of every row as key=value. QVariantMap iterates in key order, so the
        // rows are compared whole, not just the fields a variant shows.
        auto full = [](QList<QVariantMap> rows) {
            QStringList out;
            for (const QVariantMap& r : rows) {
                QStringList cells;
                for (auto it = r.cbegin(); it != r.cend(); ++it)
                    cells << it.key() + QLatin1Char('=') + it.value().toString();
                out << cells.join(QLatin1Char(';'));
            }
            return out;
        };
        for (const StatisticsVariant& v : statisticsVariants()) {
            if (!v.byPeriod) continue;
            // The same filters go to both runs, so the period is the only difference.
            const StatisticsInputs in{from, to, QStringLiteral("%"), QStringLiteral("%"),
                                      QStringLiteral("%")};
            TestDatabase t;
            addAwkwardDates(t);
            const QStringList got = full(data::rows(t.db(), statisticsStatement(v, in)));
            // Deletes the notes a correct period would not take, then runs the variant without a
            // period on what is left.
            keepOnlyPeriod(t, fromDate, toDate);
            const QStringList expected = full(
                data::rows(t.db(), statisticsStatement(v, {{}, {}, in.customer, in.plate, in.salesperson})));
            // Rules out an empty result on both sides matching by chance.
            QVERIFY2(!expected.isEmpty(), qPrintable(v.caption));
            QCOMPARE(got, expected);
        }
        TestDatabase t;
        addAwkwardDates(t);
        const QStringList got = full(data::rows(t.db(), profitStatement({from, to, {}, {}, {}, {}})));
        keepOnlyPeriod(t, fromDate, toDate);
        // The profit list is checked the same way, with every other filter empty.
        QCOMPARE(got, full(data::rows(t.db(), profitStatement({}))));
    }

    void profit_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("expected");  // 送货单号|商品编号|进价|利润
        const QStringList all = {
            "P0003|-|-|-",     // 丙: a note without lines
            "P0002|G1|6|8",    // 乙: discount stored as an empty text
            "P0002|GONE|-|-",  // 乙: good no longer in the catalog
            "P0004|G1|6|8",    // 乙: no discount, voided
            "P0001|G1|6|5",    // 甲: 2 x (10 x 85% - 6)
            "P0001|G2|12|-4",  // 甲: a loss, no discount
        };                     // customers in the database's order of their names (丙 乙 甲 by code point)
        QTest::newRow("nothing typed: every line by customer and note") << ""
                                                                        << ""
                                                                        << ""
                                                                        << "" << all;
        QTest::newRow("customer contains") << ""
                                           << ""
                                           << "甲"
                                           << "" << QStringList{all[4], all[5]};
        QTest::newRow("status contains 已收") << ""
                                              << ""
                                              << ""
                                              << "已收" << QStringList{all[1], all[2]};
        QTest::newRow("period, voided counted") << "2009-11-02"
                                                << "2009-11-07"
                                                << ""
                                                << "" << QStringList{all[0], all[1], all[2], all[3]};
        QTest::newRow("start without end: no period") << "2009-11-07"
                                                      << ""
                                                      << ""
                                                      << "" << all;
    }
    void profit() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, customer);
        QFETCH(QString, status);
        QFETCH(QStringList, expected);
        TestDatabase t;
        t.insert("sp", {{"商品编号", "G1"}, {"进价", 6}});
        t.insert("sp", {{"商品编号", "G2"}, {"进价", 12}});
        addNote(t, "P0001", "甲公司", "浙A1", "张三", "2009-11-01", "已打印");
        addLine(t, "P0001", "G1", 2, 10, 85, 17);
        addLine(t, "P0001", "G2", 2, 10, QVariant(), 20);
        addNote(t, "P0002", "乙公司", "浙A1", "张三", "2009-11-02", "已收款");
        // A file written by an older program may hold an empty text as a discount; a number column on
        // the server holds none, so there the line has no discount, which counts the same.
        addLine(t, "P0002", "G1", 2, 10, t.onServer() ? QVariant() : QVariant(QString("")), 20);
        addLine(t, "P0002", "GONE", 1, 10, QVariant(), 10);
        addNote(t, "P0003", "丙公司", "浙A1", "张三", "2009-11-03", "未打印");
        addNote(t, "P0004", "乙公司", "浙A1", "张三", "2009-11-07", "已作废");
        addLine(t, "P0004", "G1", 2, 10, QVariant(), 20);
        // The profit inputs are period, customer and status; the other two fields stay empty.
        const auto rows = data::rows(t.db(), profitStatement({from, to, customer, {}, status, {}}));
        QStringList got;
        for (const QVariantMap& r : rows) {
            // Profits compared to four places: 10 x 0.85 is not exact in binary.
            const QVariant p = r.value("利润");
            got << QStringList{r.value("送货单号").toString(),
                               r.value("商品编号").isNull() ? "-" : r.value("商品编号").toString(),
                               r.value("进价").isNull() ? "-" : r.value("进价").toString(),
                               p.isNull() ? "-" : QString::number(qRound64(p.toDouble() * 10000) / 10000.0)}
                       .join('|');
        }
        QCOMPARE(got, expected);
    }
};

QTEST_GUILESS_MAIN(TstStatements)
#include "tst_statements.moc"
