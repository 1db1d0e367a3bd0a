// Renderers and the preview: PDF and printer pages keep the template's paper, their text reads back as
// printed, template fonts print in their metric twins; the preview navigates, searches, exports and
// prints through the dialog layer.
#include "NoteFixture.h"
#include "PdfWords.h"
#include "QrScan.h"
#include "printing/PreviewWindow.h"
#include "printing/PrintOutput.h"
#include "reportengine/FontMapping.h"
#include "reportengine/QrCode.h"
#include "reportengine/Render.h"
#include "ui/ScriptedDialogs.h"

#include <QAction>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace printing;

namespace {

// Prepares the reference note with the given number of detail lines and a solid logo in picture
// "gsbz". imageOfAPage checks that colour (30, 90, 200). The load result is not checked here.
PreparedReport note(int lines) {
    Report r;
    r.load(referenceTemplatePath());
    fillNoteObjects(r);
    QImage logo(120, 90, QImage::Format_RGB32);
    logo.fill(QColor(30, 90, 200));
    r.setPicture("gsbz", logo);
    r.setDataset(customerDataset());
    r.setDataset(linesDataset(lines));
    return r.prepare();
}

// The page sizes of a PDF file in millimetres, from its /MediaBox entries.
QList<QSizeF> pdfPageSizes(const QString& path) {
    QFile f(path);
    // An unreadable file gives an empty list, so the size checks fail instead of aborting.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString data = QString::fromLatin1(f.readAll());
    QList<QSizeF> sizes;
    static const QRegularExpression box(
        R"(/MediaBox\s*\[\s*([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s+([-\d.]+)\s*\])");
    for (auto it = box.globalMatch(data); it.hasNext();) {
        const auto m = it.next();
        // MediaBox values are in points: width = (x2 − x1) × 25.4 / 72. For example, 595.28 pt
        // gives 210 mm.
        sizes << QSizeF((m.captured(3).toDouble() - m.captured(1).toDouble()) * 25.4 / 72,
                        (m.captured(4).toDouble() - m.captured(2).toDouble()) * 25.4 / 72);
    }
    return sizes;
}

// The words of every text laid out on the pages, as a reader would find them (sorted).
QStringList laidOutWords(const PreparedReport& r) {
    QStringList words;
    // Every text item is split on whitespace and the words are sorted. This compares the words as
    // a multiset with the PDF's words, regardless of position or reading order.
    for (const PreparedPage& page : r.pages)
        for (const PreparedItem& it : page.items)
            if (it.kind == PreparedItem::Kind::Text)
                words << it.text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    words.sort();
    return words;
}

QStringList wordTexts(const QList<PdfWord>& words) {
    QStringList out;
    for (const PdfWord& w : words) out << w.text;
    // The words are sorted like laidOutWords, so the two lists compare equal with ==.
    out.sort();
    return out;
}

// What differs between two sorted word lists, for a failure message.
QString difference(const QStringList& expected, const QStringList& actual) {
    QStringList missing = expected, extra = actual;
    // removeOne takes away a single occurrence, so repeated words are counted. For example,
    // expected [a, a, b] against actual [a, c] gives missing "a b" and instead "c".
    for (const QString& w : actual) missing.removeOne(w);
    for (const QString& w : expected) extra.removeOne(w);
    return QString("missing: %1 | instead: %2").arg(missing.join(' '), extra.join(' '));
}

// Characters that read back wrongly from Noto CJK with Qt's own text layer: ideographs whose glyph a
// radical shares, digits after Latin letters, blanks.
const QString kTricky =
    QStringLiteral("示例 金额 日期 第 1 页 民用 角码 M1x40 TEL: 0571-88886666 人民币壹仟元整");

// One page with one text item in the given template font.
PreparedReport onePage(const QString& font, int style = 0, const QString& text = kTricky) {
    // The 170 by 20 mm box gives the whole tricky string room on one page in the given face.
    PreparedReport r;
    PreparedPage page;
    page.paperSize = QSizeF(210, 145);
    page.margins = QMarginsF(10, 10, 10, 10);
    PreparedItem t;
    t.kind = PreparedItem::Kind::Text;
    t.rect = QRectF(20, 30, 170, 20);
    t.text = text;
    t.font = ResolvedFont{font, 11, style, 0, 134};
    page.items.append(t);
    r.pages.append(page);
    return r;
}

// The tolerance of 0.2 mm absorbs rounding when millimetres are converted to and from points.
bool near(const QSizeF& a, const QSizeF& b) {
    return qAbs(a.width() - b.width()) < 0.2 && qAbs(a.height() - b.height()) < 0.2;
}

}  // namespace

class TstRender : public QObject {
    Q_OBJECT
  private slots:
    void pdfPagesHaveTheTemplatesPaper() {
        QTemporaryDir dir;
        const QString path = dir.filePath("送货单.pdf");
        QString error;
        // 13 detail lines make the note run to two pages, and both must have the template's paper.
        QVERIFY2(renderPdf(note(13), path, &error), qPrintable(error));
        const QList<QSizeF> sizes = pdfPageSizes(path);
        QCOMPARE(sizes.size(), 2);
        for (const QSizeF& s : sizes)
            QVERIFY2(near(s, QSizeF(210, 145)),
                     qPrintable(QString("%1 x %2").arg(s.width()).arg(s.height())));
        // For looking at the note by eye: TRFP_PRINTING_OUT=/some/folder keeps a copy.
        if (const QByteArray out = qgetenv("TRFP_PRINTING_OUT"); !out.isEmpty()) {
            // QFile::copy does not overwrite an existing file, so the old copy is removed first.
            QFile::remove(QString::fromLocal8Bit(out) + "/送货单.pdf");
            QFile::copy(path, QString::fromLocal8Bit(out) + "/送货单.pdf");
        }
    }

    void landscapeAndMixedPaperSizes() {
        // A landscape A4 page (stored already swapped) followed by a page of another size.
        PreparedReport rep;
        PreparedPage a;
        a.paperSize = QSizeF(297, 210);
        a.landscape = true;
        PreparedPage b;
        b.paperSize = QSizeF(100, 80);
        rep.pages = {a, b};
        QTemporaryDir dir;
        QVERIFY(renderPdf(rep, dir.filePath("mixed.pdf")));
        const QList<QSizeF> sizes = pdfPageSizes(dir.filePath("mixed.pdf"));
        QCOMPARE(sizes.size(), 2);
        QVERIFY(near(sizes[0], QSizeF(297, 210)));
        QVERIFY(near(sizes[1], QSizeF(100, 80)));
    }

    void pdfToAnUnwritablePlaceFails() {
        QString error;
        // An unwritable path fails with an error that names the file. A report with no pages fails
        // too.
        QVERIFY(!renderPdf(note(1), "/nonexistent-folder/x.pdf", &error));
        QVERIFY(error.contains("x.pdf"));
        QVERIFY(!renderPdf(PreparedReport{}, QDir::temp().filePath("empty.pdf"), &error));
    }

    void printerGetsTheTemplatesPaperAndMargins() {
        QTemporaryDir dir;
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("printed.pdf"));
        // A4 is set first, so the checks below show that setupPrinter replaces the printer's
        // previous paper.
        printer.setPageSize(QPageSize(QPageSize::A4));  // whatever the printer had before
        const PreparedReport rep = note(3);
        setupPrinter(printer, rep);
        const QPageLayout layout = printer.pageLayout();
        QVERIFY(near(layout.fullRect(QPageLayout::Millimeter).size(), QSizeF(210, 145)));
        QCOMPARE(layout.margins(QPageLayout::Millimeter), QMarginsF(10, 10, 10, 10));
        // A full-page printer places coordinates from the paper edge, so the template's positions
        // are not shifted by the printer's margins.
        QVERIFY(printer.fullPage());
        QString error;
        QVERIFY2(printReport(rep, printer, &error), qPrintable(error));
        const QList<QSizeF> sizes = pdfPageSizes(dir.filePath("printed.pdf"));
        QCOMPARE(sizes.size(), 1);
        QVERIFY(near(sizes[0], QSizeF(210, 145)));
        // Printed into a file, the text reads back as printed too (日期, 金额 ...).
        const QStringList read = wordTexts(pdfWords(dir.filePath("printed.pdf")));
        // Printed through QPrinter, the words must read back the same as the laid-out texts, just
        // as with renderPdf.
        QVERIFY2(read == laidOutWords(rep), qPrintable(difference(laidOutWords(rep), read)));
    }

    void imageOfAPage() {
        const PreparedReport rep = note(3);
        const QImage img = renderImage(rep.pages[0], 80);
        // At 80 dpi, 210 mm is 661.4 px, rounded to 661, and 145 mm is 456.7 px, rounded to 457.
        QCOMPARE(img.size(), QSize(qRound(210 * 80 / 25.4), qRound(145 * 80 / 25.4)));
        // The logo stands top left, inside the margin.
        const QPoint logo(qRound(15 * 80 / 25.4), qRound(15 * 80 / 25.4));
        QCOMPARE(img.pixelColor(logo), QColor(30, 90, 200));
        // The pixel at (2, 2) is in the margin, so it must be white paper.
        QCOMPARE(img.pixelColor(2, 2), QColor(Qt::white));
    }

    void fontsMapToAnInstalledCjkFont() {
        const QString f = installedFontFamily("宋体");
        QVERIFY(QFontDatabase::hasFamily(f));
        QVERIFY(QFontDatabase::writingSystems(f).contains(QFontDatabase::SimplifiedChinese));
        // Style 1 gives bold, and the point size is kept as given.
        QCOMPARE(qfontFor(ResolvedFont{"黑体", 12, 1, 0, 134}).pointSizeF(), 12.0);
        QVERIFY(qfontFor(ResolvedFont{"黑体", 12, 1, 0, 134}).bold());
    }

    void templateFontsMapToTheirFaces_data() {
        QTest::addColumn<QString>("name");
        // The first family draws Latin text and the last one draws Chinese text.
        QTest::addColumn<QString>("face");     // what draws Latin text
        QTest::addColumn<QString>("chinese");  // what draws Chinese text
        QTest::addColumn<bool>("matched");
        const QString serif = "Noto Serif CJK SC", sans = "Noto Sans CJK SC";
        const QString arial = "Liberation Sans", times = "Liberation Serif", courier = "Liberation Mono";
        QTest::newRow("Arial") << QString("Arial") << arial << sans << true;
        // Surrounding blanks and letter case do not matter when names are matched.
        QTest::newRow("any case, blanks") << QString(" arial ") << arial << sans << true;
        QTest::newRow("Times New Roman") << QString("Times New Roman") << times << serif << true;
        QTest::newRow("Courier New") << QString("Courier New") << courier << serif << true;
        QTest::newRow("Tahoma, closest") << QString("Tahoma") << arial << sans << true;
        QTest::newRow("宋体") << QString("宋体") << serif << serif << true;
        QTest::newRow("SimSun") << QString("SimSun") << serif << serif << true;
        QTest::newRow("黑体") << QString("黑体") << sans << sans << true;
        QTest::newRow("SimHei") << QString("SimHei") << sans << sans << true;
        QTest::newRow("微软雅黑") << QString("微软雅黑") << sans << sans << true;
        QTest::newRow("Microsoft YaHei") << QString("Microsoft YaHei") << sans << sans << true;
        QTest::newRow("楷体, closest") << QString("楷体") << serif << serif << true;
        QTest::newRow("KaiTi") << QString("KaiTi") << serif << serif << true;
        QTest::newRow("仿宋, closest") << QString("仿宋") << serif << serif << true;
        QTest::newRow("FangSong") << QString("FangSong") << serif << serif << true;
        // A font without a name is treated as 宋体.
        QTest::newRow("no name: 宋体") << QString() << serif << serif << true;
        // An unknown name is not matched and falls back to the serif face. A name with 黑 in it
        // falls back to the sans face instead.
        QTest::newRow("unknown") << QString("方正舒体") << serif << serif << false;
        QTest::newRow("unknown, a Hei by its name") << QString("方正兰亭黑") << sans << sans << false;
    }
    void templateFontsMapToTheirFaces() {
        QFETCH(QString, name);
        QFETCH(QString, face);
        QFETCH(QString, chinese);
        QFETCH(bool, matched);
        const FontMatch m = matchTemplateFont(name);
        QCOMPARE(m.families.first(), face);
        QCOMPARE(m.families.last(), chinese);
        QCOMPARE(m.matched, matched);
        // What the painter really gets for the text item.
        QCOMPARE(QFontInfo(qfontFor(ResolvedFont{name, 10, 0, 0, 134})).family(), face);
    }

    // Text set in a Windows face keeps its width in the face that stands in for it, so it fits the boxes
    // the template drew for it. Widths in ems, as the Windows faces have them.
    void latinFacesKeepTheWindowsWidths_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("ems");
        const QString digits = "0123456789";
        // Advance widths of the Windows faces, in units of 2048 to the em.
        const double arialLetters = 1251 + 1366 + 1139 + 569 + 569 + 1251 + 1366 + 1366 + 569;  // TEL: FAX:
        // Ten digits at 1139 units each give 11390 / 2048, about 5.562 em.
        QTest::newRow("Arial digits") << QString("Arial") << 0 << digits << 10 * 1139 / 2048.0;
        QTest::newRow("Arial letters")
            << QString("Arial") << 0 << QString("TEL: FAX:") << arialLetters / 2048;
        QTest::newRow("Arial bold") << QString("Arial") << 1 << digits << 10 * 1139 / 2048.0;
        QTest::newRow("Arial Narrow") << QString("Arial Narrow") << 0 << digits << 10 * 934 / 2048.0;
        QTest::newRow("Times New Roman") << QString("Times New Roman") << 0 << digits << 10 * 1024 / 2048.0;
        QTest::newRow("Courier New") << QString("Courier New") << 0 << QString("M1x40 TEL:")
                                     << 10 * 1229 / 2048.0;
    }
    void latinFacesKeepTheWindowsWidths() {
        QFETCH(QString, name);
        QFETCH(int, style);
        QFETCH(QString, text);
        QFETCH(double, ems);
        QFont f = qfontFor(ResolvedFont{name, 10, style, 0, 0});
        // At 2048 px to the em, one pixel equals one design unit. Turning hinting off keeps the
        // advances from being rounded to the pixel grid, so dividing by 2048 gives ems.
        f.setPixelSize(2048);
        f.setHintingPreference(QFont::PreferNoHinting);
        const double width = QFontMetricsF(f).horizontalAdvance(text) / 2048;
        // The widths must agree within 1% of the expected width.
        QVERIFY2(qAbs(width - ems) < ems * 0.01, qPrintable(QString("%1 em, not %2").arg(width).arg(ems)));
    }

    // A reader copying or searching the PDF finds the texts printed: no radical in place of an ideograph,
    // no digit lost after a letter, in every face the templates' fonts map to.
    void pdfTextReadsBackAsPrinted_data() {
        QTest::addColumn<QString>("font");
        QTest::addColumn<int>("style");
        // Each face gives two rows, regular and bold, so 22 rows in all.
        for (const char* f : {"宋体", "黑体", "楷体", "仿宋", "微软雅黑", "Arial", "Arial Narrow",
                              "Times New Roman", "Courier New", "Tahoma", "方正舒体"}) {
            QTest::newRow(f) << QString::fromUtf8(f) << 0;
            QTest::newRow(qPrintable(QString::fromUtf8(f) + " bold")) << QString::fromUtf8(f) << 1;
        }
    }
    void pdfTextReadsBackAsPrinted() {
        QFETCH(QString, font);
        QFETCH(int, style);
        const PreparedReport r = onePage(font, style);
        QTemporaryDir dir;
        QString error;
        QVERIFY2(renderPdf(r, dir.filePath("t.pdf"), &error), qPrintable(error));
        const QStringList read = wordTexts(pdfWords(dir.filePath("t.pdf")));
        QVERIFY2(read == laidOutWords(r), qPrintable(difference(laidOutWords(r), read)));
    }

    void noteInPdfReadsBackAsPrinted() {
        Report rep;
        rep.load(referenceTemplatePath());
        fillNoteObjects(rep);
        // These texts and the detail names below mix the tricky ideographs with digits that follow
        // Latin letters, all in the real note's layout.
        rep.setText("gsmc", "宁波市示例五金有限公司");
        rep.setText("gsdz", "人民路 1 号日月大厦");
        rep.setText("dhcz", "TEL: 0571-88886666 FAX: 0571-88886667");
        rep.setText("dxje", "人民币壹仟叁佰零伍元伍角");
        ReportDataset lines = linesDataset(13);
        const QStringList names = {"示例角码", "金属活页", "民用日光灯"};
        for (int i = 0; i < lines.rows.size(); ++i) {
            // The three names repeat across the 13 lines, and each line's model number carries its
            // own number, M1x40 to M13x40.
            lines.rows[i]["名称"] = names[i % names.size()];
            lines.rows[i]["规格型号"] = QString("M%1x40").arg(i + 1);
        }
        rep.setDataset(customerDataset());
        rep.setDataset(lines);
        const PreparedReport r = rep.prepare();
        QCOMPARE(r.pageCount(), 2);
        QTemporaryDir dir;
        QString error;
        QVERIFY2(renderPdf(r, dir.filePath("送货单.pdf"), &error), qPrintable(error));
        const QStringList read = wordTexts(pdfWords(dir.filePath("送货单.pdf"), 0));
        QVERIFY2(read == laidOutWords(r), qPrintable(difference(laidOutWords(r), read)));
        QVERIFY(read.contains("示例角码"));
        QVERIFY(read.contains("M13x40"));
        QVERIFY(read.contains("0571-88886666"));
    }

    // Each delivered format carries the note's number as a QR code, clear of everything else it prints,
    // and a scan of the printed page reads the number back.
    void noteNumberScansBackOffThePage_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("送货单") << QStringLiteral("送货单");
        QTest::newRow("送货单(套打)") << QStringLiteral("送货单(套打)");
    }
    void noteNumberScansBackOffThePage() {
        QFETCH(QString, format);
        Report rep;
        // TRFP_SOURCE_DIR is joined with the format name to load each delivered template.
        QVERIFY(rep.load(QStringLiteral(TRFP_SOURCE_DIR "/templates/%1.fr3").arg(format)));
        QVERIFY(fillAsPrinted(rep, linesDataset(3)));
        const PreparedReport r = rep.prepare();
        QVERIFY(r.pageCount() >= 1);
        const PreparedItem* qr = nullptr;
        for (const PreparedItem& it : r.pages[0].items)
            if (it.objectName == kNumberQrObject) qr = &it;
        QVERIFY(qr);
        QVERIFY(!qr->image.isNull());
        // The QR code must lie fully on the paper.
        const QRectF printable = QRectF(QPointF(0, 0), r.pages[0].paperSize);
        QVERIFY(printable.contains(qr->rect));
        for (const PreparedItem& it : r.pages[0].items) {
            // Any text item with visible text must stay clear of the QR code. Blank texts are
            // skipped because they print nothing.
            if (&it == qr || it.kind != PreparedItem::Kind::Text || it.text.trimmed().isEmpty()) continue;
            QVERIFY2(!it.rect.intersects(qr->rect), qPrintable(it.objectName + " lies under the QR code"));
        }

        const QString missing = missingScanTools();
        // Without the scanning tools, the layout checks above still count and only the scan is
        // skipped.
        if (!missing.isEmpty()) QSKIP(qPrintable(missing));
        QTemporaryDir dir;
        QString error;
        QVERIFY2(renderPdf(r, dir.filePath("note.pdf"), &error), qPrintable(error));
        // The scan must find exactly one code, holding the note's number.
        QCOMPARE(scanQrCodes(dir.filePath("note.pdf"), &error), QStringList{"2009110001"});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void previewNamesFontsWithoutAFaceOnce() {
        ui::ScriptedDialogs dialogs;
        PreparedReport r = onePage("方正舒体");
        // The page holds 方正舒体 twice, Arial once and 华文彩云 once. Each font without a face must be
        // named exactly once, and the matched Arial not at all.
        r.pages[0].items << onePage("方正舒体").pages[0].items << onePage("Arial").pages[0].items
                         << onePage("华文彩云").pages[0].items;
        // Notices from the report are shown alongside the font message.
        r.notices << "模板中的脚本没有运行，按模板中保存的属性排版。";
        PreviewWindow w(r);
        const QString notice = w.findChild<QLabel*>("noticeLabel")->text();
        QCOMPARE(notice.count("方正舒体"), 1);
        QCOMPARE(notice.count("华文彩云"), 1);
        QVERIFY(!notice.contains("Arial"));
        QVERIFY(notice.contains("模板中的脚本没有运行"));
        // The delivered note uses only matched fonts and has no notices, so the label is empty.
        PreviewWindow plain(note(1));  // the delivered note: nothing to say
        QVERIFY(plain.findChild<QLabel*>("noticeLabel")->text().isEmpty());
    }

    void previewNavigatesSearchesExportsAndPrints() {
        ui::ScriptedDialogs dialogs;
        PreviewWindow w(note(13));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* label = w.findChild<QLabel*>("pageLabel");
        QVERIFY(label);
        QCOMPARE(label->text(), QString("第 1 页 / 共 2 页"));
        if (const QByteArray out = qgetenv("TRFP_PRINTING_OUT"); !out.isEmpty())
            w.grab().save(QString::fromLocal8Bit(out) + "/preview.png");
        auto trigger = [&](const char* name) {
            auto* a = w.findChild<QAction*>(name);
            QVERIFY2(a, name);
            a->trigger();
        };
        trigger("actNext");
        QCOMPARE(label->text(), QString("第 2 页 / 共 2 页"));
        // Next on the last page leaves the preview on page 2.
        trigger("actNext");
        QCOMPARE(w.currentPage(), 2);
        trigger("actFirst");
        QCOMPARE(label->text(), QString("第 1 页 / 共 2 页"));
        trigger("actLast");
        QCOMPARE(w.currentPage(), 2);
        trigger("actPrev");
        QCOMPARE(w.currentPage(), 1);
        trigger("actZoomIn");
        trigger("actZoomOut");
        trigger("actFit");

        // Search: the thirteenth line stands on the second page.
        auto* search = w.findChild<QLineEdit*>("searchEdit");
        QVERIFY(search);
        // The text of the thirteenth detail line appears only on page 2, so finding it moves the
        // preview there.
        search->setText("螺丝 13 号");
        trigger("actFind");
        QCOMPARE(w.currentPage(), 2);
        search->setText("没有这个字");
        // The scripted answer closes the "not found" message box; the page stays where it was.
        dialogs.answer(ui::Dialogs::Button::Ok);
        trigger("actFind");
        QCOMPARE(dialogs.lastMessage(), QString("没有找到“没有这个字”。"));
        QCOMPARE(w.currentPage(), 2);

        // Export: the save dialog names the file.
        QTemporaryDir dir;
        // The name is given without an extension; the check below finds the file under "导出.pdf".
        dialogs.answerFile(dir.filePath("导出"));
        trigger("actExportPdf");
        QCOMPARE(pdfPageSizes(dir.filePath("导出.pdf")).size(), 2);
        // An empty answer stands for a cancelled save dialog, so exportPdf returns false.
        dialogs.answerFile("");  // cancelled: nothing happens
        QVERIFY(!w.exportPdf());
        // The letters the tool bar shows work with Alt, as on any button.
        w.show();
        // The window must be active for the Alt shortcut to reach it.
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        const auto askedBefore = dialogs.asked.size();
        dialogs.answerFile("");
        // Alt+E must open the save dialog, which shows as exactly one more question of kind
        // "saveFile".
        QTest::keyClick(&w, Qt::Key_E, Qt::AltModifier);
        QCOMPARE(dialogs.asked.size(), askedBefore + 1);
        QCOMPARE(dialogs.asked.back().kind, QString("saveFile"));

        // Print: the print dialog is asked; cancelling prints nothing.
        dialogs.answerPrint(false);
        // A cancelled print dialog prints nothing. The printer is still set to the template's
        // paper.
        QVERIFY(!w.print());
        QCOMPARE(dialogs.asked.back().kind, QString("print"));
        QVERIFY(near(w.printer().pageLayout().fullRect(QPageLayout::Millimeter).size(), QSizeF(210, 145)));
        // Printing to a file-format printer when the dialog is accepted.
        w.printer().setOutputFormat(QPrinter::PdfFormat);
        w.printer().setOutputFileName(dir.filePath("printed.pdf"));
        dialogs.answerPrint(true);
        // With the dialog accepted, both pages go to the PDF file.
        QVERIFY(w.print());
        QCOMPARE(pdfPageSizes(dir.filePath("printed.pdf")).size(), 2);
        dialogs.answerPrint(false);
        // Page setup also goes through the dialog layer, as a question of kind "pageSetup".
        w.pageSetup();
        QCOMPARE(dialogs.asked.back().kind, QString("pageSetup"));
        QVERIFY(dialogs.allScripted());
    }
};

// QTEST_MAIN creates the application object and runs the test slots.
QTEST_MAIN(TstRender)
#include "tst_render.moc"
