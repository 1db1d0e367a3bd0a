// The customer tree: loading, the four buttons with their input boxes and messages, selection and
// click, drag and drop, and the empty tree.
#include "TestDatabase.h"
#include "customers/CustomerTree.h"
#include "customers/CustomerTreeController.h"
#include "data/DataHub.h"
#include "data/Dataset.h"
#include "ui/ScriptedDialogs.h"

#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

using customers::CustomerTreeController;
using ui::Dialogs;

namespace {

// The left panel of the main window: the tree and its four buttons, wired to a controller on a hub.
struct Panel {
    // The buttons are created in label order, and the code relies on findChildren returning them
    // in that creation order, so buttons[0] to buttons[3] reach the controller as 同级, 次级, 改名, 删除.
    explicit Panel(TestDatabase& t) : hub(t.openHub()) {
        auto* layout = new QVBoxLayout(&window);
        trv = new QTreeWidget(&window);
        trv->setObjectName("trv");
        layout->addWidget(trv);
        for (const char* text : {"&F同级", "&N次级", "&C改名", "&D删除"}) {
            auto* b = new QPushButton(QString::fromUtf8(text), &window);
            layout->addWidget(b);
        }
        const auto buttons = window.findChildren<QPushButton*>();
        controller = std::make_unique<CustomerTreeController>(trv, buttons[0], buttons[1], buttons[2],
                                                              buttons[3], *hub);
        window.resize(300, 500);
        window.show();
        // The tree is loaded before the hub's missing datasets are opened, so tests see the
        // selection the load made under the start-up order.
        controller->load();
        hub->openMissing();  // the activation after the login
    }

    // Matches the exact label, mnemonic ampersand included; an unknown label gives nullptr.
    QPushButton* button(const QString& text) {
        for (QPushButton* b : window.findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    void click(const QString& text) { QTest::mouseClick(button(text), Qt::LeftButton); }
    // Looks the node up through the controller by psid; nullptr means the node is not in the tree,
    // which the delete tests check.
    QTreeWidgetItem* item(qint64 psid) { return controller->itemOf(psid); }
    // Scrolling first keeps the node's rectangle inside the viewport so the click lands on it;
    // this is a real mouse click, unlike controller->select, and the note-list test tells the two
    // apart.
    void clickNode(QTreeWidgetItem* item) {
        trv->scrollToItem(item);
        QTest::mouseClick(trv->viewport(), Qt::LeftButton, {}, trv->visualItemRect(item).center());
    }
    // Empty unless sele_qry holds exactly one row, so no customer and several customers read the
    // same.
    QString shownCustomer() {
        return hub->sele_qry->count() == 1 ? hub->sele_qry->text("客户名称") : QString();
    }

    // The tree as text: "name(child,child)" for every top-level node, in order.
    static QString shape(QTreeWidgetItem* item) {
        QStringList kids;
        for (int i = 0; i < item->childCount(); ++i) kids << shape(item->child(i));
        return item->text(0) + (kids.isEmpty() ? QString() : "(" + kids.join(",") + ")");
    }
    // Top-level nodes are joined by single blanks, so an empty tree gives an empty string.
    QString shape() const {
        QStringList top;
        for (int i = 0; i < trv->topLevelItemCount(); ++i) top << shape(trv->topLevelItem(i));
        return top.join(" ");
    }

    std::unique_ptr<data::DataHub> hub;
    QWidget window;
    QTreeWidget* trv;
    std::unique_ptr<CustomerTreeController> controller;
};

// Returns the new row's id; father 0 makes a top-level customer, and any other value need not name
// an existing row.
qint64 addCustomer(TestDatabase& t, const QString& name, qint64 father = 0) {
    return t.insert("cust", {{"客户名称", name}, {"fatherid", father}});
}

}  // namespace

class TstCustomerTree : public QObject {
    Q_OBJECT

  private slots:
    // Only rows reachable from father 0 are loaded: 无父's father does not exist, 环甲 and 环乙 point at
    // each other and 自环 at itself, so none of them reaches the top and the tree keeps two roots.
    void loadsDepthFirstInTableOrderAndSelectsTheFirstLeaf() {
        TestDatabase t;
        const qint64 a = addCustomer(t, "甲");
        const qint64 b = addCustomer(t, "乙");
        addCustomer(t, "乙一", b);  // stored before 甲's children: table order within each father counts
        const qint64 a1 = addCustomer(t, "甲一", a);
        addCustomer(t, "甲二", a);
        addCustomer(t, "甲一一", a1);
        addCustomer(t, "无父", 999);  // its father does not exist
        const qint64 p = addCustomer(t, "环甲", 0);
        const qint64 q = addCustomer(t, "环乙", p);
        t.db().exec(QString("update cust set fatherid=%1 where psid=%2").arg(q).arg(p));  // 环甲 <-> 环乙
        const qint64 self = addCustomer(t, "自环");
        t.db().exec(QString("update cust set fatherid=%1 where psid=%1").arg(self));
        t.insert("shd", {{"送货单号", "2009110001"}, {"客户名称", "乙"}});

        const auto nodes = customers::loadCustomerTree(t.db());
        // loadCustomerTree on its own, without the panel, already leaves out the unreachable rows.
        QCOMPARE(nodes.size(), 2);
        QCOMPARE(nodes[0].children[0].children[0].name, QString("甲一一"));

        Panel panel(t);
        QCOMPARE(panel.shape(), QString("甲(甲一(甲一一),甲二) 乙(乙一)"));
        // The first leaf in depth-first order: 甲, then its first child 甲一, then 甲一一, whose parent
        // is expanded so the selection can be seen.
        QCOMPARE(panel.trv->currentItem(), panel.item(a1)->child(0));
        QCOMPARE(panel.shownCustomer(), QString("甲一一"));
        QVERIFY(panel.trv->currentItem()->parent()->isExpanded());
        // Focus can only be checked while the window is active, so an inactive window passes.
        QVERIFY(panel.trv->hasFocus() || !panel.window.isActiveWindow());
        // Start-up selects without narrowing the note list.
        QCOMPARE(panel.hub->shdTqry->count(), 1);
    }

    // Every node shares one icon, compared by cache key on a top node and its child; the inactive
    // highlight equals the active one, so the selection keeps its colour when focus leaves the
    // tree.
    void appearance() {
        TestDatabase t;
        addCustomer(t, "甲", addCustomer(t, "组"));
        Panel panel(t);
        QCOMPARE(panel.trv->font().pixelSize(), 15);
        QCOMPARE(panel.trv->indentation(), 19);
        QCOMPARE(panel.trv->dragDropMode(), QAbstractItemView::InternalMove);
        const QIcon icon = panel.trv->topLevelItem(0)->icon(0);
        QVERIFY(!icon.isNull());
        QCOMPARE(panel.trv->topLevelItem(0)->child(0)->icon(0).cacheKey(), icon.cacheKey());
        const QPalette pal = panel.trv->palette();
        QCOMPARE(pal.color(QPalette::Inactive, QPalette::Highlight),
                 pal.color(QPalette::Active, QPalette::Highlight));
    }

    // 同级 takes the selected node's father, 次级 takes the selected node itself, and either one with
    // nothing selected makes a top-level customer.
    void newCustomer_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("selected");  // name of the selected node, empty: none
        QTest::addColumn<QString>("father");    // expected father's name, empty: top level
        QTest::newRow("same level of a top node") << "&F同级"
                                                  << "甲"
                                                  << "";
        QTest::newRow("same level of a child") << "&F同级"
                                               << "甲一"
                                               << "甲";
        QTest::newRow("same level without selection") << "&F同级"
                                                      << ""
                                                      << "";
        QTest::newRow("one level down") << "&N次级"
                                        << "甲"
                                        << "甲";
        QTest::newRow("one level down of a child") << "&N次级"
                                                   << "甲一"
                                                   << "甲一";
        QTest::newRow("one level down without selection") << "&N次级"
                                                          << ""
                                                          << "";
    }
    void newCustomer() {
        QFETCH(QString, button);
        QFETCH(QString, selected);
        QFETCH(QString, father);
        TestDatabase t;
        const qint64 a = addCustomer(t, "甲");
        addCustomer(t, "甲一", a);
        addCustomer(t, "乙");
        Panel panel(t);
        // select(nullptr) clears the selection the load made, for the rows that have no selected
        // node.
        if (selected.isEmpty())
            panel.controller->select(nullptr);
        else
            panel.controller->select(
                panel.trv->findItems(selected, Qt::MatchExactly | Qt::MatchRecursive)[0]);

        ui::ScriptedDialogs dialogs;
        dialogs.answerInput("新客户");
        panel.click(button);

        // The click asks for a name exactly once; the prompts are compared with their trailing
        // blanks.
        QCOMPARE(dialogs.asked.size(), size_t(1));
        const bool down = button == "&N次级";
        QCOMPARE(dialogs.asked[0].caption, down ? QString("新增次级") : QString("新增同级"));
        QCOMPARE(dialogs.asked[0].text, down ? QString("请输入次级名称：  ") : QString("请输入同级名称：  "));

        // A top-level customer is stored with fatherid 0, so the expected id is 0 when the row
        // names no father.
        const qint64 fatherId =
            father.isEmpty()
                ? 0
                : t.scalar("select psid from cust where 客户名称=:n", {{"n", father}}).toLongLong();
        QCOMPARE(t.scalar("select fatherid from cust where 客户名称='新客户'").toLongLong(), fatherId);
        QTreeWidgetItem* node = panel.trv->currentItem();
        QCOMPARE(node->text(0), QString("新客户"));
        QCOMPARE(CustomerTreeController::psidOf(node),
                 t.scalar("select psid from cust where 客户名称='新客户'").toLongLong());
        QCOMPARE(node->parent() ? node->parent()->text(0) : QString(), father);
        QTreeWidgetItem* parent = node->parent();
        // The new node goes last among its siblings, whether under a parent or at top level.
        const int last = parent ? parent->childCount() - 1 : panel.trv->topLevelItemCount() - 1;
        QCOMPARE(parent ? parent->child(last) : panel.trv->topLevelItem(last), node);
        // The new customer is shown at once and brings no rows into seledt_qry.
        QCOMPARE(panel.shownCustomer(), QString("新客户"));
        QCOMPARE(panel.hub->seledt_qry->count(), 0);
    }

    // Names are trimmed and cut to 255 GBK bytes, Chinese characters counting two: 200 of them are
    // 400 bytes, and 127 fit in 254 because 128 would need 256; with a leading a, 1 + 254 is
    // exactly 255.
    void nameCut_data() {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<QString>("stored");
        QTest::newRow("blanks only") << "   "
                                     << "";
        QTest::newRow("control characters only") << "\t\r\n"
                                                 << "";
        QTest::newRow("leading and trailing blanks") << "  张三 "
                                                     << "张三";
        QTest::newRow("inner blanks stay") << " 张 三\t"
                                           << "张 三";
        QTest::newRow("255 GBK bytes, two per character")
            << QString(200, QChar(0x4E2D)) << QString(127, QChar(0x4E2D));
        QTest::newRow("never half a character")
            << "a" + QString(200, QChar(0x4E2D)) << "a" + QString(127, QChar(0x4E2D));
        QTest::newRow("exactly 255 bytes") << QString(255, 'x') << QString(255, 'x');
        // 254 x, a blank and y make 256 bytes; cutting to 255 drops the y and leaves a trailing
        // blank, which trimming then removes, so the result is 254 x.
        QTest::newRow("cut first, then trimmed") << QString(254, 'x') + " y" << QString(254, 'x');
    }
    void nameCut() {
        QFETCH(QString, entered);
        QFETCH(QString, stored);
        const QString name = customers::normalizedName(entered);
        QCOMPARE(name, stored);
        // For every row the result stays within 255 GBK bytes.
        QVERIFY(customers::gbkLength(name) <= 255);
    }

    // A name of blanks only and a cancelled input box are both refused, for adding and for
    // renaming.
    void refusedNamesWriteNothing_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("same level, blanks") << "&F同级" << false;
        QTest::newRow("one level down, cancelled") << "&N次级" << true;
        QTest::newRow("rename, blanks") << "&C改名" << false;
        QTest::newRow("rename, cancelled") << "&C改名" << true;
    }
    void refusedNamesWriteNothing() {
        QFETCH(QString, button);
        QFETCH(bool, cancel);
        TestDatabase t;
        addCustomer(t, "甲");
        Panel panel(t);
        ui::ScriptedDialogs dialogs;
        if (cancel)
            dialogs.answerInput(std::nullopt);
        else
            dialogs.answerInput("    ");
        panel.click(button);
        QCOMPARE(t.count("cust"), 1);
        QCOMPARE(t.scalar("select 客户名称 from cust").toString(), QString("甲"));
        QCOMPARE(panel.shape(), QString("甲"));
        // The refusal is silent: no message follows the input box.
        QCOMPARE(dialogs.messages().size(), 0);
    }

    void renameMovesTheDeliveryListAndLeavesNotes() {
        TestDatabase t;
        const qint64 a = addCustomer(t, "甲");
        const qint64 twin = addCustomer(t, "甲");  // same name, other branch of the list
        t.insert("cust_sp", {{"客户名称", "甲"}, {"psid", a}, {"商品编号", "A1"}});
        t.insert("cust_sp", {{"客户名称", "甲"}, {"psid", a}, {"商品编号", "A2"}});
        // The twin's cust_sp row has the same name but its own psid, so only a's rows should
        // follow the rename.
        t.insert("cust_sp", {{"客户名称", "甲"}, {"psid", twin}, {"商品编号", "T1"}});
        t.insert("shd", {{"送货单号", "2009110001"}, {"客户名称", "甲"}});
        t.insert("shdsp", {{"送货单号", "2009110001"}, {"商品编号", "A1"}});
        Panel panel(t);
        panel.controller->select(panel.item(a));

        ui::ScriptedDialogs dialogs;
        // The blanks around the typed name are trimmed before it is stored.
        dialogs.answerInput("  甲公司  ");
        panel.click("&C改名");
        QCOMPARE(dialogs.asked[0].caption, QString("修改"));
        QCOMPARE(dialogs.asked[0].text, QString("请输入新的名称： "));

        QCOMPARE(t.scalar("select 客户名称 from cust where psid=:p", {{"p", a}}).toString(),
                 QString("甲公司"));
        // Rows follow psid, not name, so both of a's rows now carry 甲公司.
        QCOMPARE(t.count("cust_sp", "客户名称='甲公司' and psid=:p", {{"p", a}}), 2);
        QCOMPARE(t.count("cust_sp", "客户名称='甲'"), 1);  // the twin's row stays his
        // Notes keep the customer name they were issued under.
        QCOMPARE(t.count("shd", "客户名称='甲'"), 1);
        QCOMPARE(panel.item(a)->text(0), QString("甲公司"));
        QCOMPARE(panel.shownCustomer(), QString("甲公司"));
        // seledt_qry shows a's two renamed rows.
        QCOMPARE(panel.hub->seledt_qry->count(), 2);
    }

    void renameIsAllOrNothing() {
        TestDatabase t;
        const qint64 a = addCustomer(t, "甲");
        t.insert("cust_sp", {{"客户名称", "甲"}, {"psid", a}, {"商品编号", "A1"}});
        // A trigger refuses every update on cust_sp with the message 清单被锁定, so the rename can only
        // fail at its cust_sp step.
        t.refuseWrites("refuse", "before update on cust_sp", "清单被锁定");
        Panel panel(t);
        ui::ScriptedDialogs dialogs;
        dialogs.answerInput("乙");
        panel.click("&C改名");
        QCOMPARE(dialogs.lastMessage(), QString("清单被锁定"));
        // The cust row keeps 甲 even though the refusal came from cust_sp, so the two writes
        // succeed or fail together.
        QCOMPARE(t.scalar("select 客户名称 from cust").toString(), QString("甲"));
        QCOMPARE(panel.item(a)->text(0), QString("甲"));
        QCOMPARE(panel.hub->seledt_qry->count(), 1);
    }

    // A node with children or with cust_sp rows is refused with a warning; notes alone do not stop
    // the deletion.
    void deleteCustomer_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("answered No") << "plain" << int(Dialogs::Button::No) << "" << false;
        QTest::newRow("with children")
            << "children" << int(Dialogs::Button::Yes) << "该类别下有子类别,不能删除该类别" << false;
        QTest::newRow("with a delivery list")
            << "list" << int(Dialogs::Button::Yes) << "该类别下有商品资料,不能删除该类别" << false;
        QTest::newRow("with notes only") << "notes" << int(Dialogs::Button::Yes) << "" << true;
    }
    void deleteCustomer() {
        QFETCH(QString, what);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(bool, deleted);
        TestDatabase t;
        // 前 and 后 surround 客, so it can be seen which neighbour is chosen after the deletion.
        addCustomer(t, "前");
        const qint64 c = addCustomer(t, "客");
        addCustomer(t, "后");
        if (what == "children") addCustomer(t, "子", c);
        if (what == "list") t.insert("cust_sp", {{"客户名称", "客"}, {"psid", c}, {"商品编号", "A1"}});
        t.insert("shd", {{"送货单号", "2009110001"}, {"客户名称", "客"}});
        t.insert("shdsp", {{"送货单号", "2009110001"}, {"商品编号", "A1"}});
        Panel panel(t);
        panel.controller->select(panel.item(c));
        const int before = t.count("cust");

        ui::ScriptedDialogs dialogs;
        dialogs.answer(Dialogs::Button(answer));
        panel.click("&D删除");
        QCOMPARE(dialogs.asked[0].text, QString("是否删除分类及下级分类？"));
        QCOMPARE(dialogs.asked[0].caption, QString("提示"));
        QCOMPARE(dialogs.asked[0].icon, Dialogs::Icon::Question);
        if (message.isEmpty()) {
            // Without a refusal the confirmation is the only message.
            QCOMPARE(dialogs.messages().size(), 1);
        } else {
            QCOMPARE(dialogs.lastMessage(), message);
            QCOMPARE(dialogs.asked.back().icon, Dialogs::Icon::Warning);
        }
        QCOMPARE(t.count("cust"), deleted ? before - 1 : before);
        QCOMPARE(panel.item(c) == nullptr, deleted);
        // Notes and their lines stay in every case, whether or not the customer was deleted.
        QCOMPARE(t.count("shd"), 1);
        QCOMPARE(t.count("shdsp"), 1);
        if (deleted)
            QCOMPARE(panel.shownCustomer(), QString("后"));  // the neighbour is selected
        else
            QCOMPARE(panel.shownCustomer(), QString("客"));
    }

    // Deleting the only customer leaves the tree, sele_qry and seledt_qry all empty.
    void deletingTheLastCustomerShowsNone() {
        TestDatabase t;
        addCustomer(t, "唯一");
        Panel panel(t);
        ui::ScriptedDialogs dialogs;
        dialogs.answer(Dialogs::Button::Yes);
        panel.click("&D删除");
        QCOMPARE(t.count("cust"), 0);
        QCOMPARE(panel.trv->topLevelItemCount(), 0);
        QCOMPARE(panel.hub->sele_qry->count(), 0);
        QCOMPARE(panel.hub->seledt_qry->count(), 0);
    }

    void emptyTreeShowsNoCustomerAndWritesNothing() {
        TestDatabase t;
        addCustomer(t, "无父", 42);  // a row that is not part of the tree
        // This cust_sp row belongs to a customer outside the tree, so it must not show in
        // seledt_qry.
        t.insert("cust_sp", {{"客户名称", "无父"}, {"商品编号", "A1"}});
        Panel panel(t);
        QCOMPARE(panel.trv->topLevelItemCount(), 0);
        QCOMPARE(panel.hub->sele_qry->count(), 0);
        QCOMPARE(panel.hub->seledt_qry->count(), 0);
        ui::ScriptedDialogs dialogs;
        // With no node selected, 改名 and 删除 open no box and change no row.
        panel.click("&C改名");
        panel.click("&D删除");
        QVERIFY(dialogs.asked.empty());
        QCOMPARE(t.scalar("select 客户名称 from cust").toString(), QString("无父"));
        QCOMPARE(t.count("cust"), 1);
    }

    // Selecting a node, as the keyboard does, changes only the shown customer; clicking it also
    // narrows the note list to that customer.
    void clickNarrowsTheNoteListSelectionDoesNot() {
        TestDatabase t;
        const qint64 a = addCustomer(t, "甲");
        const qint64 b = addCustomer(t, "乙");
        t.insert("cust_sp", {{"客户名称", "乙"}, {"psid", b}, {"商品编号", "B1"}});
        t.insert("shd", {{"送货单号", "2009110001"}, {"日期", "2009年11月01日"}, {"客户名称", "甲"}});
        t.insert("shd", {{"送货单号", "2009110002"}, {"日期", "2009年11月02日"}, {"客户名称", "乙"}});
        t.insert("shd", {{"送货单号", "2009110003"}, {"日期", "2009年11月03日"}, {"客户名称", "乙"}});
        Panel panel(t);
        // All three notes are listed before any click.
        QCOMPARE(panel.hub->shdTqry->count(), 3);

        panel.controller->select(panel.item(b));  // as the keyboard would
        QCOMPARE(panel.shownCustomer(), QString("乙"));
        QCOMPARE(panel.hub->seledt_qry->count(), 1);
        QCOMPARE(panel.hub->shdTqry->count(), 3);

        panel.clickNode(panel.item(b));
        // The click on 乙 narrows the list to its two notes.
        QCOMPARE(panel.hub->shdTqry->count(), 2);
        QCOMPARE(panel.hub->shdTqry->text("送货单号"), QString("2009110003"));  // newest first
        panel.clickNode(panel.item(a));
        QCOMPARE(panel.shownCustomer(), QString("甲"));
        QCOMPARE(panel.hub->seledt_qry->count(), 0);
        // Clicking 甲 narrows the list to its one note, and seledt_qry is empty because 甲 has no
        // cust_sp rows.
        QCOMPARE(panel.hub->shdTqry->count(), 1);
    }

    void dropIsRefusedOntoItselfAndItsDescendants() {
        TestDatabase t;
        const qint64 g = addCustomer(t, "组");
        const qint64 c = addCustomer(t, "子", g);
        const qint64 gc = addCustomer(t, "孙", c);
        Panel panel(t);
        // dropAllowed takes the dragged node first and the target second: a node dropped onto
        // itself or onto its grandchild is refused, and the grandchild dropped onto the group is
        // allowed.
        QVERIFY(!CustomerTreeController::dropAllowed(panel.item(g), panel.item(g)));
        QVERIFY(!CustomerTreeController::dropAllowed(panel.item(g), panel.item(gc)));
        // moveNode refuses the same ring and writes nothing, so fatherid stays 0 and the shape is
        // unchanged.
        QVERIFY(!panel.controller->moveNode(panel.item(g), panel.item(c)));
        QVERIFY(CustomerTreeController::dropAllowed(panel.item(gc), panel.item(g)));
        QCOMPARE(t.scalar("select fatherid from cust where psid=:p", {{"p", g}}).toLongLong(), 0);
        QCOMPARE(panel.shape(), QString("组(子(孙))"));
        // The store refuses a ring on its own too, whatever a tree on screen shows.
        QVERIFY(!customers::moveCustomer(t.db(), g, gc));
        QCOMPARE(t.scalar("select fatherid from cust where psid=:p", {{"p", g}}).toLongLong(), 0);

        // A drag that does not come from this tree is not accepted.
        QMimeData mime;
        // The drag carries empty mime data and does not start in this tree, so the view must
        // refuse the move.
        QDragMoveEvent move(panel.trv->visualItemRect(panel.item(g)).center(), Qt::MoveAction, &mime,
                            Qt::LeftButton, {});
        QCoreApplication::sendEvent(panel.trv->viewport(), &move);
        QVERIFY(!move.isAccepted());
    }

    // Dropping a child onto its own parent keeps its father and moves it to the front, so 二 ends
    // up before 一.
    void dropOntoTheParentPutsTheNodeFirst() {
        TestDatabase t;
        const qint64 g = addCustomer(t, "组");
        addCustomer(t, "一", g);
        const qint64 two = addCustomer(t, "二", g);
        Panel panel(t);
        QVERIFY(panel.controller->moveNode(panel.item(two), panel.item(g)));
        QCOMPARE(panel.shape(), QString("组(二,一)"));
        QCOMPARE(t.scalar("select fatherid from cust where psid=:p", {{"p", two}}).toLongLong(), g);
        QCOMPARE(panel.shownCustomer(), QString("组"));  // the target is selected
        QCOMPARE(panel.trv->currentItem(), panel.item(g));
    }

    // The whole subtree moves with its group, and a panel loaded again from the same database
    // reads the same structure.
    void aMovedGroupSurvivesARestart() {
        TestDatabase t;
        const qint64 g = addCustomer(t, "组");
        const qint64 l1 = addCustomer(t, "一级", g);
        const qint64 l2 = addCustomer(t, "二级", l1);
        addCustomer(t, "三级", l2);
        addCustomer(t, "一级乙", g);
        const qint64 h = addCustomer(t, "目标");
        addCustomer(t, "原有", h);
        {
            // The first panel is destroyed at the end of this block, before the second one loads.
            Panel panel(t);
            QVERIFY(panel.controller->moveNode(panel.item(g), panel.item(h)));
            QCOMPARE(panel.shape(), QString("目标(组(一级(二级(三级)),一级乙),原有)"));
        }
        Panel restarted(t);
        // Table order puts the group after 原有 again; the structure below it is the same.
        QCOMPARE(restarted.shape(), QString("目标(组(一级(二级(三级)),一级乙),原有)"));
    }

    void twoCustomersWithOneName() {
        TestDatabase t;
        const qint64 left = addCustomer(t, "左");
        const qint64 right = addCustomer(t, "右");
        const qint64 first = addCustomer(t, "同名", left);
        const qint64 second = addCustomer(t, "同名", right);
        Panel panel(t);
        // The move goes by psid: the second 同名 joins the first under 左, the first stays where it
        // was and 右 is left with no children.
        QVERIFY(panel.controller->moveNode(panel.item(second), panel.item(left)));
        QCOMPARE(t.scalar("select fatherid from cust where psid=:p", {{"p", first}}).toLongLong(), left);
        QCOMPARE(t.scalar("select fatherid from cust where psid=:p", {{"p", second}}).toLongLong(), left);
        QCOMPARE(panel.item(first)->parent(), panel.item(left));
        QCOMPARE(panel.item(second)->parent(), panel.item(left));
        QCOMPARE(panel.item(right)->childCount(), 0);
    }
};

QTEST_MAIN(TstCustomerTree)
#include "tst_customertree.moc"
