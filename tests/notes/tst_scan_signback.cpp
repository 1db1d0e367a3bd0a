// Signing a note back with one scan: the QR code on a printed note, read off the page, typed by the
// scanner into the list tab's box "扫码签回" with Enter, signs that note back as the status menu does and
// shows it in the list; an unknown number or a note that cannot move is refused and nothing changes.
#include "../printing/QrScan.h"
#include "ProgramFixture.h"
#include "TestDatabase.h"
#include "TypeText.h"
#include "app/Application.h"
#include "app/TForm1.h"
#include "data/DataHub.h"
#include "data/Dataset.h"
#include "data/DateText.h"
#include "data/Sql.h"
#include "notes/NoteListController.h"
#include "notes/NoteStatus.h"
#include "printing/NotePrinting.h"
#include "reportengine/Render.h"
#include "ui/ScriptedDialogs.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kSigner = QStringLiteral("小张");
const QString kPrintedNote = QStringLiteral("2009110002");
const QDateTime kNow(QDate(2009, 11, 9), QTime(16, 45, 12));

// Four notes, one of each kind the box meets, logged in as a user with the right "操作", on the list
// tab filtered to the unprinted notes (the printed one is not in the list).
struct Program : apptest::Program {
    Program() {
        t.insert(QStringLiteral("cust"), {{QStringLiteral("客户名称"), QStringLiteral("甲公司")}});
        note(QStringLiteral("2009110003"), "未打印");
        note(kPrintedNote, "已打印");
        note(QStringLiteral("2009110001"), "已收款");
        note(QStringLiteral("2009100004"), "已签回");
        apptest::addUser(t, kSigner, QStringLiteral("操作"), 1);
        t.setNow(kNow);
        QVERIFY(start(kSigner));
        form().pgc()->setCurrentIndex(1);
        QVERIFY(activateMainWindow());
        form().filterEdit(QStringLiteral("ztedit"))->setText(QStringLiteral("未打印"));
        settle();
        QCOMPARE(notes()->rowCount(), 1);
        d.clear();
    }
    void note(const QString& number, const char* status) {
        t.insert(QStringLiteral("shd"), {{QStringLiteral("送货单号"), number},
                                         {QStringLiteral("客户名称"), QStringLiteral("甲公司")},
                                         {QStringLiteral("状态"), QString::fromUtf8(status)},
                                         {QStringLiteral("日期"), QStringLiteral("2009年11月07日")},
                                         {QStringLiteral("总金额"), 9},
                                         {QStringLiteral("大写金额"), QStringLiteral("人民币玖圆整")}});
    }
    data::Dataset* notes() { return hub().shdTqry; }
    notes::NoteListController* list() { return form().findChild<notes::NoteListController*>(); }
    QLineEdit* box() { return form().filterEdit(QStringLiteral("smqhedit")); }
    void settle() {
        QCoreApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(!list()->isSearching(), 10000);
        QCoreApplication::processEvents();
    }
    // What the scanner does: the characters, then Enter.
    void scan(const QString& text) {
        box()->setFocus();
        typeText(box(), text);
        QTest::keyClick(box(), Qt::Key_Return);
        settle();
    }
    QList<QVariantMap> allNotes() {
        return data::rows(t.db(), data::Statement{QStringLiteral("select * from shd order by 送货单号")});
    }
    QStringList filterTexts() {
        QStringList texts;
        for (const char* name :
             {"locedit", "rqedit", "TqEdit", "khedit", "cpedit", "ztedit", "qhedit", "kdedit", "ywedit"})
            texts << form().filterEdit(QString::fromLatin1(name))->text();
        return texts;
    }
};

// The note as printed from the delivered format, read off the rendered page by a scanner.
QString scannedFromPrintedPage(const QString& number, QString* error) {
    printing::Report report;
    if (!report.loadDeliveryNote(QStringLiteral(TRFP_SOURCE_DIR "/templates/送货单.fr3"), error)) return {};
    printing::NoteData note;
    note.number = number;
    note.date = QStringLiteral("2009年11月07日");
    if (!printing::fillDeliveryNote(report, printing::CompanyTexts{QStringLiteral("宏达贸易"), {}, {}, {}},
                                    note, error))
        return {};
    static QTemporaryDir dir;
    const QString pdf = dir.filePath(number + QStringLiteral(".pdf"));
    if (!printing::renderPdf(report.prepare(), pdf, error)) return {};
    const QStringList codes = scanQrCodes(pdf, error);
    return codes.size() == 1 ? codes.first() : QString();
}

}  // namespace

class TstScanSignBack : public QObject {
    Q_OBJECT
  private slots:
    void scannedPrintedNoteIsSignedBackAndShown() {
        const QString missing = missingScanTools();
        if (!missing.isEmpty()) QSKIP(qPrintable(missing));
        Program p;
        QString error;
        const QString scanned = scannedFromPrintedPage(kPrintedNote, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(scanned, kPrintedNote);

        p.scan(scanned);
        QVERIFY2(p.d.messages().isEmpty(), qPrintable(p.d.messages().join('\n')));
        const QVariantMap row =
            data::rows(p.t.db(), data::Statement{QStringLiteral("select * from shd where 送货单号=:n")}.bind(
                                     QStringLiteral("n"), kPrintedNote))
                .value(0);
        QCOMPARE(row.value(QStringLiteral("状态")).toString(), notes::kSignedBack);
        QCOMPARE(row.value(QStringLiteral("签回人员")).toString(), kSigner);
        QCOMPARE(row.value(QStringLiteral("签回时间")).toString(), data::isoDateTime(kNow));
        // The list stands on the signed note, as it is now; the box is ready for the next scan.
        QCOMPARE(p.notes()->text(QStringLiteral("送货单号")), kPrintedNote);
        QCOMPARE(p.notes()->text(QStringLiteral("状态")), notes::kSignedBack);
        QCOMPARE(p.notes()->text(QStringLiteral("签回人员")), kSigner);
        QVERIFY(p.box()->text().isEmpty());
        QVERIFY(p.box()->hasFocus());
    }

    void refusedScanChangesNothing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown number") << "2009119999" << notes::kScannedNoteUnknown.arg("2009119999");
        QTest::newRow("unprinted") << "2009110003" << notes::kScannedNoteRefused.arg("2009110003", "未打印");
        QTest::newRow("paid") << "2009110001" << notes::kScannedNoteRefused.arg("2009110001", "已收款");
        QTest::newRow("signed back already")
            << "2009100004" << notes::kScannedNoteRefused.arg("2009100004", "已签回");
        QTest::newRow("blanks around an unknown number")
            << " 20091100021 " << notes::kScannedNoteUnknown.arg("20091100021");
    }
    void refusedScanChangesNothing() {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Program p;
        const QList<QVariantMap> before = p.allNotes();
        const QStringList filters = p.filterTexts();
        const QString current = p.notes()->text(QStringLiteral("送货单号"));

        p.scan(typed);
        QCOMPARE(p.d.messages(), QStringList{message});
        QCOMPARE(p.allNotes(), before);
        QCOMPARE(p.filterTexts(), filters);
        QCOMPARE(p.notes()->rowCount(), 1);
        QCOMPARE(p.notes()->text(QStringLiteral("送货单号")), current);
        // The next scan replaces what this one typed.
        QCOMPARE(p.box()->selectedText(), p.box()->text());

        p.d.clear();
        p.scan(kPrintedNote);
        QVERIFY2(p.d.messages().isEmpty(), qPrintable(p.d.messages().join('\n')));
        QCOMPARE(p.notes()->text(QStringLiteral("送货单号")), kPrintedNote);
        QCOMPARE(p.notes()->text(QStringLiteral("状态")), notes::kSignedBack);
    }
};

QTEST_MAIN(TstScanSignBack)
#include "tst_scan_signback.moc"
