// Every print is on record, and a note is on record before it is printed: issuing with print now stores
// the note as 未打印 before the print window opens; a PDF made from the preview puts the print on the
// ledger, marks the note 已打印 and asks about stock; closing without printing leaves it 未打印. A reprint
// says "第N次打印" on the page, the status menu shows a note's ledger, and the list shows the printed notes
// not signed back in time, oldest print first.
#include "../printing/PdfWords.h"
#include "ProgramFixture.h"
#include "TypeText.h"
#include "data/DateText.h"
#include "data/Sql.h"
#include "notes/NoteListController.h"
#include "notes/PrintLedger.h"
#include "notes/PrintLedgerDialog.h"
#include "printing/PreviewWindow.h"
#include "ui/DataGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

using namespace apptest;
using ui::Dialogs;

namespace {

const QString kCustomer = QStringLiteral("甲公司");
const QString kAdmin = QStringLiteral("系统管理员");
const QDateTime kNow(QDate(2009, 11, 7), QTime(10, 30, 0));

struct LedgerProgram : apptest::Program {
    QTemporaryDir out;

    LedgerProgram() {
        QVERIFY(
            QFile::copy(QStringLiteral(TRFP_SOURCE_DIR "/templates/送货单.fr3"), t.dir() + "/送货单.fr3"));
        t.setNow(kNow);
        t.insert("cust", {{"客户名称", kCustomer}});
        t.insert("sp", {{"商品编号", "A001"}, {"名称", "螺丝"}, {"库存", 10}});
        t.insert("cust_sp", {{"客户名称", kCustomer},
                             {"商品编号", "A001"},
                             {"名称", "螺丝"},
                             {"数量", 3},
                             {"售价", 5},
                             {"金额", 15}});
    }
    void begin(int tab = 0) {
        QVERIFY(start());
        form().pgc()->setCurrentIndex(tab);
        QVERIFY(activateMainWindow());
        settle();
        d.clear();
    }
    notes::NoteListController* list() { return form().findChild<notes::NoteListController*>(); }
    data::Dataset* notes() { return hub().shdTqry; }
    void settle() {
        QCoreApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(!list()->isSearching(), 10000);
        QCoreApplication::processEvents();
    }
    QVariant note(const QString& number, const char* column) {
        return t.scalar(
            QStringLiteral("select \"%1\" from shd where 送货单号=:n").arg(QString::fromUtf8(column)),
            {{"n", number}});
    }
    QVariant stock() { return t.scalar("select 库存 from sp where 商品编号='A001'"); }
    QString pdf(const QString& name) { return out.filePath(name + QStringLiteral(".pdf")); }

    // The print window with the delivered format: "打印 &P", then in the preview `inPreview`; the preview
    // and the print window are closed afterwards.
    [[nodiscard]] std::pair<ModalWatch, ModalWatch> printWith(
        std::function<void(printing::PreviewWindow*)> inPreview) {
        auto preview = onModal(QStringLiteral("PreviewWindow"), [inPreview](QDialog* w) {
            inPreview(static_cast<printing::PreviewWindow*>(w));
            w->accept();
        });
        auto window = onModal(QStringLiteral("TSprnForm"), [](QDialog* w) {
            child<QLineEdit>(w, QStringLiteral("REdit"))->setText(QStringLiteral("送货单"));
            QTest::mouseClick(child<QPushButton>(w, QStringLiteral("printBtn")), Qt::LeftButton);
            w->reject();
        });
        return {std::move(preview), std::move(window)};
    }
    static void exportPdf(printing::PreviewWindow* w) {
        w->findChild<QAction*>(QStringLiteral("actExportPdf"))->trigger();
    }
    void addPrintedNote(const QString& number, const QString& status, const QString& storedOn,
                        const QStringList& printedAt) {
        t.insert("shd", {{"送货单号", number},
                         {"客户名称", kCustomer},
                         {"状态", status},
                         {"日期2", storedOn},
                         {"日期", QStringLiteral("2009年10月01日")},
                         {"总金额", 15},
                         {"大写金额", QStringLiteral("人民币壹拾伍圆整")},
                         {"打印次数", printedAt.size()}});
        t.insert("shdsp",
                 {{"送货单号", number}, {"商品编号", "A001"}, {"名称", "螺丝"}, {"数量", 3}, {"金额", 15}});
        for (const QString& at : printedAt)
            t.insert("dyjl", {{"送货单号", number},
                              {"打印时间", at},
                              {"打印人员", kAdmin},
                              {"打印机", "HP LaserJet"},
                              {"报表名称", "送货单"},
                              {"份数", 2}});
    }
};

QString pdfText(const QString& path) {
    QString text;
    for (const PdfWord& w : pdfWords(path, 0)) text += w.text;
    return text;
}

}  // namespace

class TstPrintLedger : public QObject {
    Q_OBJECT
  private slots:
    // Print now, a PDF from the preview: the note was stored 未打印 before the window opened; the PDF
    // puts it on the ledger, asks about stock once and marks it 已打印; the preview then shows the next
    // print's pages.
    void issuedNotePrintedToPdf() {
        LedgerProgram p;
        p.begin();
        const QString pdf = p.pdf(QStringLiteral("note"));
        QString statusWhenShown;
        printing::PreparedReport before, after;
        p.d.answerFile(pdf);
        p.d.answer(Dialogs::Button::Yes);  // "是否扣除货品库存?"
        const auto watches = p.printWith([&](printing::PreviewWindow* w) {
            statusWhenShown = p.note(QStringLiteral("2009110001"), "状态").toString();
            before = w->report();
            LedgerProgram::exportPdf(w);
            after = w->report();
        });
        QTest::mouseClick(p.form().printNowButton(), Qt::LeftButton);
        p.settle();

        QCOMPARE(statusWhenShown, QStringLiteral("未打印"));
        QCOMPARE(p.d.messages(), QStringList{QStringLiteral("是否扣除货品库存?")});
        QCOMPARE(p.note(QStringLiteral("2009110001"), "状态").toString(), QStringLiteral("已打印"));
        QCOMPARE(p.note(QStringLiteral("2009110001"), "打印次数").toInt(), 1);
        QCOMPARE(p.stock().toDouble(), 7.0);
        const auto ledger = data::rows(p.t.db(), data::Statement{QStringLiteral("select * from dyjl")});
        QCOMPARE(ledger.size(), 1);
        QCOMPARE(ledger[0].value("送货单号").toString(), QStringLiteral("2009110001"));
        QCOMPARE(ledger[0].value("打印人员").toString(), kAdmin);
        QCOMPARE(ledger[0].value("打印时间").toString(), data::isoDateTime(kNow));
        QCOMPARE(ledger[0].value("打印机").toString(), notes::pdfTarget(QDir::toNativeSeparators(pdf)));
        QCOMPARE(ledger[0].value("报表名称").toString(), QStringLiteral("送货单"));
        QCOMPARE(ledger[0].value("份数").toInt(), 1);
        QVERIFY(QFileInfo(pdf).size() > 0);
        // The first print says nothing of it; the preview now shows the second.
        QVERIFY(before.pagesContaining(QStringLiteral("次打印")).isEmpty());
        QCOMPARE(after.pagesContaining(QStringLiteral("第2次打印")), QList<int>{0});
    }

    // Closed without printing: the note stays 未打印, nothing is asked, stock and ledger stay, and the
    // list's quantities are emptied as after "以后打印&L".
    void issuedNoteClosedWithoutPrinting() {
        LedgerProgram p;
        p.begin();
        const auto watch = onModal(QStringLiteral("TSprnForm"), [](QDialog* w) { w->reject(); });
        QTest::mouseClick(p.form().printNowButton(), Qt::LeftButton);
        p.settle();
        QCOMPARE(p.d.messages(), QStringList());
        QCOMPARE(p.note(QStringLiteral("2009110001"), "状态").toString(), QStringLiteral("未打印"));
        QCOMPARE(p.t.count("shdsp", "送货单号='2009110001'"), 1);
        QCOMPARE(p.stock().toDouble(), 10.0);
        QCOMPARE(p.t.count("dyjl"), 0);
        QVERIFY(p.t.scalar("select 数量 from cust_sp").isNull());
        QVERIFY(p.t.scalar("select 金额 from cust_sp").isNull());
    }

    // A note printed once before, printed again from the list: the page says "第2次打印" (read back from
    // the PDF); no stock question for a printed note; the list's row counts the print.
    void reprintFromTheListSaysSo() {
        LedgerProgram p;
        p.addPrintedNote(QStringLiteral("2009100001"), QStringLiteral("已签回"), QStringLiteral("2009-10-01"),
                         {QStringLiteral("2009-10-01 09:00:00")});
        p.begin(1);
        QCOMPARE(p.notes()->text(QStringLiteral("送货单号")), QStringLiteral("2009100001"));
        const QString pdf = p.pdf(QStringLiteral("reprint"));
        p.d.answerFile(pdf);
        const auto watches = p.printWith([](printing::PreviewWindow* w) { LedgerProgram::exportPdf(w); });
        QTest::mouseClick(p.form().listPrintButton(), Qt::LeftButton);
        p.settle();
        QCOMPARE(p.d.messages(), QStringList());
        QVERIFY2(pdfText(pdf).contains(QStringLiteral("第2次打印")), qPrintable(pdfText(pdf)));
        QCOMPARE(p.note(QStringLiteral("2009100001"), "状态").toString(), QStringLiteral("已打印"));
        QCOMPARE(p.t.count("dyjl", "送货单号='2009100001'"), 2);
        QCOMPARE(p.notes()->field(QStringLiteral("打印次数")).toInt(), 2);
        QCOMPARE(p.notes()->text(QStringLiteral("状态")), QStringLiteral("已打印"));
    }

    // "打印记录 &J" of the status menu: the current note's prints, oldest first.
    void ledgerOfTheCurrentNote() {
        LedgerProgram p;
        p.addPrintedNote(QStringLiteral("2009100001"), QStringLiteral("已打印"), QStringLiteral("2009-10-01"),
                         {QStringLiteral("2009-10-02 08:00:00"), QStringLiteral("2009-10-01 09:00:00")});
        p.addPrintedNote(QStringLiteral("2009100002"), QStringLiteral("已打印"), QStringLiteral("2009-10-01"),
                         {QStringLiteral("2009-10-03 08:00:00")});
        p.begin(1);
        QVERIFY(p.notes()->locate(QStringLiteral("送货单号"), QStringLiteral("2009100001")));
        QStringList shown;
        QString caption;
        const auto watch = onModal(QStringLiteral("PrintLedgerDialog"), [&](QDialog* w) {
            auto* dialog = static_cast<notes::PrintLedgerDialog*>(w);
            for (int r = 0; r < dialog->ledger()->count(); ++r)
                shown << dialog->ledger()->value(r, QStringLiteral("打印时间")).toString() + " " +
                             dialog->ledger()->value(r, QStringLiteral("打印机")).toString();
            caption = child<QLabel>(w, QStringLiteral("ledgerCaption"))->text();
            QVERIFY(dialog->grid()->view()->editTriggers() == QAbstractItemView::NoEditTriggers);
            w->accept();
        });
        p.d.answerPopup(notes::kPrintLedgerItem);
        QTest::mouseClick(p.form().noteOperationsButton(), Qt::LeftButton);
        QTRY_VERIFY(!shown.isEmpty());
        QCOMPARE(shown, (QStringList{"2009-10-01 09:00:00 HP LaserJet", "2009-10-02 08:00:00 HP LaserJet"}));
        QVERIFY2(caption.contains(QStringLiteral("共打印 2 次")), qPrintable(caption));
    }

    // "未签回超期": the printed notes first printed 签回天数 (here 10) or more days ago and not signed back,
    // oldest print first; a note printed before the ledger counts from the day it was stored. Typing a
    // search turns it off.
    void overdueNotesOldestFirst() {
        LedgerProgram p;
        data::execRaw(p.t.db(), QStringLiteral("update 销货单位 set 签回天数=10"));
        p.addPrintedNote("A-reprinted", "已打印", "2009-09-30",
                         {"2009-10-01 08:00:00", "2009-11-06 08:00:00"});  // first print counts
        p.addPrintedNote("B-legacy", "已打印", "2009-10-20", {});          // no ledger: 日期2
        p.addPrintedNote("C-boundary", "已打印", "2009-10-28", {"2009-10-28 17:00:00"});  // 10 days
        p.addPrintedNote("D-recent", "已打印", "2009-10-29", {"2009-10-29 08:00:00"});    // 9 days
        p.addPrintedNote("E-signed", "已签回", "2009-09-01", {"2009-09-01 08:00:00"});
        p.addPrintedNote("F-unprinted", "未打印", "2009-09-01", {});
        p.begin(1);
        // A search first: the overdue list replaces it.
        typeText(p.form().filterEdit(QStringLiteral("locedit")), QStringLiteral("甲"));
        p.settle();
        QCOMPARE(p.notes()->count(), 6);
        auto* overdue = child<QCheckBox>(&p.form(), QStringLiteral("cqwqh"));
        QCOMPARE(overdue->text(), notes::kOverdueCaption);
        QTest::mouseClick(overdue, Qt::LeftButton);
        p.settle();
        QStringList shown;
        for (int r = 0; r < p.notes()->count(); ++r) shown << p.notes()->value(r, "送货单号").toString();
        QCOMPARE(shown, (QStringList{"A-reprinted", "B-legacy", "C-boundary"}));
        QTRY_COMPARE(p.form().shdgrid()->footerText(QStringLiteral("总金额")), QStringLiteral("45.0000"));
        // Signed back from the menu: the total follows the overdue notes, not the last search.
        p.d.answerPopup(QStringLiteral("已签回 &Q"));
        QTest::mouseClick(p.form().noteOperationsButton(), Qt::LeftButton);
        p.settle();
        QCOMPARE(p.note("A-reprinted", "状态").toString(), QStringLiteral("已签回"));
        QTRY_COMPARE(p.form().shdgrid()->footerText(QStringLiteral("总金额")), QStringLiteral("30.0000"));

        typeText(p.form().filterEdit(QStringLiteral("locedit")), QStringLiteral("公司"));
        p.settle();
        QVERIFY(!overdue->isChecked());
        QCOMPARE(p.notes()->count(), 6);
    }
};

QTEST_MAIN(TstPrintLedger)
#include "tst_print_ledger.moc"
