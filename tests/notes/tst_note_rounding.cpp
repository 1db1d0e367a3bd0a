// An amount that ends in half a fen, after a line of an unprinted note is changed in the real main
// window: the note list, its footer, the amount in words and the printed note all say the same amount,
// rounded as the amount in words rounds it.
#include "ProgramFixture.h"
#include "TestDatabase.h"
#include "data/DataHub.h"
#include "data/Dataset.h"
#include "notes/NoteListController.h"
#include "printing/TSprnForm.h"
#include "ui/DataGrid.h"
#include "ui/ScriptedDialogs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using apptest::child;
using apptest::onModal;
using ui::Dialogs;

namespace {
const QString kNote = QStringLiteral("2009110001");  // 未打印: G1 1 × 100.2, G2 1 × the case's price

int column(const ui::DataGrid* grid, const QString& field) {
    for (int c = 0; c < grid->columns().size(); ++c)
        if (grid->columns()[c].field == field) return c;
    qFatal("no column %s", qPrintable(field));
}
QModelIndex cell(const ui::DataGrid* grid, int row, const QString& field) {
    return grid->view()->model()->index(row, column(grid, field));
}
QString objectText(const printing::PreparedReport& r, const char* name) {
    if (r.pages.isEmpty()) return QStringLiteral("<no page>");
    const printing::PreparedItem* item = r.pages.first().object(QString::fromLatin1(name));
    return item ? item->text : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}
}  // namespace

class TestNoteRounding : public QObject {
    Q_OBJECT
  private slots:
    void oneAmountEverywhere_data();
    void oneAmountEverywhere();
};

void TestNoteRounding::oneAmountEverywhere_data() {
    QTest::addColumn<double>("price");      // of G2
    QTest::addColumn<QString>("quantity");  // typed into G2
    QTest::addColumn<QString>("shown");     // the total in the list and on the printed note
    QTest::addColumn<QString>("words");
    // 100.2 + 97.065 = 197.265, held as a double a little below the half: halves to even on it gave
    // 197.26 in the list while the words said 197.27.
    QTest::newRow("197.265") << 32.355 << QStringLiteral("3") << QStringLiteral("197.27")
                             << QStringLiteral("人民币壹佰玖拾柒圆贰角柒分");
    // 100.2 + 0.325 = 100.525, a little above the half as a double, an even fen before it.
    QTest::newRow("100.525") << 0.1625 << QStringLiteral("2") << QStringLiteral("100.53")
                             << QStringLiteral("人民币壹佰圆伍角叁分");
}

void TestNoteRounding::oneAmountEverywhere() {
    QFETCH(double, price);
    QFETCH(QString, quantity);
    QFETCH(QString, shown);
    QFETCH(QString, words);

    apptest::Program p;
    QVERIFY(QFile::copy(QStringLiteral(TRFP_SOURCE_DIR "/templates/送货单.fr3"), p.t.dir() + "/送货单.fr3"));
    p.t.insert(QStringLiteral("cust"), {{QStringLiteral("客户名称"), QStringLiteral("甲公司")}});
    p.t.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), kNote},
                                       {QStringLiteral("客户名称"), QStringLiteral("甲公司")},
                                       {QStringLiteral("状态"), QStringLiteral("未打印")},
                                       {QStringLiteral("日期"), QStringLiteral("2009年11月07日")},
                                       {QStringLiteral("总金额"), 100.2 + price}});
    for (const auto& [code, unitPrice] : {std::pair{"G1", 100.2}, std::pair{"G2", price}})
        p.t.insert(QStringLiteral("shdsp"), {{QStringLiteral("送货单号"), kNote},
                                             {QStringLiteral("客户名称"), QStringLiteral("甲公司")},
                                             {QStringLiteral("商品编号"), QString::fromLatin1(code)},
                                             {QStringLiteral("名称"), QString::fromLatin1(code)},
                                             {QStringLiteral("数量"), 1},
                                             {QStringLiteral("售价"), unitPrice},
                                             {QStringLiteral("金额"), unitPrice}});
    QVERIFY(p.start());
    app::TForm1& form = p.form();
    form.pgc()->setCurrentIndex(1);
    QVERIFY(p.activateMainWindow());
    auto* list = form.findChild<notes::NoteListController*>();
    const auto settle = [list] {
        QCoreApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(!list->isSearching(), 10000);
        QCoreApplication::processEvents();
    };
    settle();
    data::Dataset* lines = p.hub().shdDqry;
    QVERIFY(lines->locate(QStringLiteral("商品编号"), QStringLiteral("G2")));

    // "修改" from the line grid's menu on G2's quantity, the quantity typed, and printed at once with
    // the cell editor still open.
    ui::DataGrid* cpgrid = form.cpgrid();
    const QPoint at =
        cpgrid->view()->visualRect(cell(cpgrid, lines->currentRow(), QStringLiteral("数量"))).center();
    p.d.answerPopup(QStringLiteral("修改"));
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, cpgrid->view()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(cpgrid->view()->viewport(), &menu);
    for (const QChar c : quantity) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    printing::PreparedReport printed;
    bool done = false;
    const auto watch = onModal(QStringLiteral("TSprnForm"), [&](QDialog* w) {
        auto* window = static_cast<printing::TSprnForm*>(w);
        window->showPreview = [&](const printing::PreparedReport& pages, const QString&) { printed = pages; };
        child<QLineEdit>(window, QStringLiteral("REdit"))->setText(QStringLiteral("送货单"));
        QTest::mouseClick(child<QPushButton>(window, QStringLiteral("printBtn")), Qt::LeftButton);
        window->reject();
        done = true;
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    QTRY_VERIFY(done);
    settle();

    QCOMPARE(
        p.t.scalar(QStringLiteral("select 总金额 from shd where 送货单号=:n"), {{QStringLiteral("n"), kNote}})
            .toDouble(),
        shown.toDouble());
    QCOMPARE(p.t.scalar(QStringLiteral("select 大写金额 from shd where 送货单号=:n"),
                        {{QStringLiteral("n"), kNote}})
                 .toString(),
             words);
    ui::DataGrid* shdgrid = form.shdgrid();
    QCOMPARE(shdgrid->view()->model()->data(cell(shdgrid, 0, QStringLiteral("总金额"))).toString(), shown);
    QTRY_COMPARE(shdgrid->footerText(QStringLiteral("总金额")), shown + QStringLiteral("00"));
    QCOMPARE(objectText(printed, "hjje"), shown);
    QCOMPARE(objectText(printed, "dxje"), words);
    QCOMPARE(p.d.messages(), QStringList());  // opening the print window asks nothing
}

QTEST_MAIN(TestNoteRounding)
#include "tst_note_rounding.moc"
