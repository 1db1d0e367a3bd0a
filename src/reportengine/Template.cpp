/*
 * Gives a parsed template its lookups and its validation. resolveFont derives an object's
 * effective font from its parent's. The elementName methods map known kinds back to their element
 * names and fall back to the raw element for unknown ones. findObject and findBand search
 * case-insensitively and skip Unknown entries, and their const overloads delegate to the non-const
 * ones. checkTemplateLimits walks pages, page-level objects and bands in order and returns the
 * first refusal message, or an empty string when everything lies within TemplateLimits.
 */
#include "reportengine/Template.h"

#include <cmath>
#include <initializer_list>

namespace printing {

bool XmlNode::operator==(const XmlNode& o) const {
    return name == o.name && attributes == o.attributes && children == o.children && text == o.text;
}

// Only fields that are present override the inherited ones: an empty name or a zero height keeps
// the base value. The height's sign is dropped, and it is scaled by 72/96, so a height of -16
// gives 12 points.
ResolvedFont resolveFont(const ResolvedFont& parent, const FontSpec& own, std::optional<bool> parentFont) {
    // ParentFont="False" without Font.* means the default font, not the parent's.
    ResolvedFont f = (parentFont && !*parentFont) ? ResolvedFont{} : parent;
    if (own.name && !own.name->isEmpty()) f.name = *own.name;
    if (own.height && *own.height != 0) f.pointSize = std::abs(*own.height) * 72.0 / 96.0;
    if (own.style) f.style = *own.style;
    if (own.color) f.color = *own.color;
    if (own.charset) f.charset = *own.charset;
    return f;
}

// Compares names case-insensitively and returns the value of the first matching attribute, or def
// when none matches.
static QString extraOf(const Attributes& extra, const QString& attr, const QString& def) {
    for (const auto& a : extra)
        if (a.first.compare(attr, Qt::CaseInsensitive) == 0) return a.second;
    return def;
}

// An Unknown kind returns the element name it was read from, so the object keeps its original
// element.
QString ReportObject::elementName() const {
    switch (kind) {
        case ObjectKind::Memo:
            return QStringLiteral("TfrxMemoView");
        case ObjectKind::SysMemo:
            return QStringLiteral("TfrxSysMemoView");
        case ObjectKind::Picture:
            return QStringLiteral("TfrxPictureView");
        case ObjectKind::Line:
            return QStringLiteral("TfrxLineView");
        case ObjectKind::Shape:
            return QStringLiteral("TfrxShapeView");
        case ObjectKind::RichText:
            return QStringLiteral("TfrxRichView");
        case ObjectKind::Unknown:
            break;
    }
    return raw.name;
}

QString ReportObject::extraValue(const QString& attr, const QString& def) const {
    return extraOf(extra, attr, def);
}

QString Band::elementName() const {
    switch (kind) {
        case BandKind::ReportTitle:
            return QStringLiteral("TfrxReportTitle");
        case BandKind::PageHeader:
            return QStringLiteral("TfrxPageHeader");
        case BandKind::Header:
            return QStringLiteral("TfrxHeader");
        case BandKind::MasterData:
            return QStringLiteral("TfrxMasterData");
        case BandKind::DetailData:
            return QStringLiteral("TfrxDetailData");
        case BandKind::SubdetailData:
            return QStringLiteral("TfrxSubdetailData");
        case BandKind::GroupHeader:
            return QStringLiteral("TfrxGroupHeader");
        case BandKind::GroupFooter:
            return QStringLiteral("TfrxGroupFooter");
        case BandKind::Child:
            return QStringLiteral("TfrxChild");
        case BandKind::Footer:
            return QStringLiteral("TfrxFooter");
        case BandKind::ReportSummary:
            return QStringLiteral("TfrxReportSummary");
        case BandKind::PageFooter:
            return QStringLiteral("TfrxPageFooter");
        case BandKind::Unknown:
            break;
    }
    return raw.name;
}

QString Band::extraValue(const QString& attr, const QString& def) const {
    return extraOf(extra, attr, def);
}

QString Template::rootAttribute(const QString& name) const {
    return extraOf(rootAttributes, name, {});
}

// The non-const overload only reads, so the const overload casts and delegates rather than
// repeating the search.
const ReportObject* Template::findObject(const QString& name) const {
    return const_cast<Template*>(this)->findObject(name);
}

// Within each page, band objects are searched before the page's own objects. The first match wins,
// so with duplicate names the earliest one is found. An empty name never matches.
ReportObject* Template::findObject(const QString& name) {
    if (name.isEmpty()) return nullptr;
    for (Page& p : pages) {
        for (Band& b : p.bands)
            for (ReportObject& o : b.objects)
                if (o.kind != ObjectKind::Unknown && o.name.compare(name, Qt::CaseInsensitive) == 0)
                    return &o;
        for (ReportObject& o : p.objects)
            if (o.kind != ObjectKind::Unknown && o.name.compare(name, Qt::CaseInsensitive) == 0) return &o;
    }
    return nullptr;
}

const Band* Template::findBand(const QString& name) const {
    return const_cast<Template*>(this)->findBand(name);
}

// Unknown bands never match; with duplicate names, the first band in page order is found.
Band* Template::findBand(const QString& name) {
    if (name.isEmpty()) return nullptr;
    for (Page& p : pages)
        for (Band& b : p.bands)
            if (b.kind != BandKind::Unknown && b.name.compare(name, Qt::CaseInsensitive) == 0) return &b;
    return nullptr;
}

// --- limits --------------------------------------------------------------------------------------------

namespace {

// Uses up to 12 significant digits, so huge or tiny values print compactly (for example 1e+300) in
// the messages.
QString numberText(double v) {
    return QString::number(v, 'g', 12);
}

// NaN fails both comparisons, so a NaN value is always out of range.
bool within(double v, double lo, double hi) {
    return v >= lo && v <= hi;  // false for NaN
}

// The sizes of a band or an object, in units, and its font height.
QString placementRefusal(const QString& what, std::initializer_list<double> sizes, const FontSpec& font) {
    // The limit is given in millimetres, but the sizes are in template units, so it is converted
    // with mmToUnits before comparing.
    const double most = mmToUnits(TemplateLimits::kMaxPlacementMm);
    for (double v : sizes)
        if (!within(v, -most, most))
            return QStringLiteral("%1的位置或大小 %2 超出了 ±%3 毫米")
                .arg(what, numberText(v), numberText(TemplateLimits::kMaxPlacementMm));
    // The font height is checked against its own range rather than the placement limit.
    if (font.height && !within(*font.height, -TemplateLimits::kMaxFontHeight, TemplateLimits::kMaxFontHeight))
        return QStringLiteral("%1的字号 %2 超出了范围").arg(what, numberText(*font.height));
    return {};
}

QString pageRefusal(const Page& p) {
    const QString page = QStringLiteral("页面 %1 的").arg(p.name);
    struct Size {
        const char* attribute;
        const char* name;
        double value;
        double lo, hi;
    };
    const Size sizes[] = {
        {"PaperWidth", "纸张宽度", p.paperWidth, TemplateLimits::kMinPaperMm, TemplateLimits::kMaxPaperMm},
        {"PaperHeight", "纸张高度", p.paperHeight, TemplateLimits::kMinPaperMm, TemplateLimits::kMaxPaperMm},
        {"LeftMargin", "左边距", p.leftMargin, 0, TemplateLimits::kMaxMarginMm},
        {"RightMargin", "右边距", p.rightMargin, 0, TemplateLimits::kMaxMarginMm},
        {"TopMargin", "上边距", p.topMargin, 0, TemplateLimits::kMaxMarginMm},
        {"BottomMargin", "下边距", p.bottomMargin, 0, TemplateLimits::kMaxMarginMm},
    };
    for (const Size& s : sizes) {
        const QString name = QString::fromUtf8(s.name);
        // A value the reader could not take as a number stays among the unknown attributes.
        for (const Attribute& a : p.extra)
            if (a.first.compare(QLatin1String(s.attribute), Qt::CaseInsensitive) == 0)
                return page + QStringLiteral("%1“%2”不是数").arg(name, a.second);
        if (!within(s.value, s.lo, s.hi))
            return page + QStringLiteral("%1 %2 毫米不在 %3 到 %4 毫米之间")
                              .arg(name, numberText(s.value), numberText(s.lo), numberText(s.hi));
    }
    // Each margin can be in range while the sum still leaves no room. For example, on 210 mm
    // paper, margins of 105 and 105 sum to 210 and are refused.
    if (p.leftMargin + p.rightMargin >= p.paperWidth)
        return page + QStringLiteral("左右边距之和不小于纸张宽度，没有可以打印的地方");
    if (p.topMargin + p.bottomMargin >= p.paperHeight)
        return page + QStringLiteral("上下边距之和不小于纸张高度，没有可以打印的地方");
    return {};
}

QString objectRefusal(const ReportObject& o) {
    // Unknown objects are skipped, because their sizes were never read into the fields.
    if (o.kind == ObjectKind::Unknown) return {};
    const QString what = QStringLiteral("对象 %1 ").arg(o.name);
    // An overlong text is reported before any size problem.
    if (o.text.size() > TemplateLimits::kMaxTextLength)
        return what + QStringLiteral("的文字超过了 %1 个字符").arg(TemplateLimits::kMaxTextLength);
    return placementRefusal(what,
                            {o.left, o.top, o.width, o.height, o.gapX, o.gapY, o.charSpacing, o.lineSpacing,
                             o.frame.width, o.curve},
                            o.font);
}

}  // namespace

QString checkTemplateLimits(const Template& tpl) {
    // The page count and the total object count are checked before any per-item check, so an
    // oversized template is refused without walking each object.
    if (tpl.pages.size() > TemplateLimits::kMaxPages)
        return QStringLiteral("页面超过了 %1 个").arg(TemplateLimits::kMaxPages);
    // Counts page-level and band objects of every kind, Unknown ones included.
    qsizetype objects = 0;
    for (const Page& p : tpl.pages) {
        objects += p.objects.size();
        for (const Band& b : p.bands) objects += b.objects.size();
    }
    if (objects > TemplateLimits::kMaxObjects)
        return QStringLiteral("对象超过了 %1 个").arg(TemplateLimits::kMaxObjects);
    for (const Page& p : tpl.pages) {
        if (QString why = pageRefusal(p); !why.isEmpty()) return why;
        // The page font is checked here, because pageRefusal covers only paper sizes and margins.
        if (p.font.height &&
            !within(*p.font.height, -TemplateLimits::kMaxFontHeight, TemplateLimits::kMaxFontHeight))
            return QStringLiteral("页面 %1 的字号 %2 超出了范围").arg(p.name, numberText(*p.font.height));
        for (const ReportObject& o : p.objects)
            if (QString why = objectRefusal(o); !why.isEmpty()) return why;
        for (const Band& b : p.bands) {
            // An Unknown band is skipped together with all its objects.
            if (b.kind == BandKind::Unknown) continue;
            const QString band = QStringLiteral("报表带 %1 ").arg(b.name);
            // RowCount and ToNRows must each lie between 0 and kMaxRows inclusive; a negative
            // value is refused as well.
            for (const auto& [name, value] :
                 {std::pair{"RowCount", b.rowCount}, std::pair{"ToNRows", b.toNRows}})
                if (value < 0 || value > TemplateLimits::kMaxRows)
                    return band + QStringLiteral("的 %1 %2 不在 0 到 %3 之间")
                                      .arg(QLatin1String(name))
                                      .arg(value)
                                      .arg(TemplateLimits::kMaxRows);
            if (QString why = placementRefusal(band, {b.left, b.top, b.width, b.height}, b.font);
                !why.isEmpty())
                return why;
            for (const ReportObject& o : b.objects)
                if (QString why = objectRefusal(o); !why.isEmpty()) return why;
        }
    }
    return {};
}

}  // namespace printing
