// The goods catalog window: search as you type, the picking modes, 进价 by opener, adding, saving and
// deleting goods; and the window driven as a clerk drives it, with keys, clicks and unsaved work.
#include "TestDatabase.h"
#include "TypeText.h"
#include "data/DataHub.h"
#include "data/Dataset.h"
#include "data/DbError.h"
#include "reports/WorkbookExport.h"
#include "stock/Catalog.h"
#include "stock/Receipts.h"
#include "stock/TSpForm.h"
#include "ui/DataGrid.h"
#include "ui/EditProtocol.h"
#include "ui/ScriptedDialogs.h"
#include "workbook/XlsxReader.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using stock::TSpForm;
using ui::Dialogs;

namespace {

// Test fixture that opens a database connection, builds the catalog window on it and shows it.
// Every test builds its own TestDatabase and Catalog, so no state carries over from one test to
// the next.
struct Catalog {
    // The hub is built first and then dereferenced for the form. This works only because `hub` is
    // declared above `form`, so it is initialised first; swapping the two members would pass a
    // null hub to TSpForm.
    explicit Catalog(TestDatabase& t) : hub(t.openHub()), form(*hub) {
        // This runs after the form exists but before it is shown, so the form's first showing sees
        // whatever the hub opens here.
        hub->openMissing();
        form.show();
    }
    // Reads the 商品编号 of every row the `spqry` dataset holds at this moment, in its own order. The
    // tests use this as the visible goods list: after a search it is the filtered list, and a good
    // with no code shows as an empty string.
    QStringList codes() const {
        QStringList out;
        for (int r = 0; r < hub->spqry->count(); ++r) out << hub->spqry->value(r, "商品编号").toString();
        return out;
    }
    QPushButton* button(const char* name) { return form.findChild<QPushButton*>(name); }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Writes through the grid's model as an editor would, with no keys or focus involved. The
    // result is `setData`'s answer, so callers wrap it in QVERIFY and a refused edit (for example
    // on a read-only grid) fails the test.
    bool type(int row, const QString& field, const QString& text) {
        QAbstractItemModel* m = form.grid()->view()->model();
        // Finds the column whose field matches by walking the grid's column list from the left;
        // the field is expected to exist.
        int col = 0;
        while (form.grid()->columns()[col].field != field) ++col;
        return m->setData(m->index(row, col), text, Qt::EditRole);
    }
    // Aims at column 1 of the given row. In `addGoods` order, row 1 is A4 (编号 2), which is why the
    // picking tests expect A4.
    void doubleClick(int row) {
        QTableView* v = form.grid()->view();
        const QPoint at = v->visualRect(v->model()->index(row, 1)).center();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);  // a real double click starts with a click
        QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, at);
    }

    // --- as the clerk does it --------------------------------------------------------------------
    void activate() {
        // Keys sent with `key` go to `QApplication::focusWidget()`, so the window must really be
        // active first. Without this, Alt accelerators and typed keys would land nowhere.
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
    }
    QTableView* view() const { return form.grid()->view(); }
    // Unlike `type`, this returns -1 for an unknown field. That gives an invalid model index, so
    // `shown` then yields an empty string instead of another column's text.
    int column(const QString& field) const {
        for (int c = 0; c < form.grid()->columns().size(); ++c)
            if (form.grid()->columns()[c].field == field) return c;
        return -1;
    }
    // Clicks the centre of the cell's visual rectangle in the viewport, so the selection and
    // current row move exactly as they would under the mouse.
    void clickCell(int row, const QString& field) {
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {},
                          view()->visualRect(view()->model()->index(row, column(field))).center());
    }
    // Each key goes where the keyboard is at that moment (the first one opens the cell editor).
    void typeKeys(const QString& text) {
        // One `typeText` call per character, each time asking again who has focus. The first
        // character can open a cell editor, and the rest must then go into that editor, not the
        // view.
        for (const QChar ch : text) typeText(QApplication::focusWidget(), QString(ch));
    }
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(QApplication::focusWidget(), k, m); }
    // The search field is found by its object name "locedit". `searchAsYouType` finds the same
    // field the same way.
    QLineEdit* search() const { return form.findChild<QLineEdit*>("locedit"); }
    // Returns the text the view displays, not the dataset's raw value. The stock test relies on
    // this to see what the clerk would see after a reread.
    QString shown(int row, const QString& field) const {
        return view()->model()->index(row, column(field)).data().toString();
    }

    // Owned here and handed to the form by reference, so it must outlive `form`. Members are
    // destroyed in reverse order, which destroys `form` first.
    std::unique_ptr<data::DataHub> hub;
    TSpForm form;
};

// How the clerk closes the window.
enum class Closing { Button, EscFromSearch, WindowX };

// Three ways of closing that the tests treat as equivalent. Each must reach the same pending-edit
// handling: the save question, a refusal, or closing quietly.
void closeWindow(Catalog& c, Closing how) {
    switch (how) {
        case Closing::Button:
            c.click("closeButton");
            break;
        case Closing::EscFromSearch:
            // The click gives the search field focus, so the following Escape is delivered to that
            // field instead of to a cell editor or the grid.
            QTest::mouseClick(c.search(), Qt::LeftButton);
            c.key(Qt::Key_Escape);
            break;
        case Closing::WindowX:
            // Calls `close()` directly, which takes the same route as the title-bar X: a close
            // request the form may refuse.
            c.form.close();
            break;
    }
}

// Seven goods whose 编号 values 1 to 7 are inserted out of order. Each of the first five puts "12"
// into a different column: 商品编号 X12, 名称, 类别, 规格型号 and 单位. A search for "12" therefore finds five
// goods, listed by 编号 as A1, A4, A2, A3, X12.
void addGoods(TestDatabase& t) {
    // 编号 out of insertion order, so the list order is visibly by 编号.
    t.insert("sp", {{"编号", 5}, {"商品编号", "X12"}, {"名称", "螺丝"}});
    t.insert("sp", {{"编号", 1}, {"商品编号", "A1"}, {"名称", "垫片12号"}});
    t.insert("sp", {{"编号", 3}, {"商品编号", "A2"}, {"类别", "类12"}});
    t.insert("sp", {{"编号", 4}, {"商品编号", "A3"}, {"规格型号", "M12"}});
    t.insert("sp", {{"编号", 2}, {"商品编号", "A4"}, {"单位", "箱12"}});
    // A5 carries "12" in 产地 and 进价. Neither is searched, so A5 must stay out of the "12" search
    // yet appear in an empty one.
    t.insert("sp",
             {{"编号", 6}, {"商品编号", "A5"}, {"产地", "12号路"}, {"进价", 12}});  // not a searched column
    // This good has only a 编号 of 7. It is what the empty-code editing case and the empty-search
    // case exercise, and it makes `nextGoodsNumber` yield 8.
    t.insert("sp", {{"编号", 7}});                                                  // none of the five filled
}

}  // namespace

// Each `x_data` slot feeds rows to the test slot of the same name; QtTest runs the test once per
// row, with a fresh database each time.
class TstCatalog : public QObject {
    Q_OBJECT

  private slots:
    void window() {
        TestDatabase t;
        addGoods(t);
        Catalog c(t);
        // The object name and title are fixed strings the application's other code may look the
        // window up by, so they are compared exactly.
        QCOMPARE(c.form.objectName(), QString("TSpForm"));
        QCOMPARE(c.form.windowTitle(), QString("货品资料----导入Excel资料格式及资料页名称要求，请看帮助"));
        // Each text starts with "&" plus a letter, so Alt+A, Alt+E, Alt+S and so on trigger the
        // buttons. Later tests drive 增加, 修改 and 保存 only through these accelerators.
        const QList<std::pair<const char*, QString>> buttons = {
            {"addButton", "&A增加"},    {"editButton", "&E修改"},       {"saveButton", "&S保存"},
            {"deleteButton", "&D删除"}, {"importButton", "&I导入商品"}, {"exportButton", "&I导出Excel"},
            {"closeButton", "&X关闭"}};
        for (const auto& [name, text] : buttons) {
            QVERIFY2(c.button(name), name);
            QCOMPARE(c.button(name)->text(), text);
        }
        QStringList panes;
        // Collects every QLabel under the status bar named "StatusBar1" in child order, so both
        // the pane texts and their order are checked.
        for (QLabel* l : c.form.findChild<QStatusBar*>("StatusBar1")->findChildren<QLabel*>())
            panes << l->text();
        QCOMPARE(panes, QStringList({"提示：", "从选择送货商品打开，才可以双击鼠标选择商品！"}));
        QVERIFY(!c.form.grid()->isColumnVisible("含税单价"));
        QVERIFY(!c.form.grid()->isColumnVisible("进价"));  // until an opener with the right shows it
        QCOMPARE(c.form.grid()->columnTitle("折扣"), QString("折扣(%)"));
        QVERIFY(c.form.grid()->isReadOnly());
        // With no search run yet, the list holds all seven goods in 编号 order, including the
        // trailing good without a code, shown as "".
        QCOMPARE(c.codes(), QStringList({"A1", "A4", "A2", "A3", "X12", "A5", ""}));
    }

    void searchAsYouType_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("in any of the five columns, by 编号")
            << "12" << QStringList{"A1", "A4", "A2", "A3", "X12"};
        QTest::newRow("a code, without regard to case") << "x1" << QStringList{"X12"};
        QTest::newRow("nothing matches") << "无此货" << QStringList{};
        QTest::newRow("empty: every good with one of the five")
            << "" << QStringList{"A1", "A4", "A2", "A3", "X12", "A5"};
    }
    // Typing "1" and then clearing makes an empty text go through the search itself. The "empty"
    // row then expects six goods, not the seven of the first opening: the good with none of the
    // five columns filled drops out. "x1" matching X12 shows that codes compare without regard to
    // case.
    void searchAsYouType() {
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        TestDatabase t;
        addGoods(t);
        Catalog c(t);
        auto* locedit = c.form.findChild<QLineEdit*>("locedit");
        QTest::keyClicks(locedit, "1");
        locedit->clear();
        // `insert` of single characters fires the field's change handling after each one, as real
        // typing does, while avoiding any dependence on keyboard focus.
        for (const QChar ch : text) locedit->insert(QString(ch));  // typed one character at a time
        QCOMPARE(c.codes(), codes);
        // The search stays in force across closing and opening again.
        c.form.reject();
        c.form.show();
        QCOMPARE(c.codes(), codes);
    }

    void modes_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("accept");  // what the opener's handler answers
        QTest::addColumn<bool>("handed");
        QTest::addColumn<bool>("closes");
        // xg only browses: a double-click must neither call the handler nor close. The `accept`
        // value is never consulted for it.
        QTest::newRow("xg browses") << "xg" << true << false << false;
        QTest::newRow("xz hands the good over") << "xz" << true << true << true;
        // The handler is called with the good but answers false, and the window must then stay
        // open. Closing depends on the handler's answer, not merely on the call.
        QTest::newRow("xz refused by the opener stays open") << "xz" << false << true << false;
        QTest::newRow("an opener's own mode") << "jhxz" << true << true << true;
    }
    void modes() {
        QFETCH(QString, mode);
        QFETCH(bool, accept);
        QFETCH(bool, handed);
        QFETCH(bool, closes);
        TestDatabase t;
        addGoods(t);
        Catalog c(t);
        QVariantMap got;
        // `got` records the map passed to the handler, and its emptiness tells whether anything
        // was handed over.
        c.form.setMode(mode, [&](const QVariantMap& good) {
            got = good;
            return accept;
        });
        QCOMPARE(c.form.findChild<QLabel*>("cz")->text(), mode);
        // The double-click lands on row 1, which is A4 when the list is in 编号 order.
        c.doubleClick(1);
        QCOMPARE(!got.isEmpty(), handed);
        if (handed) QCOMPARE(got.value("商品编号").toString(), QString("A4"));
        QCOMPARE(c.form.isVisible(), !closes);
        QCOMPARE(c.form.mode(), mode);  // the mode stays until the next opener sets it
    }

    // In xz mode Enter only moves the current cell. From 库存上限 it goes to 产地, and from 产地 it wraps
    // to 商品编号 on the same row, with row 0 kept.
    void enterWalksAlongTheRow() {
        TestDatabase t;
        addGoods(t);
        Catalog c(t);
        c.form.setMode("xz", [](const QVariantMap&) { return true; });
        // The cell is set by field name through the grid, so the test does not depend on column
        // positions.
        c.form.grid()->setCurrentField("库存上限");
        QTest::keyClick(c.form.grid()->view(), Qt::Key_Return);
        QCOMPARE(c.form.grid()->currentField(), QString("产地"));
        QTest::keyClick(c.form.grid()->view(), Qt::Key_Return);
        QCOMPARE(c.form.grid()->currentField(), QString("商品编号"));
        QVERIFY(c.form.isVisible());  // Enter never picks
        QCOMPARE(c.hub->spqry->currentRow(), 0);

        // Out of a cell editor of the last column too: back to the first column of the same good.
        ui::ScriptedDialogs dialogs;
        // `ScriptedDialogs` answers any message box from here on, so the typing below cannot block
        // on a dialog.
        c.activate();
        // Alt+E is the 修改 button's accelerator; the form enters editing mode asynchronously, hence
        // the polling QTRY_VERIFY.
        c.key(Qt::Key_E, Qt::AltModifier);
        QTRY_VERIFY(c.form.isEditing());
        c.clickCell(1, "产地");
        c.typeKeys("宁波");
        // Return is sent to the open cell editor in the last column. It must commit 宁波 into row
        // 1's dataset record and wrap to 商品编号 while staying on row 1.
        c.key(Qt::Key_Return);
        QCOMPARE(c.form.grid()->currentField(), QString("商品编号"));
        QCOMPARE(c.hub->spqry->currentRow(), 1);
        QCOMPARE(c.hub->spqry->text("产地"), QString("宁波"));
    }

    // The 进价 column's visibility is a form setting. Only `setPurchasePriceVisible` changes it;
    // hiding, `setMode` and showing again leave it as it was.
    void purchasePriceByOpener() {
        TestDatabase t;
        addGoods(t);
        Catalog c(t);
        c.form.setPurchasePriceVisible(false);  // opened for a delivery list
        QVERIFY(!c.form.grid()->isColumnVisible("进价"));
        c.form.reject();
        // This overload of `setMode` takes no handler, for the browsing mode.
        c.form.setMode("xg");  // "&M商品" leaves it as it was
        c.form.show();
        QVERIFY(!c.form.isPurchasePriceVisible());
        c.form.setPurchasePriceVisible(true);  // the system menu shows it again
        QVERIFY(c.form.grid()->isColumnVisible("进价"));
    }

    // Pressing 增加 turns the grid editable and puts the dataset in Insert state with 编号 already
    // filled. The value is the largest existing 编号 (7) plus one, giving 8. Saving then writes the
    // good, shows the saved message and makes the grid read-only again.
    void aNewGoodGetsTheNextNumberAndIsSaved() {
        TestDatabase t;
        addGoods(t);
        Catalog c(t);
        ui::ScriptedDialogs dialogs;
        c.click("addButton");
        QVERIFY(!c.form.grid()->isReadOnly());
        data::Dataset* sp = c.hub->spqry;
        QCOMPARE(sp->state(), data::Dataset::State::Insert);
        QCOMPARE(sp->field("编号").toDouble(), 8.0);
        // The new record is the dataset's current row, wherever it sits in the list.
        QVERIFY(c.type(sp->currentRow(), "商品编号", "N1"));
        QVERIFY(c.type(sp->currentRow(), "名称", "新货"));
        c.click("saveButton");
        QCOMPARE(dialogs.lastMessage(), QString("资料已保存!"));
        QVERIFY(c.form.grid()->isReadOnly());
        // The database is queried directly, so this checks what was stored, not only the dataset's
        // copy.
        QCOMPARE(t.scalar("select 编号 from sp where 商品编号='N1'").toDouble(), 8.0);
        QCOMPARE(t.scalar("select 名称 from sp where 商品编号='N1'").toString(), QString("新货"));
    }

    void aNewGoodNeedsAFreshCode_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << ""
                               << "商品编号不能为空，请输入商品编号!";
        QTest::newRow("blank") << "  "
                               << "商品编号不能为空，请输入商品编号!";
        QTest::newRow("taken") << "A1"
                               << "商品编号“A1”已经存在，不能重复输入!";
        QTest::newRow("taken, other case") << "x12"
                                           << "商品编号“x12”已经存在，不能重复输入!";
    }
    // Four cases are refused at save with a warning: no code, a code of spaces only, an existing
    // code, and an existing code typed in another case ("x12" against X12). In every case nothing
    // is written; the count stays at the seven goods from `addGoods`.
    void aNewGoodNeedsAFreshCode() {
        QFETCH(QString, code);
        QFETCH(QString, message);
        TestDatabase t;
        addGoods(t);
        Catalog c(t);
        ui::ScriptedDialogs dialogs;
        c.click("addButton");
        data::Dataset* sp = c.hub->spqry;
        const int row = sp->currentRow();
        // For the "empty" row the code cell is left untouched rather than set to "".
        if (!code.isEmpty()) QVERIFY(c.type(row, "商品编号", code));
        QVERIFY(c.type(row, "名称", "待存"));
        // 售价 is typed before the refused save and must survive it. The final query checks it was
        // stored with the later, accepted code.
        QVERIFY(c.type(row, "售价", "9.5"));
        c.click("saveButton");
        QCOMPARE(dialogs.lastMessage(), message);
        QCOMPARE(dialogs.asked.back().icon, Dialogs::Icon::Warning);
        QCOMPARE(t.count("sp"), 7);
        // Nothing of the pending good is lost; leaving the row is refused the same way.
        QCOMPARE(sp->state(), data::Dataset::State::Insert);
        QCOMPARE(sp->text("名称"), QString("待存"));
        QVERIFY(!c.form.grid()->isReadOnly());
        // While an unsavable good is pending, moving to another row throws `DbError` instead of
        // posting, and the current row stays on the pending good.
        QVERIFY_THROWS_EXCEPTION(data::DbError, sp->setCurrentRow(0));
        QCOMPARE(sp->currentRow(), row);
        // Once a fresh code is typed, the same pending record saves without being typed again.
        QVERIFY(c.type(row, "商品编号", "N9"));
        c.click("saveButton");
        QCOMPARE(dialogs.lastMessage(), QString("资料已保存!"));
        QCOMPARE(t.scalar("select 售价 from sp where 商品编号='N9'").toDouble(), 9.5);
    }

    // Each 修改/保存 round writes straight to the database. The fresh-code rule is applied when an
    // existing good's code changes to one already in use, but not to a good that already has no
    // code.
    void editingAnExistingGood() {
        TestDatabase t;
        addGoods(t);
        Catalog c(t);
        ui::ScriptedDialogs dialogs;
        c.click("editButton");
        QVERIFY(c.type(0, "名称", "改名"));
        c.click("saveButton");
        QCOMPARE(t.scalar("select 名称 from sp where 商品编号='A1'").toString(), QString("改名"));
        // An older good without a code may still be edited; changing a code to a taken one is refused.
        c.click("editButton");
        // Row 6 is the good with only 编号 7, last in 编号 order. Renaming it must save even though
        // its code stays empty.
        QVERIFY(c.type(6, "名称", "无编号"));
        c.click("saveButton");
        QCOMPARE(t.scalar("select 名称 from sp where 编号=7").toString(), QString("无编号"));
        c.click("editButton");
        // Row 1 is A4; giving it A1's code is refused. The check below confirms A4 is still stored
        // unchanged.
        QVERIFY(c.type(1, "商品编号", "A1"));
        c.click("saveButton");
        QCOMPARE(dialogs.lastMessage(), QString("商品编号“A1”已经存在，不能重复输入!"));
        QCOMPARE(t.count("sp", "商品编号='A4'"), 1);
    }

    void deleteAGood_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("No") << int(Dialogs::Button::No) << 7;
        QTest::newRow("Yes") << int(Dialogs::Button::Yes) << 6;
    }
    // Deleting asks a Question first. Only Yes removes a good, taking the count from seven to six;
    // No leaves all seven. Either way the `cust_sp` row naming A1 stays, so deleting does not
    // cascade into customer lists.
    void deleteAGood() {
        QFETCH(int, answer);
        QFETCH(int, left);
        TestDatabase t;
        addGoods(t);
        t.insert("cust_sp", {{"客户名称", "甲"}, {"商品编号", "A1"}});
        Catalog c(t);
        ui::ScriptedDialogs dialogs;
        // The scripted dialogs return this button for the confirmation, so both branches run
        // without a real message box.
        dialogs.answer(Dialogs::Button(answer));
        c.click("deleteButton");
        QCOMPARE(dialogs.lastMessage(), QString("您是否真的要删除这笔商品记录吗?"));
        QCOMPARE(dialogs.asked[0].icon, Dialogs::Icon::Question);
        QCOMPARE(t.count("sp"), left);
        QCOMPARE(t.count("cust_sp", "商品编号='A1'"), 1);  // lists that name the good stay
    }

    // --- the window driven by keys and clicks ---------------------------------------------------

    void closingEndsTypingAndThePickerPicksAgain_data() {
        // Stored as ints because the data table needs plain types; they are cast back to `Qt::Key`
        // and `Closing` in the test.
        QTest::addColumn<int>("accelerator");
        QTest::addColumn<int>("how");
        QTest::newRow("修改, 关闭") << int(Qt::Key_E) << int(Closing::Button);
        QTest::newRow("增加, Esc") << int(Qt::Key_A) << int(Closing::EscFromSearch);
        QTest::newRow("修改, the window's X") << int(Qt::Key_E) << int(Closing::WindowX);
    }
    // Entering editing with an accelerator and closing at once, by each route, must end editing
    // without asking anything. Even after 增加, nothing is stored: the count stays seven. Reopening
    // as the xz picker must then start read-only, so the double-click picks instead of editing.
    void closingEndsTypingAndThePickerPicksAgain() {
        QFETCH(int, accelerator);
        QFETCH(int, how);
        TestDatabase t;
        addGoods(t);
        Catalog c(t);
        ui::ScriptedDialogs dialogs;
        c.activate();
        c.key(Qt::Key(accelerator), Qt::AltModifier);
        QTRY_VERIFY(c.form.isEditing());
        closeWindow(c, Closing(how));
        QVERIFY(!c.form.isVisible());
        QVERIFY(dialogs.asked.empty());  // nothing typed, nothing to ask
        QCOMPARE(t.count("sp"), 7);

        // Opened again as the delivery list's picker: a double-click picks.
        QVariantMap picked;
        c.form.setMode("xz", [&](const QVariantMap& good) {
            picked = good;
            return true;
        });
        c.form.show();
        c.activate();
        // Closing has left editing, so the grid is back to read-only before any double-click.
        QVERIFY(c.form.grid()->isReadOnly());
        c.doubleClick(1);
        QCOMPARE(picked.value("商品编号").toString(), QString("A4"));
        QVERIFY(!c.form.isVisible());
    }

    void settingAModeSettlesWhatIsPending_data() {
        QTest::addColumn<bool>("newGood");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("a changed good is stored") << false << QString();
        QTest::newRow("a new good without a code stays, open for typing")
            << true << "商品编号不能为空，请输入商品编号!";
    }
    // `setMode` settles pending work before switching mode. A changed existing good is saved
    // silently and `setMode` returns true. A new good without a code is refused with one warning,
    // and `setMode` returns false. In both cases the mode still becomes xz.
    void settingAModeSettlesWhatIsPending() {
        QFETCH(bool, newGood);
        QFETCH(QString, refusal);
        TestDatabase t;
        addGoods(t);
        Catalog c(t);
        ui::ScriptedDialogs dialogs;
        c.activate();
        c.key(newGood ? Qt::Key_A : Qt::Key_E, Qt::AltModifier);
        QTRY_VERIFY(c.form.isEditing());
        const int row = c.hub->spqry->currentRow();
        // Clicking the 名称 cell of the row being edited and typing opens a cell editor whose text
        // is not yet committed to the dataset.
        c.clickCell(row, "名称");
        c.typeKeys("改名");  // the cell editor is still open
        // `hide()` skips the close handling, so the pending edit is still unsettled when `setMode`
        // runs.
        c.form.hide();       // gone without closing; the next opener sets its mode
        const bool settled = c.form.setMode("xz", [](const QVariantMap&) { return true; });
        QCOMPARE(c.form.mode(), QString("xz"));
        if (refusal.isEmpty()) {
            QVERIFY(settled);
            // Without a new good, the edited row is row 0, which is A1, so the typed name must now
            // be in the database under A1.
            QCOMPARE(t.scalar("select 名称 from sp where 商品编号='A1'").toString(), QString("改名"));
            QVERIFY(!c.form.isEditing());
            QVERIFY(c.form.grid()->isReadOnly());
            QVERIFY(dialogs.asked.empty());
        } else {
            // The user is told why; nothing typed is lost.
            QVERIFY(!settled);
            QCOMPARE(dialogs.messages(), QStringList{refusal});
            QCOMPARE(dialogs.asked.back().icon, Dialogs::Icon::Warning);
            QCOMPARE(c.hub->spqry->state(), data::Dataset::State::Insert);
            QCOMPARE(c.hub->spqry->text("名称"), QString("改名"));
            QVERIFY(c.form.isEditing());
            QCOMPARE(t.count("sp"), 7);
        }
    }

    void closingWithAPendingGoodAsks_data() {
        QTest::addColumn<bool>("newGood");
        QTest::addColumn<QString>("code");  // typed into a new good
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("refusal");  // told after the question
        QTest::newRow("new good, Yes, 关闭")
            << true << "N1" << int(Dialogs::Button::Yes) << int(Closing::Button) << true << QString();
        QTest::newRow("changed good, No, Esc") << false << QString() << int(Dialogs::Button::No)
                                               << int(Closing::EscFromSearch) << true << QString();
        QTest::newRow("changed good, Cancel, X") << false << QString() << int(Dialogs::Button::Cancel)
                                                 << int(Closing::WindowX) << false << QString();
        QTest::newRow("new good without a code, Yes, 关闭")
            << true << QString() << int(Dialogs::Button::Yes) << int(Closing::Button) << false
            << "商品编号不能为空，请输入商品编号!";
        QTest::newRow("new good with a taken code, Yes, X")
            << true << "a2" << int(Dialogs::Button::Yes) << int(Closing::WindowX) << false
            << "商品编号“a2”已经存在，不能重复输入!";
    }
    // Closing with typed work asks the save question first. Yes stores unless the good is refused,
    // in which case the refusal follows and the window stays open. No discards and closes. Cancel
    // keeps everything open. "a2" is refused because codes compare without regard to case against
    // A2.
    void closingWithAPendingGoodAsks() {
        QFETCH(bool, newGood);
        QFETCH(QString, code);
        QFETCH(int, answer);
        QFETCH(int, how);
        QFETCH(bool, closes);
        QFETCH(QString, refusal);
        TestDatabase t;
        addGoods(t);
        Catalog c(t);
        ui::ScriptedDialogs dialogs;
        c.activate();
        c.key(newGood ? Qt::Key_A : Qt::Key_E, Qt::AltModifier);
        QTRY_VERIFY(c.form.isEditing());
        // A new good's row is wherever the dataset put it; an edit works on row 0, which is A1.
        const int row = newGood ? c.hub->spqry->currentRow() : 0;
        if (!code.isEmpty()) {
            c.clickCell(row, "商品编号");
            c.typeKeys(code);
        }
        c.clickCell(row, "名称");
        c.typeKeys("新名称");  // the cell editor is still open
        // The answer is set after typing, so only the closing question receives it.
        dialogs.answer(Dialogs::Button(answer));
        closeWindow(c, Closing(how));

        QStringList told{ui::kSaveQuestion};
        if (!refusal.isEmpty()) told << refusal;
        QCOMPARE(dialogs.messages(), told);
        QCOMPARE(dialogs.asked.front().icon, Dialogs::Icon::Question);
        QCOMPARE(c.form.isVisible(), !closes);
        // Worked through the rows: Yes with no refusal stores, giving one 新名称 row. Yes with a
        // refusal, No, and Cancel store nothing, giving zero.
        const bool stored = answer == int(Dialogs::Button::Yes) && refusal.isEmpty();
        QCOMPARE(t.count("sp", "名称='新名称'"), stored ? 1 : 0);
        if (stored && newGood) QCOMPARE(t.count("sp", "商品编号='N1'"), 1);
        if (!closes) {
            // Nothing typed is lost: the good waits, open for typing, to be mended or dropped.
            QVERIFY(c.hub->spqry->isModified());
            QCOMPARE(c.hub->spqry->text("名称"), QString("新名称"));
            QVERIFY(c.form.isEditing());
        } else {
            QVERIFY(!c.hub->spqry->isModified());
            QVERIFY(!c.form.isEditing());
            // After No, row 0 must show A1's original name again, so the typed change is discarded
            // from the dataset and not merely left unsaved.
            if (answer == int(Dialogs::Button::No))
                QCOMPARE(c.hub->spqry->value(0, "名称").toString(), QString("垫片12号"));
        }
    }

    // Reshowing the window keeps the search text and the current good, but rereads stock. Posting
    // the receipt puts 5 of A3 on stock, and the direct update takes B1 from 2 to 0. "a" matches
    // A1 to A5 by code without regard to case, and matches neither X12 nor B1.
    void stockIsReadAgainAtEveryShowing() {
        TestDatabase t;
        addGoods(t);
        t.insert("sp", {{"编号", 8}, {"商品编号", "B1"}, {"库存", 2}});
        t.insert("purm", {{"单据编号", "JH2009110001"}, {"日期", "2009-11-07"}});
        t.insert("purd", {{"单据编号", "JH2009110001"}, {"商品编号", "A3"}, {"数量", 5}});
        Catalog c(t);
        ui::ScriptedDialogs dialogs;
        c.activate();
        QTest::mouseClick(c.search(), Qt::LeftButton);
        c.typeKeys("a");
        const QStringList found{"A1", "A4", "A2", "A3", "A5"};
        QCOMPARE(c.codes(), found);
        // Row 3 of the filtered list is A3. Making it current lets the test check that the same
        // good is current after the reread.
        c.clickCell(3, "名称");
        QCOMPARE(c.hub->spqry->text("商品编号"), QString("A3"));
        closeWindow(c, Closing::Button);

        // Meanwhile a receipt is posted and a note printed.
        stock::postReceipt(t.db(), "JH2009110001");
        // `scalar` is used here only to run the update statement; its result is ignored.
        t.scalar("update sp set 库存 = 库存 - 2 where 商品编号 = 'B1'");

        c.form.setMode("xz", [](const QVariantMap&) { return true; });
        c.form.show();
        QCOMPARE(c.search()->text(), QString("a"));
        QCOMPARE(c.codes(), found);
        QCOMPARE(c.hub->spqry->text("商品编号"), QString("A3"));
        QCOMPARE(c.shown(3, "库存"), QString("5"));
        c.form.reject();
        // Clearing the search while hidden lets B1 appear on the next showing; B1's row is then
        // looked up by code, not by position.
        c.search()->clear();
        c.form.show();
        QCOMPARE(c.shown(c.codes().indexOf("B1"), "库存"), QString("0"));
        QVERIFY(dialogs.asked.empty());
    }

    void searchWaitsForAGoodThatCannotBeStored_data() {
        QTest::addColumn<bool>("mend");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("Esc drops the good") << false << QStringList{"A1", "A4", "A2", "A3", "X12"};
        QTest::newRow("a code and 保存 store it")
            << true << QStringList{"A1", "A4", "A2", "A3", "X12", "N12"};
    }
    // A new good with a name but no code is pending when the clerk types "12" into the search. The
    // warning appears once for the whole word. The dataset keeps eight records, the seven plus the
    // pending one, until the good is stored or dropped. Only then does the held-back search run.
    void searchWaitsForAGoodThatCannotBeStored() {
        QFETCH(bool, mend);
        QFETCH(QStringList, codes);
        TestDatabase t;
        addGoods(t);
        Catalog c(t);
        ui::ScriptedDialogs dialogs;
        c.activate();
        c.key(Qt::Key_A, Qt::AltModifier);
        QTRY_VERIFY(c.form.isEditing());
        const int row = c.hub->spqry->currentRow();
        c.clickCell(row, "名称");
        c.typeKeys("新货12");
        c.key(Qt::Key_Return);
        QTest::mouseClick(c.search(), Qt::LeftButton);
        c.typeKeys("12");
        // Told once, not at every key; the list is not read again under the good being typed.
        QCOMPARE(dialogs.messages(), QStringList{"商品编号不能为空，请输入商品编号!"});
        QCOMPARE(c.hub->spqry->state(), data::Dataset::State::Insert);
        // Eight records means the list was not reread: a reread would have filtered it down to the
        // five "12" matches, and the pending good would be gone.
        QCOMPARE(c.hub->spqry->count(), 8);
        QCOMPARE(c.hub->spqry->text("名称"), QString("新货12"));

        if (mend) {
            c.clickCell(row, "商品编号");
            // The mended good matches "12" by both its code and its name 新货12. It sorts after X12
            // because its 编号 is 8.
            c.typeKeys("N12");
            c.key(Qt::Key_Return);
            c.key(Qt::Key_S, Qt::AltModifier);
            QTRY_COMPARE(t.count("sp", "商品编号='N12'"), 1);
        } else {
            c.clickCell(row, "名称");
            // Escape in the new good's cell drops it, so the list becomes the five stored matches.
            c.key(Qt::Key_Escape);
        }
        QTRY_COMPARE(c.codes(), codes);  // the search text in force now
        // When mended, the second message is the saved notice after Alt+S; when dropped, only the
        // one warning was ever shown.
        QCOMPARE(dialogs.messages().size(), mend ? 2 : 1);
    }

    void exportStoresTheGoodBeingTypedFirst_data() {
        QTest::addColumn<QString>("code");
        QTest::newRow("a good that can be stored") << "N1";
        QTest::newRow("a good without a code") << QString();
    }
    // Export first tries to store the good being typed. With a code, the good is saved and the
    // file lists eight goods, the new one last. Without a code, the usual warning appears, no file
    // is written, and the pending good is kept.
    void exportStoresTheGoodBeingTypedFirst() {
        QFETCH(QString, code);
        QTemporaryDir out;
        // The export goes to a temporary folder so the test can list the files written. The folder
        // is reset right after listing, before any check that might end the test early.
        reports::setExportFolder(out.path());
        TestDatabase t;
        addGoods(t);
        Catalog c(t);
        ui::ScriptedDialogs dialogs;
        c.activate();
        c.key(Qt::Key_A, Qt::AltModifier);
        QTRY_VERIFY(c.form.isEditing());
        const int row = c.hub->spqry->currentRow();
        if (!code.isEmpty()) {
            c.clickCell(row, "商品编号");
            c.typeKeys(code);
        }
        c.clickCell(row, "名称");
        c.typeKeys("新货");  // still in the cell editor
        c.click("exportButton");
        const QStringList files = QDir(out.path()).entryList({"*.xlsx"}, QDir::Files);
        reports::setExportFolder({});
        if (code.isEmpty()) {
            QCOMPARE(dialogs.messages(), QStringList{"商品编号不能为空，请输入商品编号!"});
            QVERIFY(files.isEmpty());
            QCOMPARE(c.hub->spqry->state(), data::Dataset::State::Insert);
            QCOMPARE(c.hub->spqry->text("名称"), QString("新货"));
            return;
        }
        QCOMPARE(t.count("sp", "商品编号='N1' and 名称='新货'"), 1);
        QCOMPARE(files.size(), 1);
        const workbook::Sheet sheet = workbook::XlsxReader(out.filePath(files.first())).sheetAt(0);
        // Two leading rows followed by the eight stored goods. N1, as the eighth, is on the last
        // row, with its code in cell column 1 and its name in column 2.
        QCOMPARE(sheet.rowCount(), 2 + 8);
        QCOMPARE(sheet.cell(2 + 8, 1), QString("N1"));
        QCOMPARE(sheet.cell(2 + 8, 2), QString("新货"));
    }

    void nextGoodsNumber() {
        TestDatabase t;
        // With no goods the next number is 1. After `addGoods` it is the largest 编号, 7, plus one,
        // giving 8, whatever order the rows were inserted in.
        QCOMPARE(stock::nextGoodsNumber(t.db()), 1.0);
        addGoods(t);
        QCOMPARE(stock::nextGoodsNumber(t.db()), 8.0);
    }
};

// Creates the QApplication the widgets need and runs every private slot of TstCatalog, each
// `_data` slot feeding the test of the same name.
QTEST_MAIN(TstCatalog)
#include "tst_catalog.moc"
