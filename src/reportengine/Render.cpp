/*
 * Paints prepared pages. Item positions in millimetres are multiplied by a pixels-per-millimetre
 * factor k and offset by an origin, so the same paintPage serves a 600-dpi PDF, a printer or
 * preview device and a plain image. paintReport walks a page range on a paged device, giving each
 * page its own layout before that page starts, and draws an optional background, the page and a
 * search highlight in that order. renderPdf paints every page, then rewrites the file's text layer
 * from the texts drawnTexts collects with the fonts qfontFor gave the painter, so the two must
 * choose texts and fonts alike.
 */
#include "reportengine/Render.h"

#include "reportengine/FontMapping.h"
#include "reportengine/PdfTextLayer.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextCursor>
#include <QTextDocument>

namespace printing {

QString installedFontFamily(const QString& name) {
    // Takes the head of the match's family list, which must not be empty; qfontFor puts the same
    // family first.
    return matchTemplateFont(name).families.first();
}

QFont qfontFor(const ResolvedFont& f) {
    const FontMatch match = matchTemplateFont(f.name);
    // The whole family list is set after the constructor so that later faces (a Chinese face after
    // a Latin one) draw the characters the first face lacks; a size of zero or less becomes 10
    // points.
    QFont font(match.families.first());
    font.setFamilies(match.families);
    font.setStretch(match.stretch);
    font.setPointSizeF(f.pointSize > 0 ? f.pointSize : 10);
    font.setBold(f.bold());
    font.setItalic(f.italic());
    font.setUnderline(f.underline());
    font.setStrikeOut(f.strikeOut());
    // No shaping: the glyphs are then the ones the font's cmap gives, which the PDF's text layer maps back
    // to characters (see PdfTextLayer.h); Chinese and Latin text look the same without it.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::PreferNoShaping));
    return font;
}

QPageLayout pageLayoutFor(const PreparedPage& page) {
    QSizeF size = page.paperSize;
    QPageLayout::Orientation o = QPageLayout::Portrait;
    if (page.landscape) {
        // Stored already swapped: the paper is the portrait size turned.
        size = QSizeF(std::min(size.width(), size.height()), std::max(size.width(), size.height()));
        o = QPageLayout::Landscape;
    }
    // ExactMatch keeps the custom size rather than a nearby standard paper; the zero minimum
    // margins let the page's own margins stand.
    const QPageSize ps(size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    return QPageLayout(ps, o, page.margins, QPageLayout::Millimeter, QMarginsF(0, 0, 0, 0));
}

static Qt::PenStyle penStyle(const QString& s) {
    if (s == QLatin1String("fsDash")) return Qt::DashLine;
    if (s == QLatin1String("fsDot")) return Qt::DotLine;
    if (s == QLatin1String("fsDashDot")) return Qt::DashDotLine;
    if (s == QLatin1String("fsDashDotDot")) return Qt::DashDotDotLine;
    // Any other style name, including an unknown one, draws a solid line.
    return Qt::SolidLine;
}

// Only positions change: x gets dxMm added, y is scaled from the paper's top and then shifted by
// dyMm; heights scale, widths do not. With yScale 1.01 and dyMm 2, an item at 100 mm that is 10 mm
// high moves to 103 mm and becomes 10.1 mm high. A yScale of zero or less counts as 1.
PreparedPage adjustedPage(const PreparedPage& page, const PrinterAdjustment& a) {
    PreparedPage out = page;
    if (a.isIdentity()) return out;
    const double s = a.yScale > 0 ? a.yScale : 1;
    auto point = [&](QPointF mm) { return QPointF(mm.x() + a.dxMm, mm.y() * s + a.dyMm); };
    for (PreparedItem& it : out.items) {
        it.rect = QRectF(point(it.rect.topLeft()), QSizeF(it.rect.width(), it.rect.height() * s));
        it.p1 = point(it.p1);
        it.p2 = point(it.p2);
    }
    return out;
}

void paintBackground(QPainter& p, const QImage& image, const QTransform& imageToPaper, QSizeF paperMm,
                     double k, QPointF origin) {
    if (image.isNull()) return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The clip is set before the transform changes, so it is in the painter's own coordinates: the
    // paper's rectangle in device pixels from origin.
    p.setClipRect(QRectF(origin, paperMm * k), Qt::IntersectClip);
    // image pixels -> paper mm -> device pixels
    p.setTransform(imageToPaper * QTransform(k, 0, 0, k, origin.x(), origin.y()) * p.transform());
    p.drawImage(QPointF(0, 0), image);
    p.restore();
}

static QColor textColor(int bgr) {
    // A negative value draws black; otherwise red is in bits 0-7, green in 8-15 and blue in 16-23,
    // so 0x0000FF is red.
    return bgr < 0 ? QColor(Qt::black) : QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// Text in runs of their own style and colour (a memo's HTML tags), laid out in the memo's inner rectangle
// with its alignment and wrapping, at the device's own resolution.
static void drawRuns(QPainter& p, const QRectF& inner, const PreparedItem& it) {
    QTextDocument doc;
    // Laying out with the painter's device makes line breaks and widths use that device's metrics,
    // as drawText does for plain items.
    doc.documentLayout()->setPaintDevice(p.device());
    doc.setDocumentMargin(0);
    doc.setDefaultFont(qfontFor(it.font));
    QTextOption option(it.hAlign == HAlign::Center  ? Qt::AlignHCenter
                       : it.hAlign == HAlign::Right ? Qt::AlignRight
                       : it.hAlign == HAlign::Block ? Qt::AlignJustify
                                                    : Qt::AlignLeft);
    option.setWrapMode(it.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    doc.setDefaultTextOption(option);
    QTextCursor cursor(&doc);
    for (const TextRun& run : it.runs) {
        QTextCharFormat format;
        format.setFont(qfontFor(run.font));
        format.setForeground(textColor(run.font.color));
        // Each run keeps its own font and colour; the cursor stays at the end, so runs follow one
        // another in order.
        cursor.insertText(run.text, format);
    }
    doc.setTextWidth(inner.width());
    const double h = doc.size().height();
    // The height is measured after wrapping to the inner width: with an inner height of 20 and a
    // text 8 high, Center moves it down 6 and Bottom 12; a text taller than the box gets a
    // negative offset and rises above the top.
    const double dy = it.vAlign == VAlign::Center   ? (inner.height() - h) / 2
                      : it.vAlign == VAlign::Bottom ? inner.height() - h
                                                    : 0;
    p.save();
    p.translate(inner.left(), inner.top() + dy);
    doc.drawContents(&p);
    p.restore();
}

void paintPage(QPainter& p, const PreparedPage& original, double k, QPointF origin,
               const PrinterAdjustment& adjustment) {
    // adjustedPage copies the whole page, so it runs only for a real adjustment; otherwise page
    // refers to the original.
    const PreparedPage adjusted =
        adjustment.isIdentity() ? PreparedPage() : adjustedPage(original, adjustment);
    const PreparedPage& page = adjustment.isIdentity() ? original : adjusted;
    // At 600 dpi k is about 23.62, so a point 10 mm from the paper's left lands 236 pixels right
    // of origin.
    auto pt = [&](QPointF mm) { return origin + mm * k; };
    auto rc = [&](const QRectF& mm) { return QRectF(pt(mm.topLeft()), mm.size() * k); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const PreparedItem& it : page.items) {
        // The pen is at least half a device pixel wide, so a frame width of zero still draws.
        QPen pen(it.frameColor.isValid() ? it.frameColor : QColor(Qt::black),
                 std::max(0.5, it.frameWidth * k), penStyle(it.frameStyle), Qt::SquareCap, Qt::MiterJoin);
        const QRectF r = rc(it.rect);
        switch (it.kind) {
            case PreparedItem::Kind::Text: {
                if (it.fill.isValid()) p.fillRect(r, it.fill);
                if (!it.text.isEmpty()) {
                    p.save();
                    p.setFont(qfontFor(it.font));
                    const int c = it.font.color;
                    p.setPen(c < 0 ? QColor(Qt::black) : QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
                    QRectF inner = r.adjusted(it.gapX * k, it.gapY * k, -it.gapX * k, -it.gapY * k);
                    int flags = it.hAlign == HAlign::Center  ? Qt::AlignHCenter
                                : it.hAlign == HAlign::Right ? Qt::AlignRight
                                : it.hAlign == HAlign::Block ? Qt::AlignJustify
                                                             : Qt::AlignLeft;
                    flags |= it.vAlign == VAlign::Center   ? Qt::AlignVCenter
                             : it.vAlign == VAlign::Bottom ? Qt::AlignBottom
                                                           : Qt::AlignTop;
                    if (it.wordWrap) flags |= Qt::TextWordWrap;
                    // Rotation turns about the box's centre, and the negative angle turns a
                    // positive template rotation counter-clockwise on paper; for 90 or 270 degrees
                    // the box's width and height swap, so the text runs along the box's long side.
                    if (it.rotation % 360 != 0) {
                        p.translate(inner.center());
                        p.rotate(-it.rotation);
                        const bool turned = it.rotation % 180 != 0;
                        const QSizeF s = turned ? inner.size().transposed() : inner.size();
                        inner = QRectF(QPointF(-s.width() / 2, -s.height() / 2), s);
                    }
                    // The clip leaves 2 mm of slack round the inner box, so glyphs that overhang
                    // it slightly are kept while text far outside the box is cut.
                    p.setClipRect(inner.adjusted(-2 * k, -2 * k, 2 * k, 2 * k), Qt::IntersectClip);
                    if (it.runs.isEmpty())
                        p.drawText(inner, flags, it.text);
                    else
                        drawRuns(p, inner, it);
                    p.restore();
                }
                break;
            }
            case PreparedItem::Kind::Picture: {
                if (it.fill.isValid()) p.fillRect(r, it.fill);
                if (!it.image.isNull()) {
                    QRectF target = r;
                    // Image pixels count as 96 per inch: a 192-pixel-wide picture is 50.8 mm wide
                    // before k.
                    const QSizeF natural = QSizeF(it.image.size()) * (25.4 / 96.0) * k;
                    if (!it.stretched) {
                        target.setSize(natural);
                    } else if (it.keepAspectRatio) {
                        target.setSize(QSizeF(it.image.size()).scaled(r.size(), Qt::KeepAspectRatio));
                    }
                    if (it.center) target.moveCenter(r.center());
                    p.save();
                    p.setClipRect(r, Qt::IntersectClip);
                    p.drawImage(target, it.image);
                    p.restore();
                }
                break;
            }
            case PreparedItem::Kind::Line:
                p.setPen(pen);
                p.drawLine(pt(it.p1), pt(it.p2));
                break;
            case PreparedItem::Kind::Rect:
            case PreparedItem::Kind::RoundRect:
            case PreparedItem::Kind::Ellipse:
                p.setPen(pen);
                p.setBrush(it.fill.isValid() ? QBrush(it.fill) : QBrush(Qt::NoBrush));
                if (it.kind == PreparedItem::Kind::Ellipse)
                    p.drawEllipse(r);
                else if (it.kind == PreparedItem::Kind::RoundRect)
                    p.drawRoundedRect(r, it.curve * k, it.curve * k);
                else
                    p.drawRect(r);
                p.setBrush(Qt::NoBrush);
                // The frame sides below are skipped, since the shape's outline already is its
                // frame; the brush is reset first so later lines are not filled.
                continue;  // the outline is the frame
        }
        // Lines are left out because their pen already drew them.
        if (it.frameSides && it.kind != PreparedItem::Kind::Line) {
            p.setPen(pen);
            if (it.frameSides & Frame::Left) p.drawLine(r.topLeft(), r.bottomLeft());
            if (it.frameSides & Frame::Right) p.drawLine(r.topRight(), r.bottomRight());
            if (it.frameSides & Frame::Top) p.drawLine(r.topLeft(), r.topRight());
            if (it.frameSides & Frame::Bottom) p.drawLine(r.bottomLeft(), r.bottomRight());
        }
    }
    p.restore();
}

// The 0-based indexes of the first and the last page of from..to (1-based, 0 = from the first / to the last).
static std::pair<int, int> pageSpan(const PreparedReport& report, int from, int to) {
    // With 5 pages, from 2 to 9 gives indexes 1..4, and 0 to 0 gives 0..4.
    return {from > 0 ? from - 1 : 0, to > 0 ? std::min(to, report.pageCount()) - 1 : report.pageCount() - 1};
}

bool paintReport(const PreparedReport& report, QPagedPaintDevice& device, int resolution, int fromPage,
                 int toPage, QString* error, bool keepDeviceLayout, const QString& highlight,
                 const PrinterAdjustment& adjustment, const BackgroundPicture* background) {
    if (report.pages.isEmpty()) {
        if (error) *error = QStringLiteral("报表没有可打印的页。");
        return false;
    }
    const auto [first, last] = pageSpan(report, fromPage, toPage);
    // The first page's layout is set before begin, so the device opens its first page with it.
    if (!keepDeviceLayout) device.setPageLayout(pageLayoutFor(report.pages[first]));
    QPainter p;
    if (!p.begin(&device)) {
        if (error) *error = QStringLiteral("无法开始打印。");
        return false;
    }
    // For a 600-dpi device k is 600 / 25.4, about 23.62 pixels per millimetre.
    const double k = resolution / 25.4;
    QImage backgroundImage;
    if (background) backgroundImage = QImage::fromData(background->image);
    for (int i = first; i <= last; ++i) {
        if (i > first) {
            const QPageLayout next = pageLayoutFor(report.pages[i]);
            // A later page's layout is set only when it differs, and before newPage so the new
            // page takes it.
            if (!keepDeviceLayout && !next.isEquivalentTo(device.pageLayout())) device.setPageLayout(next);
            device.newPage();
        }
        // Painter coordinates start at the paint rectangle; pages are drawn from the paper's corner.
        const QPointF origin = -QPointF(device.pageLayout().paintRectPixels(resolution).topLeft());
        const PreparedPage& page = report.pages[i];
        if (!backgroundImage.isNull())
            paintBackground(p, backgroundImage,
                            background->imageToPaper(backgroundImage.size(), page.paperSize.width()),
                            page.paperSize, k, origin);
        paintPage(p, page, k, origin, adjustment);
        // The highlight is a translucent yellow over every text item on the page whose text holds
        // the search case-insensitively, drawn after the page so it sits on top.
        if (!highlight.isEmpty())
            for (const PreparedItem& it : page.items)
                if (it.kind == PreparedItem::Kind::Text && it.text.contains(highlight, Qt::CaseInsensitive))
                    p.fillRect(QRectF(origin + it.rect.topLeft() * k, it.rect.size() * k),
                               QColor(255, 230, 0, 90));
    }
    if (!p.end()) {
        if (error) *error = QStringLiteral("打印没有完成。");
        return false;
    }
    return true;
}

// Every text of the pages (all of them when to is 0) with the font it is drawn with.
static QList<DrawnText> drawnTexts(const PreparedReport& report, int from = 0, int to = 0) {
    QList<DrawnText> out;
    const auto [first, last] = pageSpan(report, from, to);
    for (int i = first; i <= last; ++i)
        for (const PreparedItem& it : report.pages[i].items)
            if (it.kind == PreparedItem::Kind::Text && !it.runs.isEmpty()) {
                for (const TextRun& run : it.runs) out.append({qfontFor(run.font), run.text});
            } else if (it.kind == PreparedItem::Kind::Text && !it.text.isEmpty()) {
                out.append({qfontFor(it.font), it.text});
            }
    return out;
}

bool mendReportPdfTextLayer(const PreparedReport& report, const QString& path, int fromPage, int toPage,
                            QString* error) {
    // fromPage and toPage must be the range the file was painted with, so that drawnTexts collects
    // the same texts.
    return mendPdfTextLayer(path, drawnTexts(report, fromPage, toPage), error);
}

bool renderPdf(const PreparedReport& report, const QString& path, QString* error,
               const QString& printerName) {
    QPdfWriter pdf(path);
    // The file is drawn at 600 dpi, and its title is the file's name without its directory or last
    // extension.
    pdf.setResolution(600);
    pdf.setCreator(QStringLiteral("送货单打印"));
    pdf.setTitle(QFileInfo(path).completeBaseName());
    QString why;
    const PrinterAdjustment adjustment =
        printerName.isEmpty() ? PrinterAdjustment() : report.settings.adjustmentFor(printerName);
    // Every page is painted, with no highlight and no background, and each page's layout is set
    // from its own paper.
    if (!paintReport(report, pdf, pdf.resolution(), 0, 0, &why, false, {}, adjustment)) {
        if (error)
            *error = QStringLiteral("无法写入 PDF 文件“%1”：%2").arg(QFileInfo(path).absoluteFilePath(), why);
        return false;
    }
    // A file that exists but holds nothing counts as a failure even though painting reported none.
    if (QFileInfo(path).size() <= 0) {
        if (error) *error = QStringLiteral("无法写入 PDF 文件“%1”。").arg(QFileInfo(path).absoluteFilePath());
        return false;
    }
    // The mend rewrites the written file in place with every text of every page.
    return mendPdfTextLayer(path, drawnTexts(report), error);
}

QImage renderImage(const PreparedPage& page, double dpi) {
    const double k = dpi / 25.4;
    // 210 x 145 mm at 96 dpi gives 794 x 548 pixels; the dots-per-metre values (about 3780) keep
    // the dpi with the image. No adjustment or background is drawn.
    QImage img(QSize(qRound(page.paperSize.width() * k), qRound(page.paperSize.height() * k)),
               QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    img.fill(Qt::white);
    QPainter p(&img);
    paintPage(p, page, k);
    return img;
}

}  // namespace printing
