// Our settings kept with a template: per-printer offsets and the background picture of the blank form,
// their round trip through the .fr3 file, and where they take effect.
#include "NoteFixture.h"
#include "PdfWords.h"
#include "printing/PreviewWindow.h"
#include "printing/PrinterAdjustmentsDialog.h"
#include "reportengine/Calibration.h"
#include "reportengine/Fr3.h"
#include "reportengine/Render.h"
#include "reportengine/TemplateSettings.h"
#include "ui/ScriptedDialogs.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace printing;

// Registering BackgroundPicture as a metatype lets imageToPaper_data use it as a QTest data column
// and lets imageToPaper read it back with QFETCH.
Q_DECLARE_METATYPE(printing::BackgroundPicture)

namespace {

// Encodes a solid w by h image as PNG bytes in memory. unreadableValuesFallBackToDefaults compares
// these exact bytes with what the settings read back, so the picture data has to come back byte
// for byte, not re-encoded.
QByteArray pngBytes(int w, int h, QColor c = Qt::red) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Loads the reference template. A load failure aborts the whole run with the loader's message,
// because every test built on this template would otherwise fail for the same unrelated reason.
Template referenceTemplate() {
    QString error;
    auto tpl = loadFr3(referenceTemplatePath(), &error);
    if (!tpl) qFatal("%s", qPrintable(error));
    return *tpl;
}

// Two printers and a background with all four reference points, using values with fractional parts
// so the written numbers must read back exactly. Each call builds identical settings, so
// preparedReportCarriesTheSettings can use one call as the input and another as the expected
// value.
TemplateSettings sampleSettings() {
    TemplateSettings s;
    s.setAdjustment({"Printer A", 3, -2, 1.01});
    s.setAdjustment({"EPSON LQ-730K", 0.25, 1.5, 0.9975});
    BackgroundPicture b;
    b.image = pngBytes(40, 30);
    b.hasReferencePoints = true;
    b.imagePoint1 = {10.5, 20};
    b.imagePoint2 = {300, 220.25};
    b.paperPoint1 = {12, 15.5};
    b.paperPoint2 = {190.125, 130};
    b.showInPreview = true;
    s.background = b;
    return s;
}

// Compares each coordinate separately against an absolute tolerance. The default of 1e-6 mm only
// absorbs floating-point rounding in the transforms.
bool near(QPointF a, QPointF b, double eps = 1e-6) {
    return qAbs(a.x() - b.x()) < eps && qAbs(a.y() - b.y()) < eps;
}

// Whether every word of `plain` appears in `moved` with its box where the adjustment puts it: the top
// left corner at (x + dx, y * scale + dy), the glyphs as high as before. Tolerances in mm.
QString compareWords(const QList<PdfWord>& plain, const QList<PdfWord>& moved, const PrinterAdjustment& a) {
    // An empty `plain` list also counts as a failure, so a PDF whose words cannot be read back
    // cannot pass without comparing anything.
    if (plain.isEmpty() || plain.size() != moved.size())
        return QString("%1 words against %2").arg(plain.size()).arg(moved.size());
    for (const PdfWord& w : plain) {
        // Example with the adjustment {3, -2, 1.01}: a word whose top left is at (30, 40) is
        // expected at (33, 40 × 1.01 − 2) = (33, 38.4).
        const QPointF expected(w.box.left() + a.dxMm, w.box.top() * a.yScale + a.dyMm);
        bool found = false;
        // Searches all moved words for one with the same text near the expected spot: 0.05 mm
        // across, 0.1 mm down, and the same width and height within 0.05 mm. A repeated word can
        // match any of its copies, because the search is not one-to-one.
        for (const PdfWord& m : moved)
            if (m.text == w.text && qAbs(m.box.left() - expected.x()) < 0.05 &&
                qAbs(m.box.top() - expected.y()) < 0.1 && qAbs(m.box.height() - w.box.height()) < 0.05 &&
                qAbs(m.box.width() - w.box.width()) < 0.05)
                found = true;
        // The message names the first word that did not land, with its original and expected
        // positions in mm.
        if (!found)
            return QString("%1 at %2, %3 mm: expected at %4, %5 mm")
                .arg(w.text)
                .arg(w.box.left())
                .arg(w.box.top())
                .arg(expected.x())
                .arg(expected.y());
    }
    // An empty string means every word was found where the adjustment puts it.
    return {};
}

// Searches the raw PDF bytes for an image XObject's /Subtype entry. The bytes are read as Latin-1
// so that each byte becomes one character the regex can see. A missing file aborts the run instead
// of returning false, so an unwritten PDF cannot pass as "no image".
bool pdfHasImage(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) qFatal("no PDF %s", qPrintable(path));
    // The pattern is static, so it is compiled only once. `\s*` allows for either spacing between
    // the two names.
    static const QRegularExpression image(R"(/Subtype\s*/Image)");
    return image.match(QString::fromLatin1(f.readAll())).hasMatch();
}

// A page with a few words and no picture, and a large red background picture in its settings.
PreparedReport pageWithBackground() {
    // The picture is 420 by 290 px, which matches the 210 by 145 mm paper's proportion at 2 px per
    // mm. It has no reference points, so it is placed by the paper width alone.
    PreparedReport r;
    PreparedPage page;
    page.paperSize = QSizeF(210, 145);
    page.margins = QMarginsF(10, 10, 10, 10);
    PreparedItem t;
    t.kind = PreparedItem::Kind::Text;
    t.rect = QRectF(30, 40, 60, 8);
    // The page has a text item but no image item, so any image found in an output PDF can only
    // come from the background picture.
    t.text = "东方五金商行";
    page.items.append(t);
    r.pages.append(page);
    BackgroundPicture b;
    b.image = pngBytes(420, 290);
    b.showInPreview = true;
    r.settings.background = b;
    return r;
}

}  // namespace

// Each private slot is one test. The `_data` slots supply rows to the slot of the same name
// without that suffix.
class TstPrinterSettings : public QObject {
    Q_OBJECT
  private slots:
    void settingsRoundTripThroughTheFile() {
        Template tpl = referenceTemplate();
        const Template plain = tpl;
        // A template that has never had settings written must read back as exactly the default
        // settings.
        QCOMPARE(readSettings(tpl), TemplateSettings());

        TemplateSettings s = sampleSettings();
        // The captions include an empty entry between non-empty ones, so the round trip must keep
        // empty captions and their order.
        s.copyCaptions = QStringList{"第一联 存根", "第二联 客户", "", "第三联 回单"};
        writeSettings(tpl, s);
        QTemporaryDir dir;
        const QString path = dir.filePath("送货单.fr3");
        QString error;
        // The file name has CJK characters, so saving and loading also exercise non-ASCII paths.
        QVERIFY2(saveFr3(tpl, path, &error), qPrintable(error));
        auto back = loadFr3(path, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(readSettings(*back), s);

        // Apart from our one element after the pages, the file is the plain template.
        Template withoutOurs = *back;
        // Writing the settings adds exactly one element after the pages, and it is the last one.
        QCOMPARE(withoutOurs.afterPages.size(), plain.afterPages.size() + 1);
        QCOMPARE(withoutOurs.afterPages.last().name, QString("DeliveryNoteSettings"));
        // Once that element is removed, the loaded template must compare equal to the untouched
        // copy, so writing the settings changed nothing else in the file.
        withoutOurs.afterPages.removeLast();
        QCOMPARE(withoutOurs, plain);

        // Writing again replaces the element; the defaults remove it.
        TemplateSettings one;
        one.setAdjustment({"Printer B", 1, 0, 1});
        // Writing onto a template that already carries settings replaces the element; the count on
        // the next lines stays at one extra.
        writeSettings(*back, one);
        QCOMPARE(readSettings(*back), one);
        QCOMPARE(back->afterPages.size(), plain.afterPages.size() + 1);
        // Settings with only captions and no printer or background still read back unchanged.
        TemplateSettings copiesOnly;
        copiesOnly.copyCaptions = QStringList{"存根", "回单"};
        writeSettings(*back, copiesOnly);
        QCOMPARE(readSettings(*back), copiesOnly);
        // Writing the defaults removes the element entirely, so the template equals the plain one
        // again.
        writeSettings(*back, TemplateSettings());
        QCOMPARE(*back, plain);
    }

    // Checks the exact text of one printer entry: attribute order, attribute names, and numbers
    // written with a dot and without trailing zeros.
    void elementAsWritten() {
        Template tpl = referenceTemplate();
        TemplateSettings s;
        s.setAdjustment({"Printer A", 1.5, -0.5, 1.002});
        writeSettings(tpl, s);
        const QString xml = QString::fromUtf8(writeFr3(tpl));
        // On failure, the last 400 characters of the XML are printed, where the settings element
        // sits.
        QVERIFY2(xml.contains(R"(<Printer Name="Printer A" OffsetX="1.5" OffsetY="-0.5" ScaleY="1.002"/>)"),
                 qPrintable(xml.right(400)));
        // Our element comes after the last page, the file still ends with the root.
        QVERIFY(xml.indexOf("<DeliveryNoteSettings") > xml.lastIndexOf("</TfrxReportPage>"));
        // The element must sit inside the root, so the root's closing tag still ends the file.
        QVERIFY(xml.trimmed().endsWith("</TfrxReport>"));
    }

    void unreadableValuesFallBackToDefaults() {
        const QByteArray png = pngBytes(8, 6);
        // A hand-written file with a comma decimal, letters, a negative scale, an empty value,
        // exponent notation, a nameless printer, a name repeated in another case, an unknown
        // element, a non-boolean flag, only three of the four image coordinates, and hex-encoded
        // picture data.
        const QByteArray file =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<TfrxReport Version=\"5\"><TfrxReportPage Name=\"Page1\"/>\n"
            "<DeliveryNoteSettings Version=\"1\">\n"
            "  <Printer Name=\"P1\" OffsetX=\"1,5\" OffsetY=\"abc\" ScaleY=\"-2\"/>\n"
            "  <Printer Name=\"P2\" OffsetX=\"\" OffsetY=\"2.5E-1\" ScaleY=\"x\"/>\n"
            "  <Printer OffsetX=\"4\"/>\n"
            "  <Printer Name=\"p1\" OffsetX=\"2\"/>\n"
            "  <Future Kind=\"unknown\"/>\n"
            "  <Background ShowInPreview=\"maybe\" ImageX1=\"1\" ImageY1=\"2\" ImageX2=\"q\" "
            "Encoding=\"hex\">" +
            png.toHex() +
            "</Background>\n"
            "</DeliveryNoteSettings></TfrxReport>\n";
        QString error;
        // Parses the file from bytes in memory, with no file on disk.
        auto tpl = readFr3(file, &error);
        QVERIFY2(tpl, qPrintable(error));
        const TemplateSettings s = readSettings(*tpl);
        // P1 given twice (names are not case-sensitive): the later one counts; a printer without a name
        // is dropped; unreadable numbers are 0, an unreadable or non-positive scale is 1.
        QCOMPARE(s.printers.size(), 2);
        // The later "p1" entry replaces "P1" and keeps its own spelling. Its missing OffsetY reads
        // as 0 and its missing ScaleY as 1. None of the first entry's values survive.
        QCOMPARE(s.adjustmentFor("P1"), (PrinterAdjustment{"p1", 2, 0, 1}));
        // For P2, the empty OffsetX gives 0, "2.5E-1" gives 0.25, and the unreadable scale "x"
        // falls back to 1. The lookup with "p2" shows that lookups are case-insensitive too.
        QCOMPARE(s.adjustmentFor("p2"), (PrinterAdjustment{"P2", 0, 0.25, 1}));
        // A printer without an entry gets the identity adjustment, not an error.
        QVERIFY(s.adjustmentFor("Other").isIdentity());
        QVERIFY(s.background);
        // The hex data decodes back to exactly the PNG bytes that went in.
        QCOMPARE(s.background->image, png);
        // "maybe" is not taken as true, so the preview flag stays off.
        QVERIFY(!s.background->showInPreview);
        // With only three image coordinates and no paper coordinates, the picture is treated as
        // having no reference points.
        QVERIFY(!s.background->hasReferencePoints);

        // Picture data that is no base64 gives no background at all.
        QByteArray broken = file;
        // Switches the encoding to base64 and puts "!!" before the data, which makes the data
        // invalid base64. The whole background is then dropped instead of keeping broken image
        // bytes.
        broken.replace("Encoding=\"hex\">", "Encoding=\"base64\">!!");
        QVERIFY(!readSettings(*readFr3(broken)).background);
    }

    // setAdjustment matches printer names without regard to case, ignores an empty name, and
    // removes a printer whose values are the identity.
    void setAdjustmentReplacesAndRemoves() {
        TemplateSettings s;
        s.setAdjustment({"Printer A", 1, 2, 1});
        // The same name in lower case replaces the first entry instead of adding a second one.
        s.setAdjustment({"printer a", 3, 2, 1});
        QCOMPARE(s.printers.size(), 1);
        QCOMPARE(s.adjustmentFor("PRINTER A").dxMm, 3.0);
        // An entry without a name is not stored, so the count stays at 1.
        s.setAdjustment({"", 5, 5, 1});
        QCOMPARE(s.printers.size(), 1);
        // Offsets of 0 and a scale of 1 remove the entry, leaving no printers.
        s.setAdjustment({"Printer A", 0, 0, 1});
        QVERIFY(s.printers.isEmpty());
    }

    void imageToPaper_data() {
        QTest::addColumn<BackgroundPicture>("picture");
        QTest::addColumn<QSizeF>("imageSize");
        QTest::addColumn<QPointF>("imagePoint");
        QTest::addColumn<QPointF>("paperPoint");

        // Without reference points, the picture's width is stretched to the 210 mm paper width
        // from the top-left corner. For example, 2100 px gives 0.1 mm per px, so (2100, 1450) maps
        // to (210, 145).
        BackgroundPicture none;
        // 2100 px wide on 210 mm paper: 10 px per mm, from the top-left corner.
        QTest::newRow("no points, origin") << none << QSizeF(2100, 1450) << QPointF(0, 0) << QPointF(0, 0);
        QTest::newRow("no points, far corner")
            << none << QSizeF(2100, 1450) << QPointF(2100, 1450) << QPointF(210, 145);
        // 420 px across 210 mm gives 0.5 mm per px, so (42, 10) maps to (21, 5), even though the
        // picture is not in the paper's proportion.
        QTest::newRow("no points, narrow picture")
            << none << QSizeF(420, 100) << QPointF(42, 10) << QPointF(21, 5);

        // The image points are 500 px apart and the paper points 50 mm apart, giving 0.1 mm per
        // px. The image origin then lands at (20 − 100 × 0.1, 30 − 100 × 0.1) = (10, 20).
        BackgroundPicture ref;
        ref.hasReferencePoints = true;
        ref.imagePoint1 = {100, 100};
        ref.imagePoint2 = {500, 400};  // 500 px apart
        ref.paperPoint1 = {20, 30};
        ref.paperPoint2 = {60, 60};  // 50 mm apart: 0.1 mm per px
        QTest::newRow("points, first lands")
            << ref << QSizeF(800, 600) << QPointF(100, 100) << QPointF(20, 30);
        QTest::newRow("points, second lands")
            << ref << QSizeF(800, 600) << QPointF(500, 400) << QPointF(60, 60);
        QTest::newRow("points, image origin") << ref << QSizeF(800, 600) << QPointF(0, 0) << QPointF(10, 20);

        // Two image points that lie off the paper's proportion: uniform scale from the distances, the
        // first point exact.
        BackgroundPicture skew = ref;
        // The distance from (20, 30) to (20, 80) is still 50 mm, so the scale stays at 0.1 even
        // though the direction differs from the image points.
        skew.paperPoint2 = {20, 80};  // still 50 mm from the first
        // Only the scale and the first point are used: (200, 100) is 100 px right of the first
        // image point, so it maps to (20 + 10, 30 + 0) = (30, 30). The second point is not hit.
        QTest::newRow("points, uniform scale")
            << skew << QSizeF(800, 600) << QPointF(200, 100) << QPointF(30, 30);

        BackgroundPicture same = ref;
        // Identical image points give no distance to scale by, so the mapping falls back to the
        // no-points case: 2100 px over 210 mm, and (1000, 500) maps to (100, 50).
        same.imagePoint2 = same.imagePoint1;
        QTest::newRow("coinciding image points")
            << same << QSizeF(2100, 1450) << QPointF(1000, 500) << QPointF(100, 50);
    }
    void imageToPaper() {
        QFETCH(BackgroundPicture, picture);
        QFETCH(QSizeF, imageSize);
        QFETCH(QPointF, imagePoint);
        QFETCH(QPointF, paperPoint);
        // The 210 is the paper width in mm, used when there are no reference points or they
        // coincide. The checks below require only scaling and translation, with equal scales in
        // both directions.
        const QTransform t = picture.imageToPaper(imageSize, 210);
        QVERIFY2(near(t.map(imagePoint), paperPoint),
                 qPrintable(QString("%1, %2").arg(t.map(imagePoint).x()).arg(t.map(imagePoint).y())));
        QVERIFY(!t.isRotating());
        QCOMPARE(t.m11(), t.m22());
    }

    void preparedReportCarriesTheSettings() {
        Report r;
        QVERIFY(r.load(referenceTemplatePath()));
        // prepare() copies the template's settings into the prepared report. Without any settings,
        // that copy is the default.
        QCOMPARE(r.prepare().settings, TemplateSettings());
        // Writing through r.tpl() changes what the next prepare() carries, with no need to reload
        // the report.
        writeSettings(r.tpl(), sampleSettings());
        QCOMPARE(r.prepare().settings, sampleSettings());
    }

    void printerAdjustmentInThePdfForThatPrinter() {
        Report r;
        QVERIFY(r.load(referenceTemplatePath()));
        fillNoteObjects(r);
        r.setDataset(customerDataset());
        r.setDataset(linesDataset(12));
        TemplateSettings s;
        const PrinterAdjustment a{"Printer A", 3, -2, 1.01};
        s.setAdjustment(a);
        // Printer C has an entry but no PDF is rendered for it. It shows that only the named
        // printer's entry is applied, even when several exist.
        s.setAdjustment({"Printer C", -1, 4, 1});
        writeSettings(r.tpl(), s);
        const PreparedReport note = r.prepare();

        QTemporaryDir dir;
        QString error;
        // Without a printer name, the page is rendered as the template lays it out; this is the
        // baseline for both comparisons.
        QVERIFY2(renderPdf(note, dir.filePath("plain.pdf"), &error), qPrintable(error));
        // The lower-case "printer a" must still find the "Printer A" entry.
        QVERIFY2(renderPdf(note, dir.filePath("a.pdf"), &error, "printer a"), qPrintable(error));
        // Printer B has no entry, so it must come out identical to the plain PDF.
        QVERIFY2(renderPdf(note, dir.filePath("b.pdf"), &error, "Printer B"), qPrintable(error));
        const QList<PdfWord> plain = pdfWords(dir.filePath("plain.pdf"));
        // More than 50 words means a full note was read back, not a few stray strings.
        QVERIFY(plain.size() > 50);
        // The note's number and the customer's phone at the top, the last line's amount and words of the
        // footer further down all move as the printer needs (CJK texts read back as other code points,
        // which is no matter: each word is compared with itself).
        auto has = [&](const QString& w) {
            return std::any_of(plain.begin(), plain.end(), [&](const PdfWord& p) { return p.text == w; });
        };
        // These words come from the fixture data, so the comparison covers the top of the page and
        // the last detail line.
        QVERIFY(has("2009110001") && has("020-87654321") && has("126.00"));
        // A word below 115 mm makes the vertical scale visible: there 1% is more than 1.15 mm, far
        // beyond the 0.1 mm tolerance.
        QVERIFY(std::any_of(plain.begin(), plain.end(), [](const PdfWord& p) { return p.box.top() > 115; }));
        const QString moved = compareWords(plain, pdfWords(dir.filePath("a.pdf")), a);
        QVERIFY2(moved.isEmpty(), qPrintable(moved));
        // Another printer's name: as the template lays it out.
        const QString unmoved = compareWords(plain, pdfWords(dir.filePath("b.pdf")), PrinterAdjustment());
        QVERIFY2(unmoved.isEmpty(), qPrintable(unmoved));
    }

    void adjustedPageMovesPositionsNotSizes() {
        PreparedPage page;
        page.paperSize = QSizeF(210, 145);
        PreparedItem t;
        t.kind = PreparedItem::Kind::Text;
        t.rect = QRectF(20, 100, 30, 5);
        t.font.pointSize = 12;
        t.gapY = 0.3;
        PreparedItem l;
        l.kind = PreparedItem::Kind::Line;
        l.p1 = {10, 50};
        l.p2 = {200, 60};
        page.items << t << l;
        // Traced with {3, −2, 1.01}: the text's top left (20, 100) moves to (23, 100 × 1.01 − 2) =
        // (23, 99). Its height 5 is scaled to 5.05, while its width, font size and gapY stay as
        // they were.
        const PreparedPage out = adjustedPage(page, {"P", 3, -2, 1.01});
        QCOMPARE(out.items[0].rect.topLeft(), QPointF(23, 99));
        QCOMPARE(out.items[0].rect.width(), 30.0);
        QVERIFY(qAbs(out.items[0].rect.height() - 5.05) < 1e-9);
        QCOMPARE(out.items[0].font.pointSize, 12.0);
        QCOMPARE(out.items[0].gapY, 0.3);
        // The line's ends move the same way: (10, 50) goes to (13, 48.5) and (200, 60) to (203,
        // 58.6). Its frame width is unchanged.
        QVERIFY(near(out.items[1].p1, {13, 48.5}));
        QVERIFY(near(out.items[1].p2, {203, 58.6}));
        QCOMPARE(out.items[1].frameWidth, l.frameWidth);
    }

    // The picture's top corners sit 100 px apart in the image and 50 mm apart on paper, at 0.5 mm
    // per px. It therefore covers x from 50 to 100 mm and y from 30 to 80 mm, red up to 75 mm and
    // blue after that.
    void backgroundDrawnWhereItsPointsSay() {
        // Left half red, right half blue; its top corners at 50 and 100 mm: 0.5 mm a pixel.
        QImage form(100, 100, QImage::Format_RGB32);
        form.fill(Qt::blue);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 50; ++x) form.setPixelColor(x, y, Qt::red);
        BackgroundPicture b;
        b.hasReferencePoints = true;
        b.imagePoint1 = {0, 0};
        b.imagePoint2 = {100, 0};
        b.paperPoint1 = {50, 30};
        b.paperPoint2 = {100, 30};
        // At 4 px per mm, the canvas is 840 by 580 px and each sample point is looked up at (x ×
        // 4, y × 4).
        const double k = 4;  // px per mm
        QImage paper(QSize(210 * k, 145 * k), QImage::Format_RGB32);
        paper.fill(Qt::white);
        {
            QPainter p(&paper);
            paintBackground(p, form, b.imageToPaper(form.size(), 210), QSizeF(210, 145), k);
        }
        auto at = [&](double x, double y) { return paper.pixelColor(QPointF(x * k, y * k).toPoint()); };
        // (60, 40) is in the red half and (90, 75) in the blue half. (45, 40) is left of the
        // picture and (60, 85) below its 80 mm bottom edge, so both stay white.
        QCOMPARE(at(60, 40), QColor(Qt::red));
        QCOMPARE(at(90, 75), QColor(Qt::blue));
        QCOMPARE(at(45, 40), QColor(Qt::white));
        QCOMPARE(at(60, 85), QColor(Qt::white));
    }

    void backgroundOnlyInThePreview() {
        ui::ScriptedDialogs dialogs;
        const PreparedReport r = pageWithBackground();
        QTemporaryDir dir;
        // Both plain PDF output and output for a named printer must leave the background out,
        // because the page itself has no image.
        QVERIFY(renderPdf(r, dir.filePath("pdf.pdf")));
        QVERIFY(!pdfHasImage(dir.filePath("pdf.pdf")));
        QVERIFY(renderPdf(r, dir.filePath("printer.pdf"), nullptr, "Printer A"));
        QVERIFY(!pdfHasImage(dir.filePath("printer.pdf")));

        PreviewWindow w(r);
        auto* act = w.findChild<QAction*>("actBackground");
        QVERIFY(act);
        QCOMPARE(act->text(), QString("显示底图"));
        // The action starts out checked because the settings have showInPreview set.
        QVERIFY(act->isCheckable() && act->isVisible() && act->isChecked());  // showInPreview
        QVERIFY(w.backgroundShown());
        // What the preview draws: the picture under the page while the action is on.
        auto previewDraws = [&](const QString& file) {
            QPrinter pdf(QPrinter::HighResolution);
            pdf.setOutputFormat(QPrinter::PdfFormat);
            pdf.setOutputFileName(dir.filePath(file));
            emit w.findChild<QPrintPreviewWidget*>("preview")->paintRequested(&pdf);
            return pdfHasImage(dir.filePath(file));
        };
        QVERIFY(previewDraws("shown.pdf"));
        // Triggering the checkable action toggles the picture off; the second trigger below turns
        // it back on.
        act->trigger();
        QVERIFY(!w.backgroundShown());
        QVERIFY(!previewDraws("hidden.pdf"));
        // With the picture on again, the export and print checks below cover the case where the
        // preview shows it.
        act->trigger();

        // Exporting and printing from the preview, with the picture shown: never in the output.
        dialogs.answerFile(dir.filePath("export.pdf"));
        QVERIFY(w.exportPdf());
        QVERIFY(!pdfHasImage(dir.filePath("export.pdf")));
        // Sends the window's printer to a PDF file, so the printed output can be searched for an
        // image.
        w.printer().setOutputFormat(QPrinter::PdfFormat);
        w.printer().setOutputFileName(dir.filePath("printed.pdf"));
        dialogs.answerPrint(true);
        QVERIFY(w.print());
        QVERIFY(!pdfHasImage(dir.filePath("printed.pdf")));

        // Not shown at first unless the settings say so; no action without a picture.
        PreparedReport hidden = r;
        // A picture that is not shown at first still offers the action, unchecked.
        hidden.settings.background->showInPreview = false;
        w.setReport(hidden);
        QVERIFY(act->isVisible() && !act->isChecked());
        PreparedReport none = r;
        // Without a picture, the action is hidden and nothing is drawn.
        none.settings.background.reset();
        w.setReport(none);
        QVERIFY(!act->isVisible() && !w.backgroundShown());
        PreparedReport unreadable = r;
        // Bytes that are not a picture are handled like no picture at all: the action is hidden.
        unreadable.settings.background->image = "no picture";
        w.setReport(unreadable);
        QVERIFY(!act->isVisible() && !w.backgroundShown());
        QVERIFY(dialogs.allScripted());
    }

    void calibrationPageHasTheCrossesWhereItSays_data() {
        QTest::addColumn<QSizeF>("paper");
        QTest::addColumn<QMarginsF>("margins");
        QTest::newRow("delivery note") << QSizeF(210, 145) << QMarginsF(10, 10, 10, 10);
        QTest::newRow("A4 landscape") << QSizeF(297, 210) << QMarginsF(5, 8, 5, 8);
        // The third paper has a fractional height and no margins, so the crosses and grid must not
        // depend on round sizes or on margins.
        QTest::newRow("no margins") << QSizeF(241, 93.1) << QMarginsF(0, 0, 0, 0);
    }
    void calibrationPageHasTheCrossesWhereItSays() {
        QFETCH(QSizeF, paper);
        QFETCH(QMarginsF, margins);
        // The calibration page has exactly one page, with the given paper, margins and a single
        // instruction text.
        const PreparedReport r = calibrationReport(paper, margins);
        QCOMPARE(r.pageCount(), 1);
        const PreparedPage& page = r.pages[0];
        QCOMPARE(page.paperSize, paper);
        QCOMPARE(page.margins, margins);
        QCOMPARE(page.findText(calibrationInstruction()).size(), 1);

        const double w = paper.width(), h = paper.height();
        // There is a cross 20 mm in from each corner and one at the centre. For 210 by 145 mm
        // these are (20, 20), (190, 20), (20, 125), (190, 125) and (105, 72.5).
        const QList<QPointF> crosses = calibrationCrosses(paper);
        QCOMPARE(crosses,
                 (QList<QPointF>{{20, 20}, {w - 20, 20}, {20, h - 20}, {w - 20, h - 20}, {w / 2, h / 2}}));
        // A label must read exactly "(x, y)", with decimal numbers and one space after the comma.
        static const QRegularExpression coords(R"(^\(([\d.]+), ([\d.]+)\)$)");
        for (int i = 0; i < crosses.size(); ++i) {
            const QString name = QString("cross%1").arg(i + 1);
            // Two strokes through the cross's centre, one across and one down.
            QList<const PreparedItem*> strokes;
            for (const PreparedItem& it : page.items)
                if (it.objectName == name && it.kind == PreparedItem::Kind::Line) strokes << &it;
            QCOMPARE(strokes.size(), 2);
            QVERIFY(near((strokes[0]->p1 + strokes[0]->p2) / 2, crosses[i]));
            QVERIFY(near((strokes[1]->p1 + strokes[1]->p2) / 2, crosses[i]));
            QCOMPARE(strokes[0]->p1.y(), strokes[0]->p2.y());
            QCOMPARE(strokes[1]->p1.x(), strokes[1]->p2.x());
            // Its label beside it gives the same position, and stays on the paper.
            const PreparedItem* label = page.object(name + "Label");
            QVERIFY(label);
            const auto m = coords.match(label->text);
            QVERIFY2(m.hasMatch(), qPrintable(label->text));
            // The tolerance of 0.006 mm leaves room for a label rounded to two decimal places.
            QVERIFY(near(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()), crosses[i], 0.006));
            // The label's top left lies within 3 mm of its cross.
            QVERIFY(QLineF(label->rect.topLeft(), crosses[i]).length() < 3);
            // The label must also fit on the paper, including for the crosses 20 mm from the edge.
            QVERIFY(QRectF(QPointF(0, 0), paper).contains(label->rect));
        }

        // The grid: a line every 5 mm across the whole paper, the 10 mm ones labelled.
        int across = 0, down = 0;
        for (const PreparedItem& it : page.items) {
            if (it.objectName != "grid") continue;
            // A line with equal x at both ends is a vertical grid line. It must sit on a multiple
            // of 5 mm and run from 0 to the full paper height.
            if (it.p1.x() == it.p2.x()) {
                QCOMPARE(std::fmod(it.p1.x(), 5.0), 0.0);
                QCOMPARE(QPointF(it.p1.y(), it.p2.y()), QPointF(0, h));
                ++down;
            } else {
                QCOMPARE(std::fmod(it.p1.y(), 5.0), 0.0);
                ++across;
            }
        }
        // Grid lines lie strictly inside the paper: 210 mm gives ceil(42) − 1 = 41 lines, at 5 to
        // 205 mm, and 93.1 mm gives ceil(18.62) − 1 = 18 lines, at 5 to 90 mm.
        QCOMPARE(down, int(std::ceil(w / 5)) - 1);
        QCOMPARE(across, int(std::ceil(h / 5)) - 1);
        // The labels of the 10 mm lines include these values.
        QVERIFY(!page.findText("100").isEmpty());
        QVERIFY(!page.findText("50").isEmpty());
    }

    void dialogEditsEachPrinter() {
        TemplateSettings given;
        given.setAdjustment({"Printer A", 1, 2, 1});
        given.background = sampleSettings().background;
        // The dialog gets the template's paper size and margins, which it passes on to the
        // calibration page it builds.
        PrinterAdjustmentsDialog dlg(given, QSizeF(210, 145), QMarginsF(10, 10, 10, 10), nullptr);
        QCOMPARE(dlg.objectName(), QString("PrinterAdjustmentsDialog"));
        QCOMPARE(dlg.windowTitle(), QString("打印机校正"));
        auto* combo = dlg.findChild<QComboBox*>("printerCombo");
        auto* dx = dlg.findChild<QDoubleSpinBox*>("dxSpin");
        auto* dy = dlg.findChild<QDoubleSpinBox*>("dySpin");
        auto* scale = dlg.findChild<QDoubleSpinBox*>("scaleSpin");
        auto* calibrate = dlg.findChild<QPushButton*>("calibrationButton");
        QVERIFY(combo && dx && dy && scale && calibrate);
        QVERIFY(combo->isEditable());
        // The scale is limited to between 0.9 and 1.1 with 4 decimal places, and the offsets to
        // ±50 mm in steps of 0.1.
        QCOMPARE(scale->decimals(), 4);
        QCOMPARE(scale->minimum(), 0.9);
        QCOMPARE(scale->maximum(), 1.1);
        QCOMPARE(dx->singleStep(), 0.1);
        QCOMPARE(dx->minimum(), -50.0);
        QCOMPARE(dy->maximum(), 50.0);

        // The printer the settings know is offered and shows its values.
        const int a = combo->findText("Printer A");
        QVERIFY(a >= 0);
        combo->setCurrentIndex(a);
        QCOMPARE(dx->value(), 1.0);
        QCOMPARE(dy->value(), 2.0);
        QCOMPARE(scale->value(), 1.0);

        // A printer typed in starts from no adjustment.
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), "Printer B");
        QCOMPARE(dlg.currentPrinter(), QString("Printer B"));
        QCOMPARE(dx->value(), 0.0);
        QCOMPARE(dy->value(), 0.0);
        dx->setValue(0.5);
        dy->selectAll();
        // The dy value is entered by keystrokes, so the spin box's text parsing with a minus sign
        // is covered, not only setValue.
        QTest::keyClicks(dy, "-1.5");
        scale->setValue(1.002);

        // Back to the first one: its values, and changing them keeps the other printer's.
        combo->setCurrentIndex(a);
        QCOMPARE(dx->value(), 1.0);
        QCOMPARE(dy->value(), 2.0);
        dx->setValue(2.5);

        // The dialog's settings hold both printers with their last values.
        const TemplateSettings s = dlg.settings();
        QCOMPARE(s.printers.size(), 2);
        QCOMPARE(s.adjustmentFor("Printer A"), (PrinterAdjustment{"Printer A", 2.5, 2, 1}));
        QCOMPARE(s.adjustmentFor("Printer B"), (PrinterAdjustment{"Printer B", 0.5, -1.5, 1.002}));
        // The background is passed through the dialog unchanged.
        QCOMPARE(s.background, given.background);

        // The calibration page of the template's paper, carrying the printers' values for printing.
        QList<PreparedReport> shown;
        // Replacing showPreview catches the calibration report instead of opening a window.
        dlg.showPreview = [&](const PreparedReport& r) { shown << r; };
        QTest::mouseClick(calibrate, Qt::LeftButton);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].pages[0].paperSize, QSizeF(210, 145));
        QCOMPARE(shown[0].pages[0].findText(calibrationInstruction()).size(), 1);
        QCOMPARE(shown[0].settings.adjustmentFor("Printer B").dyMm, -1.5);
        // The calibration page carries the printers' adjustments, so it prints with them, but it
        // has no background picture.
        QVERIFY(!shown[0].settings.background);
    }

    void calibrationPageOpensInThePreview() {
        ui::ScriptedDialogs dialogs;
        TemplateSettings given;
        given.setAdjustment({"Printer A", 1, 2, 1});
        PrinterAdjustmentsDialog dlg(given, QSizeF(210, 145), QMarginsF(10, 10, 10, 10), nullptr);
        auto* combo = dlg.findChild<QComboBox*>("printerCombo");
        combo->setCurrentIndex(combo->findText("Printer A"));
        PreparedReport seen;
        // The default showPreview opens a modal PreviewWindow, which blocks the click below. This
        // zero timer runs inside that modal loop, copies the window's report and closes it. If no
        // PreviewWindow is modal, `seen` stays empty and the page count check fails.
        QTimer::singleShot(0, [&] {
            auto* w = qobject_cast<PreviewWindow*>(QApplication::activeModalWidget());
            if (!w) return;
            seen = w->report();
            w->accept();
        });
        QTest::mouseClick(dlg.findChild<QPushButton*>("calibrationButton"), Qt::LeftButton);
        QCOMPARE(seen.pageCount(), 1);
        // cross5Label is the centre cross's label, which must appear exactly once.
        QCOMPARE(seen.pages[0].count("cross5Label"), 1);
        QCOMPARE(seen.settings.adjustmentFor("Printer A").dyMm, 2.0);
        QVERIFY(dialogs.allScripted());
    }

    void dialogTurnsAPrinterBackToNoAdjustment() {
        TemplateSettings given;
        given.setAdjustment({"Printer A", 1, 2, 1});
        PrinterAdjustmentsDialog dlg(given, QSizeF(210, 145), QMarginsF(), nullptr);
        auto* combo = dlg.findChild<QComboBox*>("printerCombo");
        combo->setCurrentIndex(combo->findText("Printer A"));
        // Offsets of 0 with the scale still at 1 are the identity, so Printer A drops out of the
        // settings.
        dlg.findChild<QDoubleSpinBox*>("dxSpin")->setValue(0);
        dlg.findChild<QDoubleSpinBox*>("dySpin")->setValue(0);
        QVERIFY(dlg.settings().printers.isEmpty());
        // A combo emptied of any name edits nothing.
        combo->setEditText("");
        QVERIFY(!dlg.findChild<QDoubleSpinBox*>("dxSpin")->isEnabled());
        QVERIFY(!dlg.findChild<QPushButton*>("calibrationButton")->isEnabled());
    }
};

// QTEST_MAIN creates the application object that the dialogs and windows need, then runs the slots
// in order.
QTEST_MAIN(TstPrinterSettings)
#include "tst_printer_settings.moc"
