// The dataset: reading, editing, posting on leaving a row, cancel, delete, master-detail.
#include "TestDatabase.h"
#include "data/DataHub.h"
#include "data/Dataset.h"
#include "data/DbError.h"

#include <QSignalSpy>
#include <QtTest>

using namespace data;

class TstDataset : public QObject {
    Q_OBJECT

    static void addCustomers(TestDatabase& t) {
        t.insert("cust", {{"客户名称", "甲"}, {"送货地址", "一路"}});
        t.insert("cust", {{"客户名称", "乙"}, {"送货地址", "二路"}});
        t.insert("cust_sp", {{"客户名称", "甲"}, {"商品编号", "A2"}, {"数量", 1}});
        t.insert("cust_sp", {{"客户名称", "甲"}, {"商品编号", "A1"}, {"数量", 2}});
        t.insert("cust_sp", {{"客户名称", "乙"}, {"商品编号", "B1"}, {"数量", 3}});
    }

  private slots:
    void editPostsOnLeavingTheRow() {
        TestDatabase t;
        addCustomers(t);
        Dataset d("d");
        d.setDatabase(t.db());
        d.setStatement({"select * from cust", "order by 客户名称"});
        d.setUpdateTable("cust", "psid");
        d.open();
        QCOMPARE(d.count(), 2);
        QCOMPARE(d.text("客户名称"), QStringLiteral("乙"));  // order by the statement's text collation
        d.setField("送货地址", "新地址");
        QCOMPARE(d.state(), Dataset::State::Edit);
        QCOMPARE(t.count("cust", "送货地址 = '新地址'"), 0);  // not written yet
        QVERIFY(d.setCurrentRow(1));
        QCOMPARE(d.state(), Dataset::State::Browse);
        QCOMPARE(t.scalar("select 送货地址 from cust where 客户名称 = '乙'").toString(),
                 QStringLiteral("新地址"));
    }

    void cancelRestoresAndAskingCanDrop() {
        TestDatabase t;
        addCustomers(t);
        Dataset d("d");
        d.setDatabase(t.db());
        d.setStatement({"select * from cust order by psid"});
        d.setUpdateTable("cust", "psid");
        d.open();
        d.setField("送货地址", "改了");
        d.cancel();
        QCOMPARE(d.text("送货地址"), QStringLiteral("一路"));
        int asked = 0;
        d.onLeaveModifiedRow = [&] {
            ++asked;
            return false;
        };  // the user answered No
        d.setField("送货地址", "又改了");
        QVERIFY(d.setCurrentRow(1));
        QCOMPARE(asked, 1);
        QCOMPARE(t.scalar("select 送货地址 from cust where psid = 1").toString(), QStringLiteral("一路"));
        QCOMPARE(d.value(0, "送货地址").toString(), QStringLiteral("一路"));
    }

    void appendInsertsAndTakesTheKey() {
        TestDatabase t;
        Dataset d("d");
        d.setDatabase(t.db());
        d.setStatement({"select * from cust"});
        d.setUpdateTable("cust", "psid");
        d.open();
        QVERIFY(d.isEmpty());
        d.append({{"客户名称", "新客户"}, {"fatherid", 0}});
        QCOMPARE(d.state(), Dataset::State::Insert);
        d.post();
        QVERIFY(d.field("psid").toLongLong() > 0);
        QCOMPARE(t.count("cust"), 1);
        // An insert that is cancelled leaves no row behind.
        d.append({{"客户名称", "不要"}});
        d.cancel();
        QCOMPARE(d.count(), 1);
        QCOMPARE(t.count("cust"), 1);
    }

    void removeDeletesByKey() {
        TestDatabase t;
        addCustomers(t);
        Dataset d("d");
        d.setDatabase(t.db());
        d.setStatement({"select * from cust where 客户名称 = :name"});
        d.setUpdateTable("cust", "psid");
        d.setParam("name", "甲");
        d.open();
        QCOMPARE(d.count(), 1);
        d.remove();
        QVERIFY(d.isEmpty());
        QCOMPARE(d.currentRow(), -1);
        QCOMPARE(t.count("cust"), 1);
    }

    void refusedPostKeepsThePendingEdit() {
        TestDatabase t;
        t.insert("sp", {{"商品编号", "A"}});
        t.insert("sp", {{"商品编号", "B"}});
        Dataset d("d");
        d.setDatabase(t.db());
        d.setStatement({"select * from sp order by 商品编号"});
        d.setUpdateTable("sp", "id");
        d.open();
        d.setField("商品编号", "B");  // duplicate key
        QVERIFY_THROWS_EXCEPTION(DbError, d.post());
        QCOMPARE(d.state(), Dataset::State::Edit);
        QCOMPARE(d.text("商品编号"), QStringLiteral("B"));
        d.setField("商品编号", "C");
        d.post();
        QCOMPARE(t.count("sp", "商品编号 = 'C'"), 1);
    }

    void numericCellsRefuseText() {
        TestDatabase t;
        t.insert("cust_sp", {{"客户名称", "甲"}, {"商品编号", "A"}, {"数量", 1}});
        Dataset d("d");
        d.setDatabase(t.db());
        d.setStatement({"select * from cust_sp"});
        d.setUpdateTable("cust_sp", "id");
        d.open();
        const int qty = d.fieldIndex("数量");
        QVERIFY(d.isNumericField("数量"));
        QVERIFY(!d.isNumericField("名称"));
        QVERIFY(!d.setData(d.index(0, qty), QStringLiteral("三")));
        QCOMPARE(d.field("数量").toDouble(), 1.0);
        QVERIFY(d.setData(d.index(0, qty), QStringLiteral(" 2.5 ")));
        QCOMPARE(d.field("数量").toDouble(), 2.5);
        QVERIFY(d.setData(d.index(0, qty), QString()));
        QVERIFY(d.field("数量").isNull());  // an empty cell is Null, not 0
    }

    void detailFollowsTheMastersCurrentRow() {
        TestDatabase t;
        addCustomers(t);
        auto hub = t.openHub();
        hub->sele_qry->open();
        hub->seledt_qry->open();
        QCOMPARE(hub->sele_qry->text("客户名称"), QStringLiteral("乙"));
        QCOMPARE(hub->seledt_qry->count(), 1);
        QSignalSpy reread(hub->seledt_qry, &Dataset::opened);
        hub->sele_qry->locate("客户名称", "甲");
        QCOMPARE(reread.count(), 1);
        QCOMPARE(hub->seledt_qry->count(), 2);
        QCOMPARE(hub->seledt_qry->text("商品编号"), QStringLiteral("A1"));
        // A pending detail edit is posted before the detail follows its master.
        hub->seledt_qry->setField("数量", 9);
        hub->sele_qry->locate("客户名称", "乙");
        QCOMPARE(t.scalar("select 数量 from cust_sp where 商品编号 = 'A1'").toInt(), 9);
    }

    void activationOpensOnlyWhatIsClosed() {
        TestDatabase t;
        t.addDeliveredRows();
        addCustomers(t);
        auto hub = t.openHub();
        hub->openMissing();
        for (Dataset* d : hub->activationOrder()) QVERIFY2(d->isOpen(), qPrintable(d->name()));
        hub->sele_qry->locate("客户名称", "甲");
        t.insert("cust", {{"客户名称", "丙"}});
        hub->openMissing();
        QCOMPARE(hub->sele_qry->text("客户名称"), QStringLiteral("甲"));  // left untouched
        QCOMPARE(hub->sele_qry->count(), 2);
    }

    // --- the edit protocol -------------------------------------------------------------------------

    // A new row carries its defaults (the values given to append and those of onNewRecord); until the
    // user types into it, every way of leaving it drops it instead of storing an empty line.
    void untouchedNewRowIsDropped_data() {
        QTest::addColumn<QString>("leaving");
        for (const char* how : {"checkBrowseMode", "another row", "refresh", "requery", "append", "sort"})
            QTest::newRow(how) << how;
    }
    void untouchedNewRowIsDropped() {
        QFETCH(QString, leaving);
        TestDatabase t;
        addCustomers(t);
        Dataset d("list");
        d.setDatabase(t.db());
        d.setStatement({"select * from cust_sp where 客户名称 = '甲' order by 商品编号"});
        d.setUpdateTable("cust_sp", "id");
        d.onNewRecord = [&] { d.setField("psid", 7); };
        int asked = 0;
        d.onLeaveModifiedRow = [&] {
            ++asked;
            return true;
        };
        d.open();
        d.append({{"客户名称", "甲"}});
        QVERIFY(d.isUntouchedInsert());
        QCOMPARE(d.field("psid").toInt(), 7);
        if (leaving == "checkBrowseMode") QVERIFY(d.checkBrowseMode());
        if (leaving == "another row") QVERIFY(d.setCurrentRow(0));
        if (leaving == "refresh") d.refresh();
        if (leaving == "requery") d.requery();
        if (leaving == "append") d.append();
        if (leaving == "sort") d.sortRows("商品编号", Qt::DescendingOrder);
        QCOMPARE(t.count("cust_sp"), 3);
        QCOMPARE(asked, 0);  // nothing to ask about
        QCOMPARE(d.count(), leaving == "append" ? 3 : 2);
        // Typed into, the same row is stored by each of those ways.
        if (!d.isModified()) d.append({{"客户名称", "甲"}});
        d.setField("商品编号", "A9");
        QVERIFY(!d.isUntouchedInsert());
        QVERIFY(d.checkBrowseMode());
        QCOMPARE(t.count("cust_sp", "商品编号 = 'A9' and psid = 7"), 1);
    }

    // Controls attached to the dataset hand over what they show before it posts, moves or re-reads; a
    // control that refuses its value stops the action and nothing is written.
    void attachedControlsHandOver() {
        TestDatabase t;
        addCustomers(t);
        Dataset d("cust");
        d.setDatabase(t.db());
        d.setStatement({"select * from cust order by psid"});
        d.setUpdateTable("cust", "psid");
        d.open();
        QString shown = QStringLiteral("三路");  // what the control shows, not yet in the row
        bool refuse = false;
        auto control = std::make_unique<QObject>();
        d.addEditor(control.get(), [&] {
            if (refuse) return false;
            if (d.text("送货地址") != shown) d.setField("送货地址", shown);
            return true;
        });
        refuse = true;
        QVERIFY(!d.checkBrowseMode());
        QVERIFY(!d.setCurrentRow(1));  // the move is refused with the value
        QCOMPARE(d.currentRow(), 0);
        refuse = false;
        QVERIFY(d.setCurrentRow(1));  // handed over on the way, then posted on leaving
        QCOMPARE(t.scalar("select 送货地址 from cust where psid = 1").toString(), shown);
        shown = QStringLiteral("四路");
        d.requery();  // a re-read does not drop it either: it goes into the row the user was on
        QCOMPARE(t.scalar("select 送货地址 from cust where psid = 2").toString(), shown);
        control.reset();  // the link goes with the control
        QVERIFY(d.checkBrowseMode());
        QVERIFY(!d.isModified());
    }

    // Read-only state is derived from the data: the rule is asked again when the row moves or the
    // master's row changes, and editableChanged tells the views.
    void editabilityFollowsTheData() {
        TestDatabase t;
        addCustomers(t);
        Dataset customers("cust"), list("list");
        for (Dataset* d : {&customers, &list}) d->setDatabase(t.db());
        customers.setStatement({"select * from cust order by psid"});
        customers.setUpdateTable("cust", "psid");
        list.setStatement({"select * from cust_sp where 客户名称 = :kh"});
        list.setUpdateTable("cust_sp", "id");
        list.setMaster(&customers, "客户名称", "kh");
        list.setEditableWhen([&] { return customers.text("送货地址") != QStringLiteral("停用"); });
        customers.open();
        list.open();
        QSignalSpy told(&list, &Dataset::editableChanged);
        QVERIFY(!list.isReadOnly());
        QVERIFY(list.flags(list.index(0, 0)) & Qt::ItemIsEditable);
        customers.setField("送货地址", "停用");  // the master's field
        QVERIFY(list.isReadOnly());
        QVERIFY(!(list.flags(list.index(0, 0)) & Qt::ItemIsEditable));
        QVERIFY(!list.setData(list.index(0, list.fieldIndex("数量")), 9));
        QVERIFY(customers.setCurrentRow(1));  // the master moves to a customer in use
        QVERIFY(!list.isReadOnly());
        QCOMPARE(told.size(), 2);
        list.setReadOnly(true);  // the flag still wins
        QVERIFY(list.isReadOnly());
    }
};

QTEST_GUILESS_MAIN(TstDataset)
#include "tst_dataset.moc"
