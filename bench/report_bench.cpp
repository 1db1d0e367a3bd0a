// How the reports over a period behave with ten years of a busy small factory (the file that
// note_search_bench makes: 200,000 notes, 1,000,000 lines). For each report and period it reports
//   - the report's statement as the window runs it (all rows read into memory);
//   - the report as it was before: the period read through CDate() on every row, and CDate and Month
//     reading each stored text with the general patterns;
//   - a floor: the same statement with the period only as a range of the stored text (no date read
//     per row); the month of the summaries is still read per row.
// Usage: report_bench [database file] (default /tmp/trfp-bench/trfp.mdb; run note_search_bench first)

#include "data/DataHub.h"
#include "data/DateText.h"
#include "data/Sql.h"
#include "data/SqlFunctions.h"
#include "reports/Profit.h"
#include "reports/Statistics.h"

#include <sqlite3.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <algorithm>
#include <cstdio>

namespace {

// The median of three runs, in milliseconds.
template <class F>
double medianMs(F&& run) {
    double ms[3];
    for (double& m : ms) {
        QElapsedTimer t;
        t.start();
        run();
        m = t.nsecsElapsed() / 1e6;
    }
    std::sort(std::begin(ms), std::end(ms));
    return ms[1];
}

std::optional<QDate> patternDate(sqlite3_value* v) {
    if (sqlite3_value_type(v) == SQLITE_NULL) return std::nullopt;
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return data::parseStoredDate(QString::fromUtf8(t, sqlite3_value_bytes(v)));
}

// CDate and Month as they were: every stored text read with the general patterns.
void usePatternDates(const QSqlDatabase& db) {
    sqlite3* h = *static_cast<sqlite3* const*>(db.driver()->handle().data());
    auto cdate = [](sqlite3_context* ctx, int, sqlite3_value** argv) {
        if (const auto d = patternDate(argv[0])) {
            const QByteArray b = data::isoDate(*d).toUtf8();
            sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_result_null(ctx);
        }
    };
    auto month = [](sqlite3_context* ctx, int, sqlite3_value** argv) {
        if (const auto d = patternDate(argv[0]))
            sqlite3_result_int(ctx, d->month());
        else
            sqlite3_result_null(ctx);
    };
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(h, "CDate", 1, flags, nullptr, cdate, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(h, "Month", 1, flags, nullptr, month, nullptr, nullptr, nullptr);
}

// The statement with its period read as dates on every row, as the reports selected before.
data::Statement throughCDate(data::Statement st) {
    for (QString& line : st.lines) {
        line.replace(QStringLiteral("shd.日期2>=:fd And shd.日期2<:tdNext And "), QString());
        line.replace(QStringLiteral("(shd.日期2 >= :frq) and (shd.日期2 < :trqNext) and "), QString());
    }
    return st;
}

// The same rows with the least work per row: the period as a range of the stored text only.
data::Statement floorOf(data::Statement st) {
    for (QString& line : st.lines) {
        line.replace(QStringLiteral(" And CDate(shd.日期2)>=:fd And CDate(shd.日期2)<=:td"), QString());
        line.replace(QStringLiteral(" and (CDate(shd.日期2) >= :frq) and (CDate(shd.日期2) <=:trq)"),
                     QString());
    }
    return st;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/trfp-bench/trfp.mdb");
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "%s does not exist: run note_search_bench first\n", qPrintable(path));
        return 1;
    }
    data::DataHub hub;
    const QString failure = hub.openDatabaseFile(path);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    const QSqlDatabase db = hub.cnn;
    const QString customer =
        data::rows(db, data::Statement{QStringLiteral("SELECT 客户名称 FROM shd WHERE id = 1")})
            .value(0)
            .value(QStringLiteral("客户名称"))
            .toString();
    struct Period {
        const char* name;
        QString from, to;
    };
    const Period periods[] = {
        {"ten years", QStringLiteral("2000-01-01"), QStringLiteral("2009-12-31")},
        {"one month", QStringLiteral("2005-06-01"), QStringLiteral("2005-06-30")},
    };
    std::printf("%-34s %-10s %9s %10s %10s %10s\n", "report", "period", "rows", "now", "before", "floor");
    for (const Period& p : periods) {
        struct Report {
            QString name;
            data::Statement st;
        };
        QList<Report> reports;
        for (const char* caption : {"送货统计报表(月份)", "送货统计报表(客户、月份)", "对账单"}) {
            const auto* v = reports::findStatisticsVariant(QString::fromUtf8(caption));
            const QString c = v->filterInput ? customer : QString();
            reports << Report{v->caption + (c.isEmpty() ? QString() : QStringLiteral(" 一个客户")),
                              reports::statisticsStatement(*v, {p.from, p.to, c, {}, {}})};
        }
        // Every customer's statement over ten years is a million rows: loading those is another matter.
        if (QString::fromUtf8(p.name) == QStringLiteral("one month"))
            reports << Report{
                QStringLiteral("对账单 所有客户"),
                reports::statisticsStatement(*reports::findStatisticsVariant(QStringLiteral("对账单")),
                                             {p.from, p.to, QStringLiteral("%"), {}, {}})};
        reports << Report{QStringLiteral("利润统计 所有客户"),
                          reports::profitStatement({p.from, p.to, {}, {}, {}, {}})};
        for (const Report& r : reports) {
            qsizetype rows = 0;
            usePatternDates(db);
            const double before = medianMs([&] { data::rows(db, throughCDate(r.st)); });
            data::registerSqlFunctions(db);
            const double now = medianMs([&] { rows = data::rows(db, r.st).size(); });
            const double floor = medianMs([&] { data::rows(db, floorOf(r.st)); });
            std::printf("%-34s %-10s %9lld %7.0f ms %7.0f ms %7.0f ms\n", qPrintable(r.name), p.name,
                        static_cast<long long>(rows), now, before, floor);
            std::fflush(stdout);
        }
    }
    return 0;
}
