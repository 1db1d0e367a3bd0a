// How the note list's search behaves with ten years of a busy small factory: 200,000 notes and
// 1,000,000 lines. For each typed text it reports
//   - the time from the last keystroke until the list, its footer and the line grid show the result;
//   - the longest time the interface thread was blocked meanwhile (a 2 ms timer measures the gaps);
//   - the time the search statement as written (twelve LIKEs) takes on the same file, for comparison.
// For the filters (客户, 车牌, 状态 ...), alone and with a text or number bounds, it types the filter key
// by key and reports the median and the worst time from a key to its result.
// For the search texts held in memory it reports how long each of their reads holds the file (every
// note at start, the changed notes after a write), the first search after a write of this copy and of
// another copy, and how long a save of the interface thread takes right after another copy's write
// (and while the texts are first read), beside the same save with the search thread idle.
// Usage: note_search_bench [database file] (made on first use; default /tmp/trfp-bench/trfp.mdb)
// With a trfp.server beside the file the list runs on that PostgreSQL database, as the program does; an
// empty one first gets the file's notes by trfp-dbcopy's copy.

#include "DbCopy.h"
#include "data/DataHub.h"
#include "data/Database.h"
#include "data/ServerSettings.h"
#include "data/Sql.h"
#include "data/Transaction.h"
#include "notes/NoteListController.h"
#include "notes/NoteSearch.h"
#include "ui/DataGrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace {

constexpr int kNotes = 200000;
constexpr int kLinesPerNote = 5;

void makeDatabase(const QString& path) {
    std::printf("making %s with %d notes and %d lines ...\n", qPrintable(path), kNotes,
                kNotes * kLinesPerNote);
    std::fflush(stdout);
    QElapsedTimer t;
    t.start();
    QSqlDatabase db = data::createDatabase(path, QStringLiteral("make"));
    data::inWriteTransaction(db, [&] {
        // About 1,667 notes a month over ten years; customers, people, plates and remarks vary.
        data::execRaw(db, QStringLiteral(R"(
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i < %1)
INSERT INTO shd(送货单号,日期,日期2,客户名称,送货地址,联系电话,送货车牌,开单人员,发货方式,业务员,备注,录入人员,录入时间,总金额,大写金额,状态,签回人员,签回时间)
SELECT printf('%04d%02d%04d', 2000 + (i/1667)/12, (i/1667)%12+1, i%1667+1),
 printf('%04d年%02d月%02d日', 2000 + (i/1667)/12, (i/1667)%12+1, (i%1667)/56+1),
 printf('%04d-%02d-%02d', 2000 + (i/1667)/12, (i/1667)%12+1, (i%1667)/56+1),
 '客户' || char(0x4e00 + (i*7919)%400) || char(0x4e00 + (i*31)%300) || '有限公司' || ((i*7919)%500),
 '广东省深圳市宝安区' || char(0x4e00 + (i*13)%500) || '路' || (i%300) || '号',
 '0755-' || (20000000 + (i*7919)%9999999),
 '粤B' || (10000 + (i*37)%80000),
 char(0x5f20 + i%7) || char(0x4e09 + i%11),
 CASE i%3 WHEN 0 THEN '送货' WHEN 1 THEN '自提' ELSE '物流' END,
 char(0x674e + i%5) || char(0x56db + i%9),
 CASE WHEN i%4=0 THEN NULL ELSE '备注' || char(0x4e00 + (i*17)%800) || (i%1000) END,
 'admin',
 printf('%04d-%02d-%02d 10:%02d:00', 2000 + (i/1667)/12, (i/1667)%12+1, (i%1667)/56+1, i%60),
 (i*7919 % 100000)/100.0, '人民币壹佰圆整',
 CASE WHEN i%20=0 THEN '未打印' WHEN i%20<7 THEN '已打印' WHEN i%20<11 THEN '已签回' WHEN i%20<15 THEN '已过账' WHEN i%20<19 THEN '已收款' ELSE '已作废' END,
 CASE WHEN i%20>=7 THEN '王' || char(0x4e00 + i%3) END,
 CASE WHEN i%20>=7 THEN '2010-01-01 10:00:00' END
FROM n)")
                              .arg(kNotes - 1));
        data::execRaw(db, QStringLiteral(R"(
WITH RECURSIVE k(j) AS (SELECT 1 UNION ALL SELECT j+1 FROM k WHERE j < %1)
INSERT INTO shdsp(送货单号,商品编号,名称,单位,数量,售价,折扣,金额,客户名称)
SELECT 送货单号, printf('G%04d', (id*j*13)%2000), '货品' || ((id*j*13)%2000), '个', j, 2.5, 100, j*2.5, 客户名称
FROM shd, k)")
                              .arg(kLinesPerNote));
    });
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
    std::printf("made in %.1f s\n\n", t.elapsed() / 1000.0);
}

double describedStatementMs(const QSqlDatabase& db, const QString& text, notes::NoteFilters f = {}) {
    f.text = text;
    QElapsedTimer t;
    t.start();
    notes::NoteSearcher::runNow(db, notes::noteSearchStatement(f));
    return t.nsecsElapsed() / 1e6;
}

double median(QVector<double> v) {
    if (v.isEmpty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double worst(const QVector<double>& v) {
    return v.isEmpty() ? 0 : *std::max_element(v.cbegin(), v.cend());
}

// A save as the status buttons make it: one write transaction on the interface thread's connection.
double saveMs(const QSqlDatabase& db, int id) {
    QElapsedTimer t;
    t.start();
    data::inWriteTransaction(db, [&] {
        data::execRaw(db, QStringLiteral("update shd set 签回时间 = 签回时间 where id = %1").arg(id));
    });
    return t.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/trfp-bench/trfp.mdb");
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFileInfo::exists(path)) makeDatabase(path);
    if (const auto server = data::readServerSettings(data::serverFilePath(QFileInfo(path).absolutePath()))) {
        try {
            QElapsedTimer t;
            t.start();
            dbcopy::copyFileToServer(path, *server);
            std::printf("copied the file into the server database %s in %.1f s\n",
                        qPrintable(server->database), t.elapsed() / 1000.0);
        } catch (const dbcopy::CopyError& e) {
            // Not empty: the notes were copied by an earlier run.
            std::printf("server database %s: %s\n", qPrintable(server->database), qPrintable(e.text()));
        }
        std::fflush(stdout);
    }

    data::DataHub hub;
    const QString failure = hub.openDatabaseFile(path);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return 1;
    }
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* locedit = new QLineEdit;
    auto* rqedit = new QLineEdit;
    auto* TqEdit = new QLineEdit;
    auto* khedit = new QLineEdit;
    auto* cpedit = new QLineEdit;
    auto* ztedit = new QLineEdit;
    auto* qhedit = new QLineEdit;
    auto* kdedit = new QLineEdit;
    auto* ywedit = new QLineEdit;
    for (QLineEdit* e : {rqedit, TqEdit, khedit, cpedit, ztedit, qhedit, kdedit, ywedit})
        layout->addWidget(e);
    auto* shdgrid = new ui::DataGrid;
    auto* cpgrid = new ui::DataGrid;
    layout->addWidget(locedit);
    layout->addWidget(shdgrid);
    layout->addWidget(cpgrid);
    QList<ui::GridColumn> columns;
    for (const char* field :
         {"日期", "送货单号", "客户名称", "状态", "总金额", "签回人员", "送货车牌", "备注"}) {
        ui::GridColumn c;
        c.field = QString::fromUtf8(field);
        columns << c;
    }
    shdgrid->setColumns(columns);
    shdgrid->setDataset(hub.shdTqry);
    shdgrid->setFooterVisible(true);
    cpgrid->setDataset(hub.shdDqry);
    notes::NoteListWidgets w;
    w.locedit = locedit;
    w.rqedit = rqedit;
    w.TqEdit = TqEdit;
    w.khedit = khedit;
    w.cpedit = cpedit;
    w.ztedit = ztedit;
    w.qhedit = qhedit;
    w.kdedit = kdedit;
    w.ywedit = ywedit;
    w.shdgrid = shdgrid;
    w.cpgrid = cpgrid;
    notes::NoteListController controller(hub, w);
    window.resize(1000, 700);
    window.show();

    // Gaps between ticks of a 2 ms timer: how long the interface thread did not get to run.
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = clock.elapsed();
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = qMax(longestGap, now - lastTick);
        lastTick = now;
    });

    auto waitIdle = [&] {
        while (controller.isSearching()) app.processEvents(QEventLoop::WaitForMoreEvents, 5);
        app.processEvents();
    };
    {
        QElapsedTimer t;
        t.start();
        hub.shdTqry->open();
        hub.shdDqry->open();
        waitIdle();
        std::printf("opening the list of %d notes (keys only): %lld ms\n", hub.shdTqry->count(), t.elapsed());
    }
    // Another copy of the program sharing the file or the server.
    const QSqlDatabase other = data::openCopyOf(hub.cnn.connectionName(), QStringLiteral("other"));
    {
        // Saves every few milliseconds while the search thread reads every note's text.
        QElapsedTimer t;
        t.start();
        QVector<double> saves;
        while (!controller.hasSearchTexts() && t.elapsed() < 60000) {
            saves << saveMs(hub.cnn, 1 + int(saves.size()) * 7919 % kNotes);
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < 10) app.processEvents(QEventLoop::AllEvents, 5);
        }
        const qsizetype worstAt = std::max_element(saves.cbegin(), saves.cend()) - saves.cbegin();
        std::printf(
            "search texts in memory %lld ms after the list opened; %lld saves meanwhile: median %.1f ms, "
            "worst %.1f ms (save %lld)\n\n",
            t.elapsed(), qlonglong(saves.size()), median(saves), worst(saves), qlonglong(worstAt + 1));
    }
    ticker.start();

    struct Case {
        const char* name;
        QString text;
    };
    const QList<Case> cases{
        {"empty (after deleting a character)", QString()},
        {"one character", QStringLiteral("客")},
        {"已打", QStringLiteral("已打")},
        {"customer fragment", QStringLiteral("伿丟有限")},
        {"note number prefix", QStringLiteral("200910")},
        {"matches nothing", QStringLiteral("没有这个")},
    };
    std::printf("%-36s %8s %10s %12s %12s %14s\n", "typed text", "rows", "last key", "result", "longest",
                "as written");
    std::printf("%-36s %8s %10s %12s %12s %14s\n", "", "", "to result", "(1st key)", "UI block",
                "(12 LIKEs)");
    for (const Case& c : cases) {
        // Start from another text so that every case is a change.
        locedit->setText(QStringLiteral("x"));
        waitIdle();
        longestGap = 0;
        lastTick = clock.elapsed();
        QElapsedTimer t;
        t.start();
        double firstMs = -1;
        if (c.text.isEmpty()) {
            locedit->backspace();
        } else {
            locedit->clear();
            // A fast typist: one key every 80 ms.
            for (int i = 0; i < c.text.size(); ++i) {
                if (i > 0) {
                    QElapsedTimer pause;
                    pause.start();
                    while (pause.elapsed() < 80) app.processEvents(QEventLoop::AllEvents, 5);
                }
                t.restart();
                locedit->insert(c.text.mid(i, 1));
            }
        }
        waitIdle();
        // The view paints the rows and the line grid shows the current note's lines.
        app.processEvents();
        const double lastKeyToResult = t.nsecsElapsed() / 1e6;
        QElapsedTimer single;
        locedit->setText(QStringLiteral("x"));
        waitIdle();
        single.start();
        locedit->setText(c.text);
        waitIdle();
        app.processEvents();
        firstMs = single.nsecsElapsed() / 1e6;
        const double written = describedStatementMs(hub.cnn, c.text);
        std::printf("%-36s %8d %8.0f ms %9.0f ms %9lld ms %11.0f ms\n", c.name, hub.shdTqry->count(),
                    lastKeyToResult, firstMs, longestGap, written);
        std::fflush(stdout);
    }
    // A filter typed key by key, alone or beside a text or number bounds; each key waits for its result.
    struct Filtered {
        const char* name;
        QLineEdit* edit;  // typed key by key
        QString typed;
        QString text, from, to;  // set before
    };
    const QList<Filtered> filtered{
        {"客户 有限公司1", khedit, QStringLiteral("有限公司1"), {}, {}, {}},
        {"车牌 粤B123", cpedit, QStringLiteral("粤B123"), {}, {}, {}},
        {"状态 已签回", ztedit, QStringLiteral("已签回"), {}, {}, {}},
        {"签回人 王一", qhedit, QStringLiteral("王一"), {}, {}, {}},
        {"开单人 张三", kdedit, QStringLiteral("张三"), {}, {}, {}},
        {"业务员 李四", ywedit, QStringLiteral("李四"), {}, {}, {}},
        {"客户 有限公司1, text 已打", khedit, QStringLiteral("有限公司1"), QStringLiteral("已打"), {}, {}},
        {"状态 已签回, text 客", ztedit, QStringLiteral("已签回"), QStringLiteral("客"), {}, {}},
        {"text 已打, bounds 2000-2009",
         locedit,
         QStringLiteral("已打"),
         {},
         QStringLiteral("2000"),
         QStringLiteral("2009")},
        {"text 已打, bounds a quarter",
         locedit,
         QStringLiteral("已打"),
         {},
         QStringLiteral("20050100"),
         QStringLiteral("20050399")},
        {"text 已打, two dates a quarter",
         locedit,
         QStringLiteral("已打"),
         {},
         QStringLiteral("2005-01-01"),
         QStringLiteral("2005-03-31")},
        {"text 已打, two dates 3 years",
         locedit,
         QStringLiteral("已打"),
         {},
         QStringLiteral("2003-01-01"),
         QStringLiteral("2005-12-31")},
        {"客户 有限公司1, two dates 3 years",
         khedit,
         QStringLiteral("有限公司1"),
         {},
         QStringLiteral("2003-01-01"),
         QStringLiteral("2005-12-31")},
    };
    std::printf("\n%-32s %8s %10s %10s %10s %12s %10s\n", "filter typed key by key", "rows", "median",
                "worst", "longest", "as written", "in memory");
    std::printf("%-32s %8s %10s %10s %10s %12s %10s\n", "", "", "key", "key", "UI block", "(12 LIKEs)", "");
    QVector<double> allKeys;
    for (const Filtered& c : filtered) {
        for (QLineEdit* e : {locedit, rqedit, TqEdit, khedit, cpedit, ztedit, qhedit, kdedit, ywedit})
            e->clear();
        waitIdle();
        if (c.edit != locedit) locedit->setText(c.text);
        rqedit->setText(c.from);
        TqEdit->setText(c.to);
        waitIdle();
        longestGap = 0;
        lastTick = clock.elapsed();
        const quint64 inMemoryBefore = controller.searchesAnsweredInMemory();
        QVector<double> keys;
        for (int i = 0; i < c.typed.size(); ++i) {
            QElapsedTimer t;
            t.start();
            c.edit->insert(c.typed.mid(i, 1));
            waitIdle();
            app.processEvents();
            keys << t.nsecsElapsed() / 1e6;
        }
        allKeys += keys;
        const double written = describedStatementMs(hub.cnn, controller.filters().text, controller.filters());
        std::printf("%-32s %8d %7.0f ms %7.0f ms %7lld ms %9.0f ms %7lld/%lld\n", c.name,
                    hub.shdTqry->count(), median(keys), worst(keys), longestGap, written,
                    qlonglong(controller.searchesAnsweredInMemory() - inMemoryBefore),
                    qlonglong(keys.size()));
        std::fflush(stdout);
    }
    std::printf("%-32s %8s %7.0f ms %7.0f ms\n", "every key above", "", median(allKeys), worst(allKeys));
    for (QLineEdit* e : {rqedit, TqEdit, khedit, cpedit, ztedit, qhedit, kdedit, ywedit}) e->clear();
    waitIdle();

    std::printf("\nfooter (总金额 over all matching notes): %s; lines of the current note: %d\n",
                qPrintable(shdgrid->footerText(QStringLiteral("总金额"))),
                hub.shdTqry->count() ? hub.shdDqry->count() : 0);

    // The first keystroke after a write of this copy or of another: the search thread reads the note
    // that changed and answers from the texts.
    {
        QVector<double> mine, others;
        locedit->setText(QStringLiteral("x"));
        waitIdle();
        const quint64 inMemoryBefore = controller.searchesAnsweredInMemory();
        for (int rep = 0; rep < 20; ++rep) {
            const bool byOther = rep / 2 % 2;
            const QSqlDatabase& writer = byOther ? other : hub.cnn;
            data::execRaw(writer, QStringLiteral("update shd set 备注 = '改过%1' where id = %2")
                                      .arg(rep)
                                      .arg(1 + rep * 7919 % kNotes));
            QElapsedTimer t;
            t.start();
            locedit->setText(rep % 2 ? QStringLiteral("已打") : QStringLiteral("已打印"));
            waitIdle();
            app.processEvents();
            (byOther ? others : mine) << t.nsecsElapsed() / 1e6;
        }
        std::printf(
            "\nfirst search after a write (已打 / 已打印): this copy's median %.0f ms, worst %.0f ms; "
            "another "
            "copy's median %.0f ms, worst %.0f ms; %lld of 20 answered in memory\n",
            median(mine), worst(mine), median(others), worst(others),
            qlonglong(controller.searchesAnsweredInMemory() - inMemoryBefore));
    }

    // A save of the interface thread right after another copy's write and a keystroke: the search thread
    // reads what changed meanwhile. Beside it the same save with the search thread idle (the floor).
    {
        QVector<double> idle, busy;
        for (int rep = 0; rep < 10; ++rep) idle << saveMs(hub.cnn, 1 + rep * 31);
        for (int rep = 0; rep < 30; ++rep) {
            data::execRaw(other, QStringLiteral("update shd set 备注 = '又改%1' where id = %2")
                                     .arg(rep)
                                     .arg(1 + rep * 7919 % kNotes));
            locedit->setText(rep % 2 ? QStringLiteral("已打") : QStringLiteral("已打印"));
            // Lands at different moments of the search thread's work.
            QElapsedTimer pause;
            pause.start();
            while (pause.elapsed() < (rep % 6) * 3) app.processEvents(QEventLoop::AllEvents, 1);
            busy << saveMs(hub.cnn, 1 + rep * 31);
            waitIdle();
        }
        std::printf(
            "a save right after another copy's write: median %.1f ms, worst %.1f ms (floor, search "
            "thread idle: median %.1f ms, worst %.1f ms)\n",
            median(busy), worst(busy), median(idle), worst(idle));
    }

    // How long each read of the texts holds the file: every note, then the changed notes only.
    {
        const QSqlDatabase steps = data::openCopyOf(hub.cnn.connectionName(), QStringLiteral("steps"));
        notes::NoteTextIndex index;
        // Every step but a catching up's last is a read; that last one puts the changed notes into the
        // texts and reads nothing.
        auto timedSteps = [&](const char* what, bool catchingUp) {
            QVector<double> reads;
            double rewrite = 0;
            QElapsedTimer all;
            all.start();
            for (bool done = false; !done;) {
                QElapsedTimer t;
                t.start();
                done = index.step(steps);
                (done && catchingUp ? rewrite : reads.emplace_back()) = t.nsecsElapsed() / 1e6;
            }
            std::printf("%-40s %4lld reads, longest %5.1f ms; putting them in %5.1f ms; in all %6.0f ms\n",
                        what, qlonglong(reads.size()), worst(reads), rewrite, all.nsecsElapsed() / 1e6);
        };
        std::printf("\nthe search texts read by themselves (a connection of their own):\n");
        timedSteps("reading every note's text", false);
        data::execRaw(other, QStringLiteral("update shd set 备注 = 备注 || '' where id = 4711"));
        timedSteps("after another copy changed one note", true);
        data::execRaw(other, QStringLiteral("update shd set 备注 = 备注 || '' where id <= 1000"));
        timedSteps("after another copy changed 1,000 notes", true);
        data::execRaw(other, QStringLiteral("update shd set 备注 = 备注 || '' where id <= 20000"));
        timedSteps("after another copy changed 20,000 notes", true);

        // Finding alone, without the list and the window.
        const auto filters = [](QString notes::NoteFilters::*edit, const QString& t,
                                const QString& text = {}) {
            notes::NoteFilters f;
            f.text = text;
            f.*edit = t;
            return f;
        };
        struct Found {
            const char* name;
            notes::NoteFilters f;
        };
        const QList<Found> finds{
            {"text 已打", filters(&notes::NoteFilters::text, QStringLiteral("已打"))},
            {"客户 有限公司1", filters(&notes::NoteFilters::customer, QStringLiteral("有限公司1"))},
            {"状态 已签回", filters(&notes::NoteFilters::status, QStringLiteral("已签回"))},
            {"状态 已签回, text 客",
             filters(&notes::NoteFilters::status, QStringLiteral("已签回"), QStringLiteral("客"))},
            {"状态 已, text 客",
             filters(&notes::NoteFilters::status, QStringLiteral("已"), QStringLiteral("客"))},
        };
        for (const Found& c : finds) {
            QVector<double> times;
            qsizetype rows = 0;
            for (int rep = 0; rep < 5; ++rep) {
                notes::NoteSearchResult r;
                QElapsedTimer t;
                t.start();
                index.find(c.f, r);
                times << t.nsecsElapsed() / 1e6;
                rows = r.keys.size();
            }
            std::printf("finding %-30s %7lld notes: median %5.1f ms\n", c.name, qlonglong(rows),
                        median(times));
        }
    }
    return 0;
}
