// Money in fixed point, date texts, and the SQL functions the statements rely on.
#include "TestDatabase.h"
#include "data/DateText.h"
#include "data/DbError.h"
#include "data/Money.h"

#include <QtTest>
#include <limits>

using namespace data;

// Each slot checks a group of value rules, and the _data slots feed rows to the slot of the same
// name, one run per row.
class TstValues : public QObject {
    Q_OBJECT
  private slots:
    void moneySumsInFixedPoint() {
        // The raw value counts ten-thousandths, so 1.005 is kept as 10050 and not rounded to fen;
        // plus 20000 for 2.0, the sum is 30050.
        QCOMPARE((Money::fromDouble(1.005) + Money::fromDouble(2.0)).raw(), 30050);
        // 0.1 + 0.2 in doubles is 0.30000000000000004; in fixed point it is exactly 0.3.
        QCOMPARE((Money::fromDouble(0.1) + Money::fromDouble(0.2)), Money::fromDouble(0.3));
        // A missing value and text that is no number both read as zero instead of throwing.
        QCOMPARE(Money::fromVariant(QVariant()).raw(), 0);
        QCOMPARE(Money::fromVariant(QStringLiteral("abc")).raw(), 0);
        // -1.23456 is -12345.6 ten-thousandths, rounded to the nearest whole one: -12346.
        QCOMPARE(Money::fromDouble(-1.23456).raw(), -12346);
    }
    void moneyRoundsToFen_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<qint64>("halfUp");
        QTest::addColumn<qint64>("halfEven");
        // 2.345 is 23450 raw, exactly half a fen above 234: half up gives 235, half even keeps the
        // even 234.
        QTest::newRow("2.345") << 2.345 << qint64(235) << qint64(234);
        // Here the fen below is 235, which is odd, so half even also goes up to 236.
        QTest::newRow("2.355") << 2.355 << qint64(236) << qint64(236);
        // Half up moves away from zero for negatives, -235, as the mirror of 2.345.
        QTest::newRow("-2.345") << -2.345 << qint64(-235) << qint64(-234);
        // 40 raw is under half a fen, so both ways give 0.
        QTest::newRow("0.004") << 0.004 << qint64(0) << qint64(0);
        // 10051 raw is just above half a fen over 100, so both ways go up to 101.
        QTest::newRow("1.0051") << 1.0051 << qint64(101) << qint64(101);
    }
    void moneyRoundsToFen() {
        QFETCH(double, amount);
        const Money m = Money::fromDouble(amount);
        QTEST(m.fenHalfUp(), "halfUp");
        QTEST(m.fenHalfEven(), "halfEven");
    }

    // Ten-thousandths in 64 bits hold about 9.2e14 yuan. Beyond that an amount stops at the largest value
    // of its own sign: it never wraps round to the other sign, also not in a sum.
    void moneyBeyondItsRangeKeepsItsSign_data() {
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<qint64>("raw");
        const qint64 most = std::numeric_limits<qint64>::max();
        QTest::newRow("1e20") << QVariant(1e20) << most;
        // The negative end is the negated maximum, not the type's minimum, so both ends have the
        // same size.
        QTest::newRow("-1e20") << QVariant(-1e20) << -most;
        QTest::newRow("text 1e20") << QVariant(QStringLiteral("1e20")) << most;
        // Times 10000 this is about 9.22337203685478e18, just above the 64-bit maximum of about
        // 9.223372036854776e18.
        QTest::newRow("just beyond") << QVariant(922337203685478.0) << most;
        // 9e14 yuan is 9e18 raw, still inside the range.
        QTest::newRow("inside") << QVariant(9e14) << qint64(9000000000000000000);
        QTest::newRow("infinity") << QVariant(std::numeric_limits<double>::infinity()) << most;
        QTest::newRow("minus infinity") << QVariant(-std::numeric_limits<double>::infinity()) << -most;
        // NaN has no sign to keep, so it reads as zero.
        QTest::newRow("not a number") << QVariant(std::numeric_limits<double>::quiet_NaN()) << qint64(0);
    }
    void moneyBeyondItsRangeKeepsItsSign() {
        QFETCH(QVariant, amount);
        QTEST(Money::fromVariant(amount).raw(), "raw");
    }
    void moneySumsStopAtTheEnds() {
        const qint64 most = std::numeric_limits<qint64>::max();
        const Money big = Money::fromDouble(9e14);
        // 9e18 + 9e18 would pass the maximum, so the sum stops there.
        QCOMPARE((big + big).raw(), most);
        QCOMPARE((Money::fromDouble(-9e14) + Money::fromDouble(-9e14)).raw(), -most);
        QCOMPARE((big + Money::fromDouble(-9e14)).raw(), 0);
        Money sum;
        // The first addition already reaches the maximum, and the later ones stay there.
        for (int i = 0; i < 3; ++i) sum += Money::fromDouble(1e20);
        QCOMPARE(sum.raw(), most);
        // Rounding the ends to fen neither overflows nor turns the sign.
        QVERIFY(Money::fromRaw(most).fenHalfUp() > 0);
        // Minimum raw lies one below the negated maximum and can only be made with fromRaw; its
        // rounding must stay negative too.
        QVERIFY(Money::fromRaw(std::numeric_limits<qint64>::min()).fenHalfUp() < 0);
        QVERIFY(Money::fromRaw(std::numeric_limits<qint64>::min()).fenHalfEven() < 0);
    }

    void userDates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("expected");
        QTest::newRow("iso") << "2009-11-07" << QDate(2009, 11, 7);
        QTest::newRow("iso short") << "2009-1-7" << QDate(2009, 1, 7);
        QTest::newRow("slashes") << "2009/11/7" << QDate(2009, 11, 7);
        QTest::newRow("dots") << "2009.1.31" << QDate(2009, 1, 31);
        QTest::newRow("chinese") << "2009年11月07日" << QDate(2009, 11, 7);
        QTest::newRow("blanks") << "  2009-11-07 " << QDate(2009, 11, 7);
        // A text in the right form still fails when the day does not exist.
        QTest::newRow("no such day") << "2009-02-30" << QDate();
        QTest::newRow("text") << "昨天" << QDate();
        QTest::newRow("empty") << "" << QDate();
        // One text uses one separator throughout; mixing them is refused.
        QTest::newRow("mixed separators") << "2009-11/07" << QDate();
    }
    void userDates() {
        QFETCH(QString, text);
        QFETCH(QDate, expected);
        const auto d = parseUserDate(text);
        QCOMPARE(d.has_value(), expected.isValid());
        if (d) QCOMPARE(*d, expected);
    }
    void unreadableTypedDateIsRefusedNamingFieldAndText() {
        try {
            requireUserDate(QStringLiteral("日期从"), QStringLiteral("2009-13-01"));
            QFAIL("an unreadable date was accepted");
        } catch (const DbError& e) {
            QVERIFY(e.text().contains(QStringLiteral("日期从")));
            QVERIFY(e.text().contains(QStringLiteral("2009-13-01")));
        }
    }

    void sqlFunctions() {
        TestDatabase t(QDateTime(QDate(2010, 3, 4), QTime(23, 59, 0)));
        QCOMPARE(t.scalar("select Date()").toString(), QStringLiteral("2010-03-04"));  // local, not UTC
        QCOMPARE(t.scalar("select Now()").toString(), QStringLiteral("2010-03-04 23:59:00"));
        QCOMPARE(t.scalar("select Month('2009-11-07')").toInt(), 11);
        QCOMPARE(t.scalar("select Month('2009-11-07 08:01:02')").toInt(), 11);
        // Year reads the Chinese form that parseUserDate accepts as well.
        QCOMPARE(t.scalar("select Year('2009年11月07日')").toInt(), 2009);
        // CDate gives the date back in its ISO text form.
        QCOMPARE(t.scalar("select CDate('2009年11月07日')").toString(), QStringLiteral("2009-11-07"));
        // A stored text that is no date matches nothing and fails nothing.
        QVERIFY(t.scalar("select Month('不是日期')").isNull());
        QVERIFY(t.scalar("select CDate('2009-02-30')").isNull());  // the stored form, but no such day
        QVERIFY(t.scalar("select Month('2009-13-01 00:00:00')").isNull());
        QCOMPARE(t.scalar("select Day('2008-02-29 00:00:00')").toInt(), 29);
        // CDate of a non-date is null, so the comparison is null and the row is filtered out
        // instead of raising an error.
        QCOMPARE(t.scalar("select count(*) from (select 1) where CDate('xx') = Date()").toInt(), 0);
        QCOMPARE(t.scalar("select substr('送货单', 1, 2)").toString(), QStringLiteral("送货"));
        // A positive number gets a leading blank where a negative one has its minus sign, as the
        // next line shows.
        QCOMPARE(t.scalar("select Str(5)").toString(), QStringLiteral(" 5"));
        QCOMPARE(t.scalar("select Str(-2.5)").toString(), QStringLiteral("-2.5"));
        QCOMPARE(t.scalar("select Nz(null, 0) + 3").toInt(), 3);
        QCOMPARE(t.scalar("select iif(1 > 2, 'a', 'b')").toString(), QStringLiteral("b"));
    }
};

// The test needs no widgets, so it runs without a GUI application.
QTEST_GUILESS_MAIN(TstValues)
#include "tst_values.moc"
