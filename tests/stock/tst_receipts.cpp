// Purchase receipts: numbering, line amounts, posting, copying, deleting and searching, through the
// rules and through the receipt window.
#include "TestDatabase.h"
#include "TypeText.h"
#include "data/DataHub.h"
#include "data/Dataset.h"
#include "data/Sql.h"
#include "stock/Receipts.h"
#include "stock/TJhForm.h"
#include "stock/TSpForm.h"
#include "ui/DataGrid.h"
#include "ui/EditProtocol.h"
#include "ui/ScriptedDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using ui::Dialogs;

namespace {

const QString kUser = QStringLiteral("系统管理员");  // the delivered user, the hub's current user

// num and null build the stock and quantity values for good() and line(); null gives an empty
// QVariant, used where a case needs a missing stock or quantity, as in postingRaisesStockOnce.
QVariant num(double v) {
    return QVariant(v);
}
QVariant null() {
    return QVariant();
}

// A database with the delivered rows, a few goods and helpers to put receipts into it.
struct Shop {
    // The database every helper writes into; Window opens its hub on it, so rows put in before a
    // Window is built are what that window loads.
    TestDatabase tdb;
    // The default clock fixes what counts as now, so drawn numbers and the dates of new headers
    // are predictable; the numbering tests pass their own time. The delivered rows go in first,
    // and counter() updates a djno row that the numbering tests read back afterwards.
    explicit Shop(const QDateTime& now = QDateTime(QDate(2009, 11, 7), QTime(10, 30, 0))) : tdb(now) {
        tdb.addDeliveredRows();
    }
    // Inserts one sp row keyed by code, with name and model derived from it: code A gives name 货品A
    // and model MA, which pickingGoodsFillsLine checks. Stock may be null, and discount defaults
    // to an empty QVariant.
    void good(const QString& code, const QVariant& stock, double price = 2.5, const QVariant& discount = {}) {
        tdb.insert(QStringLiteral("sp"), {{QStringLiteral("商品编号"), code},
                                          {QStringLiteral("名称"), QStringLiteral("货品") + code},
                                          {QStringLiteral("类别"), QStringLiteral("五金")},
                                          {QStringLiteral("规格型号"), QStringLiteral("M") + code},
                                          {QStringLiteral("单位"), QStringLiteral("个")},
                                          {QStringLiteral("进价"), price},
                                          {QStringLiteral("折扣"), discount},
                                          {QStringLiteral("产地"), QStringLiteral("杭州")},
                                          {QStringLiteral("库存"), stock}});
    }
    // Inserts a purm header. An empty status goes in as an empty QVariant, not as an empty string,
    // because the tests treat a null 状态 as not posted and check it with isNull().
    void receipt(const QString& number, const QString& date, const QString& status = {},
                 const QString& supplier = QStringLiteral("华联五金"),
                 const QString& warehouse = QStringLiteral("一号仓"),
                 const QString& user = QStringLiteral("张三")) {
        tdb.insert(QStringLiteral("purm"),
                   {{QStringLiteral("单据编号"), number},
                    {QStringLiteral("日期"), date},
                    {QStringLiteral("供应商"), supplier},
                    {QStringLiteral("仓库名称"), warehouse},
                    {QStringLiteral("工号"), user},
                    {QStringLiteral("状态"), status.isEmpty() ? QVariant() : status}});
    }
    void line(const QString& number, const QString& code, const QVariant& quantity, double price = 2.0) {
        tdb.insert(QStringLiteral("purd"), {{QStringLiteral("单据编号"), number},
                                            {QStringLiteral("商品编号"), code},
                                            {QStringLiteral("名称"), QStringLiteral("货品") + code},
                                            {QStringLiteral("数量"), quantity},
                                            {QStringLiteral("进价"), price},
                                            {QStringLiteral("金额"), quantity.toDouble() * price}});
    }
    // One update with no where clause, so every djno row gets this month and sequence; both may be
    // null to stand for a counter never used.
    void counter(const QVariant& month, const QVariant& sequence) {
        data::exec(tdb.db(), data::Statement{QStringLiteral("update djno set 进仓单日期=:m, 进仓单号=:k")}
                                 .bind(QStringLiteral("m"), month)
                                 .bind(QStringLiteral("k"), sequence));
    }
    // Returns the raw QVariant so that callers can tell a null stock from 0, as
    // postingRaisesStockOnce does.
    QVariant stock(const QString& code) {
        return tdb.scalar(QStringLiteral("select 库存 from sp where 商品编号=:c"),
                          {{QStringLiteral("c"), code}});
    }
    QVariant status(const QString& number) {
        return tdb.scalar(QStringLiteral("select 状态 from purm where 单据编号=:n"),
                          {{QStringLiteral("n"), number}});
    }
    // Counts the purd rows of a number; used to show that a refused or declined action left the
    // lines in place.
    int lines(const QString& number) {
        return tdb.count(QStringLiteral("purd"), QStringLiteral("单据编号=:n"),
                         {{QStringLiteral("n"), number}});
    }
};

// The receipt window on a hub whose current user is the delivered one.
struct Window {
    // hub is declared before form, so it is built first and destroyed after the form that was
    // constructed from it.
    std::unique_ptr<data::DataHub> hub;
    std::unique_ptr<stock::TJhForm> form;
    // The user query is opened before the form is built; postingSavesWhatTheUserSees and
    // copyingPostedReceipt expect the hub's current user in new headers.
    explicit Window(Shop& shop) : hub(shop.tdb.openHub()) {
        hub->userqry->open();
        form = std::make_unique<stock::TJhForm>(*hub);
        // Shown so that focus, key events, clicks and the grid's visual rectangles work on real
        // widgets.
        form->show();
    }
    template <typename T>
    T* find(const char* name) const {
        // Looks the control up by objectName among all of the form's descendants. qFatal ends the
        // whole run rather than one case, so a missing control surfaces at once.
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        if (!w) qFatal("no control %s", name);
        return w;
    }
    void click(const char* button) const { QTest::mouseClick(find<QPushButton>(button), Qt::LeftButton); }
    // selectAll first, so the typed text replaces what the edit held. An empty text sends no keys
    // at all and leaves the old contents selected.
    void type(const char* edit, const QString& text) const {
        auto* e = find<QLineEdit>(edit);
        e->setFocus();
        e->selectAll();
        // One key event per character, carrying its text (QTest::keyClicks knows Latin-1 only).
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(e, &press);
        }
    }
    // Moves the current row of the receipt dataset to the given number and returns whether it was
    // found; callers wrap it in QVERIFY so that a missing receipt fails early.
    bool standOn(const QString& number) const {
        return form->book().jhmqry->locate(QStringLiteral("单据编号"), number);
    }
    // Types text into a cell of the line grid, as the grid's editor hands it over.
    void setCell(int row, const QString& field, const QString& text) const {
        ui::DataGrid* grid = form->jhgrid();
        int col = -1;
        // The loop keeps the last match. An unknown field leaves col at -1, which gives an invalid
        // index, so setData returns false and the QVERIFY below fails.
        for (int i = 0; i < grid->columns().size(); ++i)
            if (grid->columns()[i].field == field) col = i;
        QAbstractItemModel* model = grid->view()->model();
        // setData on the view's model takes the text as a committed editor would, without opening
        // an editor, so no focus or key events are involved.
        QVERIFY(model->setData(model->index(row, col), text));
    }
    // lines() is the book's jhdqry, read here as the line rows of the receipt shown; receipts() is
    // jhmqry, the list of headers that the search filters.
    data::Dataset* lines() const { return form->book().jhdqry; }
    data::Dataset* receipts() const { return form->book().jhmqry; }

    // --- as the clerk does it --------------------------------------------------------------------
    void activate() const {
        // The key helpers send to QApplication::focusWidget, which needs an active window. A
        // failing QVERIFY here returns only from this helper, though the failure is still
        // recorded.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    // Returns -1 for a field the grid does not show, so callers must pass shown fields.
    static int column(ui::DataGrid* grid, const QString& field) {
        for (int c = 0; c < grid->columns().size(); ++c)
            if (grid->columns()[c].field == field) return c;
        return -1;
    }
    // The centre of the cell's visual rectangle, in the viewport coordinates that clicks on the
    // viewport expect.
    static QPoint cell(ui::DataGrid* grid, int row, const QString& field) {
        return grid->view()->visualRect(grid->view()->model()->index(row, column(grid, field))).center();
    }
    // Clicks go to the viewport, not to the view, because items are painted and hit-tested there.
    void clickCell(int row, const QString& field) const {
        QTest::mouseClick(form->jhgrid()->view()->viewport(), Qt::LeftButton, {},
                          cell(form->jhgrid(), row, field));
    }
    // A receipt of the browse page, double-clicked.
    void openFromBrowsePage(const QString& number) const {
        // Page 1 is made current before the grid is used, so that the grid is visible and has
        // geometry. The row search keeps the last match, and QVERIFY stops the helper if the
        // number is not listed.
        find<QTabWidget>("jhpc")->setCurrentIndex(1);
        auto* grid = find<ui::DataGrid>("jhmgrid");
        int row = -1;
        for (int r = 0; r < receipts()->count(); ++r)
            if (receipts()->value(r, QStringLiteral("单据编号")).toString() == number) row = r;
        QVERIFY(row >= 0);
        // A single click first makes the row current, then the double-click opens it; the tests
        // then expect the window back on page 0, showing that receipt.
        const QPoint at = cell(grid, row, QStringLiteral("供应商"));
        QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->view()->viewport(), Qt::LeftButton, {}, at);
    }
    // Each key goes where the keyboard is at that moment (the first one opens a cell editor).
    static void typeKeys(const QString& text) {
        // Focus is read again for every character, because the first key opens a cell editor that
        // takes the focus.
        for (const QChar ch : text) typeText(QApplication::focusWidget(), QString(ch));
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers m = {}) {
        // With Qt::AltModifier this reaches the window's accelerators: in these tests Alt+S saves,
        // Alt+U posts, Alt+C copies and Alt+A adds a receipt.
        QTest::keyClick(QApplication::focusWidget(), k, m);
    }
    // The number edit's text, which can differ from the stored number while a change is unsaved.
    QString shownNumber() const { return find<QLineEdit>("jcdno")->text(); }
};

}  // namespace

// Each private slot is one Qt Test case. A slot ending in _data supplies named rows to the slot of
// the same name, which runs once per row and reads them with QFETCH.
class TestReceipts : public QObject {
    Q_OBJECT
  private slots:
    void numberIsFourDigitSequence_data();
    void numberIsFourDigitSequence();
    void drawingNumbers_data();
    void drawingNumbers();
    void tenThousandthReceiptOfMonthRefused();
    void lineAmount_data();
    void lineAmount();
    void postingRaisesStockOnce();
    void postingFailingPartWayChangesNothing();
    void postingSavesWhatTheUserSees();
    void postedReceiptIsReadOnly();
    void deletingReceipt();
    void copyingPostedReceipt();
    void typedNumberOfAnotherReceiptRefused();
    void search_data();
    void search();
    void pickingGoodsFillsLine();

    void aReceiptReachedAfterAPostedOneIsEditable_data();
    void aReceiptReachedAfterAPostedOneIsEditable();
    void afterPostingOrCopyingTheWindowStaysOnTheReceipt_data();
    void afterPostingOrCopyingTheWindowStaysOnTheReceipt();
    void acceleratorsTakeTheCellBeingTyped_data();
    void acceleratorsTakeTheCellBeingTyped();
    void enterInTheLastColumnKeepsTheLine();
    void closingWithUnsavedWorkAsks_data();
    void closingWithUnsavedWorkAsks();
};

// A number is JH, then the year and month of the date, then the sequence zero-padded to four
// digits: 9 gives 0009 and 1000 gives 1000. 9999 is the largest number that fits.
void TestReceipts::numberIsFourDigitSequence_data() {
    QTest::addColumn<int>("sequence");
    QTest::addColumn<QString>("number");
    QTest::newRow("9") << 9 << "JH2010020009";
    QTest::newRow("10") << 10 << "JH2010020010";
    QTest::newRow("999") << 999 << "JH2010020999";
    QTest::newRow("1000") << 1000 << "JH2010021000";
    QTest::newRow("9999") << 9999 << "JH2010029999";
}

void TestReceipts::numberIsFourDigitSequence() {
    QFETCH(int, sequence);
    QFETCH(QString, number);
    QCOMPARE(stock::receiptNumber(QDate(2010, 2, 14), sequence), number);
}

// month and counter are the raw djno values before the draw. today and earlier are the numbers of
// headers dated the test's today or an earlier day of the same month. number is what the draw must
// return, and counterAfter is what djno holds afterwards.
void TestReceipts::drawingNumbers_data() {
    QTest::addColumn<QVariant>("month");       // djno.进仓单日期
    QTest::addColumn<QVariant>("counter");     // djno.进仓单号
    QTest::addColumn<QStringList>("today");    // receipts dated today
    QTest::addColumn<QStringList>("earlier");  // receipts dated earlier this month
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("counterAfter");

    // Today is 2010-02-10.
    QTest::newRow("first of a month")
        << QVariant("201001") << QVariant(17) << QStringList{} << QStringList{} << "JH2010020001" << 1;
    // Null month and counter, as delivered, are treated like a stale month: the sequence starts
    // again at 1.
    QTest::newRow("delivered, never used")
        << QVariant() << QVariant() << QStringList{} << QStringList{} << "JH2010020001" << 1;
    // The stored month is trimmed before it is compared, so it counts as the current month and
    // counter 4 gives 0005.
    QTest::newRow("month with blanks")
        << QVariant(" 201002 ") << QVariant(4) << QStringList{} << QStringList{} << "JH2010020005" << 5;
    // The counter says 1, but today's headers already reach 0002, so the draw gives 0003 and the
    // counter is set to 3.
    QTest::newRow("follows today's highest")
        << QVariant("201002") << QVariant(1) << QStringList{"JH2010020002", "JH2010020001"} << QStringList{}
        << "JH2010020003" << 3;
    // Earlier headers at 0003 and 0004 do not go past the counter of 4, so the draw simply follows
    // the counter.
    QTest::newRow("follows the counter")
        << QVariant("201002") << QVariant(4) << QStringList{} << QStringList{"JH2010020003", "JH2010020004"}
        << "JH2010020005" << 5;
    QTest::newRow("9") << QVariant("201002") << QVariant(8) << QStringList{} << QStringList{}
                       << "JH2010020009" << 9;
    QTest::newRow("10") << QVariant("201002") << QVariant(9) << QStringList{} << QStringList{}
                        << "JH2010020010" << 10;
    QTest::newRow("999") << QVariant("201002") << QVariant(998) << QStringList{} << QStringList{}
                         << "JH2010020999" << 999;
    QTest::newRow("1000") << QVariant("201002") << QVariant(999) << QStringList{} << QStringList{}
                          << "JH2010021000" << 1000;
    // Drawn numbers not saved yet keep their place: today's highest never pulls the counter back.
    QTest::newRow("counter ahead of today's highest")
        << QVariant("201002") << QVariant(6) << QStringList{"JH2010020002"} << QStringList{} << "JH2010020007"
        << 7;
    // A number typed by hand already carries the next sequence: it is skipped.
    QTest::newRow("skips numbers in use")
        << QVariant("201002") << QVariant(2) << QStringList{} << QStringList{"JH2010020003", "JH2010020004"}
        << "JH2010020005" << 5;
}

// A stale month in the first row discards the counter of 17 and yields sequence 1.
void TestReceipts::drawingNumbers() {
    QFETCH(QVariant, month);
    QFETCH(QVariant, counter);
    QFETCH(QStringList, today);
    QFETCH(QStringList, earlier);
    QFETCH(QString, number);
    QFETCH(int, counterAfter);

    Shop shop(QDateTime(QDate(2010, 2, 10), QTime(9, 0)));
    shop.counter(month, counter);
    for (const QString& n : today) shop.receipt(n, QStringLiteral("2010-02-10"));
    for (const QString& n : earlier) shop.receipt(n, QStringLiteral("2010-02-03"));

    QCOMPARE(stock::drawReceiptNumber(shop.tdb.db()), number);
    // After any draw the month column holds the current month, even when it held blanks or null
    // before.
    QCOMPARE(shop.tdb.scalar(QStringLiteral("select 进仓单日期 from djno")).toString(),
             QStringLiteral("201002"));
    QCOMPARE(shop.tdb.scalar(QStringLiteral("select 进仓单号 from djno")).toInt(), counterAfter);
    // The next draw moves on, even before anything is saved (a number never saved leaves a gap).
    QCOMPARE(stock::drawReceiptNumber(shop.tdb.db()),
             stock::receiptNumber(QDate(2010, 2, 1), counterAfter + 1));
}

// With the counter at 9999 the draw throws Refusal with a text that mentions 9999, and the counter
// stays as it was.
void TestReceipts::tenThousandthReceiptOfMonthRefused() {
    Shop shop(QDateTime(QDate(2010, 2, 10), QTime(9, 0)));
    shop.counter(QStringLiteral("201002"), 9999);
    try {
        stock::drawReceiptNumber(shop.tdb.db());
        QFAIL("the 10000th receipt of a month was numbered");
    } catch (const stock::Refusal& r) {
        QVERIFY2(r.text().contains(QStringLiteral("9999")), qPrintable(r.text()));
    }
    QCOMPARE(shop.tdb.scalar(QStringLiteral("select 进仓单号 from djno")).toInt(), 9999);

    // Through the window: the message, and no new receipt appears.
    Window w(shop);
    // From here on the dialogs the window shows are recorded in asked, and they take the answers
    // scripted with answer().
    ui::ScriptedDialogs dialogs;
    const int before = w.form->book().jhmqry->count();
    w.click("addButton");
    QCOMPARE(dialogs.asked.size(), size_t(1));
    QCOMPARE(dialogs.asked[0].icon, Dialogs::Icon::Warning);
    QCOMPARE(w.form->book().jhmqry->count(), before);
}

// The amount is quantity times price times discount over 100: 5 times 2.5 times 90/100 gives
// 11.25. An empty discount means full price, while a discount of 0 gives 0, and an empty quantity
// or price gives 0.
void TestReceipts::lineAmount_data() {
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<double>("amount");
    QTest::newRow("empty discount: full price") << "5"
                                                << "2.5"
                                                << "" << 12.5;
    QTest::newRow("discount 90") << "5"
                                 << "2.5"
                                 << "90" << 11.25;
    QTest::newRow("discount 0") << "5"
                                << "2.5"
                                << "0" << 0.0;
    QTest::newRow("negative quantity") << "-3"
                                       << "2.5"
                                       << "" << -7.5;
    QTest::newRow("empty quantity") << ""
                                    << "2.5"
                                    << "90" << 0.0;
    QTest::newRow("empty price") << "5"
                                 << ""
                                 << "" << 0.0;
}

void TestReceipts::lineAmount() {
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, discount);
    QFETCH(double, amount);

    // Maps empty text to an empty QVariant and anything else to a double, so lineAmount sees the
    // null values an empty cell stands for.
    auto v = [](const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t.toDouble()); };
    QCOMPARE(stock::lineAmount(v(quantity), v(price), v(discount)), amount);

    // Typed into the line grid in any order, the amount follows every change and is stored.
    Shop shop;
    Window w(shop);
    ui::ScriptedDialogs dialogs;
    w.click("addButton");
    // The discount is set to 50 first and overwritten last, so the amount has to follow a change
    // to any of the three fields, whatever order they were typed in; the last text, even an empty
    // one, decides.
    w.form->addLine();
    w.setCell(0, QStringLiteral("折扣"), QStringLiteral("50"));
    w.setCell(0, QStringLiteral("进价"), price);
    w.setCell(0, QStringLiteral("数量"), quantity);
    w.setCell(0, QStringLiteral("折扣"), discount);
    QCOMPARE(w.lines()->field(QStringLiteral("金额")).toDouble(), amount);
    // Saving must show kSaved and store the same amount that the dataset held.
    w.click("saveButton");
    QCOMPARE(dialogs.lastMessage(), stock::kSaved);
    QCOMPARE(shop.tdb.scalar(QStringLiteral("select 金额 from purd")).toDouble(), amount);
}

// Stock is raised by the sum of each good's quantities: A starts null and gets 10 and -3, giving
// 7, so a null stock counts as 0. A null quantity leaves B at 4, not null, and a line whose code
// is in no sp row is passed over without any message.
void TestReceipts::postingRaisesStockOnce() {
    Shop shop;
    shop.good(QStringLiteral("A"), null());
    shop.good(QStringLiteral("B"), num(4));
    shop.receipt(QStringLiteral("JH2009110001"), QStringLiteral("2009-11-07"));
    shop.line(QStringLiteral("JH2009110001"), QStringLiteral("A"), num(10));
    shop.line(QStringLiteral("JH2009110001"), QStringLiteral("A"), num(-3));
    shop.line(QStringLiteral("JH2009110001"), QStringLiteral("B"), null());       // adds nothing
    shop.line(QStringLiteral("JH2009110001"), QStringLiteral("NOSUCH"), num(5));  // in no sp row

    Window w(shop);
    ui::ScriptedDialogs dialogs;
    QVERIFY(w.standOn(QStringLiteral("JH2009110001")));
    w.click("postButton");
    QCOMPARE(dialogs.messages(), QStringList{stock::kPostedDone});
    QCOMPARE(shop.stock(QStringLiteral("A")).toDouble(), 7.0);
    QCOMPARE(shop.stock(QStringLiteral("B")).toDouble(), 4.0);
    QVERIFY(!shop.stock(QStringLiteral("B")).isNull());
    QCOMPARE(shop.status(QStringLiteral("JH2009110001")).toString(), stock::kPosted);
    QCOMPARE(w.find<QLabel>("ztlabel")->text(), stock::kPosted);

    // A second posting is refused and raises nothing.
    dialogs.clear();
    // A second post is refused with a warning, and calling postReceipt directly throws Refusal; in
    // neither case does stock change again.
    w.click("postButton");
    QCOMPARE(dialogs.messages(), QStringList{stock::kPostedTwice});
    QCOMPARE(dialogs.asked[0].icon, Dialogs::Icon::Warning);
    QCOMPARE(shop.stock(QStringLiteral("A")).toDouble(), 7.0);
    QVERIFY_THROWS_EXCEPTION(stock::Refusal,
                             stock::postReceipt(shop.tdb.db(), QStringLiteral("JH2009110001")));
    QCOMPARE(shop.stock(QStringLiteral("A")).toDouble(), 7.0);
}

void TestReceipts::postingFailingPartWayChangesNothing() {
    Shop shop;
    shop.good(QStringLiteral("A"), num(1));
    shop.good(QStringLiteral("B"), num(1));
    shop.receipt(QStringLiteral("JH2009110001"), QStringLiteral("2009-11-07"));
    shop.line(QStringLiteral("JH2009110001"), QStringLiteral("A"), num(10));
    shop.line(QStringLiteral("JH2009110001"), QStringLiteral("B"), num(5));
    // The second stock update is refused, after the status and the first line were written.
    shop.tdb.refuseWrites(QStringLiteral("refuse_b"), QStringLiteral("before update of 库存 on sp"),
                          QStringLiteral("库存被锁定"), QStringLiteral("NEW.商品编号 = 'B'"));

    Window w(shop);
    ui::ScriptedDialogs dialogs;
    QVERIFY(w.standOn(QStringLiteral("JH2009110001")));
    // Posting has to be all or nothing: one message carrying the refusal text, both stocks still
    // at 1, the status still null, and the header panel still enabled as for an unposted receipt.
    w.click("postButton");
    QCOMPARE(dialogs.asked.size(), size_t(1));
    QVERIFY2(dialogs.lastMessage().contains(QStringLiteral("库存被锁定")), qPrintable(dialogs.lastMessage()));
    QCOMPARE(shop.stock(QStringLiteral("A")).toDouble(), 1.0);
    QCOMPARE(shop.stock(QStringLiteral("B")).toDouble(), 1.0);
    QVERIFY(shop.status(QStringLiteral("JH2009110001")).isNull());
    QVERIFY(w.find<QWidget>("headerPanel")->isEnabled());
}

// Adding draws the first number of the month, because the counter is unused, and fills the header
// with the current user and today's date.
void TestReceipts::postingSavesWhatTheUserSees() {
    Shop shop;
    shop.good(QStringLiteral("A"), num(0));
    Window w(shop);
    ui::ScriptedDialogs dialogs;
    w.click("addButton");
    const QString drawn = w.find<QLineEdit>("jcdno")->text();
    QCOMPARE(drawn, QStringLiteral("JH2009110001"));
    QCOMPARE(w.find<QLineEdit>("ghedit")->text(), kUser);
    QCOMPARE(w.find<QLineEdit>("rqedit")->text(), QStringLiteral("2009-11-07"));
    w.type("gysedit", QStringLiteral("华联五金"));
    // Entering the line grid writes the new header, so that the receipt exists before its lines.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    // The FocusIn event is sent straight to the grid view instead of clicking, so only the grid's
    // focus-in handling runs; the header must be stored by then.
    QApplication::sendEvent(w.form->jhgrid()->view(), &focusIn);
    QCOMPARE(shop.tdb.count(QStringLiteral("purm"), QStringLiteral("供应商='华联五金'")), 1);
    w.form->addLine();
    w.setCell(0, QStringLiteral("商品编号"), QStringLiteral("A"));
    w.setCell(0, QStringLiteral("数量"), QStringLiteral("10"));
    w.click("saveButton");

    // The number is changed and a quantity too, neither saved: posting saves both, then posts the
    // renumbered receipt with its lines.
    w.type("jcdno", QStringLiteral("JH2009119000"));
    // The number and the quantity are changed without saving. Posting must save both first: the
    // drawn number disappears, and the renumbered receipt is posted with its one line, raising A
    // by 12 instead of 10.
    w.setCell(0, QStringLiteral("数量"), QStringLiteral("12"));
    dialogs.clear();
    w.click("postButton");
    QCOMPARE(dialogs.messages(), QStringList{stock::kPostedDone});
    QCOMPARE(shop.tdb.count(QStringLiteral("purm"), QStringLiteral("单据编号=:n"), {{"n", drawn}}), 0);
    QCOMPARE(shop.status(QStringLiteral("JH2009119000")).toString(), stock::kPosted);
    QCOMPARE(shop.lines(QStringLiteral("JH2009119000")), 1);
    QCOMPARE(shop.stock(QStringLiteral("A")).toDouble(), 12.0);
    QCOMPARE(shop.tdb.scalar(QStringLiteral("select 供应商 from purm")).toString(),
             QStringLiteral("华联五金"));
}

// A posted receipt locks everything: the header panel is disabled, the line dataset is read-only,
// the grid has no edit triggers, its first column loses its ellipsis button and a cell of the
// first line loses Qt::ItemIsEditable.
void TestReceipts::postedReceiptIsReadOnly() {
    Shop shop;
    shop.good(QStringLiteral("A"), num(0));
    shop.receipt(QStringLiteral("JH2009110001"), QStringLiteral("2009-11-01"), stock::kPosted);
    shop.line(QStringLiteral("JH2009110001"), QStringLiteral("A"), num(10));
    shop.receipt(QStringLiteral("JH2009110002"), QStringLiteral("2009-11-02"));
    Window w(shop);
    ui::ScriptedDialogs dialogs;
    auto* panel = w.find<QWidget>("headerPanel");
    ui::DataGrid* grid = w.form->jhgrid();

    QVERIFY(w.standOn(QStringLiteral("JH2009110001")));
    QVERIFY(!panel->isEnabled());
    QVERIFY(w.lines()->isReadOnly());
    QCOMPARE(grid->view()->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!grid->columns().first().ellipsis);
    QVERIFY(!(grid->view()->model()->flags(grid->view()->model()->index(0, 3)) & Qt::ItemIsEditable));

    // The line menu adds and edits nothing, and line deletion is refused after the question.
    w.form->lineMenuItem(QStringLiteral("lineAdd"))->trigger();
    w.form->lineMenuItem(QStringLiteral("lineEdit"))->trigger();
    QCOMPARE(w.lines()->count(), 1);
    QVERIFY(!w.lines()->isModified());
    dialogs.answer(Dialogs::Button::Yes);
    w.form->lineMenuItem(QStringLiteral("lineDelete"))->trigger();
    QCOMPARE(dialogs.messages(), (QStringList{stock::kAskDeleteLine, stock::kPostedLineNotDeletable}));
    QCOMPARE(shop.lines(QStringLiteral("JH2009110001")), 1);

    // Another, unposted receipt opens everything again.
    QVERIFY(w.standOn(QStringLiteral("JH2009110002")));
    QVERIFY(panel->isEnabled());
    QVERIFY(!w.lines()->isReadOnly());
    QVERIFY(grid->view()->editTriggers() != QAbstractItemView::NoEditTriggers);
    QVERIFY(grid->columns().first().ellipsis);
}

// A posted receipt is refused before any question, both in the window and through deleteReceipt,
// which throws Refusal; both headers remain.
void TestReceipts::deletingReceipt() {
    Shop shop;
    shop.receipt(QStringLiteral("JH2009110001"), QStringLiteral("2009-11-01"), stock::kPosted);
    shop.line(QStringLiteral("JH2009110001"), QStringLiteral("A"), num(10));
    shop.receipt(QStringLiteral("JH2009110002"), QStringLiteral("2009-11-02"));
    shop.line(QStringLiteral("JH2009110002"), QStringLiteral("A"), num(1));
    shop.line(QStringLiteral("JH2009110002"), QStringLiteral("B"), num(2));
    Window w(shop);
    ui::ScriptedDialogs dialogs;

    // A posted receipt: refused before anything is asked; header and lines stay.
    QVERIFY(w.standOn(QStringLiteral("JH2009110001")));
    w.click("deleteButton");
    QCOMPARE(dialogs.messages(), QStringList{stock::kPostedNotDeletable});
    QCOMPARE(dialogs.asked[0].icon, Dialogs::Icon::Warning);
    QCOMPARE(shop.lines(QStringLiteral("JH2009110001")), 1);
    QVERIFY_THROWS_EXCEPTION(stock::Refusal,
                             stock::deleteReceipt(shop.tdb.db(), QStringLiteral("JH2009110001")));
    QCOMPARE(shop.tdb.count(QStringLiteral("purm")), 2);

    // An unposted one: No keeps it; Yes removes its lines and header. The number edit is changed
    // without saving: the stored receipt is deleted, not whatever the edit says.
    QVERIFY(w.standOn(QStringLiteral("JH2009110002")));
    // The number edit is set to the posted receipt's number without saving. Deleting goes by the
    // stored number, so Yes removes the unposted receipt's lines and header and the posted one
    // survives.
    w.type("jcdno", QStringLiteral("JH2009110001"));
    dialogs.clear();
    dialogs.answer(Dialogs::Button::No);
    w.click("deleteButton");
    QCOMPARE(dialogs.messages(), QStringList{stock::kAskDeleteReceipt});
    QCOMPARE(dialogs.asked[0].caption, QStringLiteral("提示信息"));
    QCOMPARE(shop.lines(QStringLiteral("JH2009110002")), 2);
    dialogs.answer(Dialogs::Button::Yes);
    w.click("deleteButton");
    QCOMPARE(shop.tdb.count(QStringLiteral("purm"), QStringLiteral("单据编号='JH2009110002'")), 0);
    QCOMPARE(shop.lines(QStringLiteral("JH2009110002")), 0);
    QCOMPARE(shop.tdb.count(QStringLiteral("purm"), QStringLiteral("单据编号='JH2009110001'")), 1);
    QCOMPARE(shop.lines(QStringLiteral("JH2009110001")), 1);
}

void TestReceipts::copyingPostedReceipt() {
    Shop shop;
    shop.good(QStringLiteral("A"), num(0));
    // The counter sits at 3 in the current month, so the copy draws sequence 0004.
    shop.counter(QStringLiteral("200911"), 3);
    shop.receipt(QStringLiteral("JH2009110003"), QStringLiteral("2009-11-02"), stock::kPosted,
                 QStringLiteral("华联五金"), QStringLiteral("二号仓"), QStringLiteral("张三"));
    shop.line(QStringLiteral("JH2009110003"), QStringLiteral("A"), num(10), 2.0);
    shop.line(QStringLiteral("JH2009110003"), QStringLiteral("B"), num(4), 1.5);
    Window w(shop);
    ui::ScriptedDialogs dialogs;
    QVERIFY(w.standOn(QStringLiteral("JH2009110003")));
    w.click("copyButton");
    QCOMPARE(dialogs.messages(), QStringList{stock::kCopied});

    const QString copy = QStringLiteral("JH2009110004");
    QCOMPARE(w.find<QLineEdit>("jcdno")->text(), copy);
    const auto header =
        data::rows(shop.tdb.db(),
                   data::Statement{QStringLiteral("select * from purm where 单据编号=:n")}.bind("n", copy));
    QCOMPARE(header.size(), 1);
    // The copy's header takes today's date and the current user rather than the source's, keeps
    // supplier and warehouse, and has a null status, so it can be posted.
    QCOMPARE(header[0].value(QStringLiteral("日期")).toString(), QStringLiteral("2009-11-07"));
    QCOMPARE(header[0].value(QStringLiteral("工号")).toString(), kUser);
    QCOMPARE(header[0].value(QStringLiteral("供应商")).toString(), QStringLiteral("华联五金"));
    QCOMPARE(header[0].value(QStringLiteral("仓库名称")).toString(), QStringLiteral("二号仓"));
    QVERIFY(header[0].value(QStringLiteral("状态")).isNull());
    const QString lineColumns =
        QStringLiteral("商品编号,名称,单位,数量,进价,折扣,金额,规格型号,类别,产地,备注");
    // Selects the line columns without ID and number, in ID order, so the copy's lines must match
    // the source's row for row.
    auto linesOf = [&](const QString& n) {
        return data::rows(shop.tdb.db(),
                          data::Statement{QStringLiteral("select %1 from purd where 单据编号=:n "
                                                         "order by ID")
                                              .arg(lineColumns)}
                              .bind("n", n));
    };
    QCOMPARE(linesOf(copy), linesOf(QStringLiteral("JH2009110003")));
    QCOMPARE(w.lines()->count(), 2);
    QVERIFY(w.find<QWidget>("headerPanel")->isEnabled());

    // The copy is a receipt of its own: posting it raises stock again.
    dialogs.clear();
    // Stock was 0, since inserting the posted source applied nothing, so posting the copy's line
    // of 10 gives 10.
    w.click("postButton");
    QCOMPARE(shop.stock(QStringLiteral("A")).toDouble(), 10.0);
}

void TestReceipts::typedNumberOfAnotherReceiptRefused() {
    Shop shop;
    shop.receipt(QStringLiteral("JH2009110001"), QStringLiteral("2009-11-01"));
    shop.receipt(QStringLiteral("JH2009110002"), QStringLiteral("2009-11-02"));
    shop.line(QStringLiteral("JH2009110002"), QStringLiteral("A"), num(1));
    Window w(shop);
    ui::ScriptedDialogs dialogs;
    QVERIFY(w.standOn(QStringLiteral("JH2009110002")));
    // A number typed in lower case collides with an existing header, so saving warns once, quoting
    // the typed text, and stores nothing.
    w.type("jcdno", QStringLiteral("jh2009110001"));  // numbers compare without case
    w.click("saveButton");
    QCOMPARE(dialogs.asked.size(), size_t(1));
    QCOMPARE(dialogs.asked[0].icon, Dialogs::Icon::Warning);
    QVERIFY2(dialogs.lastMessage().contains(QStringLiteral("jh2009110001")),
             qPrintable(dialogs.lastMessage()));
    QCOMPARE(shop.lines(QStringLiteral("JH2009110002")), 1);
    QCOMPARE(shop.tdb.count(QStringLiteral("purm"), QStringLiteral("单据编号='JH2009110002'")), 1);

    // Posting the receipt meanwhile is refused the same way, and posts nothing.
    dialogs.clear();
    // Posting first saves, so the same collision refuses it and neither receipt gets a status.
    w.click("postButton");
    QCOMPARE(dialogs.asked.size(), size_t(1));
    QVERIFY(shop.status(QStringLiteral("JH2009110002")).isNull());
    QVERIFY(shop.status(QStringLiteral("JH2009110001")).isNull());

    // Turning to 进货浏览 is refused the same way: the page stays where the number can be mended.
    dialogs.clear();
    auto* pages = w.find<QTabWidget>("jhpc");
    // The tab is clicked rather than set by index, so the page change goes through the tab bar and
    // can be refused; the typed number stays on page 0.
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(1).center());
    QCOMPARE(dialogs.asked.size(), size_t(1));
    QCOMPARE(pages->currentIndex(), 0);
    QCOMPARE(w.find<QLineEdit>("jcdno")->text(), QStringLiteral("jh2009110001"));
}

// The text is matched as a fragment of the date, number, supplier, warehouse, user or status, and
// the matches are listed in number order; an empty text lists every receipt.
void TestReceipts::search_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("date fragment") << "2009-10" << QStringList{"JH2009100001", "JH2009100002"};
    QTest::newRow("number fragment") << "110001" << QStringList{"JH2009110001"};
    QTest::newRow("supplier fragment") << "联五" << QStringList{"JH2009100002", "JH2009110001"};
    QTest::newRow("warehouse") << "二号" << QStringList{"JH2009100001"};
    QTest::newRow("operator") << "李四" << QStringList{"JH2009110002"};
    QTest::newRow("status") << "过账" << QStringList{"JH2009100002"};
    QTest::newRow("nothing") << "不存在" << QStringList{};
    QTest::newRow("empty lists all, by number")
        << "" << QStringList{"JH2009100001", "JH2009100002", "JH2009110001", "JH2009110002"};
}

void TestReceipts::search() {
    QFETCH(QString, text);
    QFETCH(QStringList, numbers);
    Shop shop;
    // Stored out of number order, so that the search's ordering shows.
    shop.receipt(QStringLiteral("JH2009110002"), QStringLiteral("2009-11-03"), {}, QStringLiteral("东方建材"),
                 QStringLiteral("一号仓"), QStringLiteral("李四"));
    shop.receipt(QStringLiteral("JH2009100002"), QStringLiteral("2009-10-20"), stock::kPosted,
                 QStringLiteral("华联五金"));
    shop.receipt(QStringLiteral("JH2009110001"), QStringLiteral("2009-11-01"), {},
                 QStringLiteral("华联五金"));
    shop.receipt(QStringLiteral("JH2009100001"), QStringLiteral("2009-10-05"), {}, QStringLiteral("东方建材"),
                 QStringLiteral("二号仓"));
    Window w(shop);
    ui::ScriptedDialogs dialogs;
    // The edit is given x first so that every row's text is a change. An empty text makes type()
    // send no keys, so clear() is what empties the edit and lists all.
    w.find<QLineEdit>("jhloc")->setText(QStringLiteral("x"));
    w.type("jhloc", text);
    if (text.isEmpty()) w.find<QLineEdit>("jhloc")->clear();
    data::Dataset* receipts = w.form->book().jhmqry;
    QStringList listed;
    for (int r = 0; r < receipts->count(); ++r)
        listed << receipts->value(r, QStringLiteral("单据编号")).toString();
    QCOMPARE(listed, numbers);
    // A search must list its results without showing any dialog.
    QVERIFY(dialogs.asked.empty());
}

void TestReceipts::pickingGoodsFillsLine() {
    Shop shop;
    shop.good(QStringLiteral("A"), num(0), 4.0, num(90));
    Window w(shop);
    ui::ScriptedDialogs dialogs;
    // The picker is built on the same hub, and its goods query is opened before it is used.
    stock::TSpForm picker(*w.hub);
    w.hub->spqry->open();
    w.form->setGoodsPicker(&picker);
    // Replacing showPicker picks row 0 at once, so no picker window has to be answered.
    w.form->showPicker = [](stock::TSpForm* sp) { sp->pick(0); };

    w.click("addButton");
    // Clicking the ellipsis of row 0 on a receipt without lines creates the line and fills it from
    // the picked good, with the purchase price shown in the picker.
    emit w.form->jhgrid()->ellipsisClicked(0, QStringLiteral("商品编号"));  // a receipt without lines
    QCOMPARE(picker.mode(), stock::TJhForm::kPickMode);
    QVERIFY(picker.isPurchasePriceVisible());
    data::Dataset* lines = w.lines();
    QCOMPARE(lines->count(), 1);
    QCOMPARE(lines->text(QStringLiteral("名称")), QStringLiteral("货品A"));
    QCOMPARE(lines->text(QStringLiteral("规格型号")), QStringLiteral("MA"));
    QCOMPARE(lines->text(QStringLiteral("产地")), QStringLiteral("杭州"));
    QCOMPARE(lines->field(QStringLiteral("进价")).toDouble(), 4.0);
    w.setCell(0, QStringLiteral("数量"), QStringLiteral("5"));
    // The picked good's price 4 and discount 90 apply: 5 times 4 times 90/100 gives 18.
    QCOMPARE(lines->field(QStringLiteral("金额")).toDouble(), 18.0);

    // The same good again on a new line: no duplicate check.
    w.form->lineMenuItem(QStringLiteral("lineAdd"))->trigger();
    // Picking the same good for a second line is accepted, so saving stores two lines for A and
    // shows only kSaved.
    emit w.form->jhgrid()->ellipsisClicked(1, QStringLiteral("商品编号"));
    w.click("saveButton");
    QCOMPARE(
        shop.tdb.count(QStringLiteral("purd"), QStringLiteral("商品编号='A' and 单据编号='JH2009110001'")),
        2);
    QCOMPARE(dialogs.messages(), QStringList{stock::kSaved});
}

void TestReceipts::aReceiptReachedAfterAPostedOneIsEditable_data() {
    QTest::addColumn<bool>("copy");
    QTest::newRow("复制 of the posted receipt") << true;
    QTest::newRow("double-click in 进货浏览") << false;
}

// Both ways of leaving a posted receipt must turn editing back on: copying it with Alt+C makes
// sequence 0003, and opening the unposted receipt from the browse page shows it.
void TestReceipts::aReceiptReachedAfterAPostedOneIsEditable() {
    QFETCH(bool, copy);
    Shop shop;
    shop.good(QStringLiteral("A"), num(0));
    shop.receipt(QStringLiteral("JH2009110001"), QStringLiteral("2009-11-01"), stock::kPosted);
    shop.line(QStringLiteral("JH2009110001"), QStringLiteral("A"), num(10));
    shop.receipt(QStringLiteral("JH2009110002"), QStringLiteral("2009-11-02"));
    shop.line(QStringLiteral("JH2009110002"), QStringLiteral("A"), num(1));
    Window w(shop);
    ui::ScriptedDialogs dialogs;
    w.activate();
    QVERIFY(w.standOn(QStringLiteral("JH2009110001")));
    ui::DataGrid* grid = w.form->jhgrid();
    QCOMPARE(grid->view()->editTriggers(), QAbstractItemView::NoEditTriggers);

    QString target = QStringLiteral("JH2009110002");
    if (copy) {
        Window::key(Qt::Key_C, Qt::AltModifier);
        // QTRY_COMPARE retries while processing events, so the check does not depend on the action
        // having finished by the time keyClick returns.
        QTRY_COMPARE(dialogs.messages(), QStringList{stock::kCopied});
        target = QStringLiteral("JH2009110003");
    } else {
        w.openFromBrowsePage(target);
        QTRY_COMPARE(w.find<QTabWidget>("jhpc")->currentIndex(), 0);
    }
    QCOMPARE(w.shownNumber(), target);
    QVERIFY(w.find<QWidget>("headerPanel")->isEnabled());
    QVERIFY(grid->columns().first().ellipsis);
    QVERIFY(grid->view()->editTriggers() != QAbstractItemView::NoEditTriggers);

    // What is typed goes into the receipt shown, and posting it posts that one only.
    w.clickCell(0, QStringLiteral("数量"));
    Window::typeKeys(QStringLiteral("-4"));
    Window::key(Qt::Key_Return);
    dialogs.clear();
    Window::key(Qt::Key_U, Qt::AltModifier);
    QTRY_COMPARE(dialogs.messages(), QStringList{stock::kPostedDone});
    QCOMPARE(shop.tdb.scalar(QStringLiteral("select 数量 from purd where 单据编号=:n"), {{"n", target}})
                 .toDouble(),
             -4.0);
    QCOMPARE(shop.status(target).toString(), stock::kPosted);
    QCOMPARE(shop.stock(QStringLiteral("A")).toDouble(), -4.0);
    QCOMPARE(
        shop.tdb.scalar(QStringLiteral("select 数量 from purd where 单据编号='JH2009110001'")).toDouble(),
        10.0);
    QCOMPARE(w.shownNumber(), target);
    QCOMPARE(grid->view()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void TestReceipts::afterPostingOrCopyingTheWindowStaysOnTheReceipt_data() {
    QTest::addColumn<bool>("copy");
    QTest::newRow("过账 of a new receipt the search does not list") << false;
    QTest::newRow("复制 of a receipt found by its number") << true;
}

// With the browse page current, the search narrows the list to one receipt: a number fragment for
// the copy case, or a supplier fragment that matches only sequence 0001 for the other.
void TestReceipts::afterPostingOrCopyingTheWindowStaysOnTheReceipt() {
    QFETCH(bool, copy);
    Shop shop;
    shop.good(QStringLiteral("A"), num(0));
    shop.counter(QStringLiteral("200911"), 3);
    shop.receipt(QStringLiteral("JH2009110001"), QStringLiteral("2009-11-01"));
    shop.line(QStringLiteral("JH2009110001"), QStringLiteral("A"), num(1));
    shop.receipt(QStringLiteral("JH2009110003"), QStringLiteral("2009-11-03"), {},
                 QStringLiteral("东方建材"));
    shop.line(QStringLiteral("JH2009110003"), QStringLiteral("A"), num(3));
    Window w(shop);
    ui::ScriptedDialogs dialogs;
    w.activate();
    auto* search = w.find<QLineEdit>("jhloc");
    w.find<QTabWidget>("jhpc")->setCurrentIndex(1);
    QTest::mouseClick(search, Qt::LeftButton);
    Window::typeKeys(copy ? QStringLiteral("110003") : QStringLiteral("华联"));
    QCOMPARE(w.receipts()->count(), 1);

    QString acted;
    if (copy) {
        Window::key(Qt::Key_C, Qt::AltModifier);
        QTRY_COMPARE(dialogs.messages(), QStringList{stock::kCopied});
        acted = QStringLiteral("JH2009110004");
    } else {
        // Alt+A adds a receipt that the search does not list, drawing 0004 from the counter at 3;
        // its supplier is then typed and Alt+U posts it.
        Window::key(Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(w.find<QTabWidget>("jhpc")->currentIndex(), 0);
        acted = w.shownNumber();
        QCOMPARE(acted, QStringLiteral("JH2009110004"));
        w.type("gysedit", QStringLiteral("新供应商"));
        Window::key(Qt::Key_U, Qt::AltModifier);
        QTRY_COMPARE(dialogs.messages(), QStringList{stock::kPostedDone});
    }
    // The window shows the receipt acted on; the search that would hide it is cleared.
    QCOMPARE(w.shownNumber(), acted);
    QCOMPARE(w.receipts()->text(QStringLiteral("单据编号")), acted);
    QVERIFY(search->text().isEmpty());
    QCOMPARE(w.receipts()->count(), 3);

    // The next 过账 acts on that receipt too, and on no other.
    dialogs.clear();
    // The next Alt+U acts on the same receipt: the copy is posted, raising A by the 3 of its line,
    // while the new receipt, which has no lines and is already posted, is refused as posted twice
    // and leaves A at 0.
    Window::key(Qt::Key_U, Qt::AltModifier);
    QTRY_COMPARE(dialogs.messages().size(), 1);
    QCOMPARE(dialogs.lastMessage(), copy ? stock::kPostedDone : stock::kPostedTwice);
    QCOMPARE(shop.status(acted).toString(), stock::kPosted);
    QVERIFY(shop.status(QStringLiteral("JH2009110001")).isNull());
    QVERIFY(shop.status(QStringLiteral("JH2009110003")).isNull());
    QCOMPARE(shop.stock(QStringLiteral("A")).toDouble(), copy ? 3.0 : 0.0);
}

// In each row Alt+key must commit the open cell editor before acting: save stores 12, post stores
// it and raises stock to 12, and copy stores it and copies the line into sequence 0002.
void TestReceipts::acceleratorsTakeTheCellBeingTyped_data() {
    QTest::addColumn<int>("accelerator");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("stock");
    QTest::newRow("保存") << int(Qt::Key_S) << stock::kSaved << 0.0;
    QTest::newRow("过账") << int(Qt::Key_U) << stock::kPostedDone << 12.0;
    QTest::newRow("复制") << int(Qt::Key_C) << stock::kCopied << 0.0;
}

void TestReceipts::acceleratorsTakeTheCellBeingTyped() {
    QFETCH(int, accelerator);
    QFETCH(QString, message);
    QFETCH(double, stock);
    Shop shop;
    shop.good(QStringLiteral("A"), num(0));
    shop.receipt(QStringLiteral("JH2009110001"), QStringLiteral("2009-11-01"));
    shop.line(QStringLiteral("JH2009110001"), QStringLiteral("A"), num(1));
    Window w(shop);
    ui::ScriptedDialogs dialogs;
    w.activate();
    w.clickCell(0, QStringLiteral("数量"));
    Window::typeKeys(QStringLiteral("12"));  // the cell editor is still open
    Window::key(Qt::Key(accelerator), Qt::AltModifier);
    QTRY_COMPARE(dialogs.messages(), QStringList{message});
    QCOMPARE(
        shop.tdb.scalar(QStringLiteral("select 数量 from purd where 单据编号='JH2009110001'")).toDouble(),
        12.0);
    QCOMPARE(shop.stock(QStringLiteral("A")).toDouble(), stock);
    if (accelerator == Qt::Key_C) QCOMPARE(shop.lines(QStringLiteral("JH2009110002")), 1);
}

// Return in 产地 moves to 备注, the last column. Return there wraps to 商品编号 on the same line, without
// adding a line or asking anything.
void TestReceipts::enterInTheLastColumnKeepsTheLine() {
    Shop shop;
    shop.receipt(QStringLiteral("JH2009110001"), QStringLiteral("2009-11-01"));
    shop.line(QStringLiteral("JH2009110001"), QStringLiteral("A"), num(1));
    shop.line(QStringLiteral("JH2009110001"), QStringLiteral("B"), num(2));
    Window w(shop);
    ui::ScriptedDialogs dialogs;
    w.activate();
    ui::DataGrid* grid = w.form->jhgrid();
    w.clickCell(0, QStringLiteral("产地"));
    Window::key(Qt::Key_Return);
    QCOMPARE(grid->currentField(), QStringLiteral("备注"));
    Window::typeKeys(QStringLiteral("急"));
    Window::key(Qt::Key_Return);
    QCOMPARE(grid->currentField(), QStringLiteral("商品编号"));
    QCOMPARE(w.lines()->currentRow(), 0);
    QCOMPARE(w.lines()->text(QStringLiteral("备注")), QStringLiteral("急"));
    QCOMPARE(w.lines()->text(QStringLiteral("商品编号")), QStringLiteral("A"));
    QVERIFY(dialogs.asked.empty());
}

// how picks the way of closing: 0 clicks 关闭, 1 sends Escape and 2 calls close(), as the window's X
// does.
void TestReceipts::closingWithUnsavedWorkAsks_data() {
    QTest::addColumn<QString>("change");  // "line", "header" or "nothing" (a new receipt nobody typed into)
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("how");  // 0 关闭, 1 Esc, 2 the window's X
    QTest::addColumn<bool>("closes");
    QTest::newRow("a line, Yes, 关闭") << "line" << int(Dialogs::Button::Yes) << 0 << true;
    QTest::newRow("a line, No, Esc") << "line" << int(Dialogs::Button::No) << 1 << true;
    QTest::newRow("the header, Cancel, X") << "header" << int(Dialogs::Button::Cancel) << 2 << false;
    QTest::newRow("the header, Yes, X") << "header" << int(Dialogs::Button::Yes) << 2 << true;
    QTest::newRow("a new receipt nobody typed into") << "nothing" << int(Dialogs::Button::Yes) << 0 << true;
}

void TestReceipts::closingWithUnsavedWorkAsks() {
    QFETCH(QString, change);
    QFETCH(int, answer);
    QFETCH(int, how);
    QFETCH(bool, closes);
    Shop shop;
    shop.receipt(QStringLiteral("JH2009110001"), QStringLiteral("2009-11-01"));
    shop.line(QStringLiteral("JH2009110001"), QStringLiteral("A"), num(1));
    Window w(shop);
    ui::ScriptedDialogs dialogs;
    w.activate();
    if (change == QLatin1String("line")) {
        w.clickCell(0, QStringLiteral("数量"));
        Window::typeKeys(QStringLiteral("9"));  // the cell editor is still open
    } else if (change == QLatin1String("header")) {
        w.type("gysedit", QStringLiteral("新供应商"));
    } else {
        Window::key(Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(w.receipts()->count(), 2);
    }
    // A receipt added but never typed into must close without any question, so no answer is
    // scripted for it.
    if (change != QLatin1String("nothing")) dialogs.answer(Dialogs::Button(answer));
    if (how == 0) {
        w.click("closeButton");
    } else if (how == 1) {
        // Focus goes to ckedit first, so that Escape goes to a plain edit of the window and not to
        // an open cell editor.
        w.find<QLineEdit>("ckedit")->setFocus();
        Window::key(Qt::Key_Escape);
    } else {
        w.form->close();
    }
    QCOMPARE(w.form->isVisible(), !closes);
    if (change == QLatin1String("nothing")) {
        QVERIFY(dialogs.asked.empty());
        // The added header is never stored, so only the original receipt remains.
        QCOMPARE(shop.tdb.count(QStringLiteral("purm")), 1);
        return;
    }
    QCOMPARE(dialogs.messages(), QStringList{ui::kSaveQuestion});
    // Yes stores the change, even one still in an open cell editor, and No discards it. Cancel
    // keeps the window open with the receipt dataset still modified.
    const bool stored = answer == int(Dialogs::Button::Yes);
    if (change == QLatin1String("line"))
        QCOMPARE(shop.tdb.scalar(QStringLiteral("select 数量 from purd")).toDouble(), stored ? 9.0 : 1.0);
    else
        QCOMPARE(shop.tdb.count(QStringLiteral("purm"), QStringLiteral("供应商='新供应商'")), stored ? 1 : 0);
    if (!closes) QVERIFY(w.receipts()->isModified());
}

QTEST_MAIN(TestReceipts)
#include "tst_receipts.moc"
