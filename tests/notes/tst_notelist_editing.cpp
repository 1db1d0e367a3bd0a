// The list tab of the real main window, driven as a user drives it: title clicks, typing into the
// line grid, clicking another note, accelerators with a cell editor open, leaving the line grid, the
// status menu, the row colours, and a customer click while a search is still on its way.
#include "ProgramFixture.h"
#include "TestDatabase.h"
#include "app/Application.h"
#include "app/TForm1.h"
#include "data/DataHub.h"
#include "data/Dataset.h"
#include "notes/LineEditing.h"
#include "notes/NoteListController.h"
#include "notes/NoteStatus.h"
#include "printing/TSprnForm.h"
#include "ui/DataGrid.h"
#include "ui/EditProtocol.h"
#include "ui/ScriptedDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>

using apptest::onModal;
using ui::Dialogs;

namespace {

// Newest date first: N1, N2, N3, N4.
const QString kN1 = QStringLiteral("2009110003");  // 甲公司, 未打印: G1 10 × 5 at 100% = 50, G2 4 × 5 = 20
const QString kN2 = QStringLiteral("2009110002");  // 乙工厂, 已打印: G1 1 × 9
const QString kN3 = QStringLiteral("2009110001");  // 甲公司, 已收款: G1 2 × 5
const QString kN4 = QStringLiteral("2009100004");  // 乙工厂, 已作废, no lines

}  // namespace

// The program on a database with two customers, four notes and two goods, logged in, on the list tab.
struct Program : apptest::Program {
    // Rows go into the tables before start(), so the first list query already sees them; each test
    // builds its own Program and so its own data.
    Program() {
        t.insert(QStringLiteral("cust"), {{QStringLiteral("客户名称"), QStringLiteral("甲公司")}});
        t.insert(QStringLiteral("cust"), {{QStringLiteral("客户名称"), QStringLiteral("乙工厂")}});
        // Both goods start at a stock of 100, the base for the 88 and 96 expected after printing
        // N1.
        for (const char* code : {"G1", "G2"})
            t.insert(QStringLiteral("sp"), {{QStringLiteral("商品编号"), QString::fromLatin1(code)},
                                            {QStringLiteral("库存"), 100}});
        // Each header's 总金额 and 大写金额 match its lines: N1 is 50 + 20 = 70, N2 is 9, N3 is 10, and
        // N4 has no lines and 0.
        note(kN1, "甲公司", "未打印", "2009年11月07日", 70, "人民币柒拾圆整");
        note(kN2, "乙工厂", "已打印", "2009年11月06日", 9, "人民币玖圆整");
        note(kN3, "甲公司", "已收款", "2009年11月05日", 10, "人民币拾圆整");
        note(kN4, "乙工厂", "已作废", "2009年10月30日", 0, "人民币零圆整");
        // Amounts are stored as given, not computed: G1 on N1 has discount 100 and 10 × 5 = 50,
        // and G2's empty discount (QVariant()) goes with the plain 4 × 5 = 20.
        line(kN1, "甲公司", "G1", 10, 5, 100, 50);
        line(kN1, "甲公司", "G2", 4, 5, QVariant(), 20);
        line(kN2, "乙工厂", "G1", 1, 9, QVariant(), 9);
        line(kN3, "甲公司", "G1", 2, 5, QVariant(), 10);

        // QVERIFY in a constructor returns from it on failure, so a failed start leaves the test
        // failed instead of running on a half-started program.
        QVERIFY(start());
        // Index 1 of pgc is the list tab that every test here drives.
        form().pgc()->setCurrentIndex(1);
        QVERIFY(activateMainWindow());
        // settle comes before the check because the first list can arrive from the search thread;
        // N1 has the newest date, so it is current.
        settle();
        QCOMPARE(hub().shdTqry->text(QStringLiteral("送货单号")), kN1);
        // Messages from start-up are dropped, so each test's messages() holds only what that test
        // caused.
        d.clear();
    }

    // note writes one shd header row; the narrow literals are UTF-8, hence fromUtf8.
    void note(const QString& number, const char* customer, const char* status, const char* date, double total,
              const char* words) {
        t.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), number},
                                         {QStringLiteral("客户名称"), QString::fromUtf8(customer)},
                                         {QStringLiteral("状态"), QString::fromUtf8(status)},
                                         {QStringLiteral("日期"), QString::fromUtf8(date)},
                                         {QStringLiteral("总金额"), total},
                                         {QStringLiteral("大写金额"), QString::fromUtf8(words)}});
    }
    // line writes one shdsp row with the amount as given, so the rows above must already agree
    // with what the controller would compute.
    void line(const QString& number, const char* customer, const char* code, double qty, double price,
              const QVariant& discount, double amount) {
        t.insert(QStringLiteral("shdsp"), {{QStringLiteral("送货单号"), number},
                                           {QStringLiteral("客户名称"), QString::fromUtf8(customer)},
                                           {QStringLiteral("商品编号"), QString::fromLatin1(code)},
                                           {QStringLiteral("数量"), qty},
                                           {QStringLiteral("售价"), price},
                                           {QStringLiteral("折扣"), discount},
                                           {QStringLiteral("金额"), amount}});
    }

    // The first NoteListController found among the form's children; isSearching on it is what
    // settle waits for.
    notes::NoteListController* list() { return form().findChild<notes::NoteListController*>(); }
    ui::DataGrid* shdgrid() { return form().shdgrid(); }
    ui::DataGrid* cpgrid() { return form().cpgrid(); }
    // notes is the header dataset shown in shdgrid, lines the detail dataset shown in cpgrid.
    data::Dataset* notes() { return hub().shdTqry; }
    data::Dataset* lines() { return hub().shdDqry; }
    QLineEdit* locedit() { return form().filterEdit(QStringLiteral("locedit")); }

    // Lets queued work run and the search thread answer.
    void settle() {
        QCoreApplication::processEvents();
        // The first processEvents lets queued work start a search before isSearching is polled for
        // up to 10 s; the last pass delivers what the answer queued.
        QTRY_VERIFY_WITH_TIMEOUT(!list()->isSearching(), 10000);
        QCoreApplication::processEvents();
    }

    // Linear search from field name to grid column; qFatal does not return, so a misspelt field
    // stops the whole run.
    static int column(const ui::DataGrid* grid, const QString& field) {
        for (int c = 0; c < grid->columns().size(); ++c)
            if (grid->columns()[c].field == field) return c;
        qFatal("no column %s", qPrintable(field));
    }
    static QModelIndex cell(const ui::DataGrid* grid, int row, const QString& field) {
        return grid->view()->model()->index(row, column(grid, field));
    }
    // scrollTo comes first: the visualRect of a cell scrolled out of view lies outside the
    // viewport, and a click there would miss it.
    static QPoint at(const ui::DataGrid* grid, int row, const QString& field) {
        grid->view()->scrollTo(cell(grid, row, field));
        return grid->view()->visualRect(cell(grid, row, field)).center();
    }
    static void click(ui::DataGrid* grid, int row, const QString& field) {
        QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, at(grid, row, field));
    }
    void clickTitle(const QString& field) {
        // The click lands mid-section in header viewport coordinates, so horizontal scrolling of
        // the grid is taken into account.
        QHeaderView* h = shdgrid()->view()->horizontalHeader();
        const int c = column(shdgrid(), field);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(c) + h->sectionSize(c) / 2, h->height() / 2));
    }
    // The line menu of cpgrid on a cell (a right click), answered with one of its items.
    void lineMenu(int row, const QString& field, const QString& item) {
        // The popup runs inside sendEvent below, so its answer has to be queued before the event
        // is sent.
        d.answerPopup(item);
        const QPoint p = at(cpgrid(), row, field);
        QWidget* viewport = cpgrid()->view()->viewport();
        // A Mouse-reason event carrying both the local point and its global position, as a real
        // right click would.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, p, viewport->mapToGlobal(p));
        QApplication::sendEvent(viewport, &menu);
    }
    // Keys as the user types them, into whatever has the focus.
    static void type(const QString& text) {
        // toLatin1 turns characters outside Latin-1 into 0, so tests type only digits and ASCII
        // letters this way.
        for (const QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
    }
    // Returns -1 when the number is not in the current list.
    int noteRow(const QString& number) {
        for (int r = 0; r < notes()->count(); ++r)
            if (notes()->value(r, QStringLiteral("送货单号")).toString() == number) return r;
        return -1;
    }
    int lineRow(const QString& code) {
        for (int r = 0; r < lines()->count(); ++r)
            if (lines()->value(r, QStringLiteral("商品编号")).toString() == code) return r;
        return -1;
    }
    QStringList listed() {
        QStringList numbers;
        for (int r = 0; r < notes()->count(); ++r)
            numbers << notes()->value(r, QStringLiteral("送货单号")).toString();
        return numbers;
    }
    QVariant stored(const QString& sql, const QString& number, const QString& code = {}) {
        // Both :n and :c are bound on every call; note queries leave :c unused, which is why code
        // defaults to empty.
        return t.scalar(sql, {{QStringLiteral("n"), number}, {QStringLiteral("c"), code}});
    }
    QVariant lineField(const QString& number, const QString& code, const QString& field) {
        // The field name is spliced into the SQL inside double quotes, so it must be a column
        // name; the values go through bindings.
        return stored(QStringLiteral("select \"%1\" from shdsp where 送货单号=:n and 商品编号=:c").arg(field),
                      number, code);
    }
    QVariant noteField(const QString& number, const QString& field) {
        return stored(QStringLiteral("select \"%1\" from shd where 送货单号=:n").arg(field), number);
    }
    // Typing reaches the data only when the dataset accepts writes and the view opens editors;
    // checking both catches a grid and dataset that disagree.
    bool linesTakeTyping() {
        return !lines()->isReadOnly() &&
               cpgrid()->view()->editTriggers() != QAbstractItemView::NoEditTriggers;
    }
};

class TestNoteListEditing : public QObject {
    Q_OBJECT
  private slots:
    void titleClickSortsWhateverStatementTheListHolds();
    void typedQuantityThenAnotherNoteKeepsTheHeaderInStep();
    void printingWithAnEditorOpenUsesTheTypedQuantity();
    void afterALineChangeTheCursorStaysOnTheLineAndField_data();
    void afterALineChangeTheCursorStaysOnTheLineAndField();
    void lineGridFollowsTheCurrentNotesStatus_data();
    void lineGridFollowsTheCurrentNotesStatus();
    void leavingTheLineGridFromAnOpenEditorAsks_data();
    void leavingTheLineGridFromAnOpenEditorAsks();
    void closingWithALineBeingTypedAsksOnce();
    void deletingANoteWithAPendingNewLine_data();
    void deletingANoteWithAPendingNewLine();
    void currentNoteKeepsItsStatusColour_data();
    void currentNoteKeepsItsStatusColour();
    void customerClickAfterASearchStaysInForce();
    void aZeroEndsThePastedSearchText();
};

void TestNoteListEditing::titleClickSortsWhateverStatementTheListHolds() {
    Program p;
    // Right after login the list holds its start statement, its order on the same line.
    p.clickTitle(QStringLiteral("客户名称"));
    p.settle();
    QCOMPARE(p.d.messages(), QStringList());
    QVERIFY(p.notes()->isOpen());
    // Ties keep the statement's own order: date descending.
    QCOMPARE(p.listed(), (QStringList{kN2, kN4, kN1, kN3}));
    QCOMPARE(p.shdgrid()->sortField(), QStringLiteral("客户名称"));
    // A second click on the same title reverses the customer order; within each customer the date
    // order stays, and the line grid follows the new first row, N1.
    p.clickTitle(QStringLiteral("客户名称"));
    p.settle();
    QCOMPARE(p.listed(), (QStringList{kN1, kN3, kN2, kN4}));
    QCOMPARE(p.lines()->text(QStringLiteral("送货单号")), kN1);

    // A customer click replaces the statement; its notes sort among themselves.
    QTreeWidget* trv = p.form().trv();
    // value(0) gives nullptr when no item matches, which the QVERIFY below catches.
    QTreeWidgetItem* customer = trv->findItems(QStringLiteral("乙工厂"), Qt::MatchExactly).value(0);
    QVERIFY(customer);
    QTest::mouseClick(trv->viewport(), Qt::LeftButton, {}, trv->visualItemRect(customer).center());
    p.settle();
    // The customer click lists only that customer's notes and clears the sort marker.
    QCOMPARE(p.listed(), (QStringList{kN2, kN4}));
    QVERIFY(p.shdgrid()->sortField().isEmpty());
    // Sorting by number reorders just N2 and N4 and brings no other notes back: 2009100004 sorts
    // before 2009110002.
    p.clickTitle(QStringLiteral("送货单号"));
    p.settle();
    QCOMPARE(p.d.messages(), QStringList());
    QCOMPARE(p.listed(), (QStringList{kN4, kN2}));
}

void TestNoteListEditing::typedQuantityThenAnotherNoteKeepsTheHeaderInStep() {
    Program p;
    // 修改 from the line menu on G1's 数量 opens a cell editor there.
    p.lineMenu(p.lineRow(QStringLiteral("G1")), QStringLiteral("数量"), QStringLiteral("修改"));
    p.type(QStringLiteral("12"));  // the editor is still open
    // Clicking another note while the editor holds 12 commits it to N1 first: G1 becomes 12 × 5 at
    // 100% = 60 and the total 60 + 20 = 80, both in the database and in N1's row of the list.
    Program::click(p.shdgrid(), p.noteRow(kN2), QStringLiteral("送货单号"));
    p.settle();
    QCOMPARE(p.notes()->text(QStringLiteral("送货单号")), kN2);
    QCOMPARE(p.lineField(kN1, QStringLiteral("G1"), QStringLiteral("金额")).toDouble(), 60.0);
    QCOMPARE(p.noteField(kN1, QStringLiteral("总金额")).toDouble(), 80.0);
    QCOMPARE(p.noteField(kN1, QStringLiteral("大写金额")).toString(), QStringLiteral("人民币捌拾圆整"));
    QCOMPARE(p.notes()->value(p.noteRow(kN1), QStringLiteral("总金额")).toDouble(), 80.0);
    // The note moved to is not written.
    QCOMPARE(p.noteField(kN2, QStringLiteral("总金额")).toDouble(), 9.0);
    // The move stores without asking anything.
    QCOMPARE(p.d.messages(), QStringList());
}

void TestNoteListEditing::printingWithAnEditorOpenUsesTheTypedQuantity() {
    Program p;
    p.lineMenu(p.lineRow(QStringLiteral("G1")), QStringLiteral("数量"), QStringLiteral("修改"));
    p.type(QStringLiteral("12"));
    // Queued for the stock question that the print asks.
    p.d.answer(Dialogs::Button::Yes);  // "是否扣除货品库存?"
    printing::NoteData printed;
    bool shown = false;
    // The handler runs when the TSprnForm dialog opens; it records the note it was given, prints
    // from the preview, then rejects to close the dialog.
    const auto watch = onModal(QStringLiteral("TSprnForm"), [&](QDialog* w) {
        auto* window = static_cast<printing::TSprnForm*>(w);
        printed = window->note();
        // A print made from the preview: the stock question, and the stock of the stored lines.
        QVERIFY(window->notePrinted(QStringLiteral("PDF：note.pdf"), 1));
        shown = true;
        w->reject();
    });
    // The accelerator must fire while the editor has the focus, and the typed 12 must be committed
    // before the print reads the note.
    Program::key(Qt::Key_P, Qt::AltModifier);  // "送货单打印&P" while the cell editor is open
    QTRY_VERIFY(shown);
    // Only the stock question is asked; no save question comes from the open editor.
    QCOMPARE(p.d.messages(), QStringList{QStringLiteral("是否扣除货品库存?")});
    QCOMPARE(printed.number, kN1);
    QCOMPARE(printed.amountInWords, QStringLiteral("人民币捌拾圆整"));
    QCOMPARE(printed.lines.rows.size(), 2);
    for (const QVariantMap& row : printed.lines.rows)
        if (row.value(QStringLiteral("商品编号")).toString() == QStringLiteral("G1"))
            QCOMPARE(row.value(QStringLiteral("数量")).toDouble(), 12.0);
    // Stock goes down by the printed quantities: G1 100 − 12 = 88 and G2 100 − 4 = 96; the note
    // keeps 80 and becomes 已打印.
    QCOMPARE(p.t.scalar(QStringLiteral("select 库存 from sp where 商品编号='G1'")).toDouble(), 88.0);
    QCOMPARE(p.t.scalar(QStringLiteral("select 库存 from sp where 商品编号='G2'")).toDouble(), 96.0);
    QCOMPARE(p.noteField(kN1, QStringLiteral("总金额")).toDouble(), 80.0);
    QCOMPARE(p.noteField(kN1, QStringLiteral("状态")).toString(), QStringLiteral("已打印"));
}

void TestNoteListEditing::afterALineChangeTheCursorStaysOnTheLineAndField_data() {
    QTest::addColumn<bool>("pause");  // the user stops between the two values, and queued work runs
    QTest::newRow("typed at once") << false;
    QTest::newRow("with a pause") << true;
}

void TestNoteListEditing::afterALineChangeTheCursorStaysOnTheLineAndField() {
    QFETCH(bool, pause);
    Program p;
    p.lineMenu(p.lineRow(QStringLiteral("G2")), QStringLiteral("数量"), QStringLiteral("修改"));
    p.type(QStringLiteral("7"));
    Program::key(Qt::Key_Return);  // on to 售价 of the same line
    // With a pause, queued work runs between the two values, and it must leave the cursor on G2's
    // 售价.
    if (pause) {
        QCoreApplication::processEvents();
        QCOMPARE(p.lines()->text(QStringLiteral("商品编号")), QStringLiteral("G2"));
        QCOMPARE(p.cpgrid()->currentField(), QStringLiteral("售价"));
    }
    p.type(QStringLiteral("6"));
    Program::key(Qt::Key_Return);
    // Expected: G2 7 × 6 = 42 with no discount, G1 still 50, still two lines (Return adds no
    // line), total 50 + 42 = 92, and the cursor on 折扣 of the same line.
    p.settle();
    QCOMPARE(p.lineField(kN1, QStringLiteral("G2"), QStringLiteral("数量")).toDouble(), 7.0);
    QCOMPARE(p.lineField(kN1, QStringLiteral("G2"), QStringLiteral("售价")).toDouble(), 6.0);
    QCOMPARE(p.lineField(kN1, QStringLiteral("G2"), QStringLiteral("金额")).toDouble(), 42.0);
    QCOMPARE(p.lineField(kN1, QStringLiteral("G1"), QStringLiteral("金额")).toDouble(), 50.0);
    QCOMPARE(p.t.count(QStringLiteral("shdsp"), QStringLiteral("送货单号=:n"), {{QStringLiteral("n"), kN1}}),
             2);
    QCOMPARE(p.noteField(kN1, QStringLiteral("总金额")).toDouble(), 92.0);
    QCOMPARE(p.lines()->text(QStringLiteral("商品编号")), QStringLiteral("G2"));
    QCOMPARE(p.cpgrid()->currentField(), QStringLiteral("折扣"));
}

void TestNoteListEditing::lineGridFollowsTheCurrentNotesStatus_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("status set from the menu") << QStringLiteral("status");
    QTest::newRow("a search lands on a printed note") << QStringLiteral("search");
    QTest::newRow("the note grid is entered") << QStringLiteral("note grid");
}

void TestNoteListEditing::lineGridFollowsTheCurrentNotesStatus() {
    QFETCH(QString, how);
    Program p;
    QVERIFY(!p.linesTakeTyping());  // read-only until the line menu opens it
    // 修改 on G1 makes the lines take typing.
    p.lineMenu(p.lineRow(QStringLiteral("G1")), QStringLiteral("备注"), QStringLiteral("修改"));
    QVERIFY(p.linesTakeTyping());
    // Each branch leaves the editable state a different way: a status set from the operations
    // popup, a search that leaves N2 (已打印) as the only and current note, or a click into the note
    // grid.
    if (how == QStringLiteral("status")) {
        p.d.answerPopup(QStringLiteral("已签回 &Q"));
        QTest::mouseClick(p.form().noteOperationsButton(), Qt::LeftButton);
        QCOMPARE(p.noteField(kN1, QStringLiteral("状态")).toString(), QStringLiteral("已签回"));
    } else if (how == QStringLiteral("search")) {
        QTest::mouseClick(p.locedit(), Qt::LeftButton);
        QTest::keyClicks(p.locedit(), kN2);
        p.settle();
        QCOMPARE(p.listed(), QStringList{kN2});
    } else {
        Program::click(p.shdgrid(), p.noteRow(kN1), QStringLiteral("送货单号"));
    }
    // In every case the lines go read-only, so typing x into 备注 and Return must change neither the
    // dataset nor the table.
    QVERIFY(!p.linesTakeTyping());
    Program::click(p.cpgrid(), 0, QStringLiteral("备注"));
    p.type(QStringLiteral("x"));
    Program::key(Qt::Key_Return);
    p.settle();
    QVERIFY(!p.lines()->isModified());
    QCOMPARE(p.t.count(QStringLiteral("shdsp"), QStringLiteral("备注 is not null")), 0);
}

void TestNoteListEditing::leavingTheLineGridFromAnOpenEditorAsks_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("Yes stores the line") << true;
    QTest::newRow("No leaves it pending") << false;
}

void TestNoteListEditing::leavingTheLineGridFromAnOpenEditorAsks() {
    QFETCH(bool, save);
    Program p;
    p.lineMenu(p.lineRow(QStringLiteral("G1")), QStringLiteral("备注"), QStringLiteral("修改"));
    p.type(QStringLiteral("abc"));  // the editor is open: the view itself never had the focus
    // Queued before the click, because the question comes up while the focus leaves the editor.
    p.d.answer(save ? Dialogs::Button::Yes : Dialogs::Button::No);
    // Leaving for locedit asks kSaveQuestion with caption 信息 and a question icon; Yes writes abc,
    // while No keeps the row modified and unwritten.
    QTest::mouseClick(p.locedit(), Qt::LeftButton);
    QCOMPARE(p.d.messages(), QStringList{ui::kSaveQuestion});
    QCOMPARE(p.d.asked.back().caption, QStringLiteral("信息"));
    QCOMPARE(p.d.asked.back().icon, Dialogs::Icon::Question);
    QCOMPARE(p.lineField(kN1, QStringLiteral("G1"), QStringLiteral("备注")).toString(),
             save ? QStringLiteral("abc") : QString());
    QCOMPARE(p.lines()->isModified(), !save);
    // Another note: the pending line is stored on the way, without a second question.
    Program::click(p.shdgrid(), p.noteRow(kN2), QStringLiteral("送货单号"));
    p.settle();
    QCOMPARE(p.lineField(kN1, QStringLiteral("G1"), QStringLiteral("备注")).toString(),
             QStringLiteral("abc"));
    // Whichever answer was given, only the one question was asked in all.
    QCOMPARE(p.d.messages().size(), 1);
}

void TestNoteListEditing::closingWithALineBeingTypedAsksOnce() {
    Program p;
    p.lineMenu(p.lineRow(QStringLiteral("G1")), QStringLiteral("备注"), QStringLiteral("修改"));
    p.type(QStringLiteral("abc"));
    // Cancel makes close() return false and leaves the change pending and unwritten.
    p.d.answer(Dialogs::Button::Cancel);
    QVERIFY(!p.form().close());
    QCOMPARE(p.d.messages(), QStringList{ui::kSaveQuestion});
    QVERIFY(p.lines()->isModified());
    QVERIFY(p.lineField(kN1, QStringLiteral("G1"), QStringLiteral("备注")).isNull());
    // The second close is answered Yes: the line is stored and the window closes, one question per
    // attempt and two in all.
    p.d.answer(Dialogs::Button::Yes);
    QVERIFY(p.form().close());
    QCOMPARE(p.d.messages().size(), 2);
    QCOMPARE(p.lineField(kN1, QStringLiteral("G1"), QStringLiteral("备注")).toString(),
             QStringLiteral("abc"));
}

void TestNoteListEditing::deletingANoteWithAPendingNewLine_data() {
    QTest::addColumn<bool>("editorOpen");  // the goods code is still in the cell editor
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("editor open, Yes") << true << true;
    QTest::newRow("line typed, Yes") << false << true;
    QTest::newRow("editor open, No") << true << false;
}

void TestNoteListEditing::deletingANoteWithAPendingNewLine() {
    QFETCH(bool, editorOpen);
    QFETCH(bool, confirmed);
    Program p;
    // 增加 on G2's row puts the lines in Insert state, with the cursor in 商品编号.
    p.lineMenu(p.lineRow(QStringLiteral("G2")), QStringLiteral("商品编号"), QStringLiteral("增加"));
    QCOMPARE(p.lines()->state(), data::Dataset::State::Insert);
    p.type(QStringLiteral("G9"));
    // Tab commits G9 into the unposted row; without it, G9 stays in the cell editor.
    if (!editorOpen) Program::key(Qt::Key_Tab);
    // Both answers are queued before Alt+E: the popup picks the delete item, then the confirmation
    // is answered.
    p.d.answerPopup(notes::kDeleteItem);
    p.d.answer(confirmed ? Dialogs::Button::Yes : Dialogs::Button::No);
    Program::key(Qt::Key_E, Qt::AltModifier);  // "送货单操作 &E"
    // QTRY because the popup and the question can come after queued events.
    QTRY_COMPARE(p.d.messages(), QStringList{notes::kConfirmDelete});
    p.settle();
    // No line may outlive its header; Yes removes N1 and all its lines, No keeps N1 with three
    // lines, the new G9 line having been stored along the way.
    QCOMPARE(p.t.count(QStringLiteral("shdsp"), QStringLiteral("送货单号 not in (select 送货单号 from shd)")),
             0);
    QCOMPARE(p.t.count(QStringLiteral("shdsp"), QStringLiteral("送货单号=:n"), {{QStringLiteral("n"), kN1}}),
             confirmed ? 0 : 3);
    QCOMPARE(p.t.count(QStringLiteral("shd"), QStringLiteral("送货单号=:n"), {{QStringLiteral("n"), kN1}}),
             confirmed ? 0 : 1);
    // Either way, the line grid shows the lines of whichever note is current.
    QCOMPARE(p.lines()->text(QStringLiteral("送货单号")), p.notes()->text(QStringLiteral("送货单号")));
}

void TestNoteListEditing::currentNoteKeepsItsStatusColour_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("coloured");
    QTest::newRow("未打印: its colour and a frame") << kN1 << true;
    QTest::newRow("已作废: its colour and a frame") << kN4 << true;
    QTest::newRow("已收款: the selection colour") << kN3 << false;
}

void TestNoteListEditing::currentNoteKeepsItsStatusColour() {
    QFETCH(QString, number);
    QFETCH(bool, coloured);
    Program p;
    const int row = p.noteRow(number);
    Program::click(p.shdgrid(), row, QStringLiteral("送货单号"));
    QCOMPARE(p.notes()->currentRow(), row);
    QTableView* view = p.shdgrid()->view();
    // 签回人员 is empty in every note, so the centre pixel shows only the row background.
    const QRect r = view->visualRect(Program::cell(p.shdgrid(), row, QStringLiteral("签回人员")));  // empty
    const QImage image = view->viewport()->grab().toImage();
    const QColor highlight = view->palette().color(QPalette::Active, QPalette::Highlight);
    // statusColor gives an invalid colour for statuses without one, 已收款 here; the current row then
    // shows the plain highlight.
    const QColor status = notes::statusColor(p.notes()->text(QStringLiteral("状态")));
    QCOMPARE(status.isValid(), coloured);
    QCOMPARE(image.pixelColor(r.center()), coloured ? status : highlight);
    // A coloured current row keeps its status colour inside, with the highlight only at its top
    // and bottom edges as a frame.
    if (coloured) {
        QCOMPARE(image.pixelColor(r.center().x(), r.top()), highlight);
        QCOMPARE(image.pixelColor(r.center().x(), r.bottom()), highlight);
    }
    // Another row shows its colour without a frame.
    const int other = p.noteRow(kN2);
    const QRect o = view->visualRect(Program::cell(p.shdgrid(), other, QStringLiteral("签回人员")));
    QCOMPARE(image.pixelColor(o.center()), notes::statusColor(QStringLiteral("已打印")));
    QVERIFY(image.pixelColor(o.center().x(), o.top() + 1) != highlight);
}

void TestNoteListEditing::customerClickAfterASearchStaysInForce() {
    Program p;
    QTest::mouseClick(p.locedit(), Qt::LeftButton);
    QTest::keyClicks(p.locedit(), QStringLiteral("2009"));  // a search on its way
    QTreeWidget* trv = p.form().trv();
    QTreeWidgetItem* customer = trv->findItems(QStringLiteral("乙工厂"), Qt::MatchExactly).value(0);
    QVERIFY(customer);
    // The customer click comes while the search for "2009" is still pending; that search's late
    // answer must not replace the customer's list.
    QTest::mouseClick(trv->viewport(), Qt::LeftButton, {}, trv->visualItemRect(customer).center());
    p.settle();
    QCOMPARE(p.listed(), (QStringList{kN2, kN4}));
    // The footer sums 总金额 over the listed notes: N2's 9 plus N4's 0 gives 9.0000, and the line
    // grid is on N2.
    QCOMPARE(p.shdgrid()->footerText(QStringLiteral("总金额")), QStringLiteral("9.0000"));
    QCOMPARE(p.lines()->text(QStringLiteral("送货单号")), kN2);

    // The next keystroke searches every note again.
    QTest::mouseClick(p.locedit(), Qt::LeftButton);
    // "110" occurs in N1, N2 and N3 but not in 2009100004; the footer is 70 + 9 + 10 = 89.
    QTest::keyClicks(p.locedit(), QStringLiteral("110"));
    p.settle();
    QCOMPARE(p.listed(), (QStringList{kN1, kN2, kN3}));
    QCOMPARE(p.shdgrid()->footerText(QStringLiteral("总金额")), QStringLiteral("89.0000"));
}

// A zero character pasted into the search ends the text there: the edit shows what is searched, and the
// notes found are those of the text before it (the database would read the pattern only up to it, and
// lose the wildcard after it).
void TestNoteListEditing::aZeroEndsThePastedSearchText() {
    Program p;
    QTest::mouseClick(p.locedit(), Qt::LeftButton);
    // The clipboard text has a QChar(0) in the middle; Ctrl+V pastes it as a user would.
    QGuiApplication::clipboard()->setText(QStringLiteral("已打") + QChar(0) + QStringLiteral("zz"));
    QTest::keyClick(p.locedit(), Qt::Key_V, Qt::ControlModifier);
    p.settle();
    // Only the text before the zero stays, and of the four notes only N2's status 已打印 contains it.
    QCOMPARE(p.locedit()->text(), QStringLiteral("已打"));
    QCOMPARE(p.listed(), QStringList{kN2});
}

QTEST_MAIN(TestNoteListEditing)
#include "tst_notelist_editing.moc"
