/*
 * Drives the delivery-note program's start-up, main window, rights checks, tips dialog, calculator
 * lookup and help document through Qt Test. Most tests build a Program fixture over a test
 * database and script answers through its dialog recorder `p.d`, whose `asked` list keeps every
 * question the program raised. They use onModal to act from inside named modal dialogs, then check
 * widgets and the rows written to the database. HelpFolder points the current directory at a
 * prepared folder for the help tests and puts it back when destroyed.
 */
#include "ProgramFixture.h"
#include "TestDatabase.h"
#include "app/Application.h"
#include "app/HelpWindow.h"
#include "app/Language.h"
#include "app/SystemActions.h"
#include "app/TForm1.h"
#include "data/DataHub.h"
#include "data/Environment.h"
#include "data/Sql.h"
#include "ui/DataGrid.h"
#include "ui/LookupButton.h"
#include "ui/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <functional>

using ui::ScriptedDialogs;

using namespace apptest;

// Qt Test runs the private slots in declaration order, and each `_data` slot feeds rows to the
// slot of the same name, which then runs once per row.
class TestApp : public QObject {
    Q_OBJECT
  private slots:
    void startUpOnAnEmptyCustomerTable();
    void leavingTheLoginEndsTheProgram();
    void missingDatabaseIsShownAndStartUpGoesOn();
    void tipsShownOnceAndSuppressedFromTheNextStart();
    void tipsFlagSetNeverShowsTips();
    void tipsCloseBoxDoesNotSave();
    void tipsStayAwayOnceWorkHasStarted();
    void activationResetsThePickerButKeepsTheDateText();
    void guardedOperations_data();
    void guardedOperations();
    void systemMenuAndHiddenButtons();
    void layoutOfTheMainWindow();
    void headerAndWordsFollowTheCustomer();
    void calculatorIsTheFirstFound();
    void helpDocument_data();
    void helpDocument();
    void helpFromTheSystemMenuInTheProgramsOwnWindow();
    void helpWindowFollowsLinks();
    void qtsOwnDialogsSpeakChinese();  // last: it sets the program's locale
};

// The two notes fall in different months, so the proposal must come from the later month's numbers
// only. The customer table stays empty, so the tree, the header and the messages stay empty.
void TestApp::startUpOnAnEmptyCustomerTable() {
    Program p;
    p.t.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), QStringLiteral("2009100001")},
                                       {QStringLiteral("日期"), QStringLiteral("2009年10月01日")}});
    p.t.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), QStringLiteral("2009110003")},
                                       {QStringLiteral("日期"), QStringLiteral("2009年11月02日")}});
    bool treeHookRan = false;
    // The hook is set before start because start calls it; it only records that start-up reached
    // the tree loading.
    p.form().loadCustomerTree = [&] { treeHookRan = true; };
    QVERIFY(p.start());
    app::TForm1& f = p.form();
    QVERIFY(f.isVisible());
    QVERIFY(treeHookRan);
    QCOMPARE(f.trv()->topLevelItemCount(), 0);
    QCOMPARE(f.pgc()->currentIndex(), 0);
    // The start date comes from the fixture, not from the notes, which are older.
    QCOMPARE(f.kp()->date(), QDate(2009, 11, 7));
    QCOMPARE(f.kpdate()->text(), QStringLiteral("2009年11月07日"));
    // After the greatest number of the month, whatever the dates of its notes.
    QCOMPARE(f.shdno()->text(), QStringLiteral("2009110004"));
    // Start-up records the year and month of the proposal in djno as six digits.
    QCOMPARE(p.t.scalar(QStringLiteral("select 送货单日期 from djno")).toString(), QStringLiteral("200911"));
    QCOMPARE(f.headerEdit(QStringLiteral("custname"))->text(), QString());
    // The note list shows every note, newest first.
    QCOMPARE(p.hub().shdTqry->count(), 2);
    // Newest first: the current row after opening is the later of the two notes.
    QCOMPARE(p.hub().shdTqry->text(QStringLiteral("送货单号")), QStringLiteral("2009110003"));
    QVERIFY(p.hub().sfhqry->isOpen());
    // Start-up does not wait for the tips, so either the timer is still running or it has already
    // ticked five times.
    QVERIFY(f.tipsTimer()->isActive() || f.tipsTicks() >= 5);
    QVERIFY(p.d.messages().isEmpty());
}

// Leaving the login makes start return false before the window is shown, the tips timer is started
// or a note number is proposed.
void TestApp::leavingTheLoginEndsTheProgram() {
    Program p;
    p.form();
    const ModalWatch watch = onModal(QStringLiteral("TloginForm"), [](QDialog* w) {
        QTest::mouseClick(child<QPushButton>(w, QStringLiteral("exitBtn")), Qt::LeftButton);
    });
    QVERIFY(!p.program->start());
    QVERIFY(!p.form().isVisible());
    QVERIFY(!p.form().tipsTimer()->isActive());
    QVERIFY(p.form().shdno()->text().isEmpty());
}

// With the program folder empty, no database is found. Building the form shows one critical
// message and leaves the hub disconnected, and the login then offers no users.
void TestApp::missingDatabaseIsShownAndStartUpGoesOn() {
    Program p;
    QTemporaryDir empty;
    // The lambda holds `empty` by reference, so the folder must exist for as long as the
    // environment asks for it.
    data::env().programDir = [&] { return empty.path(); };
    p.form();
    QCOMPARE(p.d.messages().size(), 1);
    QCOMPARE(p.d.asked.front().icon, ui::Dialogs::Icon::Critical);
    QVERIFY(!p.hub().isConnected());
    const ModalWatch watch = onModal(QStringLiteral("TloginForm"), [&](QDialog* w) {
        // No connection means no user names to list.
        QCOMPARE(child<QComboBox>(w, QStringLiteral("UID"))->count(), 0);
        QTest::mouseClick(child<QPushButton>(w, QStringLiteral("exitBtn")), Qt::LeftButton);
    });
    QVERIFY(!p.program->start());
}

void TestApp::tipsShownOnceAndSuppressedFromTheNextStart() {
    Program p;
    // The last argument becomes the user's 提示 flag; 0 lets the tips appear.
    const qint64 id = addUser(p.t, QStringLiteral("新手"), QStringLiteral("操作"), 0);
    int shown = 0;
    const ModalWatch watch = onModal(QStringLiteral("TtsForm"), [&](QDialog* w) {
        ++shown;
        QCOMPARE(w->windowTitle(), QStringLiteral("说明"));
        auto* box = child<QCheckBox>(w, QStringLiteral("CheckBox1"));
        QCOMPARE(box->text(), QStringLiteral("下次不再提示"));
        QVERIFY(!box->isChecked());
        box->setChecked(true);
        QTest::mouseClick(child<QPushButton>(w, QStringLiteral("okBtn")), Qt::LeftButton);
    });
    QVERIFY(p.start(QStringLiteral("新手")));
    // QTRY_COMPARE spins the event loop until the timer-driven dialog has opened and been handled,
    // or the macro's timeout passes.
    QTRY_COMPARE(shown, 1);
    QTRY_VERIFY(!p.form().tipsTimer()->isActive());
    // Five ticks have passed by the time the tips open and the timer stops.
    QCOMPARE(p.form().tipsTicks(), 5);
    QCOMPARE(
        p.t.scalar(QStringLiteral("select 提示 from usertable where id = :id"), {{QStringLiteral("id"), id}})
            .toInt(),
        1);
    // A timer left running would have room to fire again in these 30 ms and raise `shown` to 2.
    QTest::qWait(30);
    QCOMPARE(shown, 1);  // the timer stays off
}

// A clerk who starts typing a quantity right after the login keeps every keystroke: the tips, which
// would open by themselves in the middle of the typing, stay away once work has started.
void TestApp::tipsStayAwayOnceWorkHasStarted() {
    Program p;
    addUser(p.t, QStringLiteral("新手"), QStringLiteral("操作"), 0);
    const QString customer = QStringLiteral("东方商场");
    p.t.insert(QStringLiteral("cust"), {{QStringLiteral("客户名称"), customer}});
    p.t.insert(QStringLiteral("cust_sp"), {{QStringLiteral("客户名称"), customer},
                                           {QStringLiteral("商品编号"), QStringLiteral("A1")},
                                           {QStringLiteral("售价"), 2.5}});
    // 24 × 3600 × 1000 = 86,400,000 ms, so the real timer cannot fire while the test runs.
    data::env().tipsIntervalMs = 24 * 3600 * 1000;  // the test gives the ticks itself
    int shown = 0;
    const ModalWatch watch = onModal(QStringLiteral("TtsForm"), [&](QDialog* w) {
        ++shown;
        QTest::mouseClick(child<QPushButton>(w, QStringLiteral("okBtn")), Qt::LeftButton);
    });
    QVERIFY(p.start(QStringLiteral("新手")));
    QVERIFY(p.activateMainWindow());
    app::TForm1& f = p.form();
    // Four ticks, one short of the five after which the tips would open.
    for (int i = 0; i < 4; ++i) f.tipsTick();

    QTableView* view = f.hgrid()->view();
    int quantity = 0;
    while (f.hgrid()->columns()[quantity].field != QStringLiteral("数量")) ++quantity;
    // This customer has one list row, A1 at row 0; clicking its quantity cell starts the editing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(0, quantity)).center());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1);
    // The fifth tick arrives while the cell editor is open: no dialog, and the timer is switched
    // off.
    f.tipsTick();  // the fifth
    QCOMPARE(shown, 0);
    QVERIFY(!f.tipsTimer()->isActive());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The keys 1 and 0 go into the same editor, giving 10, and Return stores it.
    QCOMPARE(p.t.scalar(QStringLiteral("select 数量 from cust_sp")).toDouble(), 10.0);
    // The flag is unchanged: the tips come again at the next start.
    QCOMPARE(p.t.scalar(QStringLiteral("select 提示 from usertable where 用户 = '新手'")).toInt(), 0);
}

// With the flag set, the timer ends without ever opening the tips dialog.
void TestApp::tipsFlagSetNeverShowsTips() {
    Program p;  // the delivered user has 提示 set
    bool shown = false;
    const ModalWatch watch = onModal(QStringLiteral("TtsForm"), [&](QDialog* w) {
        shown = true;
        // Rejecting only keeps a wrongly shown dialog from blocking the test; `shown` still
        // reports it.
        w->reject();
    });
    QVERIFY(p.start());
    QTRY_VERIFY(!p.form().tipsTimer()->isActive());
    QTest::qWait(30);
    QVERIFY(!shown);
}

// The box is ticked but the dialog is left through the close box; only OK stores the flag, so it
// stays 0.
void TestApp::tipsCloseBoxDoesNotSave() {
    Program p;
    const qint64 id = addUser(p.t, QStringLiteral("新手"), QStringLiteral("操作"), 0);
    bool shown = false;
    const ModalWatch watch = onModal(QStringLiteral("TtsForm"), [&](QDialog* w) {
        shown = true;
        child<QCheckBox>(w, QStringLiteral("CheckBox1"))->setChecked(true);
        w->reject();  // the close box
    });
    QVERIFY(p.start(QStringLiteral("新手")));
    QTRY_VERIFY(shown);
    // The database is read only after the dialog is gone, so any save made on closing would
    // already show.
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(
        p.t.scalar(QStringLiteral("select 提示 from usertable where id = :id"), {{QStringLiteral("id"), id}})
            .toInt(),
        0);
}

// Showing and closing the About dialog runs the window's activation. That resets the picker to the
// start date but keeps the typed date text, reopens the closed query and keeps the customer list
// the same length.
void TestApp::activationResetsThePickerButKeepsTheDateText() {
    Program p;
    QVERIFY(p.start());
    app::TForm1& f = p.form();
    // Choosing in the picker writes its text into kpdate.
    f.kp()->choose(QDate(2009, 12, 24));
    QCOMPARE(f.kpdate()->text(), QStringLiteral("2009年12月24日"));
    // Closed here so the activation can be seen reopening it.
    p.hub().skhqry->close();
    const int customers = p.hub().sele_qry->count();
    const ModalWatch watch = onModal(QStringLiteral("TAboutForm"), [](QDialog* w) {
        QCOMPARE(w->windowTitle(), QStringLiteral("关于"));
        QTest::mouseClick(child<QPushButton>(w, QStringLiteral("okBtn")), Qt::LeftButton);
    });
    // The popup answer is scripted before the click, because the system button asks through the
    // recorder.
    p.d.answerPopup(QStringLiteral("关于"));
    QTest::mouseClick(child<QPushButton>(&f, QStringLiteral("xtBtn")), Qt::LeftButton);
    QCOMPARE(f.kp()->date(), QDate(2009, 11, 7));
    QCOMPARE(f.kpdate()->text(), QStringLiteral("2009年12月24日"));
    QVERIFY(p.hub().skhqry->isOpen());  // what was closed is opened again
    QCOMPARE(p.hub().sele_qry->count(), customers);
}

// Each row gives a right and whether it unlocks the guarded operations; the empty string stands
// for a user with no right at all.
void TestApp::guardedOperations_data() {
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("管理") << QStringLiteral("管理") << true;
    QTest::newRow("财务") << QStringLiteral("财务") << true;
    QTest::newRow("操作") << QStringLiteral("操作") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestApp::guardedOperations() {
    QFETCH(QString, right);
    QFETCH(bool, allowed);
    Program p;
    // The flag argument 1 keeps the tips dialog from opening among the clicks.
    addUser(p.t, QStringLiteral("某人"), right, 1);
    QVERIFY(p.start(QStringLiteral("某人")));
    app::TForm1& f = p.form();
    const QString refusal = QStringLiteral("您没有权限使用此功能！");
    // Each guarded button with the items its popup offers, joined by |.
    const QList<std::pair<QString, QString>> buttons = {
        {QStringLiteral("jhrkBtn"), QStringLiteral("进货入库|库存报警查询")},
        {QStringLiteral("tjbbBtn"), QStringLiteral("送货单统计|利润统计")}};
    for (const auto& [name, items] : buttons) {
        // Cleared per button, so the size check sees only this click's question.
        p.d.clear();
        QTest::mouseClick(child<QPushButton>(&f, name), Qt::LeftButton);
        // Exactly one question: the popup when allowed, the warning otherwise.
        QCOMPARE(p.d.asked.size(), size_t(1));
        if (allowed) {
            QCOMPARE(p.d.asked.front().kind, QStringLiteral("popup"));
            QCOMPARE(p.d.asked.front().caption, items);
        } else {
            QCOMPARE(p.d.messages(), QStringList{refusal});
            QCOMPARE(p.d.asked.front().icon, ui::Dialogs::Icon::Warning);
        }
    }
    QList<bool> catalogOpened;  // withPurchasePrices of every opening
    // The hook records the prices flag in place of opening the catalog window.
    f.openCatalogHook = [&](bool withPrices) { catalogOpened << withPrices; };
    p.d.clear();
    child<QAction>(&f, QStringLiteral("spItem"))->trigger();  // "货品资料"
    QCOMPARE(p.d.messages(), allowed ? QStringList{} : QStringList{refusal});
    QCOMPARE(catalogOpened, allowed ? QList<bool>{true} : QList<bool>{});
    // Each refusal is logged with what was refused and who asked.
    QStringList logged;
    // Read in id order, so the entries follow the order of the refusals above.
    for (const QVariantMap& row :
         data::rows(p.t.db(), data::Statement{"select 用户, 内容 from userlog order by id"}))
        logged << row.value("用户").toString() + QStringLiteral("|") + row.value("内容").toString();
    const auto refused = [&](const char* what) {
        return QStringLiteral("某人|被拒绝：") + QString::fromUtf8(what) + QStringLiteral("：") + refusal;
    };
    const QStringList expected =
        allowed ? QStringList{} : QStringList{refused("进货入库"), refused("统计报表"), refused("货品资料")};
    QCOMPARE(logged, expected);
    // "&M商品" is open to everyone: the plain catalog.
    p.d.clear();
    catalogOpened.clear();
    // spBtn works for every row, the empty right included, and opens the catalog without purchase
    // prices.
    QTest::mouseClick(child<QPushButton>(&f, QStringLiteral("spBtn")), Qt::LeftButton);
    QVERIFY(p.d.messages().isEmpty());
    QCOMPARE(catalogOpened, QList<bool>{false});
}

// Both the system button and the help button raise the same popup. 用户管理 opens the administration
// window, and the exit button sits out of sight yet still closes the window when clicked.
void TestApp::systemMenuAndHiddenButtons() {
    Program p;
    QVERIFY(p.start());
    app::TForm1& f = p.form();
    const QString items = QStringLiteral("帮助|用户管理|公司资料|货品资料|计算器|关于");  // never "车牌资料"
    QTest::mouseClick(child<QPushButton>(&f, QStringLiteral("xtBtn")), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(&f, QStringLiteral("helpBtn")), Qt::LeftButton);  // "&H 帮助"
    // Exactly two questions, both popups, and nothing else.
    QCOMPARE(p.d.asked.size(), size_t(2));
    for (const auto& a : p.d.asked) {
        QCOMPARE(a.kind, QStringLiteral("popup"));
        QCOMPARE(a.caption, items);
    }
    // "用户管理" opens the administration window for anyone; closing it runs the activation.
    const ModalWatch watch = onModal(QStringLiteral("TepassForm"), [](QDialog* w) {
        QCOMPARE(w->windowTitle(), QStringLiteral("增加用户、设置权限、密码"));
        QTest::mouseClick(child<QPushButton>(w, QStringLiteral("closeBtn")), Qt::LeftButton);
    });
    p.d.answerPopup(QStringLiteral("用户管理"));
    QTest::mouseClick(child<QPushButton>(&f, QStringLiteral("xtBtn")), Qt::LeftButton);
    // Closing the administration window leaves no modal behind.
    QVERIFY(!QApplication::activeModalWidget());

    auto* exitBtn = child<QPushButton>(&f, QStringLiteral("exitBtn"));
    QCOMPARE(exitBtn->text(), QStringLiteral("&X 退出"));
    QVERIFY(exitBtn->y() >=
            child<QWidget>(&f, QStringLiteral("bottompan"))->height());  // below the visible edge
    QTest::mouseClick(exitBtn, Qt::LeftButton);
    QVERIFY(!f.isVisible());
}

// Built and shown without start, at a fixed 1024 × 694, so the pixel positions below are exact.
void TestApp::layoutOfTheMainWindow() {
    Program p;
    app::TForm1& f = p.form();
    f.resize(1024, 694);
    f.show();
    QCOMPARE(f.windowTitle(), QStringLiteral("Tarvel送货单打印管理软件 V1.9 专业版"));
    QCOMPARE(child<QWidget>(&f, QStringLiteral("leftpan"))->width(), 225);
    QCOMPARE(f.pgc()->tabText(0), QStringLiteral("客户送货清单"));
    QCOMPARE(f.pgc()->tabText(1), QStringLiteral("客户送货单"));
    // At this width the tab bar's left edge sits 637 pixels from the form's left.
    QCOMPARE(child<QWidget>(&f, QStringLiteral("tabbar"))->mapTo(&f, QPoint(0, 0)).x(), 637);
    QCOMPARE(child<QWidget>(&f, QStringLiteral("titlepan"))->height(), 105);

    const QList<std::pair<const char*, const char*>> buttons = {
        {"tjBtn", "&F同级"},          {"cjBtn", "&N次级"},        {"gmBtn", "&C改名"},
        {"scBtn", "&D删除"},          {"jhrkBtn", "进货入库&J"},  {"tjbbBtn", "统计报表 &R"},
        {"xtBtn", "系统 &S"},         {"gbBtn", "关闭 &X"},       {"prnBtn", "送货单打印&P"},
        {"laterBtn", "以后打印&L"},   {"helpBtn", "&H 帮助"},     {"spBtn", "&M商品"},
        {"BitBtn6", "送货单操作 &E"}, {"BitBtn7", "送货单打印&P"}};
    for (const auto& [name, text] : buttons)
        QCOMPARE(child<QPushButton>(&f, QString::fromLatin1(name))->text(), QString::fromUtf8(text));
    // The widgets are only looked up; child is relied on to fail the test when a name is missing.
    for (const char* name : {"shdno",  "kpdate", "fhedit", "custname", "shcp",    "ywy",    "shdz",
                             "kdr",    "lxdh",   "bz",     "jedx",     "locedit", "rqedit", "TqEdit",
                             "khedit", "cpedit", "ztedit", "qhedit",   "kdedit",  "ywedit"})
        child<QLineEdit>(&f, QString::fromLatin1(name));
    for (const char* name : {"sfh", "cpno", "sywy", "skdr", "skh", "scp", "szt", "sqh", "skd", "syw"})
        child<ui::LookupButton>(&f, QString::fromLatin1(name));
    child<ui::DateButton>(&f, QStringLiteral("kp"));

    // Collects each grid's field names in column order.
    const auto fields = [](const ui::DataGrid* g) {
        QStringList l;
        for (const auto& c : g->columns()) l << c.field;
        return l;
    };
    QCOMPARE(fields(f.hgrid()),
             QStringLiteral("商品编号 名称 类别 规格型号 单位 数量 售价 折扣 金额 产地 备注").split(' '));
    QCOMPARE(fields(f.shdgrid()),
             QStringLiteral("日期 送货单号 客户名称 状态 总金额 签回人员 签回时间 送货车牌 送货地址 "
                            "发货方式 联系电话 开单人员 业务员 录入人员 录入时间 备注 打印次数")
                 .split(' '));
    QCOMPARE(fields(f.cpgrid()),
             QStringLiteral("商品编号 名称 单位 数量 售价 折扣 金额 类别 规格型号 产地 备注").split(' '));
    // Titles differ from field names, so they are checked apart from the field list.
    QCOMPARE(f.hgrid()->columnTitle(QStringLiteral("数量")), QStringLiteral("送货数量"));
    QCOMPARE(f.hgrid()->columnTitle(QStringLiteral("商品编号")), QStringLiteral("货品编号"));
    QCOMPARE(f.cpgrid()->columnTitle(QStringLiteral("折扣")), QStringLiteral("折扣(%)"));
    QVERIFY(f.shdgrid()->isReadOnly());
    QCOMPARE(f.shdgrid()->toolTip(), QStringLiteral("按 每栏标题 可以排序"));
    QStringList lineMenu;
    for (QAction* a : f.lineMenu()->actions()) lineMenu << a->text();
    QCOMPARE(lineMenu, QStringList({QStringLiteral("增加"), QStringLiteral("修改"), QStringLiteral("删除")}));
    QVERIFY(!child<QAction>(&f, QStringLiteral("cpItem"))->isVisible());
}

// The header edits copy the current customer's fields, and jedx spells out the list's total amount
// in words.
void TestApp::headerAndWordsFollowTheCustomer() {
    Program p;
    p.t.insert(QStringLiteral("cust"), {{QStringLiteral("客户名称"), QStringLiteral("东方商场")},
                                        {QStringLiteral("送货地址"), QStringLiteral("人民路8号")},
                                        {QStringLiteral("联系电话"), QStringLiteral("88886666")},
                                        {QStringLiteral("送货车牌"), QStringLiteral("浙A12345")},
                                        {QStringLiteral("开单人员"), QStringLiteral("小王")},
                                        {QStringLiteral("业务员"), QStringLiteral("老李")},
                                        {QStringLiteral("发货方式"), QStringLiteral("送货")},
                                        {QStringLiteral("备注"), QStringLiteral("周末不收货")}});
    for (double amount : {1.005, 2.0})
        p.t.insert(QStringLiteral("cust_sp"), {{QStringLiteral("客户名称"), QStringLiteral("东方商场")},
                                               {QStringLiteral("商品编号"), QString::number(amount)},
                                               {QStringLiteral("金额"), amount}});
    QVERIFY(p.start());
    app::TForm1& f = p.form();
    const QList<std::pair<const char*, const char*>> expected = {
        {"custname", "东方商场"}, {"shdz", "人民路8号"}, {"lxdh", "88886666"}, {"shcp", "浙A12345"},
        {"kdr", "小王"},          {"ywy", "老李"},       {"fhedit", "送货"},   {"bz", "周末不收货"}};
    for (const auto& [name, text] : expected)
        QCOMPARE(f.headerEdit(QString::fromLatin1(name))->text(), QString::fromUtf8(text));
    // 1.005 + 2.0 = 3.005, shown as 3.01 in words: the half fen is rounded up.
    QCOMPARE(f.jedx()->text(), QStringLiteral("人民币叁圆零壹分"));
    p.hub().seledt_qry->setField(QStringLiteral("金额"), 10.0);  // the first row 1.005 -> 10
    // After the edit the total is 10 + 2 = 12, a whole number, hence 整.
    QCOMPARE(f.jedx()->text(), QStringLiteral("人民币壹拾贰圆整"));
    // A change to the customer row reaches its header edit at once.
    p.hub().sele_qry->setField(QStringLiteral("备注"), QStringLiteral("随时"));
    QCOMPARE(f.headerEdit(QStringLiteral("bz"))->text(), QStringLiteral("随时"));
}

// An empty folder yields no calculator. With both programs in one folder the result is galculator,
// though xcalc was written first, so creation order does not decide.
void TestApp::calculatorIsTheFirstFound() {
    QTemporaryDir dir;
    const auto makeProgram = [&](const QString& name) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        // The owner-execute bit is what makes the file count as a program.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    };
    QTemporaryDir empty;
    QVERIFY(app::findCalculator({empty.path()}).isEmpty());
    makeProgram(QStringLiteral("xcalc"));
    makeProgram(QStringLiteral("galculator"));
    QCOMPARE(app::findCalculator({dir.path()}), dir.filePath(QStringLiteral("galculator")));

    ScriptedDialogs d;
    // Scripts the start as succeeding; startCalculator then asks to start the found path through
    // the recorder.
    d.answerStart(true);
    app::startCalculator({dir.path()});
    QCOMPARE(d.asked.size(), size_t(1));
    QCOMPARE(d.asked.front().kind, QStringLiteral("startProgram"));
    QCOMPARE(d.asked.front().text, dir.filePath(QStringLiteral("galculator")));

    d.clear();
    // With no calculator found, it shows one message instead of starting anything.
    app::startCalculator({empty.path()});
    QCOMPARE(d.messages().size(), 1);
    QVERIFY(d.lastMessage().contains(QStringLiteral("没有找到计算器")));
}

namespace {

// The current directory set to a fresh folder holding the help document as `kind` says: "delivered"
// (ours: HTML under the .doc name), "word" (a real Word file's first bytes) or "none".
struct HelpFolder {
    QTemporaryDir dir;
    // Read before the constructor body changes the current directory, so it holds the directory to
    // go back to.
    QString saved = QDir::currentPath();
    explicit HelpFolder(const QString& kind) {
        QDir::setCurrent(dir.path());
        const QString path = dir.filePath(app::kHelpDocument);
        if (kind == QLatin1String("delivered"))
            QFile::copy(QStringLiteral(TRFP_SOURCE_DIR "/docs/") + app::kHelpDocument, path);
        if (kind == QLatin1String("word")) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(504, '\0'));
        }
    }
    ~HelpFolder() {
        // Deletes any help window this test opened, so the next test's current() starts out null.
        if (app::HelpWindow* w = app::HelpWindow::current()) delete w;
        QDir::setCurrent(saved);
    }
    QString document() const { return dir.filePath(app::kHelpDocument); }
};

}  // namespace

void TestApp::helpDocument_data() {
    QTest::addColumn<QString>("document");     // see HelpFolder
    QTest::addColumn<QString>("application");  // the desktop's application for .doc ("": none)
    QTest::addColumn<bool>("starts");          // whether handing the file over works
    QTest::addColumn<QString>("shown");        // "desktop", "window", or the start of the message
    const QString writer = QStringLiteral("libreoffice-writer.desktop");
    QTest::newRow("no document") << QString("none") << writer << true << QString("找不到帮助文档");
    QTest::newRow("the desktop opens .doc") << QString("delivered") << writer << true << QString("desktop");
    // With no desktop application, or one that fails, the program shows the document in its own
    // window.
    QTest::newRow("nothing opens .doc") << QString("delivered") << QString() << false << QString("window");
    QTest::newRow("the application fails") << QString("delivered") << writer << false << QString("window");
    // A real Word file cannot be shown in the program's own window, so only a message remains.
    QTest::newRow("a Word file, nothing opens it")
        << QString("word") << QString() << false << QString("没有可以打开帮助文档");
}

void TestApp::helpDocument() {
    QFETCH(QString, document);
    QFETCH(QString, application);
    QFETCH(bool, starts);
    QFETCH(QString, shown);
    HelpFolder folder(document);
    ScriptedDialogs d;
    // Scripts both questions the opening may ask: which application takes the document type, and
    // whether handing the file over works.
    d.answerDefaultApplication(application).answerOpenUrl(starts);
    app::openHelpDocument();
    app::HelpWindow* w = app::HelpWindow::current();
    if (shown == QLatin1String("desktop")) {
        QVERIFY(!w);
        QCOMPARE(d.asked.size(), size_t(2));
        QCOMPARE(d.asked[0].kind, QStringLiteral("defaultApplication"));
        QCOMPARE(d.asked[0].text, app::kHelpDocumentType);
        QCOMPARE(d.asked[1].kind, QStringLiteral("openUrl"));
        // The handed-over URL is compared as an absolute local path.
        QCOMPARE(QUrl(d.asked[1].text).toLocalFile(), QFileInfo(folder.document()).absoluteFilePath());
    } else if (shown == QLatin1String("window")) {
        QVERIFY(d.messages().isEmpty());
        QVERIFY(w && w->isVisible());
        QVERIFY(!w->isModal());
        QCOMPARE(w->windowTitle(), QStringLiteral("帮助 - Tarvel送货单打印管理软件 使用说明"));
        const QString text = w->browser()->toPlainText();
        QVERIFY(text.contains(QStringLiteral("Tarvel送货单打印管理软件 V1.9 专业版 使用说明")));
        QVERIFY(!text.contains(QStringLiteral("<h1>")));  // read as HTML, not shown as its source
        // Asked again: the same window, to the front.
        app::openHelpDocument();
        QCOMPARE(app::HelpWindow::current(), w);
        // Closing through closeBtn ends the window; QTRY waits in case the deletion is deferred.
        QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("closeBtn")), Qt::LeftButton);
        QTRY_VERIFY(!app::HelpWindow::current());
    } else {
        QVERIFY(!w);
        QCOMPARE(d.messages().size(), 1);
        // The message is printed when the check fails.
        QVERIFY2(d.lastMessage().startsWith(shown), qPrintable(d.lastMessage()));
        QVERIFY(d.lastMessage().contains(app::kHelpDocument));
    }
}

// The folder is set up after start, so the document is looked for in the current directory at
// click time, not at start.
void TestApp::helpFromTheSystemMenuInTheProgramsOwnWindow() {
    Program p;
    QVERIFY(p.start());
    HelpFolder folder(QStringLiteral("delivered"));
    p.d.answerPopup(QStringLiteral("帮助"));  // and the desktop has nothing for .doc (unscripted)
    QTest::mouseClick(child<QPushButton>(&p.form(), QStringLiteral("xtBtn")), Qt::LeftButton);
    app::HelpWindow* w = app::HelpWindow::current();
    QVERIFY(w && w->isVisible());
    QVERIFY(w->browser()->toPlainText().contains(QStringLiteral("使用说明")));
    QVERIFY(p.d.messages().isEmpty());
}

// The file carries HTML under a .doc name, with an anchor pushed 3000 pixels down and an outside
// link. The inside link scrolls the browser without asking anything, while the outside one goes to
// the desktop through openUrl.
void TestApp::helpWindowFollowsLinks() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("help.doc"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(
        "<html><body><a href=\"#later\">on</a><p style=\"margin-top:3000px\"><a name=\"later\">later</a></p>"
        "<a href=\"https://example.com/more\">more</a></body></html>");
    f.close();
    ScriptedDialogs d;
    app::HelpWindow w;
    QVERIFY(w.load(path));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    emit w.browser()->anchorClicked(QUrl(QStringLiteral("#later")));  // within the document
    QVERIFY(d.asked.empty());
    // Only the scroll to the far anchor can move the scroll bar off 0.
    QVERIFY(w.browser()->verticalScrollBar()->value() > 0);
    emit w.browser()->anchorClicked(QUrl(QStringLiteral("https://example.com/more")));  // to the desktop
    QCOMPARE(d.asked.size(), size_t(1));
    QCOMPARE(d.asked[0].kind, QStringLiteral("openUrl"));
    QCOMPARE(d.asked[0].text, QStringLiteral("https://example.com/more"));
}

// Qt's own dialogs (files, printing, page setup, message buttons) and the calendar of the date pickers
// are Chinese.
void TestApp::qtsOwnDialogsSpeakChinese() {
    // installChinese reports true once the translations are installed; the lines below check them
    // and the locale.
    QVERIFY(app::installChinese(*QCoreApplication::instance()));
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("查找范围："));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    QCOMPARE(QCoreApplication::translate("QPageSetupWidget", "Portrait"), QStringLiteral("纵向"));
    QCOMPARE(QLocale().monthName(12), QStringLiteral("十二月"));
    QCOMPARE(QLocale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
}

// QTEST_MAIN builds the QApplication and runs the slots; the moc include is needed because the
// Q_OBJECT class sits in this .cpp.
QTEST_MAIN(TestApp)
#include "tst_app.moc"
