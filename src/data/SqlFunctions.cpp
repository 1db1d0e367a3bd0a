/*
 * Registers a set of SQL functions (Date, Now, CDate, Year, Month, Day, Str, Nz) on the SQLite
 * connection behind a Qt database. Date arguments all go through argDate, which first tries a
 * quick check for the two stored ISO forms and otherwise hands the text to parseStoredDate; a date
 * it cannot produce becomes SQL NULL. registerSqlFunctions needs a driver whose handle is a
 * sqlite3 pointer, or it throws DbError.
 */
#include "data/SqlFunctions.h"

#include "data/DateText.h"
#include "data/DbError.h"
#include "data/Environment.h"

#include <sqlite3.h>
#include <QSqlDriver>
#include <QVariant>

#include <optional>

namespace data {

namespace {

QString argText(sqlite3_value* v) {
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    // The byte count is asked after sqlite3_value_text, so it measures that UTF-8 text.
    return t ? QString::fromUtf8(t, sqlite3_value_bytes(v)) : QString();
}

void resultText(sqlite3_context* ctx, const QString& s) {
    const QByteArray b = s.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because b is freed when this function returns.
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

int digits(const unsigned char* p, int n) {
    int r = 0;
    for (int i = 0; i < n; ++i) r = r * 10 + (p[i] - '0');
    return r;
}

// The form the program stores, "2009-11-07" or "2009-11-07 10:05:00", read without building a QString
// and matching patterns: a report reads it on every row. Any other text takes the general reading.
std::optional<std::optional<QDate>> readIsoDate(const unsigned char* t, int n) {
    // The outer nullopt means "not this form, use the general reading". The inner nullopt means
    // the form matched but the date does not exist: "2009-02-30" gives NULL without reaching
    // parseStoredDate.
    if (n != 10 && n != 19) return std::nullopt;
    static constexpr char kDate[] = "9999-99-99 99:99:99";
    for (int i = 0; i < n; ++i) {
        // A '9' in the template stands for any digit, and every other character must match
        // exactly. With n = 10 only "9999-99-99" is compared.
        const bool ok = kDate[i] == '9' ? isDigit(t[i]) : t[i] == static_cast<unsigned char>(kDate[i]);
        if (!ok) return std::nullopt;
    }
    const QDate d(digits(t, 4), digits(t + 5, 2), digits(t + 8, 2));
    if (!d.isValid()) return std::optional<QDate>();
    return std::optional<QDate>(d);
}

std::optional<QDate> argDate(sqlite3_value* v) {
    if (sqlite3_value_type(v) == SQLITE_NULL) return std::nullopt;
    const auto* t = sqlite3_value_text(v);
    if (t) {
        if (auto iso = readIsoDate(t, sqlite3_value_bytes(v))) return *iso;
    }
    return parseStoredDate(argText(v));
}

void fnDate(sqlite3_context* ctx, int, sqlite3_value**) {
    resultText(ctx, isoDate(today()));
}
void fnNow(sqlite3_context* ctx, int, sqlite3_value**) {
    resultText(ctx, isoDateTime(now()));
}

void fnCDate(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (auto d = argDate(argv[0]))
        resultText(ctx, isoDate(*d));
    else
        sqlite3_result_null(ctx);
}

template <int Part>
void fnDatePart(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto d = argDate(argv[0]);
    if (!d) return sqlite3_result_null(ctx);
    // Part is fixed at compile time: 0 gives the year, 1 the month and 2 the day.
    sqlite3_result_int(ctx, Part == 0 ? d->year() : Part == 1 ? d->month() : d->day());
}

void fnStr(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    if (sqlite3_value_type(v) == SQLITE_NULL) return sqlite3_result_null(ctx);
    bool ok = false;
    const double d = argText(v).toDouble(&ok);
    if (!ok) return resultText(ctx, argText(v));
    const QString digits = QString::number(d, 'g', 15);
    // A negative number keeps its minus sign and any other number gets a leading space in that
    // place: 12.5 gives " 12.5", -3 gives "-3". Text that is not a number is returned unchanged.
    resultText(ctx, d < 0 ? digits : QLatin1Char(' ') + digits);
}

void fnNz(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_result_value(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? argv[1] : argv[0]);
}

sqlite3* handleOf(const QSqlDatabase& db) {
    const QVariant h = db.driver()->handle();
    // The handle's type name is checked before the pointer is read, so any other driver yields
    // nullptr.
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(h.data());
}

}  // namespace

void registerSqlFunctions(const QSqlDatabase& db) {
    sqlite3* h = handleOf(db);
    if (!h) throw DbError(QStringLiteral("无法取得数据库连接的句柄"));
    struct Fn {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        bool deterministic;
    };
    const Fn fns[] = {
        {"Date", 0, fnDate, false},        {"Now", 0, fnNow, false},
        {"CDate", 1, fnCDate, true},       {"Year", 1, fnDatePart<0>, true},
        {"Month", 1, fnDatePart<1>, true}, {"Day", 1, fnDatePart<2>, true},
        {"Str", 1, fnStr, true},           {"Nz", 2, fnNz, true},
    };
    for (const Fn& f : fns) {
        // Date and Now read the clock, so they are not marked deterministic; SQLite may reuse the
        // results of deterministic calls.
        const int flags = SQLITE_UTF8 | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        if (sqlite3_create_function_v2(h, f.name, f.args, flags, nullptr, f.fn, nullptr, nullptr, nullptr) !=
            SQLITE_OK)
            throw DbError(QString::fromUtf8(sqlite3_errmsg(h)));
    }
}

}  // namespace data
