// The entry tab as a fast clerk uses it: clicking a cell and typing at once, accelerators while a cell
// editor is open, new rows nobody typed into, a refused number, a drop-down's pick, and closing the
// program with unsaved work. Every value the clerk can see ends up where it belongs, or is asked about.
#include "ProgramFixture.h"
#include "TypeText.h"
#include "stock/TSpForm.h"
#include "ui/DataGrid.h"
#include "ui/EditProtocol.h"
#include "ui/LookupButton.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

using namespace apptest;

namespace {

const QString kEast = QStringLiteral("东方商场");
const QString kWest = QStringLiteral("西湖超市");

// Two customers; the first one's list holds three goods, the second one's one.
struct EntryTab : Program {
    EntryTab(bool withCustomers = true) {
        if (withCustomers) {
            t.insert("cust", {{"客户名称", kEast}, {"发货方式", "送货"}});
            t.insert("cust", {{"客户名称", kWest}});
            for (const char* code : {"A1", "A2", "A3"}) listRow(kEast, code);
            listRow(kWest, "B1");
        }
        for (const char* code : {"A1", "A2", "A3", "B1", "C1"})
            t.insert(
                "sp",
                {{"商品编号", code}, {"名称", QStringLiteral("货品") + code}, {"售价", 2.5}, {"库存", 100}});
        QVERIFY(start());
        QVERIFY(activateMainWindow());
    }
    void listRow(const QString& customer, const char* code) {
        t.insert("cust_sp", {{"客户名称", customer},
                             {"商品编号", code},
                             {"名称", QStringLiteral("货品") + code},
                             {"售价", 2.5}});
    }

    ui::DataGrid* grid() { return form().hgrid(); }
    QTableView* view() { return grid()->view(); }
    int column(const QString& field) {
        for (int c = 0; c < grid()->columns().size(); ++c)
            if (grid()->columns()[c].field == field) return c;
        return -1;
    }
    QPoint cell(int row, const QString& field) {
        return view()->visualRect(view()->model()->index(row, column(field))).center();
    }
    void click(int row, const QString& field) {
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, cell(row, field));
    }
    QLineEdit* editor() { return qobject_cast<QLineEdit*>(view()->indexWidget(view()->currentIndex())); }
    void key(QWidget* w, Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(w, k, m); }
    // Where the keyboard goes: the open editor, or the focused widget.
    QWidget* keyboard() { return QApplication::focusWidget(); }
    // Each key goes where the keyboard is at that moment, as a real keyboard's do.
    void type(const QString& text) {
        for (const QChar c : text) typeText(keyboard(), QString(c));
    }

    QVariant stored(const QString& customer, const char* code, const char* field) {
        return t.scalar(
            QStringLiteral("select \"%1\" from cust_sp where 客户名称=:c and 商品编号=:g").arg(field),
            {{"c", customer}, {"g", QString::fromLatin1(code)}});
    }
    int listRows() { return t.count("cust_sp"); }
    QTreeWidgetItem* treeItem(const QString& name) {
        const auto items = form().trv()->findItems(name, Qt::MatchRecursive);
        return items.isEmpty() ? nullptr : items.first();
    }
    void clickCustomer(const QString& name) {
        QTreeWidget* tree = form().trv();
        QTreeWidgetItem* item = treeItem(name);
        QVERIFY(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        QCOMPARE(hub().sele_qry->text("客户名称"), name);
    }
    // An accelerator on a push button clicks about 100 ms later (animateClick): wait for its outcome.
    void accelerator(Qt::Key k) { QTest::keyClick(keyboard(), k, Qt::AltModifier); }
};

}  // namespace

class TestEntryTyping : public QObject {
    Q_OBJECT
  private slots:
    void typingRightAfterAClickGoesIntoTheClickedCell();
    void accelerators_data();
    void accelerators();
    void untouchedNewRowIsNeverStored_data();
    void untouchedNewRowIsNeverStored();
    void withoutCustomersTheListTakesNoRow();
    void dropDownPickIsStored();
    void refusedNumberKeepsItsCell();
    void downAfterAPickAddsARow();
    void proposalFollowsOtherWorkstations();
    void closingWithUnsavedWorkAsks_data();
    void closingWithUnsavedWorkAsks();
};

void TestEntryTyping::typingRightAfterAClickGoesIntoTheClickedCell() {
    EntryTab e;
    QCOMPARE(e.hub().sele_qry->text("客户名称"), kEast);
    // Into another row: the digits land in the clicked row, none in the row that was current.
    e.click(1, "数量");
    e.type("12");
    e.key(e.keyboard(), Qt::Key_Return);
    QCOMPARE(e.stored(kEast, "A2", "数量").toDouble(), 12.0);
    QVERIFY(e.stored(kEast, "A1", "数量").isNull());
    // Into the current row (Enter moved on to it), then past the time after which a click on a selected
    // cell would open its delayed editor over the one being typed into.
    QCOMPARE(e.hub().seledt_qry->currentRow(), 2);
    e.click(2, "数量");
    e.type("7");
    QTest::qWait(QApplication::doubleClickInterval() + 150);
    e.type("5");
    e.key(e.keyboard(), Qt::Key_Return);
    QCOMPARE(e.stored(kEast, "A3", "数量").toDouble(), 75.0);
    QCOMPARE(e.stored(kEast, "A3", "金额").toDouble(), 187.5);
}

void TestEntryTyping::accelerators_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("status");
    QTest::newRow("以后打印&L") << int(Qt::Key_L) << QStringLiteral("未打印");
    // The print window is closed without printing: the note stays unprinted.
    QTest::newRow("送货单打印&P") << int(Qt::Key_P) << QStringLiteral("未打印");
}

void TestEntryTyping::accelerators() {
    QFETCH(int, key);
    QFETCH(QString, status);
    EntryTab e;
    const ModalWatch printWindow = onModal("TSprnForm", [](QDialog* w) { w->reject(); });
    e.click(2, "数量");
    e.type("3");
    QVERIFY(e.editor());  // the quantity is still in the cell editor
    e.accelerator(Qt::Key(key));
    QTRY_COMPARE(e.t.count("shd"), 1);
    QCOMPARE(e.t.scalar("select 状态 from shd").toString(), status);
    QCOMPARE(e.t.scalar("select 商品编号 from shdsp").toString(), QStringLiteral("A3"));
    const QVariant quantity = e.t.scalar("select 数量 from shdsp");  // stored as a number
    QCOMPARE(quantity.typeId(), int(QMetaType::Double));
    QCOMPARE(quantity.toDouble(), 3.0);
    QCOMPARE(e.t.scalar("select 总金额 from shd").toDouble(), 7.5);
    QVERIFY(!e.d.messages().contains(QStringLiteral("送货数量不能为零!")));
    QVERIFY(e.stored(kEast, "A3", "数量").isNull());  // the list is emptied for the next delivery
}

void TestEntryTyping::untouchedNewRowIsNeverStored_data() {
    QTest::addColumn<QString>("action");
    for (const char* action : {"Enter", "another customer", "以后打印", "other tab"})
        QTest::newRow(action) << action;
}

void TestEntryTyping::untouchedNewRowIsNeverStored() {
    QFETCH(QString, action);
    EntryTab e;
    e.click(2, "名称");
    e.key(e.view(), Qt::Key_Down);
    QCOMPARE(e.hub().seledt_qry->count(), 4);  // a new row to type into
    if (action == "Enter") e.key(e.view(), Qt::Key_Return);
    if (action == "another customer") e.clickCustomer(kWest);
    if (action == "以后打印") {
        e.accelerator(Qt::Key_L);
        QTRY_VERIFY(e.d.messages().contains(QStringLiteral("送货数量不能为零!")));
    }
    if (action == "other tab") e.key(e.form().pgc(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(e.listRows(), 4);
    QCOMPARE(e.t.count("cust_sp", "商品编号 is null"), 0);
    QVERIFY(!e.hub().seledt_qry->isModified());
}

void TestEntryTyping::withoutCustomersTheListTakesNoRow() {
    EntryTab e(false);
    QCOMPARE(e.hub().sele_qry->currentRow(), -1);
    e.grid()->setFocus();
    e.key(e.view(), Qt::Key_Down);
    e.type("5");
    e.d.answerPopup(QStringLiteral("增加"));
    emit e.view()->customContextMenuRequested(QPoint(20, 10));
    QCOMPARE(e.hub().seledt_qry->count(), 0);
    QVERIFY(!e.hub().seledt_qry->isModified());
    e.accelerator(Qt::Key_L);
    QTRY_VERIFY(e.d.messages().contains(QStringLiteral("送货数量不能为零!")));
    QCOMPARE(e.listRows(), 0);
}

void TestEntryTyping::dropDownPickIsStored() {
    EntryTab e;
    e.click(0, "数量");  // the clerk works in the grid and picks with the drop-down meanwhile
    auto* sfh = child<ui::LookupButton>(&e.form(), QStringLiteral("sfh"));
    sfh->choose(QStringLiteral("快递"));
    QCOMPARE(e.form().headerEdit("fhedit")->text(), QStringLiteral("快递"));
    QCOMPARE(e.t.scalar("select 发货方式 from cust where 客户名称=:c", {{"c", kEast}}).toString(),
             QStringLiteral("快递"));
    // A typed header field is stored when the clerk goes on to the grid.
    QLineEdit* bz = e.form().headerEdit("bz");
    bz->setFocus();
    typeText(bz, QStringLiteral("下午送"));
    e.click(1, "数量");
    QCOMPARE(e.t.scalar("select 备注 from cust where 客户名称=:c", {{"c", kEast}}).toString(),
             QStringLiteral("下午送"));
}

void TestEntryTyping::refusedNumberKeepsItsCell() {
    EntryTab e;
    e.click(0, "数量");
    e.type("3a");
    e.key(e.keyboard(), Qt::Key_Return);
    const QString refusal = QStringLiteral("“3a”不是有效的数字，请重新输入。");
    QCOMPARE(e.d.messages(), QStringList{refusal});
    QLineEdit* editor = e.editor();
    QVERIFY(editor);
    QCOMPARE(QApplication::focusWidget(), editor);
    QCOMPARE(editor->selectedText(), QStringLiteral("3a"));
    // Leaving by mouse or by an accelerator keeps the cell too, without telling again.
    e.click(2, "名称");
    e.accelerator(Qt::Key_L);
    QTest::qWait(200);
    QCOMPARE(e.d.messages(), QStringList{refusal});
    QCOMPARE(e.t.count("shd"), 0);
    QCOMPARE(QApplication::focusWidget(), e.editor());
    e.type("4");  // the selection is replaced
    e.key(e.keyboard(), Qt::Key_Return);
    QCOMPARE(e.stored(kEast, "A1", "数量").toDouble(), 4.0);
}

void TestEntryTyping::downAfterAPickAddsARow() {
    EntryTab e;
    e.clickCustomer(kWest);
    e.click(0, "名称");
    e.key(e.view(), Qt::Key_Down);
    QCOMPARE(e.hub().seledt_qry->count(), 2);
    const QRect code = e.view()->visualRect(e.view()->model()->index(1, e.column("商品编号")));
    const ModalWatch picker = onModal("TSpForm", [](QDialog* w) {
        QVERIFY(QTest::qWaitForWindowExposed(w));
        auto* spgrid = child<ui::DataGrid>(w, QStringLiteral("spgrid"));
        QVERIFY(spgrid->dataset()->locate(QStringLiteral("商品编号"), QStringLiteral("C1")));
        const QModelIndex at = spgrid->view()->model()->index(spgrid->dataset()->currentRow(), 1);
        const QPoint point = spgrid->view()->visualRect(at).center();
        QTest::mouseClick(spgrid->view()->viewport(), Qt::LeftButton, {}, point);
        QTest::mouseDClick(spgrid->view()->viewport(), Qt::LeftButton, {}, point);
        if (w->isVisible()) w->reject();  // the pick failed: the test says so below
    });
    QTest::mouseClick(e.view()->viewport(), Qt::LeftButton, {}, QPoint(code.right() - 6, code.center().y()));
    QCOMPARE(e.hub().seledt_qry->text("商品编号"), QStringLiteral("C1"));
    e.view()->setFocus();
    e.key(e.view(), Qt::Key_Down);
    QCOMPARE(e.hub().seledt_qry->count(), 3);
    QCOMPARE(e.hub().seledt_qry->currentRow(), 2);
    QCOMPARE(e.t.count("cust_sp", "客户名称=:c and 商品编号='C1'", {{"c", kWest}}), 1);
}

// Back on the entry tab the proposal is worked out again (another workstation may have issued notes
// meanwhile); a number the clerk typed stays.
void TestEntryTyping::proposalFollowsOtherWorkstations() {
    EntryTab e;
    QLineEdit* shdno = e.form().shdno();
    QCOMPARE(shdno->text(), QStringLiteral("2009110001"));
    e.form().pgc()->setCurrentIndex(1);
    e.t.insert("shd", {{"送货单号", "2009110001"}, {"客户名称", kWest}});
    e.form().pgc()->setCurrentIndex(0);
    QCOMPARE(shdno->text(), QStringLiteral("2009110002"));
    shdno->setFocus();
    shdno->selectAll();
    typeText(shdno, QStringLiteral("2009119000"));
    e.form().pgc()->setCurrentIndex(1);
    e.form().pgc()->setCurrentIndex(0);
    QCOMPARE(shdno->text(), QStringLiteral("2009119000"));
}

void TestEntryTyping::closingWithUnsavedWorkAsks_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("是") << int(ui::Dialogs::Button::Yes) << true << QVariant(9.0);
    QTest::newRow("否") << int(ui::Dialogs::Button::No) << true << QVariant();
    QTest::newRow("取消") << int(ui::Dialogs::Button::Cancel) << false << QVariant();
}

void TestEntryTyping::closingWithUnsavedWorkAsks() {
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(QVariant, stored);
    EntryTab e;
    e.click(0, "数量");
    e.type("9");
    e.d.answer(ui::Dialogs::Button(answer));
    QCOMPARE(e.form().close(), closed);
    QCOMPARE(e.d.messages(), QStringList{ui::kSaveQuestion});
    const QVariant now = e.stored(kEast, "A1", "数量");
    QCOMPARE(now.isNull(), stored.isNull());
    if (!stored.isNull()) QCOMPARE(now.toDouble(), stored.toDouble());
    if (!closed) QCOMPARE(e.hub().seledt_qry->field("数量").toDouble(), 9.0);  // still there to finish
}

QTEST_MAIN(TestEntryTyping)
#include "tst_entry_typing.moc"
