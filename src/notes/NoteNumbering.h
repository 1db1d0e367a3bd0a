#pragma once
#include "data/Environment.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

namespace notes {

// Delivery-note numbers are a period prefix followed by a four-digit sequence that starts at 0001 in
// every period: YYYYMM + NNNN when numbering starts every month, YYYYMMDD + NNNN when it starts every
// day (the company profile's 月天). The last four characters are the sequence, numbers of one period
// share their prefix and sort as text in the order of issue, and the first eight characters of a
// daily number are its date. Past 9999 the sequence takes a fifth digit.
//
// The counter of the next sequence lives in djno (送货单日期 = its prefix, 送货单号 = the sequence the
// next note is to get). A proposal is never below the counter and never a number a stored note of the
// period has: several workstations share the file, and any of them may have stored notes since.

enum class NumberingPeriod { Month, Day };
inline const QString kDailyNumbering = QStringLiteral("每天从 1 开始");

// The counter as stored in djno.
struct NoteCounter {
    QString prefix;   // 送货单日期, the period prefix the sequence belongs to
    qint64 next = 1;  // 送货单号, the sequence the next note gets
    friend bool operator==(const NoteCounter&, const NoteCounter&) = default;
};

// The period chosen in the company profile (销货单位.月天); every month unless it says every day.
NumberingPeriod numberingPeriod(const QSqlDatabase& db);
// YYYYMM of a date (YYYYMMDD numbering every day): the year as it stands, month and day with two digits.
QString notePrefix(const QDate& date, NumberingPeriod period = NumberingPeriod::Month);
// prefix followed by the sequence with leading zeros to four digits (a fifth digit past 9999).
QString formatNoteNumber(const QString& prefix, qint64 sequence);
// The sequence of a number that is prefix followed by four or five digits; nothing for any other form
// (a number typed in another form, or a number of the other period kind).
std::optional<qint64> noteSequence(const QString& number, const QString& prefix);
// A number as the user typed it, as it is compared and stored: blanks around it (full-width ones too)
// removed, full-width digits and letters made ASCII.
QString normalizedNoteNumber(const QString& typed);

// The counter after working out the next number of the period `prefix`: the stored counter (below 1
// counts as 1; a counter of another period starts at 1), raised past the greatest sequence stored
// under the prefix.
NoteCounter nextNoteCounter(const NoteCounter& stored, const QString& prefix, std::optional<qint64> greatest);

// The greatest sequence among the stored notes whose number is prefix followed by four or five digits,
// whatever their dates.
std::optional<qint64> greatestSequence(const QSqlDatabase& db, const QString& prefix);

// Works out the next number, stores the counter in djno and returns the number (the window puts it
// into shdno). A proposal: nothing is reserved. One BEGIN IMMEDIATE transaction. Throws data::DbError.
QString NextNoteNumber(const QSqlDatabase& db, const QDate& today = data::today());
// The next number, taken: the counter moves past it, so that no other workstation proposes it. For a
// caller that holds a write transaction.
QString takeNoteNumberInTransaction(const QSqlDatabase& db, const QDate& today = data::today());
// The same in its own transaction (printing now takes the number before the print window opens).
QString TakeNoteNumber(const QSqlDatabase& db, const QDate& today = data::today());
// NextNoteNumber for a caller that holds a write transaction (issuing, right after storing a note: the
// note just stored counts).
QString nextNumberInTransaction(const QSqlDatabase& db, const QDate& today = data::today());

}  // namespace notes
