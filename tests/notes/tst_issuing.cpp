/*
 * Drives the delivery-note issue controller through its two buttons, print now and print later,
 * against a test database, and checks what each click writes: the header in shd, its lines in
 * shdsp, the stock in sp, the customer's list in cust_sp and the number proposed next in shdno.
 * IssueFixture builds the data and the entry tab's edits and buttons, then hands them to an
 * IssueController. Each test clicks a button while ScriptedDialogs records every message box. The
 * controller's afterIssue and printHook let a test read the database at the moment the list is
 * re-read or the print window would open. One test calls issueNote directly to check that a
 * refused write leaves every table as it was.
 */
#include "TestDatabase.h"
#include "data/DataHub.h"
#include "data/DbError.h"
#include "data/Sql.h"
#include "notes/IssueController.h"
#include "notes/Issuing.h"
#include "notes/NoteNumbering.h"
#include "ui/ScriptedDialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using ui::Dialogs;

namespace {
// Every fixture row, every list row and every expected note uses this customer name.
const QString kCustomer = QStringLiteral("甲公司");
}

// The entry tab's controls, the hub and a customer with a delivery list of three goods.
struct IssueFixture {
    // Declared first, so it is destroyed last: members go in reverse order, so the controller, the
    // widgets and the hub are all gone before the database.
    TestDatabase db;
    std::unique_ptr<data::DataHub> hub;
    QWidget window;
    QLineEdit *shdno, *kpdate, *custname, *shdz, *lxdh, *shcp, *kdr, *ywy, *fhedit, *bz, *jedx;
    QPushButton *prnBtn, *laterBtn;
    // Declared last, so it is destroyed first, while the widgets it was given and the hub still
    // exist.
    std::unique_ptr<notes::IssueController> controller;

    IssueFixture() {
        db.addDeliveredRows();
        // The header fields show the customer's standing delivery details.
        db.insert(QStringLiteral("cust"), {{QStringLiteral("客户名称"), kCustomer},
                                           {QStringLiteral("送货地址"), QStringLiteral("西湖路1号")},
                                           {QStringLiteral("联系电话"), QStringLiteral("0571-1")},
                                           {QStringLiteral("送货车牌"), QStringLiteral("浙A12345")},
                                           {QStringLiteral("开单人员"), QStringLiteral("小王")},
                                           {QStringLiteral("业务员"), QStringLiteral("老李")},
                                           {QStringLiteral("发货方式"), QStringLiteral("送货")},
                                           {QStringLiteral("备注"), QStringLiteral("加急")}});
        // Three stock cases: a number, a NULL stock for A002 and a larger number. The tests check
        // that issuing leaves A001 at 5 and A002 NULL.
        db.insert(QStringLiteral("sp"),
                  {{QStringLiteral("商品编号"), QStringLiteral("A001")}, {QStringLiteral("库存"), 5}});
        db.insert(QStringLiteral("sp"), {{QStringLiteral("商品编号"), QStringLiteral("A002")},
                                         {QStringLiteral("库存"), QVariant()}});
        db.insert(QStringLiteral("sp"),
                  {{QStringLiteral("商品编号"), QStringLiteral("A003")}, {QStringLiteral("库存"), 100}});
        // The amounts 80 + 40 + 7.5 give the 127.5 that the header's 总金额 must hold. Only A001 and
        // A002 have a quantity, so only they become lines.
        listRow("A001", 8, 10, 100, 80);
        listRow("A002", 8, 5, QVariant(), 40);
        listRow("A003", QVariant(), 2, QVariant(), 7.5);  // an amount without a quantity
        // With the date text 200911 and the sequence 1, the proposal reads 2009110001, and after
        // one issue the next proposal is 2009110002.
        data::execRaw(db.db(), QStringLiteral("update djno set 送货单日期='200911', 送货单号=1"));

        hub = db.openHub();
        hub->userqry->open();
        hub->sele_qry->open();
        hub->seledt_qry->open();
        // Each edit is owned by window and carries the object name of the field it holds.
        auto edit = [this](const char* name, const QString& text = {}) {
            auto* e = new QLineEdit(text, &window);
            e->setObjectName(QString::fromLatin1(name));
            return e;
        };
        // The edits start filled as a note's header: the proposed number, a date text, the
        // customer's standing details and 127.5 in words.
        shdno = edit("shdno", QStringLiteral("2009110001"));
        kpdate = edit("kpdate", QStringLiteral("2009年11月07日"));
        custname = edit("custname", kCustomer);
        shdz = edit("shdz", QStringLiteral("西湖路1号"));
        lxdh = edit("lxdh", QStringLiteral("0571-1"));
        shcp = edit("shcp", QStringLiteral("浙A12345"));
        kdr = edit("kdr", QStringLiteral("小王"));
        ywy = edit("ywy", QStringLiteral("老李"));
        fhedit = edit("fhedit", QStringLiteral("送货"));
        bz = edit("bz", QStringLiteral("加急"));
        jedx = edit("jedx", QStringLiteral("人民币壹佰贰拾柒圆伍角"));
        prnBtn = new QPushButton(QStringLiteral("送货单打印&P"), &window);
        laterBtn = new QPushButton(QStringLiteral("以后打印&L"), &window);
        // The controller takes the buttons given here, and a click on either one starts an issue.
        controller = std::make_unique<notes::IssueController>(
            *hub, notes::IssueWidgets{shdno, kpdate, custname, shdz, lxdh, shcp, kdr, ywy, fhedit, bz, jedx,
                                      prnBtn, laterBtn});
    }

    // A NULL qty or discount is stored as NULL, which is how the row without a quantity is made.
    void listRow(const char* code, const QVariant& qty, double price, const QVariant& discount,
                 double amount) {
        db.insert(QStringLiteral("cust_sp"),
                  {{QStringLiteral("客户名称"), kCustomer},
                   {QStringLiteral("商品编号"), QString::fromLatin1(code)},
                   {QStringLiteral("名称"), QStringLiteral("货品") + QString::fromLatin1(code)},
                   {QStringLiteral("数量"), qty},
                   {QStringLiteral("售价"), price},
                   {QStringLiteral("折扣"), discount},
                   {QStringLiteral("金额"), amount}});
    }
    // A null result means the stored stock is NULL, as for A002.
    QVariant stockOf(const char* code) {
        return db.scalar(QStringLiteral("select 库存 from sp where 商品编号=:c"),
                         {{QStringLiteral("c"), QString::fromLatin1(code)}});
    }
    // Counts the list rows that still hold a quantity: 2 after setup, 0 once an issue has emptied
    // them.
    int quantities() { return db.count(QStringLiteral("cust_sp"), QStringLiteral("数量 is not null")); }
};

class TestIssuing : public QObject {
    Q_OBJECT
  private slots:
    void printLaterStoresTheNote();
    void printNowStoresBeforeTheWindowOpens_data();
    void printNowStoresBeforeTheWindowOpens();
    void noQuantityStopsEverything();
    void refusedNumberWritesNothing_data();
    void refusedNumberWritesNothing();
    void proposalTakesTheNextFreeNumber_data();
    void proposalTakesTheNextFreeNumber();
    void typedNumberIsNormalized();
    void typedNumberAndTwoNotesInARow();
    void failedWriteLeavesNothingHalfWritten();
    void headerFieldsEditTheCustomer();
};

void TestIssuing::printLaterStoresTheNote() {
    IssueFixture f;
    ui::ScriptedDialogs dialogs;
    bool reread = false;
    // Set before the click, so the flag shows that the controller called it after storing the
    // note.
    f.controller->afterIssue = [&] { reread = true; };
    QTest::mouseClick(f.laterBtn, Qt::LeftButton);

    QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("送货单已经保存!")});
    QCOMPARE(dialogs.asked.front().icon, Dialogs::Icon::Warning);
    // Only the rows with a quantity became lines; the row with an amount but no quantity did not.
    const auto lines =
        data::rows(f.db.db(), data::Statement{QStringLiteral("select * from shdsp order by 商品编号")});
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].value(QStringLiteral("商品编号")).toString(), QStringLiteral("A001"));
    QCOMPARE(lines[0].value(QStringLiteral("送货单号")).toString(), QStringLiteral("2009110001"));
    QCOMPARE(lines[0].value(QStringLiteral("金额")).toDouble(), 80.0);
    QCOMPARE(lines[1].value(QStringLiteral("客户名称")).toString(), kCustomer);

    const auto header = data::rows(f.db.db(), data::Statement{QStringLiteral("select * from shd")});
    QCOMPARE(header.size(), 1);
    const QVariantMap h = header.first();
    QCOMPARE(h.value(QStringLiteral("状态")).toString(), QStringLiteral("未打印"));
    // The total counts every row of the list, the one without a quantity included.
    QCOMPARE(h.value(QStringLiteral("总金额")).toDouble(), 127.5);
    QCOMPARE(h.value(QStringLiteral("大写金额")).toString(), QStringLiteral("人民币壹佰贰拾柒圆伍角"));
    QCOMPARE(h.value(QStringLiteral("日期")).toString(), QStringLiteral("2009年11月07日"));
    // The same day as kpdate's text, in ISO form.
    QCOMPARE(h.value(QStringLiteral("日期2")).toString(), QStringLiteral("2009-11-07"));
    QCOMPARE(h.value(QStringLiteral("录入时间")).toString(), QStringLiteral("2009-11-07 10:30:00"));
    QCOMPARE(h.value(QStringLiteral("录入人员")).toString(), QStringLiteral("系统管理员"));
    QCOMPARE(h.value(QStringLiteral("送货地址")).toString(), QStringLiteral("西湖路1号"));
    QCOMPARE(h.value(QStringLiteral("送货车牌")).toString(), QStringLiteral("浙A12345"));
    QCOMPARE(h.value(QStringLiteral("业务员")).toString(), QStringLiteral("老李"));
    QCOMPARE(h.value(QStringLiteral("备注")).toString(), QStringLiteral("加急"));
    // Nobody has signed for a new note, so 签回人员 stays NULL.
    QVERIFY(h.value(QStringLiteral("签回人员")).isNull());

    // Stock untouched, quantities and amounts emptied, the next number proposed, the list re-read.
    QCOMPARE(f.stockOf("A001").toDouble(), 5.0);
    QCOMPARE(f.quantities(), 0);
    QCOMPARE(f.db.count(QStringLiteral("cust_sp"), QStringLiteral("金额 is not null")), 0);
    QCOMPARE(f.db.count(QStringLiteral("cust_sp")), 3);
    QCOMPARE(f.shdno->text(), QStringLiteral("2009110002"));
    // The total in words resets to zero once the list's amounts are emptied.
    QCOMPARE(f.jedx->text(), QStringLiteral("人民币零圆整"));
    QVERIFY(reread);
    // The hub's list dataset already holds the emptied rows, not the ones read before the issue.
    QVERIFY(f.hub->seledt_qry->value(0, QStringLiteral("数量")).isNull());
}

// Print now stores the note as print later does (未打印, stock untouched, the list emptied) before the
// print window opens: the window finds it on record, and closed without printing, or with no window at
// all, the note stays 未打印 and nothing is asked. The print window's own prints mark it (tst_print_ledger).
void TestIssuing::printNowStoresBeforeTheWindowOpens_data() {
    // true sets a printHook that records what the window would get; false sets none.
    QTest::addColumn<bool>("window");
    QTest::newRow("window closed without printing") << true;
    QTest::newRow("no print window") << false;
}

void TestIssuing::printNowStoresBeforeTheWindowOpens() {
    QFETCH(bool, window);
    IssueFixture f;
    ui::ScriptedDialogs dialogs;
    notes::PrintRequest seen;
    QString statusWhilePrinting;
    // -1 marks values the hook never set; they are checked only when the hook is installed.
    int linesWhilePrinting = -1, quantitiesWhilePrinting = -1;
    if (window)
        f.controller->printHook = [&](const notes::PrintRequest& r) {
            seen = r;
            // Read inside the hook, so these show the database as it stood when the window would
            // open.
            statusWhilePrinting = f.db.scalar(QStringLiteral("select 状态 from shd")).toString();
            linesWhilePrinting = f.db.count(QStringLiteral("shdsp"), QStringLiteral("送货单号='2009110001'"));
            quantitiesWhilePrinting = f.quantities();
        };
    QTest::mouseClick(f.prnBtn, Qt::LeftButton);

    QCOMPARE(dialogs.messages(), QStringList());  // no stock question without a print
    if (window) {
        QCOMPARE(statusWhilePrinting, QStringLiteral("未打印"));
        QCOMPARE(linesWhilePrinting, 2);
        QCOMPARE(quantitiesWhilePrinting, 0);
        QCOMPARE(seen.number, QStringLiteral("2009110001"));
        QCOMPARE(seen.lines.size(), 2);
        QCOMPARE(seen.lines[0].value(QStringLiteral("商品编号")).toString(), QStringLiteral("A001"));
        QCOMPARE(seen.dateText, QStringLiteral("2009年11月07日"));
        QCOMPARE(seen.amountInWords, QStringLiteral("人民币壹佰贰拾柒圆伍角"));
    }
    QCOMPARE(f.db.scalar(QStringLiteral("select 状态 from shd")).toString(), QStringLiteral("未打印"));
    QCOMPARE(f.db.count(QStringLiteral("shd")), 1);
    QCOMPARE(f.db.count(QStringLiteral("shdsp")), 2);
    QCOMPARE(f.stockOf("A001").toDouble(), 5.0);
    // A002's NULL stock stays NULL as well.
    QVERIFY(f.stockOf("A002").isNull());
    QCOMPARE(f.quantities(), 0);
    QCOMPARE(f.shdno->text(), QStringLiteral("2009110002"));
}

void TestIssuing::noQuantityStopsEverything() {
    IssueFixture f;
    // Every quantity is set to zero, and the dataset is refreshed so that the hub shows the direct
    // update.
    data::execRaw(f.db.db(), QStringLiteral("update cust_sp set 数量=0"));
    f.hub->seledt_qry->refresh();
    ui::ScriptedDialogs dialogs;
    // Both buttons are clicked in turn. Each must stop at the same check, which gives two
    // identical messages and writes no rows.
    for (QPushButton* b : {f.prnBtn, f.laterBtn}) QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(dialogs.messages(),
             (QStringList{QStringLiteral("送货数量不能为零!"), QStringLiteral("送货数量不能为零!")}));
    QCOMPARE(f.db.count(QStringLiteral("shd")), 0);
    QCOMPARE(f.db.count(QStringLiteral("shdsp")), 0);
    // The number is neither used nor replaced.
    QCOMPARE(f.shdno->text(), QStringLiteral("2009110001"));
}

void TestIssuing::refusedNumberWritesNothing_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("message");
    // Empty and blank-only numbers are refused as empty. The other rows collide with the two
    // stored notes once letter case, trailing blanks and full-width digits are set aside. The
    // message quotes the number trimmed and in half-width digits, but in the letter case typed.
    QTest::newRow("empty") << QString() << QStringLiteral("送货单号不能为空，请填写送货单号!");
    QTest::newRow("blanks") << QStringLiteral("  ") << QStringLiteral("送货单号不能为空，请填写送货单号!");
    QTest::newRow("stored") << QStringLiteral("2009110001")
                            << QStringLiteral("送货单号 2009110001 已经有送货单了，请换一个送货单号!");
    QTest::newRow("stored, other letter case")
        << QStringLiteral("a2009") << QStringLiteral("送货单号 a2009 已经有送货单了，请换一个送货单号!");
    QTest::newRow("stored, with a blank after it")
        << QStringLiteral("2009110001 ")
        << QStringLiteral("送货单号 2009110001 已经有送货单了，请换一个送货单号!");
    QTest::newRow("stored, in full-width digits")
        << QStringLiteral("２００９１１０００１")
        << QStringLiteral("送货单号 2009110001 已经有送货单了，请换一个送货单号!");
}

void TestIssuing::refusedNumberWritesNothing() {
    QFETCH(QString, number);
    QFETCH(QString, message);
    IssueFixture f;
    // Two stored notes for the numbers to collide with; A2009 must match the lower-case a2009.
    f.db.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), QStringLiteral("2009110001")}});
    f.db.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), QStringLiteral("A2009")}});
    for (QPushButton* b : {f.prnBtn, f.laterBtn}) {
        f.shdno->setText(number);
        // A fresh recorder for each click, so each click's messages are compared on their own.
        ui::ScriptedDialogs dialogs;
        QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(dialogs.messages(), QStringList{message});  // refused before the stock question
        // A free number in its place, selected for typing over.
        QCOMPARE(f.shdno->text(), QStringLiteral("2009110002"));
        QCOMPARE(f.shdno->selectedText(), QStringLiteral("2009110002"));
    }
    // Only the two notes inserted above remain: neither button wrote a note or a line, and the
    // list and the stock are as they were.
    QCOMPARE(f.db.count(QStringLiteral("shd")), 2);
    QCOMPARE(f.db.count(QStringLiteral("shdsp")), 0);
    QCOMPARE(f.quantities(), 2);
    QCOMPARE(f.stockOf("A001").toDouble(), 5.0);
}

// While shdno holds the program's own proposal, the note takes the next free number when it is stored
// (print later) or before the print window opens (print now): another workstation may have used the
// proposal meanwhile. The clerk sees the number the note got.
void TestIssuing::proposalTakesTheNextFreeNumber_data() {
    QTest::addColumn<bool>("now");
    QTest::newRow("以后打印") << false;
    QTest::newRow("送货单打印") << true;
}

void TestIssuing::proposalTakesTheNextFreeNumber() {
    QFETCH(bool, now);
    IssueFixture f;
    ui::ScriptedDialogs dialogs;
    // Any question asked during the issue is answered No.
    dialogs.answer(Dialogs::Button::No);
    // proposeNumber fills shdno, so the number counts as a proposal rather than a typed one.
    f.controller->proposeNumber();
    QCOMPARE(f.shdno->text(), QStringLiteral("2009110001"));
    f.db.insert(QStringLiteral("shd"),
                {{QStringLiteral("送货单号"), QStringLiteral("2009110001")}});  // another copy
    QString printed;
    // Inside the hook the note already holds 2009110002, so the next free number is 2009110003.
    f.controller->printHook = [&](const notes::PrintRequest& r) {
        printed = r.number;
        // Taken before printing: a copy proposing now gets the number after it.
        QCOMPARE(notes::NextNoteNumber(f.db.db()), QStringLiteral("2009110003"));
    };
    QTest::mouseClick(now ? f.prnBtn : f.laterBtn, Qt::LeftButton);
    QCOMPARE(f.db.count(QStringLiteral("shd"), QStringLiteral("送货单号='2009110002'")), 1);
    QCOMPARE(f.db.count(QStringLiteral("shdsp"), QStringLiteral("送货单号='2009110002'")), 2);
    QCOMPARE(f.shdno->text(), QStringLiteral("2009110003"));
    if (now) {
        QCOMPARE(printed, QStringLiteral("2009110002"));
        QVERIFY(!dialogs.messages().contains(QStringLiteral("送货单已经保存!")));
    } else {
        QCOMPARE(dialogs.lastMessage(), QStringLiteral("送货单已经保存!\n送货单号：2009110002"));
    }
    // Taking the next free number is silent: no collision message, unlike a refused typed number.
    QVERIFY(!dialogs.messages().join(QString()).contains(QStringLiteral("已经有送货单了")));
}

void TestIssuing::typedNumberIsNormalized() {
    IssueFixture f;
    ui::ScriptedDialogs dialogs;
    // An ideographic space, full-width digits and a trailing blank surround the number, which is
    // stored as 2009110050.
    f.shdno->setText(QStringLiteral("　２００９１１００５０ "));
    QTest::mouseClick(f.laterBtn, Qt::LeftButton);
    QCOMPARE(f.db.count(QStringLiteral("shd"), QStringLiteral("送货单号='2009110050'")), 1);
    QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("送货单已经保存!")});
    // The next proposal follows the stored 2009110050, not the 2009110002 that the numbering row
    // alone would give.
    QCOMPARE(f.shdno->text(), QStringLiteral("2009110051"));
}

void TestIssuing::typedNumberAndTwoNotesInARow() {
    IssueFixture f;
    ui::ScriptedDialogs dialogs;
    f.shdno->setText(QStringLiteral("2009110050"));
    QTest::mouseClick(f.laterBtn, Qt::LeftButton);
    QCOMPARE(f.db.count(QStringLiteral("shd"), QStringLiteral("送货单号='2009110050'")), 1);
    const QString second = f.shdno->text();
    // The next proposal follows today's greatest number.
    QCOMPARE(second, QStringLiteral("2009110051"));

    // Only the quantity typed after the first issue becomes the second note's line.
    data::execRaw(f.db.db(), QStringLiteral("update cust_sp set 数量=2, 金额=10 where 商品编号='A002'"));
    // Refreshed so that the hub's list shows the direct update before the second click.
    f.hub->seledt_qry->refresh();
    QTest::mouseClick(f.laterBtn, Qt::LeftButton);
    const auto lines =
        data::rows(f.db.db(), data::Statement{QStringLiteral("select * from shdsp where 送货单号=:n")}.bind(
                                  QStringLiteral("n"), second));
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines[0].value(QStringLiteral("商品编号")).toString(), QStringLiteral("A002"));
    QCOMPARE(lines[0].value(QStringLiteral("数量")).toDouble(), 2.0);
    QCOMPARE(f.shdno->text(), QStringLiteral("2009110052"));
    // One saved message for each issue.
    QCOMPARE(dialogs.messages().size(), 2);
}

void TestIssuing::failedWriteLeavesNothingHalfWritten() {
    IssueFixture f;
    // Each insert into shd is refused with a disk-full message, so the header write fails.
    f.db.refuseWrites(QStringLiteral("refuse_header"), QStringLiteral("before insert on shd"),
                      QStringLiteral("磁盘已满"));
    notes::NoteHeader header;
    header.number = QStringLiteral("2009110001");
    header.customer = kCustomer;
    notes::IssueContext context{notes::IssueMode::PrintNow, QStringLiteral("u"),
                                QDateTime(QDate(2009, 11, 7), QTime(9, 0)), true};
    // issueNote is called without the controller, and the DbError must reach the caller.
    QVERIFY_THROWS_EXCEPTION(data::DbError, notes::issueNote(f.db.db(), header, context));
    // Nothing of the issue stays: no lines, stock and quantities as before, and the numbering
    // row's sequence still 1.
    QCOMPARE(f.db.count(QStringLiteral("shdsp")), 0);
    QCOMPARE(f.stockOf("A001").toDouble(), 5.0);
    QCOMPARE(f.quantities(), 2);
    QCOMPARE(f.db.scalar(QStringLiteral("select 送货单号 from djno")).toInt(), 1);
}

void TestIssuing::headerFieldsEditTheCustomer() {
    IssueFixture f;
    // Makes the customer's record current, so that the header edits write into it.
    QVERIFY(f.hub->sele_qry->locate(QStringLiteral("客户名称"), kCustomer));
    // Shown and active, so that focus changes, and the save they lead to, take effect.
    f.window.show();
    QApplication::setActiveWindow(&f.window);
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    f.shcp->setFocus();
    f.shcp->selectAll();
    // keyClicks types one character at a time, so the edit sees the changes as a clerk's typing
    // would make them.
    QTest::keyClicks(f.shcp, QStringLiteral("ZJ-A 1"));
    QCOMPARE(f.hub->sele_qry->text(QStringLiteral("送货车牌")), QStringLiteral("ZJ-A 1"));
    f.bz->setFocus();  // leaving the field saves the customer's record
    // Polled, because the save on leaving the field may come only after the event loop has run.
    QTRY_COMPARE(f.db.scalar(QStringLiteral("select 送货车牌 from cust")).toString(),
                 QStringLiteral("ZJ-A 1"));
    // The note takes the fields as they stand.
    ui::ScriptedDialogs dialogs;
    QTest::mouseClick(f.laterBtn, Qt::LeftButton);
    // The stored note takes the plate just typed, not the one set up in the fixture.
    QCOMPARE(f.db.scalar(QStringLiteral("select 送货车牌 from shd")).toString(), QStringLiteral("ZJ-A 1"));
}

// Creates the QApplication that the widgets need and runs every private slot.
QTEST_MAIN(TestIssuing)
#include "tst_issuing.moc"
