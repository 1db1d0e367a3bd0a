// issue-stress: several copies of the program issuing delivery notes on one trfp.mdb at a clerk's
// pace, through the program's own numbering and issuing code, and what came of it.
//
//   issue-stress [--copies N] [--notes M] [--pause-ms P] [--file PATH | --server SERVERFILE] [--as-typed]
//
// Makes a fresh database (or uses PATH when it does not exist yet; with --server, the empty database on
// the PostgreSQL server that SERVERFILE, a trfp.server, names), starts N copies of itself, each
// issuing M notes for a customer of its own from goods all copies share, and prints the notes stored,
// their distinct numbers, the refusals of the program's own proposals, the other database messages
// (locks), the longest wait for the database, and whether every good's stock fell by exactly what the
// notes printed with deduction delivered. Each note: the proposal is shown (worked out), the clerk
// takes 0..P ms, then half the notes are printed now (the number is taken before the print window,
// which stays open 0..P/3 ms, and stock is deducted), half are issued for later (the number is taken
// when the note is stored). With --as-typed every note is issued under the proposal it was shown, as a
// number typed by hand is: what the clerks met before the note took the next free number itself.
#include "data/Database.h"
#include "data/DbError.h"
#include "data/ServerSettings.h"
#include "data/Sql.h"
#include "data/Transaction.h"
#include "notes/Issuing.h"
#include "notes/NoteNumbering.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

const QStringList kGoods{QStringLiteral("G1"), QStringLiteral("G2"), QStringLiteral("G3")};
constexpr double kInitialStock = 1000000;
constexpr double kPrice = 2.5;

QString customerOf(int copy) {
    return QStringLiteral("客户%1").arg(copy);
}

// Where the copies issue: a trfp.mdb file, or the database a trfp.server names.
struct Target {
    QString file;
    QString serverFile;
    QSqlDatabase open(const QString& connection) const {
        return serverFile.isEmpty()
                   ? data::openDatabase(file, connection)
                   : data::openServerDatabase(*data::readServerSettings(serverFile), connection);
    }
    QSqlDatabase create(const QString& connection) const {
        return serverFile.isEmpty()
                   ? data::createDatabase(file, connection)
                   : data::createServerDatabase(*data::readServerSettings(serverFile), connection);
    }
    QStringList arguments() const {
        return serverFile.isEmpty() ? QStringList{QStringLiteral("--file"), file}
                                    : QStringList{QStringLiteral("--server"), serverFile};
    }
};

void prepare(const Target& target, int copies) {
    QSqlDatabase db = target.create(QStringLiteral("prepare"));
    data::inWriteTransaction(db, [&] {
        for (const QString& code : kGoods)
            data::exec(db, data::Statement{QStringLiteral("insert into sp (商品编号, 名称, 售价, 库存)"),
                                           QStringLiteral("values (:code, :code, :price, :stock)")}
                               .bind(QStringLiteral("code"), code)
                               .bind(QStringLiteral("price"), kPrice)
                               .bind(QStringLiteral("stock"), kInitialStock));
        for (int c = 0; c < copies; ++c) {
            data::exec(db, data::Statement{QStringLiteral("insert into cust (客户名称) values (:kh)")}.bind(
                               QStringLiteral("kh"), customerOf(c)));
            for (const QString& code : kGoods)
                data::exec(db,
                           data::Statement{QStringLiteral("insert into cust_sp (客户名称, 商品编号, 售价)"),
                                           QStringLiteral("values (:kh, :code, :price)")}
                               .bind(QStringLiteral("kh"), customerOf(c))
                               .bind(QStringLiteral("code"), code)
                               .bind(QStringLiteral("price"), kPrice));
        }
    });
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("prepare"));
}

// One copy of the program: M notes, one after the other, as a clerk issues them.
int work(const Target& target, int copy, int notesToIssue, int pauseMs, bool asTyped) {
    QJsonObject out;
    int stored = 0, refusals = 0, errors = 0;
    qint64 longestMs = 0;
    QStringList messages;
    try {
        const QSqlDatabase db = target.open(QStringLiteral("cnn"));
        QRandomGenerator random(quint32(copy * 7919 + 17));
        const QString customer = customerOf(copy);
        const auto waited = [&](auto&& call) {
            QElapsedTimer t;
            t.start();
            auto result = call();
            longestMs = std::max(longestMs, t.elapsed());
            return result;
        };
        for (int i = 0; i < notesToIssue; ++i) {
            try {
                const double quantity = 1 + i % 3;
                waited([&] {
                    data::inWriteTransaction(db, [&] {
                        data::exec(
                            db,
                            data::Statement{QStringLiteral("update cust_sp set 数量 = :q, 金额 = :q * 售价"),
                                            QStringLiteral("where 客户名称 = :kh")}
                                .bind(QStringLiteral("q"), quantity)
                                .bind(QStringLiteral("kh"), customer));
                    });
                    return 0;
                });
                const QString shown = waited([&] { return notes::NextNoteNumber(db); });  // the proposal
                QThread::msleep(random.bounded(pauseMs + 1));
                const bool now = i % 2 == 0;
                notes::NoteHeader header;
                header.customer = customer;
                header.date = QStringLiteral("压力测试");
                notes::IssueContext context;
                context.mode = now ? notes::IssueMode::PrintNow : notes::IssueMode::PrintLater;
                context.user = QStringLiteral("copy%1").arg(copy);
                context.deductStock = now;
                if (asTyped) {
                    header.number = shown;
                } else if (now) {
                    header.number = waited([&] { return notes::TakeNoteNumber(db); });
                    QThread::msleep(random.bounded(pauseMs / 3 + 1));  // the print window
                }
                context.now = QDateTime::currentDateTime();
                waited([&] { return notes::issueNote(db, header, context); });
                ++stored;
            } catch (const data::DbError& e) {
                if (e.text().contains(QStringLiteral("已经有送货单了")))
                    ++refusals;
                else
                    ++errors;
                if (messages.size() < 5) messages << e.text();
            }
        }
    } catch (const data::DbError& e) {
        ++errors;
        messages << e.text();
    }
    out.insert(QStringLiteral("stored"), stored);
    out.insert(QStringLiteral("refusals"), refusals);
    out.insert(QStringLiteral("errors"), errors);
    out.insert(QStringLiteral("longestMs"), longestMs);
    out.insert(QStringLiteral("messages"), QJsonValue::fromVariant(messages));
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

int run(int copies, int notesEach, int pauseMs, Target target, bool asTyped) {
    QTemporaryDir dir;
    if (!target.serverFile.isEmpty()) {
        if (!data::readServerSettings(target.serverFile)) {
            std::fprintf(stderr, "no server file %s\n", qPrintable(target.serverFile));
            return 2;
        }
        try {
            prepare(target, copies);  // refuses a database that has tables
        } catch (const data::DbError& e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.text()));
            return 2;
        }
    } else {
        if (target.file.isEmpty()) target.file = dir.filePath(QStringLiteral("trfp.mdb"));
        if (!QFileInfo::exists(target.file)) prepare(target, copies);
    }

    QElapsedTimer clock;
    clock.start();
    QList<QProcess*> workers;
    for (int c = 0; c < copies; ++c) {
        auto* p = new QProcess;
        QStringList workerArgs{QStringLiteral("--worker"),   QString::number(c),
                               QStringLiteral("--notes"),    QString::number(notesEach),
                               QStringLiteral("--pause-ms"), QString::number(pauseMs)};
        workerArgs << target.arguments();
        if (asTyped) workerArgs << QStringLiteral("--as-typed");
        p->start(QCoreApplication::applicationFilePath(), workerArgs);
        workers << p;
    }
    int stored = 0, refusals = 0, errors = 0;
    qint64 longestMs = 0;
    QStringList messages;
    for (QProcess* p : workers) {
        p->waitForFinished(-1);
        const QJsonObject r = QJsonDocument::fromJson(p->readAllStandardOutput()).object();
        stored += r.value(QStringLiteral("stored")).toInt();
        refusals += r.value(QStringLiteral("refusals")).toInt();
        errors += r.value(QStringLiteral("errors")).toInt();
        longestMs = std::max<qint64>(longestMs, r.value(QStringLiteral("longestMs")).toInteger());
        for (const QJsonValue& m : r.value(QStringLiteral("messages")).toArray()) messages << m.toString();
        delete p;
    }
    const qint64 seconds = clock.elapsed() / 1000;

    QSqlDatabase db = target.open(QStringLiteral("check"));
    const int notesStored =
        data::scalar(db, data::Statement{QStringLiteral("select count(*) from shd")}).toInt();
    const int distinct =
        data::scalar(db, data::Statement{QStringLiteral("select count(distinct 送货单号) from shd")}).toInt();
    bool stockExact = true;
    for (const QString& code : kGoods) {
        const double stock =
            data::scalar(db, data::Statement{QStringLiteral("select 库存 from sp where 商品编号 = :c")}.bind(
                                 QStringLiteral("c"), code))
                .toDouble();
        const double delivered =
            data::scalar(db, data::Statement{QStringLiteral("select ifnull(sum(l.数量), 0) from shdsp l"),
                                             QStringLiteral("join shd h on h.送货单号 = l.送货单号"),
                                             QStringLiteral("where h.状态 = '已打印' and l.商品编号 = :c")}
                                 .bind(QStringLiteral("c"), code))
                .toDouble();
        if (stock != kInitialStock - delivered) stockExact = false;
    }
    std::printf("%d copies x %d notes, pause 0-%d ms, %lld s\n", copies, notesEach, pauseMs, seconds);
    std::printf("stored %d (the copies counted %d), distinct numbers %d\n", notesStored, stored, distinct);
    std::printf("refusals of the program's own proposals %d, other database messages %d\n", refusals, errors);
    std::printf("longest wait for the database %lld ms, stock %s\n", longestMs,
                stockExact ? "exact" : "WRONG");
    for (const QString& m : messages) std::printf("  message: %s\n", qPrintable(m));
    const bool good =
        refusals == 0 && errors == 0 && stockExact && distinct == notesStored && stored == notesStored;
    return good ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const char* name, const QString& fallback) {
        const int i = args.indexOf(QLatin1String(name));
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const int notesEach = option("--notes", QStringLiteral("200")).toInt();
    const int pauseMs = option("--pause-ms", QStringLiteral("300")).toInt();
    const Target target{option("--file", QString()), option("--server", QString())};
    const bool asTyped = args.contains(QStringLiteral("--as-typed"));
    if (args.contains(QStringLiteral("--worker")))
        return work(target, option("--worker", QStringLiteral("0")).toInt(), notesEach, pauseMs, asTyped);
    return run(option("--copies", QStringLiteral("2")).toInt(), notesEach, pauseMs, target, asTyped);
}
