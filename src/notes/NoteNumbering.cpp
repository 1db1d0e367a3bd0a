/*
 * Works out delivery-note numbers from the period prefix, the counter row in djno and the greatest
 * sequence already stored in shd under that prefix. currentCounter joins the three: it reads the
 * profile's period, reads (or first creates) the counter row, raises it with nextNoteCounter and
 * writes it back only if it changed. The proposal calls return the counter's sequence as it
 * stands, while the taking calls also move the counter one past it. The public entry points run
 * all this inside data::inWriteTransaction, so the read, raise and write form one step.
 */
#include "notes/NoteNumbering.h"

#include "data/DateText.h"
#include "data/Sql.h"
#include "data/Transaction.h"

namespace notes {

namespace {

// The one djno row; a database without it gets one (an empty counter), so numbering never stalls.
struct CounterRow {
    qint64 id = 0;
    NoteCounter counter;
};

CounterRow readCounter(const QSqlDatabase& db) {
    const QList<QVariantMap> found = data::rows(
        db, data::Statement{QStringLiteral("select id, 送货单日期, 送货单号 from djno order by id limit 1")});
    if (found.isEmpty()) {
        data::exec(
            db, data::Statement{QStringLiteral("insert into djno (送货单日期, 送货单号) values (NULL, 1)")});
        // Read again so that the id is the one the database gave; the new row's NULL prefix
        // matches no period, so nextNoteCounter starts its sequence at 1.
        return readCounter(db);
    }
    const QVariantMap& row = found.first();
    CounterRow result;
    result.id = row.value(QStringLiteral("id")).toLongLong();
    result.counter.prefix = data::textOf(row.value(QStringLiteral("送货单日期")));
    bool ok = false;
    const qint64 n = row.value(QStringLiteral("送货单号")).toLongLong(&ok);
    // A NULL or non-numeric sequence reads as 0, which nextNoteCounter lifts to 1.
    result.counter.next = ok ? n : 0;
    return result;
}

void writeCounter(const QSqlDatabase& db, qint64 id, const NoteCounter& counter) {
    data::exec(db, data::Statement{QStringLiteral("update djno set 送货单日期 = :prefix, 送货单号 = :next"),
                                   QStringLiteral("where id = :id")}
                       .bind(QStringLiteral("prefix"), counter.prefix)
                       .bind(QStringLiteral("next"), counter.next)
                       .bind(QStringLiteral("id"), id));
}

// The counter of today's period brought up to date (stored when it changed).
NoteCounter currentCounter(const QSqlDatabase& db, const QDate& today, qint64* rowId = nullptr) {
    const QString prefix = notePrefix(today, numberingPeriod(db));
    const CounterRow row = readCounter(db);
    const NoteCounter next = nextNoteCounter(row.counter, prefix, greatestSequence(db, prefix));
    // Writing only on a change keeps a repeated proposal in the same period, with no new notes
    // stored, from writing to djno.
    if (!(next == row.counter)) writeCounter(db, row.id, next);
    if (rowId) *rowId = row.id;
    return next;
}

}  // namespace

NumberingPeriod numberingPeriod(const QSqlDatabase& db) {
    const QVariant chosen = data::scalar(
        db, data::Statement{QStringLiteral("select 月天 from 销货单位 order by 中文简称 limit 1")});
    // Only that exact text, blanks trimmed, selects daily numbering; an empty profile or any other
    // text numbers by month.
    return data::textOf(chosen).trimmed() == kDailyNumbering ? NumberingPeriod::Day : NumberingPeriod::Month;
}

QString notePrefix(const QDate& date, NumberingPeriod period) {
    // The width of 2 with fill '0' turns month 3 into "03"; the year is written with as many
    // digits as it has.
    QString prefix = QStringLiteral("%1%2").arg(date.year()).arg(date.month(), 2, 10, QLatin1Char('0'));
    if (period == NumberingPeriod::Day)
        prefix += QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    return prefix;
}

QString formatNoteNumber(const QString& prefix, qint64 sequence) {
    // The width is a minimum, so sequence 7 gives prefix + "0007" and 12345 gives prefix +
    // "12345".
    return prefix + QStringLiteral("%1").arg(sequence, 4, 10, QLatin1Char('0'));
}

std::optional<qint64> noteSequence(const QString& number, const QString& prefix) {
    const qsizetype digits = number.size() - prefix.size();
    // With a 6-character monthly prefix, a 12-character daily number leaves 6 trailing characters
    // and is rejected. With an 8-character daily prefix, a 10-character monthly number leaves 2.
    if (digits < 4 || digits > 5 || !number.startsWith(prefix)) return std::nullopt;
    qint64 sequence = 0;
    for (QChar c : number.mid(prefix.size())) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        sequence = sequence * 10 + (c.unicode() - '0');
    }
    return sequence;
}

QString normalizedNoteNumber(const QString& typed) {
    QString out = typed;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFEE0));  // full-width ASCII forms
        else if (u == 0x3000)
            c = QLatin1Char(' ');  // ideographic space
    }
    // Trimming comes after the conversion, so ideographic spaces at either end are removed along
    // with ordinary ones.
    return out.trimmed();
}

NoteCounter nextNoteCounter(const NoteCounter& stored, const QString& prefix,
                            std::optional<qint64> greatest) {
    // Example: a stored {same prefix, 0} gives 1, and a stored {last period, 57} gives 1. Then a
    // greatest stored sequence of 41 raises either result to 42.
    qint64 next = stored.prefix.trimmed() == prefix ? std::max<qint64>(stored.next, 1) : 1;
    if (greatest) next = std::max(next, *greatest + 1);
    return {prefix, next};
}

std::optional<qint64> greatestSequence(const QSqlDatabase& db, const QString& prefix) {
    // The range serves the number's index; the digits are checked on the few rows of the period.
    const QVariant greatest = data::scalar(
        db, data::Statement{QStringLiteral("select max(cast(substr(送货单号, :from) as integer)) from shd"),
                            QStringLiteral("where 送货单号 >= :low and 送货单号 < :high"),
                            QStringLiteral("and length(送货单号) between :shortest and :longest"),
                            QStringLiteral("and substr(送货单号, :from) not glob '*[^0-9]*'")}
                .bind(QStringLiteral("from"), prefix.size() + 1)
                .bind(QStringLiteral("low"), prefix)
                .bind(QStringLiteral("high"), prefix + QLatin1Char(':'))  // ':' follows '9'
                .bind(QStringLiteral("shortest"), prefix.size() + 4)
                .bind(QStringLiteral("longest"), prefix.size() + 5));
    // With no row in range, max() yields NULL, which means no stored sequence.
    if (!greatest.isValid() || greatest.isNull()) return std::nullopt;
    return greatest.toLongLong();
}

QString takeNoteNumberInTransaction(const QSqlDatabase& db, const QDate& today) {
    qint64 id = 0;
    NoteCounter counter = currentCounter(db, today, &id);
    const QString number = formatNoteNumber(counter.prefix, counter.next);
    // The counter is stored one past the returned number, so later proposals from any workstation
    // skip it, even if this note is never stored.
    ++counter.next;
    writeCounter(db, id, counter);
    return number;
}

QString TakeNoteNumber(const QSqlDatabase& db, const QDate& today) {
    return data::inWriteTransaction(db, [&] { return takeNoteNumberInTransaction(db, today); });
}

QString nextNumberInTransaction(const QSqlDatabase& db, const QDate& today) {
    const NoteCounter counter = currentCounter(db, today);
    return formatNoteNumber(counter.prefix, counter.next);
}

QString NextNoteNumber(const QSqlDatabase& db, const QDate& today) {
    return data::inWriteTransaction(db, [&] { return nextNumberInTransaction(db, today); });
}

}  // namespace notes
