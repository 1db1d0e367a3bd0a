/*
 * Tests the text and numbering rules for delivery notes: amounts written in Chinese capitals,
 * dates written as text, and how note numbers are formatted, parsed, normalised and proposed.
 * Data-driven slots fill rows in their `_data` partner, and the test slot reads them back with
 * QFETCH. The pure functions come first. The tests after the helper namespace run against a
 * TestDatabase, where the single `djno` row holds the counter and `shd` holds the stored notes. In
 * those tests NextNoteNumber only proposes a number from the counter and the stored numbers of the
 * current period, while TakeNoteNumber also claims it.
 */
#include "TestDatabase.h"
#include "data/Money.h"
#include "data/Sql.h"
#include "notes/AmountInWords.h"
#include "notes/NoteNumbering.h"

#include <QtTest>

using data::Money;

class TestWordsNumbering : public QObject {
    Q_OBJECT
  private slots:
    void amountInCapitals_data();
    void amountInCapitals();
    void amountRoundsFromFixedPoint();
    void deliveryDateText_data();
    void deliveryDateText();

    void formatNoteNumber_data();
    void formatNoteNumber();
    void noteSequenceOnlyReadsTheCurrentForm_data();
    void noteSequenceOnlyReadsTheCurrentForm();
    void nextNoteCounter_data();
    void nextNoteCounter();

    void normalizedNoteNumber_data();
    void normalizedNoteNumber();

    void emptyCounterStartsTheMonth();
    void proposalSkipsEveryStoredNumberOfThePeriod();
    void counterKeptWithoutNotesOfThePeriod();
    void handTypedNumberNeitherFailsNorJams();
    void takenNumberIsNotProposedAgain();
    void pastTheFourthDigit();
    void dailyNumbering();
    void missingCounterRowIsCreated();
};

void TestWordsNumbering::amountInCapitals_data() {
    // Amounts are fixed point in ten-thousandths of a yuan, so 12.34 yuan is 123400 and one fen is
    // 100.
    QTest::addColumn<qint64>("raw");  // ten-thousandths of a yuan
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, qint64 raw, const char* text) {
        QTest::newRow(name) << raw << QString::fromUtf8(text);
    };
    row("0", 0, "零圆整");
    // Half a fen rounds up: 40 (0.004) gives no fen at all, while 50 (0.005) gives 壹分.
    row("0.004", 40, "零圆整");
    row("0.005", 50, "壹分");
    row("0.05", 500, "伍分");
    row("0.5", 5000, "伍角整");
    row("0.55", 5500, "伍角伍分");
    row("10", 100000, "壹拾圆整");
    row("10.1", 101000, "壹拾圆壹角整");
    row("12.34", 123400, "壹拾贰圆叁角肆分");
    row("100.05", 1000500, "壹佰圆零伍分");
    // A gap inside a group is read as a single 零. 1001 skips hundreds and tens and reads 壹仟零壹, and
    // 1010 skips only hundreds and reads 壹仟零壹拾.
    row("1001", 10010000, "壹仟零壹圆整");
    row("1010", 10100000, "壹仟零壹拾圆整");
    row("3000.03", 30000300, "叁仟圆零叁分");
    row("10000", 100000000, "壹万圆整");
    row("10010", 100100000, "壹万零壹拾圆整");
    row("11000", 110000000, "壹万壹仟圆整");
    row("20000.02", 200000200, "贰万圆零贰分");
    row("100001", 1000010000, "壹拾万零壹圆整");
    row("1000000", 10000000000, "壹佰万圆整");
    row("100000000", 1000000000000, "壹亿圆整");
    row("100000000.1", 1000000001000, "壹亿圆壹角整");
    row("100000001", 1000000010000, "壹亿零壹圆整");
    row("100001000", 1000010000000, "壹亿壹仟圆整");
    // A whole empty group between 亿 and the next digit also earns one 零: 100010000 reads 壹亿零壹万.
    row("100010000", 1000100000000, "壹亿零壹万圆整");
    row("123456789.12", 1234567891200, "壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖圆壹角贰分");
    row("10^12", 10000000000000000, "壹万亿圆整");
    // Rounding carries across units: 9.999 becomes 10.00 and 99.995 becomes 100.00. 0.994 stays at
    // 0.99 because its dropped part (40) is below half a fen.
    row("9.999", 99990, "壹拾圆整");
    row("0.999", 9990, "壹圆整");
    row("99.995", 999950, "壹佰圆整");
    row("0.994", 9940, "玖角玖分");
    // A negative amount keeps the same wording behind a leading 负.
    row("negative", -123400, "负壹拾贰圆叁角肆分");
}

void TestWordsNumbering::amountInCapitals() {
    QFETCH(qint64, raw);
    QFETCH(QString, text);
    QCOMPARE(notes::AmountInCapitals(Money::fromRaw(raw)), text);
}

void TestWordsNumbering::amountRoundsFromFixedPoint() {
    // 1.005 + 2.0 summed in doubles is 3.00499999...; in fixed point it is exactly 3.005 and rounds up.
    const Money sum = Money::fromDouble(1.005) + Money::fromDouble(2.0);
    QCOMPARE(notes::AmountInCapitals(sum), QStringLiteral("叁圆零壹分"));
    QCOMPARE(notes::AmountInWordsText(sum), QStringLiteral("人民币叁圆零壹分"));
}

void TestWordsNumbering::deliveryDateText_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("two-digit month, one-digit day") << QDate(2009, 10, 5) << QStringLiteral("2009年10月05日");
    QTest::newRow("new year") << QDate(2010, 1, 1) << QStringLiteral("2010年01月01日");
    QTest::newRow("year end") << QDate(2009, 12, 31) << QStringLiteral("2009年12月31日");
    // An invalid date is expected to give an empty string, not a malformed date.
    QTest::newRow("invalid") << QDate() << QString();
}

void TestWordsNumbering::deliveryDateText() {
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QCOMPARE(notes::DeliveryDateText(date), text);
}

void TestWordsNumbering::formatNoteNumber_data() {
    QTest::addColumn<qint64>("sequence");
    QTest::addColumn<QString>("number");
    QTest::newRow("1") << qint64(1) << QStringLiteral("2009100001");
    QTest::newRow("9") << qint64(9) << QStringLiteral("2009100009");
    QTest::newRow("10") << qint64(10) << QStringLiteral("2009100010");
    QTest::newRow("99") << qint64(99) << QStringLiteral("2009100099");
    QTest::newRow("100") << qint64(100) << QStringLiteral("2009100100");
    QTest::newRow("999") << qint64(999) << QStringLiteral("2009100999");
    QTest::newRow("1000") << qint64(1000) << QStringLiteral("2009101000");
    // The sequence is zero-padded to four digits after the six-character prefix, so 1 gives 0001
    // and 9999 fills all four.
    QTest::newRow("9999") << qint64(9999) << QStringLiteral("2009109999");
}

void TestWordsNumbering::formatNoteNumber() {
    QFETCH(qint64, sequence);
    QFETCH(QString, number);
    // The prefix is only year and month; the day (31 here, 5 below) does not enter it.
    QCOMPARE(notes::notePrefix(QDate(2009, 10, 31)), QStringLiteral("200910"));
    QCOMPARE(notes::formatNoteNumber(notes::notePrefix(QDate(2009, 10, 5)), sequence), number);
}

void TestWordsNumbering::noteSequenceOnlyReadsTheCurrentForm_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("sequence");  // -1: not of the current form
    QTest::newRow("plain") << QStringLiteral("2009100012") << 12;
    QTest::newRow("letters at the end") << QStringLiteral("200910001A") << -1;
    QTest::newRow("other prefix") << QStringLiteral("2009090012") << -1;
    QTest::newRow("too short") << QStringLiteral("200910012") << -1;
    // A five-digit tail after the prefix is accepted as 10000. A daily number of the same month,
    // 200910200001, is expected to be refused.
    QTest::newRow("fifth digit past 9999") << QStringLiteral("20091010000") << 10000;
    QTest::newRow("a daily number of the month") << QStringLiteral("200910200001") << -1;
    QTest::newRow("suffix after digits") << QStringLiteral("2009100012-补") << -1;
    QTest::newRow("hand-typed") << QStringLiteral("SH-7") << -1;
}

void TestWordsNumbering::noteSequenceOnlyReadsTheCurrentForm() {
    QFETCH(QString, number);
    QFETCH(int, sequence);
    const auto found = notes::noteSequence(number, QStringLiteral("200910"));
    // value_or(-1) turns a number that is not of the current form into -1, matching the marker in
    // the data rows.
    QCOMPARE(found.value_or(-1), qint64(sequence));
}

void TestWordsNumbering::nextNoteCounter_data() {
    QTest::addColumn<QString>("storedPrefix");
    QTest::addColumn<qint64>("storedNext");
    QTest::addColumn<int>("greatest");  // -1: no note of the period
    QTest::addColumn<qint64>("next");
    // The counter's stored next value counts only when its prefix (after trimming blanks) equals
    // the current one; otherwise counting restarts at 1. The greatest stored sequence plus one can
    // raise the result, and it never goes below 1. Traces: 200910 with 3 and greatest 12 gives 13;
    // 200910 with 50 gives 50; 200909 with 40 and greatest 5 gives 6.
    QTest::newRow("empty counter") << QString() << qint64(0) << -1 << qint64(1);
    QTest::newRow("new month, no notes yet") << QStringLiteral("200909") << qint64(40) << -1 << qint64(1);
    QTest::newRow("new month, another workstation began it")
        << QStringLiteral("200909") << qint64(40) << 5 << qint64(6);
    QTest::newRow("blanks around the stored prefix")
        << QStringLiteral(" 200910 ") << qint64(7) << -1 << qint64(7);
    QTest::newRow("stored notes raise it") << QStringLiteral("200910") << qint64(3) << 12 << qint64(13);
    QTest::newRow("never below the counter") << QStringLiteral("200910") << qint64(50) << 12 << qint64(50);
    QTest::newRow("counter below 1") << QStringLiteral("200910") << qint64(0) << -1 << qint64(1);
}

void TestWordsNumbering::nextNoteCounter() {
    QFETCH(QString, storedPrefix);
    QFETCH(qint64, storedNext);
    QFETCH(int, greatest);
    QFETCH(qint64, next);
    const notes::NoteCounter result =
        notes::nextNoteCounter({storedPrefix, storedNext}, QStringLiteral("200910"),
                               greatest < 0 ? std::nullopt : std::optional<qint64>(greatest));
    // The returned prefix is the current period's in every row, whatever was stored.
    QCOMPARE(result.prefix, QStringLiteral("200910"));
    QCOMPARE(result.next, next);
}

void TestWordsNumbering::normalizedNoteNumber_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("as proposed") << QStringLiteral("2009100001") << QStringLiteral("2009100001");
    QTest::newRow("blank after") << QStringLiteral("2009100001 ") << QStringLiteral("2009100001");
    QTest::newRow("tab before") << QStringLiteral("\t2009100001") << QStringLiteral("2009100001");
    // Full-width digits, letters, dashes and the ideographic blank fold to ASCII and are trimmed.
    // Only the width changes, so the nine digits stay nine.
    QTest::newRow("full-width digits") << QStringLiteral("２００９１０００１") << QStringLiteral("200910001");
    QTest::newRow("full-width blank and letters") << QStringLiteral("　ＳＨ－７　") << QStringLiteral("SH-7");
    // Chinese characters are kept as typed.
    QTest::newRow("Chinese kept") << QStringLiteral("2009100003补") << QStringLiteral("2009100003补");
}

void TestWordsNumbering::normalizedNoteNumber() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QCOMPARE(notes::normalizedNoteNumber(typed), stored);
}

namespace {

// An October 2009 date, so the month prefix is 200910 and the daily prefix is 20091020.
const QDate kToday(2009, 10, 20);

// Writes the counter row: 送货单日期 holds the period prefix and 送货单号 the next sequence. Passing null
// QVariants gives an empty counter.
void setCounter(TestDatabase& t, const QVariant& prefix, const QVariant& next) {
    t.insert(QStringLiteral("djno"),
             {{QStringLiteral("送货单日期"), prefix}, {QStringLiteral("送货单号"), next}});
}

// The note's date is stored as text in the same form DeliveryDateText produces, so these notes
// look like ones the program saved.
void addNote(TestDatabase& t, const QString& number, const QDate& date) {
    t.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), number},
                                     {QStringLiteral("日期"), notes::DeliveryDateText(date)},
                                     {QStringLiteral("状态"), QStringLiteral("已打印")}});
}

// Reads the single counter row's prefix, to check what NextNoteNumber wrote back.
QString storedPrefix(TestDatabase& t) {
    return t.scalar(QStringLiteral("select 送货单日期 from djno")).toString();
}
qint64 storedNext(TestDatabase& t) {
    return t.scalar(QStringLiteral("select 送货单号 from djno")).toLongLong();
}

}  // namespace

void TestWordsNumbering::emptyCounterStartsTheMonth() {
    TestDatabase t;
    // An empty counter proposes 0001 for the month and writes back prefix 200910 with next 1.
    setCounter(t, QVariant(), QVariant());
    QCOMPARE(notes::NextNoteNumber(t.db(), kToday), QStringLiteral("2009100001"));
    QCOMPARE(storedPrefix(t), QStringLiteral("200910"));
    QCOMPARE(storedNext(t), 1);
}

// Every stored number of the period counts, whatever its note's date: a note dated in the future, or
// yesterday, or one another workstation stored in a month this one has not counted yet.
void TestWordsNumbering::proposalSkipsEveryStoredNumberOfThePeriod() {
    TestDatabase t;
    setCounter(t, QStringLiteral("200909"), 31);
    addNote(t, QStringLiteral("2009100005"), kToday.addDays(3));
    addNote(t, QStringLiteral("2009100003"), kToday.addDays(-1));
    addNote(t, QStringLiteral("2009090040"), kToday);  // last month's numbers do not count
    // The counter belongs to September, so it restarts. The greatest October sequence, 5, lifts
    // the proposal to 6, and the September note 2009090040 is ignored.
    QCOMPARE(notes::NextNoteNumber(t.db(), kToday), QStringLiteral("2009100006"));
    QCOMPARE(storedPrefix(t), QStringLiteral("200910"));
    QCOMPARE(storedNext(t), 6);
}

void TestWordsNumbering::counterKeptWithoutNotesOfThePeriod() {
    TestDatabase t;
    setCounter(t, QStringLiteral("200910"), 7);
    QCOMPARE(notes::NextNoteNumber(t.db(), kToday), QStringLiteral("2009100007"));
    // Asking twice gives the same number and leaves the counter at 7, so proposing claims nothing.
    QCOMPARE(notes::NextNoteNumber(t.db(), kToday), QStringLiteral("2009100007"));  // a proposal, not a draw
    QCOMPARE(storedNext(t), 7);
}

void TestWordsNumbering::handTypedNumberNeitherFailsNorJams() {
    TestDatabase t;
    setCounter(t, QStringLiteral("200910"), 4);
    addNote(t, QStringLiteral("2009100003"), kToday);
    // This number sorts above 2009100003 as text, but it is not of the current form and is
    // ignored, as is ZZ-1.
    addNote(t, QStringLiteral("2009100003补"), kToday);  // greatest as text, but of another form
    addNote(t, QStringLiteral("ZZ-1"), kToday);
    QCOMPARE(notes::NextNoteNumber(t.db(), kToday), QStringLiteral("2009100004"));
    addNote(t, QStringLiteral("2009100004"), kToday);
    QCOMPARE(notes::NextNoteNumber(t.db(), kToday), QStringLiteral("2009100005"));
}

// A number taken (printing now takes it before the print window opens) is never proposed again, even
// before its note is stored; the month turning while it stood starts the new month.
void TestWordsNumbering::takenNumberIsNotProposedAgain() {
    TestDatabase t;
    setCounter(t, QStringLiteral("200910"), 9);
    // Taking returns 9 and moves the counter on, so the next proposal is 10 even though no note
    // 2009100009 is stored.
    QCOMPARE(notes::TakeNoteNumber(t.db(), kToday), QStringLiteral("2009100009"));
    QCOMPARE(notes::NextNoteNumber(t.db(), kToday), QStringLiteral("2009100010"));
    // A November date starts over at 0001 and rewrites the stored prefix to 200911.
    QCOMPARE(notes::NextNoteNumber(t.db(), QDate(2009, 11, 1)), QStringLiteral("2009110001"));
    QCOMPARE(storedPrefix(t), QStringLiteral("200911"));
}

void TestWordsNumbering::pastTheFourthDigit() {
    TestDatabase t;
    setCounter(t, QStringLiteral("200910"), 1);
    addNote(t, QStringLiteral("2009109999"), kToday);
    // Past 9999 the number grows to a fifth digit instead of wrapping, and that longer number is
    // itself counted next time.
    QCOMPARE(notes::NextNoteNumber(t.db(), kToday), QStringLiteral("20091010000"));
    addNote(t, QStringLiteral("20091010000"), kToday);
    QCOMPARE(notes::NextNoteNumber(t.db(), kToday), QStringLiteral("20091010001"));
}

// "每天从 1 开始": the day joins the prefix, so the first eight characters are the date and the last four
// the sequence; numbers of the month form, or of other days, do not count.
void TestWordsNumbering::dailyNumbering() {
    TestDatabase t;
    // Setting 月天 to kDailyNumbering in the company row switches the period from month to day.
    t.insert(QStringLiteral("销货单位"), {{QStringLiteral("中文简称"), QStringLiteral("本公司")},
                                          {QStringLiteral("月天"), notes::kDailyNumbering}});
    setCounter(t, QStringLiteral("200910"), 12);
    addNote(t, QStringLiteral("2009102099"), kToday);  // month form: its prefix is another period
    addNote(t, QStringLiteral("200910190007"), kToday.addDays(-1));  // yesterday's sequence
    QCOMPARE(notes::numberingPeriod(t.db()), notes::NumberingPeriod::Day);
    // The month counter (200910, 12) does not carry over because the day prefix 20091020 differs,
    // so numbering starts at 0001.
    QCOMPARE(notes::NextNoteNumber(t.db(), kToday), QStringLiteral("200910200001"));
    addNote(t, QStringLiteral("200910200001"), kToday);
    QCOMPARE(notes::NextNoteNumber(t.db(), kToday), QStringLiteral("200910200002"));
    // The next day starts again at 0001 under its own prefix.
    QCOMPARE(notes::NextNoteNumber(t.db(), kToday.addDays(1)), QStringLiteral("200910210001"));
    QCOMPARE(QStringLiteral("200910200002").left(8), QStringLiteral("20091020"));
}

void TestWordsNumbering::missingCounterRowIsCreated() {
    TestDatabase t;
    // There is no counter row at first; proposing a number is expected to create exactly one.
    QCOMPARE(t.count(QStringLiteral("djno")), 0);
    QCOMPARE(notes::NextNoteNumber(t.db(), kToday), QStringLiteral("2009100001"));
    QCOMPARE(t.count(QStringLiteral("djno")), 1);
}

QTEST_GUILESS_MAIN(TestWordsNumbering)
#include "tst_words_numbering.moc"
