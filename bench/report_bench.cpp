// How the report windows behave with ten years of a busy small factory (the file that note_search_bench
// makes: 200,000 notes, 1,000,000 lines). Each report runs over ten years and over one month through its
// real window (送货统计报表 or 利润统计, shown), and the program reports
//   - first rows: from the click until the grid has its first rows and has painted them;
//   - all rows: until the last row has arrived; footer: until the footer shows its sums;
//   - longest UI block: the longest gap between ticks of a 2 ms timer meanwhile;
//   - memory: how much the process grew while the result was read (resident set);
//   - the floor: the bare statement stepped through by SQLite on the window's connection, to its first
//     and to its last row, with no value read;
//   - before: the same statement loaded as rows of values on the interface thread, as the windows did
//     (the whole time is one block of the interface thread).
// Usage: report_bench [database file] [runs] [only]
//   database file: default /tmp/trfp-bench/trfp.mdb (run note_search_bench first);
//   runs: each case runs this many times (default 1) and the medians are shown;
//   only: run only the cases whose report name and period ("对账单 所有客户 ten years") contain one of
//   these texts, separated by |.

#include "data/DataHub.h"
#include "data/Dataset.h"
#include "data/Sql.h"
#include "reports/Profit.h"
#include "reports/Statistics.h"
#include "reports/Tlrform.h"
#include "reports/Ttj_Form.h"
#include "ui/DataGrid.h"

#include <sqlite3.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDriver>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// The resident set of this process in MB.
double residentMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

struct Floor {
    double firstMs = 0, allMs = 0;
    double cpuMs = 0;  // the thread's processor time for all rows: what the load of the machine leaves out
};

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The statement stepped through by SQLite alone: no value is read.
Floor floorOf(const QSqlDatabase& db, const data::Statement& st) {
    sqlite3* h = *static_cast<sqlite3* const*>(db.driver()->handle().data());
    QElapsedTimer t;
    t.start();
    const double cpu = threadCpuMs();
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = st.text().toUtf8();
    if (sqlite3_prepare_v2(h, sql.constData(), int(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(h));
        return {};
    }
    QList<QByteArray> keep;
    for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) {
        const QString key = QString::fromUtf8(sqlite3_bind_parameter_name(stmt, i) + 1);
        keep << st.params.value(key).toString().toUtf8();
        sqlite3_bind_text(stmt, i, keep.last().constData(), int(keep.last().size()), SQLITE_STATIC);
    }
    Floor f;
    bool first = true;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        if (first) {
            f.firstMs = t.nsecsElapsed() / 1e6;
            first = false;
        }
    f.allMs = t.nsecsElapsed() / 1e6;
    f.cpuMs = threadCpuMs() - cpu;
    if (first) f.firstMs = f.allMs;
    sqlite3_finalize(stmt);
    return f;
}

struct Heartbeat {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer timer;
    Heartbeat() {
        clock.start();
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = qMax(longest, now - last);
            last = now;
        });
        timer.start();
    }
    void reset() {
        last = clock.elapsed();
        longest = 0;
    }
};

struct Run {
    int rows = 0;
    double firstMs = 0, allMs = 0, footerMs = 0, longestMs = 0, grownMb = 0;
};

// Triggers a report and follows it to its last row and its footer.
template <class Trigger>
Run follow(QApplication& app, Heartbeat& beat, ui::DataGrid* grid, Trigger trigger) {
    data::Dataset* ds = grid->dataset();
    ds->close();  // the previous result's memory goes first
    app.processEvents();
    const double before = residentMb();
    beat.reset();
    Run r;
    QElapsedTimer t;
    t.start();
    trigger();
    auto footerKnown = [&] {
        for (const ui::GridColumn& c : grid->columns())
            if (c.footerSum && grid->isColumnVisible(c.field) && grid->footerText(c.field).isEmpty())
                return false;
        return true;
    };
    while (ds->isLoading() || !footerKnown()) {
        if (r.firstMs == 0 && ds->count() > 0) {
            grid->view()->viewport()->repaint();  // the first rows painted
            r.firstMs = t.nsecsElapsed() / 1e6;
        }
        if (r.footerMs == 0 && footerKnown()) r.footerMs = t.nsecsElapsed() / 1e6;
        app.processEvents(QEventLoop::WaitForMoreEvents);  // sleeps until an event: no spinning
    }
    app.processEvents();
    r.allMs = t.nsecsElapsed() / 1e6;
    if (r.firstMs == 0) r.firstMs = r.allMs;
    if (r.footerMs == 0) r.footerMs = r.allMs;
    r.longestMs = double(beat.longest);
    r.rows = ds->count();
    r.grownMb = residentMb() - before;
    return r;
}

double median(QList<double> values) {
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The medians of several runs of a case, field by field.
Run medianRun(const QList<Run>& runs) {
    auto of = [&](double Run::*field) {
        QList<double> v;
        for (const Run& r : runs) v << r.*field;
        return median(v);
    };
    Run m;
    m.rows = runs.isEmpty() ? 0 : runs.first().rows;
    m.firstMs = of(&Run::firstMs);
    m.allMs = of(&Run::allMs);
    m.footerMs = of(&Run::footerMs);
    m.longestMs = of(&Run::longestMs);
    m.grownMb = of(&Run::grownMb);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/trfp-bench/trfp.mdb");
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "%s does not exist: run note_search_bench first\n", qPrintable(path));
        return 1;
    }
    const int runs = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 1;
    const QStringList only =
        argc > 3 ? QString::fromLocal8Bit(argv[3]).split(QLatin1Char('|')) : QStringList();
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

    reports::Ttj_Form tj(hub);
    reports::Tlrform lr(hub);
    tj.show();
    lr.show();
    app.processEvents();
    Heartbeat beat;

    auto setText = [](QWidget* w, const char* name, const QString& text) {
        w->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
    };
    struct Period {
        const char* name;
        QString from, to;
    };
    const Period periods[] = {
        {"ten years", QStringLiteral("2000-01-01"), QStringLiteral("2009-12-31")},
        {"one month", QStringLiteral("2005-06-01"), QStringLiteral("2005-06-30")},
    };
    struct Case {
        QString name;
        QString variant;  // a variant of 送货统计报表; empty: 利润统计
        QString customer;
    };
    const QList<Case> cases{
        {QStringLiteral("送货统计报表(月份)"), QStringLiteral("送货统计报表(月份)"), {}},
        {QStringLiteral("送货统计报表(客户、月份) 一个客户"), QStringLiteral("送货统计报表(客户、月份)"),
         customer},
        {QStringLiteral("对账单 一个客户"), QStringLiteral("对账单"), customer},
        {QStringLiteral("对账单 所有客户"), QStringLiteral("对账单"), {}},
        {QStringLiteral("利润统计 所有客户"), {}, {}},
    };

    std::printf("%-30s %-9s %8s %9s %9s %9s %8s %7s %15s %9s\n", "report", "period", "rows", "first", "all",
                "footer", "longest", "memory", "floor", "floor");
    std::printf("%-30s %-9s %8s %9s %9s %9s %8s %7s %15s %9s\n", "", "", "", "rows", "rows", "", "UI block",
                "grown", "first / all", "CPU");
    struct Before {
        QString name;
        const char* period;
        data::Statement st;
    };
    QList<Before> befores;
    for (const Period& p : periods) {
        for (const Case& c : cases) {
            const QString title = c.name + QLatin1Char(' ') + QString::fromLatin1(p.name);
            if (!only.isEmpty() && std::none_of(only.cbegin(), only.cend(),
                                                [&](const QString& part) { return title.contains(part); }))
                continue;
            data::Statement st;
            ui::DataGrid* grid;
            QList<Run> each;
            QList<double> floorFirst, floorAll, floorCpu;
            for (int run = 0; run < runs; ++run) {
                if (!c.variant.isEmpty()) {
                    setText(&tj, "fedit", p.from);
                    setText(&tj, "tedit", p.to);
                    setText(&tj, "khedit", c.customer);
                    st = reports::statisticsStatement(*reports::findStatisticsVariant(c.variant),
                                                      {p.from, p.to, c.customer, {}, {}});
                    grid = tj.tjgrid();
                    each << follow(app, beat, grid, [&] { tj.runVariant(c.variant); });
                } else {
                    setText(&lr, "Fqedit", p.from);
                    setText(&lr, "TqEdit", p.to);
                    st = reports::profitStatement({p.from, p.to, {}, {}, {}, {}});
                    grid = lr.lrgrid();
                    each << follow(app, beat, grid, [&] { lr.runQuery(); });
                }
                const Floor f = floorOf(db, st);
                floorFirst << f.firstMs;
                floorAll << f.allMs;
                floorCpu << f.cpuMs;
            }
            const Run r = medianRun(each);
            const Floor f{median(floorFirst), median(floorAll), median(floorCpu)};
            std::printf(
                "%-30s %-9s %8d %6.0f ms %6.0f ms %6.0f ms %5.0f ms %4.0f MB %5.0f / %5.0f ms %6.0f ms\n",
                qPrintable(c.name), p.name, r.rows, r.firstMs, r.allMs, r.footerMs, r.longestMs, r.grownMb,
                f.firstMs, f.allMs, f.cpuMs);
            std::fflush(stdout);
            befores << Before{c.name, p.name, st};
        }
    }
    // Close the windows' results before measuring the old way's memory.
    tj.tjqry()->close();
    lr.lrqry()->close();
    app.processEvents();

    std::printf("\nbefore: rows of values read on the interface thread (one block)\n");
    std::printf("%-30s %-9s %8s %9s %7s\n", "report", "period", "rows", "block", "memory");
    for (const Before& b : befores) {
        data::Dataset plain(QStringLiteral("plain"));
        plain.setDatabase(db);
        plain.setStatement(b.st.lines);
        for (auto it = b.st.params.cbegin(); it != b.st.params.cend(); ++it)
            plain.setParam(it.key(), it.value());
        const double mem = residentMb();
        QElapsedTimer t;
        t.start();
        plain.open();
        const double ms = t.nsecsElapsed() / 1e6;
        std::printf("%-30s %-9s %8d %6.0f ms %4.0f MB\n", qPrintable(b.name), b.period, plain.count(), ms,
                    residentMb() - mem);
        std::fflush(stdout);
    }
    return 0;
}
