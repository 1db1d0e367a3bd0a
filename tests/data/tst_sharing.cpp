// Several copies of the program on one file: a copy waits for the others instead of failing, shows that
// it waits, asks after a long wait, and a large import leaves the others their turn.
#include "TestDatabase.h"
#include "data/BusyWait.h"
#include "data/Database.h"
#include "data/DbError.h"
#include "data/Transaction.h"
#include "stock/WorkbookImport.h"
#include "ui/BusyFeedback.h"
#include "ui/ScriptedDialogs.h"

#include <sqlite3.h>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

using namespace data;

namespace {

// Another copy of the program, on its own thread and connection: it takes the file with `sql`, keeps it
// for holdMs (or until released) and lets go.
class OtherCopy {
  public:
    OtherCopy(const QString& path, const QByteArray& sql, int holdMs) {
        std::promise<int> taken;
        took_ = taken.get_future();
        thread_ = std::thread([this, path, sql, holdMs, taken = std::move(taken)]() mutable {
            sqlite3* h = nullptr;
            sqlite3_open(path.toUtf8().constData(), &h);
            const int rc = sqlite3_exec(h, sql.constData(), nullptr, nullptr, nullptr);
            taken.set_value(rc);
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::milliseconds(holdMs), [this] { return release_; });
            sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(h);
        });
        QCOMPARE(took_.get(), SQLITE_OK);
    }
    ~OtherCopy() {
        release();
        thread_.join();
    }
    void release() {
        std::lock_guard lock(mutex_);
        release_ = true;
        released_.notify_all();
    }

  private:
    std::future<int> took_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    std::thread thread_;
};

const QByteArray kSaving = "BEGIN IMMEDIATE";
const QByteArray kCommitting = "BEGIN EXCLUSIVE";
const QByteArray kReadingAReport = "BEGIN; SELECT count(*) FROM sp, shd";

struct Recorder : BusyObserver {
    QStringList events;
    Recorder() { setBusyObserver(this); }
    ~Recorder() override { setBusyObserver(nullptr); }
    void waitStarted(const QString& file) override { events << "started " + file; }
    void waitEnded() override { events << "ended"; }
    bool retryAfterLongWait(const QString&, int) override {
        events << "asked";
        return false;
    }
};

// What the user sees at the moment the wait is shown.
struct Probe : ui::BusyFeedback {
    int cursor = -1;
    QString status;
    void waitStarted(const QString& file) override {
        ui::BusyFeedback::waitStarted(file);
        cursor = QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : -1;
        const QWidget* window = QApplication::activeWindow();
        const QLabel* label = window ? window->findChild<QLabel*>(QStringLiteral("busyStatus")) : nullptr;
        status = label && label->isVisible() ? label->text() : QString();
    }
};

class Limits {
  public:
    explicit Limits(const BusyLimits& limits) : saved_(busyLimits()) { setBusyLimits(limits); }
    ~Limits() { setBusyLimits(saved_); }

  private:
    BusyLimits saved_;
};

int counter(TestDatabase& t) {
    return t.scalar("select 送货单号 from djno").toInt();
}

void drawNumber(QSqlDatabase& db) {
    inWriteTransaction(db, [&] { exec(db, Statement{"update djno set 送货单号 = ifnull(送货单号, 0) + 1"}); });
}

}  // namespace

class TstSharing : public QObject {
    Q_OBJECT
  private slots:
    // Copies sharing one file wait for SQLite's locks; on a server the writers queue for the server's
    // lock instead (tst_server, writersQueueForOneLock).
    void init() {
        if (qEnvironmentVariable("TRFP_TEST_BACKEND") == QLatin1String("postgres"))
            QSKIP("the file's locks; the server's lock is tested in tst_server");
    }
    // The other copy lets go after a while: this one waits, and its action goes through.
    void waitsForTheOtherCopy_data() {
        QTest::addColumn<QByteArray>("other");
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<bool>("writes");
        QTest::newRow("saving, we save") << kSaving << 1500 << true;
        QTest::newRow("committing, we read") << kCommitting << 1500 << false;
        // Longer than SQLite's usual 5 s: a report read never makes a save fail.
        QTest::newRow("reading a long report, we save") << kReadingAReport << 6000 << true;
    }
    void waitsForTheOtherCopy() {
        QFETCH(QByteArray, other);
        QFETCH(int, holdMs);
        QFETCH(bool, writes);
        TestDatabase t;
        t.addDeliveredRows();
        Recorder recorder;
        QElapsedTimer waited;
        {
            OtherCopy copy(t.path(), other, holdMs);
            waited.start();
            if (writes)
                drawNumber(t.db());
            else
                QCOMPARE(scalar(t.db(), Statement{"select count(*) from usertable"}).toInt(), 1);
        }
        QVERIFY2(waited.elapsed() >= holdMs / 2, qPrintable(QString::number(waited.elapsed())));
        QCOMPARE(counter(t), writes ? 1 : 0);
        QCOMPARE(recorder.events, QStringList({"started " + QDir::toNativeSeparators(t.path()), "ended"}));
    }

    // After the whole wait the user is asked; Yes waits again, No stops the action with nothing written.
    // A commit that had to give up is tried again as it stands: the work inside runs once.
    void asksAfterTheLongWait_data() {
        QTest::addColumn<QByteArray>("other");
        QTest::addColumn<bool>("retry");
        QTest::newRow("saving, we stop") << kSaving << false;
        QTest::newRow("saving, we try again") << kSaving << true;
        QTest::newRow("reading, our commit stops") << kReadingAReport << false;
        QTest::newRow("reading, our commit tries again") << kReadingAReport << true;
    }
    void asksAfterTheLongWait() {
        QFETCH(QByteArray, other);
        QFETCH(bool, retry);
        TestDatabase t;
        t.addDeliveredRows();
        Limits limits({100, 400});
        ui::ScriptedDialogs dialogs;
        ui::BusyFeedback feedback;
        {
            OtherCopy copy(t.path(), other, 1500);
            if (retry) {
                drawNumber(t.db());  // unscripted questions take Yes
            } else {
                dialogs.answer(ui::Dialogs::Button::No);
                try {
                    drawNumber(t.db());
                    QFAIL("the number was drawn");
                } catch (const DbError& e) {
                    QCOMPARE(e.code(), SQLITE_BUSY);
                    QVERIFY2(e.text().contains(QDir::toNativeSeparators(t.path())), qPrintable(e.text()));
                }
                QVERIFY(!inTransaction(t.db()));
            }
        }
        QCOMPARE(counter(t), retry ? 1 : 0);
        QVERIFY(!dialogs.asked.empty());
        QVERIFY(retry || dialogs.asked.size() == 1);
        for (const auto& question : dialogs.asked) {
            QVERIFY2(question.text.startsWith(QStringLiteral("其他电脑正在使用数据库 ") +
                                              QDir::toNativeSeparators(t.path())),
                     qPrintable(question.text));
            QVERIFY(question.text.endsWith(QStringLiteral("是否重试?")));
            QCOMPARE(question.buttons, (QList{ui::Dialogs::Button::Yes, ui::Dialogs::Button::No}));
        }
        QVERIFY(!QApplication::overrideCursor());
    }

    // While it waits the user sees a wait cursor and the status line; both go when the wait is over.
    void showsTheWait() {
        TestDatabase t;
        t.addDeliveredRows();
        QWidget window;
        window.resize(400, 300);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        Probe probe;
        {
            OtherCopy copy(t.path(), kCommitting, 1000);
            scalar(t.db(), Statement{"select count(*) from usertable"});
        }
        QCOMPARE(probe.cursor, int(Qt::WaitCursor));
        QCOMPARE(probe.status, ui::kBusyStatusText);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!window.findChild<QLabel*>(QStringLiteral("busyStatus")));
    }

    // A large import writes in short transactions: another copy that waits no more than a moment saves
    // while the import is still running.
    void largeImportLeavesOthersTheirTurn() {
        TestDatabase t;
        t.addDeliveredRows();
        Limits limits({300, 1500});
        const int total = 4000;
        QList<QStringList> grid{{"商品编号", "名称", "售价"}};
        for (int i = 0; i < total; ++i) grid << QStringList{QStringLiteral("G%1").arg(i), "货", "1.5"};
        const workbook::Sheet sheet = workbook::makeSheet("商品", grid);

        std::atomic<bool> started{false};
        std::atomic<bool> importDone{false};
        std::atomic<bool> savedDuringImport{false};
        QString otherError;
        std::thread other([&] {
            while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            {
                QSqlDatabase db = openDatabase(t.path(), "othercopy");
                try {
                    inWriteTransaction(
                        db, [&] { exec(db, Statement{"insert into cust (客户名称) values ('别的电脑')"}); });
                    savedDuringImport = !importDone;
                } catch (const DbError& e) {
                    otherError = e.text();
                }
                db.close();
            }
            QSqlDatabase::removeDatabase("othercopy");
        });
        // A slow machine: about 1 ms a row, some four seconds in all.
        const auto slowly = [&](int done, int) {
            started = true;
            if (done > 0) QThread::msleep(1);
        };
        const stock::ImportResult r = stock::importSheet(t.db(), sheet, stock::goodsImport(), slowly);
        importDone = true;
        other.join();
        QCOMPARE(otherError, QString());
        QVERIFY(savedDuringImport);
        QCOMPARE(r.added, total);
        QCOMPARE(t.count("sp"), total);
        QCOMPARE(t.count("cust"), 1);
    }

    // Written in several transactions, a value that cannot be written still fails the import before
    // anything is added, wherever it stands; in a row that is skipped anyway it does not matter.
    void badValueOfALongSheet_data() {
        QTest::addColumn<QString>("lastKey");
        QTest::addColumn<bool>("fails");
        QTest::newRow("a new good at the end") << "NEW" << true;
        QTest::newRow("a good already in the catalog") << "old" << false;
        QTest::newRow("a good that stands earlier in the sheet") << "g1" << false;
    }
    void badValueOfALongSheet() {
        QFETCH(QString, lastKey);
        QFETCH(bool, fails);
        TestDatabase t;
        t.insert("sp", {{"编号", 1}, {"商品编号", "OLD"}, {"名称", "旧"}});
        QList<QStringList> grid{{"商品编号", "名称", "售价"}};
        for (int i = 0; i < 1000; ++i) grid << QStringList{QStringLiteral("G%1").arg(i), "货", "1.5"};
        grid << QStringList{lastKey, "货", "面议"};
        const auto slowly = [](int done, int) {
            if (done % 100 == 0) QThread::msleep(50);  // several transactions before the last row
        };
        const auto import = [&] {
            return stock::importSheet(t.db(), workbook::makeSheet("商品", grid), stock::goodsImport(),
                                      slowly);
        };
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(stock::ImportError, import());
            QCOMPARE(t.count("sp"), 1);
        } else {
            QCOMPARE(import().added, 1000);
            QVERIFY(t.scalar("select 售价 from sp where 商品编号 = 'OLD'").isNull());
        }
    }
};

QTEST_MAIN(TstSharing)
#include "tst_sharing.moc"
