/*
 * Turns the bytes of a .fr3 report template into the Template model and back again. Reading first
 * decodes the bytes: as UTF-8 when the whole file is valid UTF-8, otherwise piece by piece as
 * UTF-8, GBK or Windows-1252. It then builds a generic XmlNode tree under element and depth
 * budgets. Finally it maps the TfrxReport root's Datasets, pages, bands and objects into typed
 * fields with AttrReader, which leaves any attribute it cannot read in the item's extra list.
 * Elements of an unknown kind are kept whole as raw nodes, so writing can give them back
 * untouched. Writing goes the other way: AttrWriter emits the typed fields, then the kept extras
 * and children, and the tree is serialised as UTF-8 XML with CRLF line ends.
 */
#include "reportengine/Fr3.h"

#include "reportengine/TextMarkup.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace printing {

// --- bytes and numbers ------------------------------------------------------------------------------

static bool isValidUtf8(const QByteArray& bytes) {
    QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoded string is not looked at; decode has to run so that hasError can tell whether any
    // byte sequence was invalid. Stateless makes the decoder judge these bytes alone.
    QString s = dec.decode(bytes);
    return !dec.hasError();
}

// Bytes that are no UTF-8 read as GBK: every byte from 0x80 up leads a GBK pair, and at least half the
// pairs are characters of GB2312 (both bytes 0xA1 and up), as the Chinese text of a template is. Accented
// Latin letters in Windows-1252 mostly stand next to ASCII letters or blanks, which no GB2312 pair has.
static bool plausibleGbk(const QByteArray& b) {
    // Example: the bytes B0 A1 form one pair that is also common. The bytes E9 73 (an accented
    // letter and then 's' in Windows-1252) form a pair but not a common one, since 0x73 < 0xA1, so
    // text made only of such pairs fails. Bytes with nothing from 0x80 up have zero pairs and
    // pass.
    int pairs = 0, common = 0;
    for (qsizetype i = 0; i < b.size();) {
        const uchar lead = uchar(b[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // 0x80 and 0xFF never lead a GBK pair, and a high byte at the very end has no trail byte,
        // so any of these rules GBK out at once.
        if (lead == 0x80 || lead == 0xFF || i + 1 >= b.size()) return false;
        const uchar trail = uchar(b[i + 1]);
        // GBK trail bytes run from 0x40 to 0xFE, without 0x7F.
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
        ++pairs;
        if (lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1) ++common;
        i += 2;
    }
    // Integer form of "at least half": 3 common of 5 pairs passes (6 >= 5), 2 of 5 fails (4 < 5).
    return common * 2 >= pairs;
}

static QString ansiToString(const QByteArray& bytes) {
    return plausibleGbk(bytes) ? gbkToString(bytes) : windows1252ToString(bytes);
}

QString decodeTemplateBytes(const QByteArray& bytes) {
    // A UTF-8 byte order mark is dropped first, so it does not reach the XML reader as a character
    // and does not affect the validity test of the first piece.
    QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    if (isValidUtf8(body)) return QString::fromUtf8(body);
    // Piece by piece between double quotes, so each attribute value is decoded on its own: UTF-8 where
    // it is UTF-8, otherwise GBK where it reads as GBK, else Windows-1252. A quote byte (0x22) is never
    // part of a GBK character.
    QString out;
    out.reserve(body.size());
    qsizetype start = 0;
    // The loop uses <= so that the piece after the last quote is read too. With no quote at all,
    // end becomes size and the whole body is one piece; start = size + 1 then ends the loop.
    // Quotes are put back only between pieces, so a"b gives the pieces a and b and the output a"b.
    while (start <= body.size()) {
        qsizetype end = body.indexOf('"', start);
        if (end < 0) end = body.size();
        const QByteArray piece = body.mid(start, end - start);
        out += isValidUtf8(piece) ? QString::fromUtf8(piece) : ansiToString(piece);
        if (end < body.size()) out += QLatin1Char('"');
        start = end + 1;
    }
    return out;
}

// A comma is taken as the decimal separator, so "12,5" and "12.5" both give 12.5. Blank or
// unreadable text gives nullopt, and AttrReader then keeps the attribute as unread.
std::optional<double> parseFr3Number(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    // The C locale reads the number the same way whatever the user's locale settings are.
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok) return std::nullopt;
    return v;
}

QString formatFr3Number(double value) {
    // Negative zero also compares equal to 0 and so comes out as "0". Other values get the
    // shortest text that reads back to the same double, e.g. 37.8 gives "37.8".
    if (value == 0) return QStringLiteral("0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

static std::optional<bool> parseBool(const QString& t) {
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    return std::nullopt;
}

// Tries a plain integer first, then $-prefixed hex, then any number parseFr3Number reads, which
// the int conversion truncates toward zero. Example: "$00FF00" gives 65280, "12.7" gives 12,
// "3000000000" gives 2147483647.
static std::optional<int> parseInt(const QString& t) {
    // Beyond int a value stops at its end, so that a count never wraps round to a small one.
    auto clamped = [](double v) {
        return int(
            std::clamp(v, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
    };
    bool ok = false;
    qlonglong v = t.trimmed().toLongLong(&ok);
    if (ok) return clamped(double(v));
    // Some files store colours as hex ($00FF00) or as doubles.
    if (t.startsWith(QLatin1Char('$'))) {
        v = t.mid(1).toLongLong(&ok, 16);
        if (ok) return clamped(double(v));
    }
    // NaN is refused because it has no count to clamp to; infinities clamp to the int limits.
    if (auto d = parseFr3Number(t); d && !std::isnan(*d)) return clamped(*d);
    return std::nullopt;
}

static QString boolText(bool b) {
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// --- picture streams -------------------------------------------------------------------------------

QString pictureClassFor(const QByteArray& image) {
    // Chooses a class by the format's leading signature (PNG, JPEG, BMP, GIF). Anything
    // unrecognised is labelled as PNG.
    if (image.startsWith("\x89PNG")) return QStringLiteral("TPNGObject");
    if (image.startsWith("\xFF\xD8")) return QStringLiteral("TJPEGImage");
    if (image.startsWith("BM")) return QStringLiteral("TBitmap");
    if (image.startsWith("GIF")) return QStringLiteral("TGIFImage");
    return QStringLiteral("TPNGObject");
}

// On bytes that do not follow the layout, returns false and leaves *image and *className
// untouched. AttrReader then keeps Picture.PropData as an unread attribute, so it is written back
// as it was.
bool decodePicturePropData(const QString& hex, QByteArray* image, QString* className) {
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    // 04 "Data" 0A <len:4 LE> <n> <class name> <image bytes>
    if (b.size() < 12 || uchar(b[0]) != 4 || b.mid(1, 4) != "Data" || uchar(b[5]) != 0x0A) return false;
    // Little-endian length of the payload that starts at byte 10; any bytes after the payload are
    // ignored.
    const quint32 len = quint32(uchar(b[6])) | quint32(uchar(b[7])) << 8 | quint32(uchar(b[8])) << 16 |
                        quint32(uchar(b[9])) << 24;
    // The length must fit within what remains after the 10-byte head, and it must cover at least
    // the name-length byte.
    if (qint64(len) > b.size() - 10 || len < 1) return false;
    const QByteArray payload = b.mid(10, int(len));
    const int n = uchar(payload[0]);
    // n is the length of the class name. For a payload of 0A, then "TPNGObject", then the PNG
    // bytes, n = 10 and the image starts at payload offset 11.
    if (n + 1 > payload.size()) return false;
    const QString cls = QString::fromLatin1(payload.mid(1, n));
    QByteArray img = payload.mid(1 + n);
    // A TBitmap image may carry a 4-byte size before its BM signature. It is stripped here, and
    // encodePicturePropData writes it back for TBitmap.
    if (cls == QLatin1String("TBitmap") && img.size() >= 4 && !img.startsWith("BM")) img = img.mid(4);
    if (image) *image = img;
    if (className) *className = cls;
    return true;
}

QString encodePicturePropData(const QByteArray& image, const QString& className) {
    // Inverse of decodePicturePropData; when the class name is empty, it is chosen from the
    // image's signature. The class name's length goes into a single byte, so the name must stay
    // under 256 Latin-1 characters.
    const QString cls = className.isEmpty() ? pictureClassFor(image) : className;
    QByteArray payload;
    const QByteArray name = cls.toLatin1();
    payload += char(name.size());
    payload += name;
    if (cls == QLatin1String("TBitmap")) {
        // The prefix counts only the image bytes and is written little-endian, like the outer
        // length.
        const quint32 size = quint32(image.size());
        for (int i = 0; i < 4; ++i) payload += char((size >> (8 * i)) & 0xFF);
    }
    payload += image;
    QByteArray b;
    b += char(4);
    b += "Data";
    b += char(0x0A);
    const quint32 len = quint32(payload.size());
    for (int i = 0; i < 4; ++i) b += char((len >> (8 * i)) & 0xFF);
    b += payload;
    // Written as uppercase hex, the form in which the attribute value is stored.
    return QString::fromLatin1(b.toHex().toUpper());
}

// --- generic XML tree --------------------------------------------------------------------------------

// Elements read so far and how deep the reader stands; a file that passes the limits stops the reading.
struct ReadBudget {
    // Counts every element entered and is never lowered.
    int elements = 0;
    // Raised on entering an element and lowered at its end tag, so it always holds the current
    // nesting.
    int depth = 0;
    // Holds the Chinese message for the first limit crossed; when it is non-empty, readFr3 refuses
    // the file.
    QString refusal;
};

// Expects the reader to stand on a start element. Fills node and returns once that element's end
// tag has been consumed.
static bool readNode(QXmlStreamReader& xml, XmlNode& node, ReadBudget& budget) {
    // Each level is a call: a file nested thousands deep would otherwise use up the stack.
    if (++budget.depth > TemplateLimits::kMaxNesting) {
        budget.refusal = QStringLiteral("元素嵌套超过了 %1 层").arg(TemplateLimits::kMaxNesting);
        return false;
    }
    if (++budget.elements > TemplateLimits::kMaxElements) {
        budget.refusal = QStringLiteral("元素超过了 %1 个").arg(TemplateLimits::kMaxElements);
        return false;
    }
    node.name = xml.name().toString();
    // Qualified names keep any namespace prefix, so writeNode gives each attribute back under the
    // same name.
    for (const auto& a : xml.attributes())
        node.attributes.append({a.qualifiedName().toString(), a.value().toString()});
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            XmlNode child;
            if (!readNode(xml, child, budget)) return false;
            node.children.append(std::move(child));
        } else if (xml.isCharacters() && !xml.isWhitespace()) {
            node.text += xml.text().toString();
        } else if (xml.isEndElement()) {
            --budget.depth;
            return true;
        }
    }
    // Reached only when the stream ends before this element's end tag; the result follows the
    // reader's error state.
    return !xml.hasError();
}

// Every special character becomes a numeric reference. Control characters below 0x20, such as tab
// and line feed, are written as &#N; as well, because an XML reader turns literal ones in
// attribute values into blanks, and a multi-line value would lose its line breaks.
static QString escapeAttr(const QString& s) {
    QString out;
    out.reserve(s.size() + 8);
    for (QChar c : s) {
        switch (c.unicode()) {
            case '&':
                out += QLatin1String("&#38;");
                break;
            case '"':
                out += QLatin1String("&#34;");
                break;
            case '<':
                out += QLatin1String("&#60;");
                break;
            case '>':
                out += QLatin1String("&#62;");
                break;
            default:
                if (c.unicode() < 0x20)
                    out += QStringLiteral("&#%1;").arg(int(c.unicode()));
                else
                    out += c;
        }
    }
    return out;
}

static QString escapeText(const QString& s) {
    // Element text needs only &, < and > escaped; quotes may stand as they are outside attributes.
    QString out = s;
    out.replace(QLatin1Char('&'), QLatin1String("&#38;"));
    out.replace(QLatin1Char('<'), QLatin1String("&#60;"));
    out.replace(QLatin1Char('>'), QLatin1String("&#62;"));
    return out;
}

// Indents by two blanks per level and ends each tag with CRLF; an element with neither text nor
// children closes itself. The text comes right after the start tag, ahead of any children, which
// matches readNode gathering all of an element's text into one string.
static void writeNode(QString& out, const XmlNode& node, int depth) {
    out += QString(depth * 2, QLatin1Char(' '));
    out += QLatin1Char('<') + node.name;
    for (const auto& a : node.attributes)
        out += QLatin1Char(' ') + a.first + QLatin1String("=\"") + escapeAttr(a.second) + QLatin1Char('"');
    if (node.children.isEmpty() && node.text.isEmpty()) {
        out += QLatin1String("/>\r\n");
        return;
    }
    out += QLatin1Char('>');
    if (!node.text.isEmpty()) out += escapeText(node.text);
    if (!node.children.isEmpty()) {
        out += QLatin1String("\r\n");
        for (const XmlNode& c : node.children) writeNode(out, c, depth + 1);
        out += QString(depth * 2, QLatin1Char(' '));
    }
    out += QLatin1String("</") + node.name + QLatin1String(">\r\n");
}

// --- model from tree ---------------------------------------------------------------------------------

namespace {

// Walks an element's attributes: each known name is handed to its parser, the rest (and known ones whose
// value cannot be read) stay in `extra` in file order.
struct AttrReader {
    // Receives every attribute that no parser accepts. It points into the item being filled, which
    // must stay alive until run has finished.
    Attributes* extra;
    // Keyed by the exact, case-sensitive attribute name; registering a name twice keeps the later
    // parser.
    QHash<QString, std::function<bool(const QString&)>> known;

    void add(const char* name, std::function<bool(const QString&)> f) {
        known.insert(QString::fromLatin1(name), std::move(f));
    }
    // Each typed helper sets its target only when the parse succeeds and returns whether it did.
    // An unreadable value therefore leaves the field as it was and lands in extra.
    void num(const char* name, double* v) {
        add(name, [v](const QString& t) {
            auto d = parseFr3Number(t);
            if (d) *v = *d;
            return bool(d);
        });
    }
    void integer(const char* name, int* v) {
        add(name, [v](const QString& t) {
            auto d = parseInt(t);
            if (d) *v = *d;
            return bool(d);
        });
    }
    void boolean(const char* name, bool* v) {
        add(name, [v](const QString& t) {
            auto d = parseBool(t);
            if (d) *v = *d;
            return bool(d);
        });
    }
    void optBool(const char* name, std::optional<bool>* v) {
        add(name, [v](const QString& t) {
            auto d = parseBool(t);
            if (d) *v = *d;
            return bool(d);
        });
    }
    // Any text is accepted, so a string attribute never ends up in extra.
    void str(const char* name, QString* v) {
        add(name, [v](const QString& t) {
            *v = t;
            return true;
        });
    }
    // Reads the five Font.* attributes into FontSpec's optional fields. One that is absent stays
    // unset, and AttrWriter::font then leaves it out when writing.
    void font(FontSpec* f) {
        add("Font.Name", [f](const QString& t) {
            f->name = t;
            return true;
        });
        add("Font.Height", [f](const QString& t) {
            auto d = parseFr3Number(t);
            if (d) f->height = *d;
            return bool(d);
        });
        add("Font.Style", [f](const QString& t) {
            auto d = parseInt(t);
            if (d) f->style = *d;
            return bool(d);
        });
        add("Font.Color", [f](const QString& t) {
            auto d = parseInt(t);
            if (d) f->color = *d;
            return bool(d);
        });
        add("Font.Charset", [f](const QString& t) {
            auto d = parseInt(t);
            if (d) f->charset = *d;
            return bool(d);
        });
    }
    // Visits attributes in file order. When two names feed one field (Color and Fill.BackColor
    // both set fillColor), whichever is later in the file wins; a repeated name is parsed again
    // each time.
    void run(const Attributes& attrs) {
        for (const auto& a : attrs) {
            auto it = known.constFind(a.first);
            if (it == known.constEnd() || !(*it)(a.second)) extra->append(a);
        }
    }
};

}  // namespace

static const QHash<QString, ObjectKind>& objectKinds() {
    // Element names of the object kinds read field by field; any other object element is kept raw
    // as ObjectKind::Unknown.
    static const QHash<QString, ObjectKind> k{
        {QStringLiteral("TfrxMemoView"), ObjectKind::Memo},
        {QStringLiteral("TfrxSysMemoView"), ObjectKind::SysMemo},
        {QStringLiteral("TfrxPictureView"), ObjectKind::Picture},
        {QStringLiteral("TfrxLineView"), ObjectKind::Line},
        {QStringLiteral("TfrxShapeView"), ObjectKind::Shape},
        {QStringLiteral("TfrxRichView"), ObjectKind::RichText},
    };
    return k;
}

static const QHash<QString, BandKind>& bandKinds() {
    // Element names of the band kinds read field by field; any other band element is kept raw as
    // BandKind::Unknown.
    static const QHash<QString, BandKind> k{
        {QStringLiteral("TfrxReportTitle"), BandKind::ReportTitle},
        {QStringLiteral("TfrxPageHeader"), BandKind::PageHeader},
        {QStringLiteral("TfrxHeader"), BandKind::Header},
        {QStringLiteral("TfrxMasterData"), BandKind::MasterData},
        {QStringLiteral("TfrxDetailData"), BandKind::DetailData},
        {QStringLiteral("TfrxSubdetailData"), BandKind::SubdetailData},
        {QStringLiteral("TfrxGroupHeader"), BandKind::GroupHeader},
        {QStringLiteral("TfrxGroupFooter"), BandKind::GroupFooter},
        {QStringLiteral("TfrxChild"), BandKind::Child},
        {QStringLiteral("TfrxFooter"), BandKind::Footer},
        {QStringLiteral("TfrxReportSummary"), BandKind::ReportSummary},
        {QStringLiteral("TfrxPageFooter"), BandKind::PageFooter},
    };
    return k;
}

static ReportObject objectFromNode(const XmlNode& n) {
    ReportObject o;
    auto kind = objectKinds().constFind(n.name);
    // An element of unknown kind is copied whole into raw, with only its Name read, and
    // objectToNode writes raw back unchanged.
    if (kind == objectKinds().constEnd()) {
        o.kind = ObjectKind::Unknown;
        o.raw = n;
        for (const auto& a : n.attributes)
            if (a.first == QLatin1String("Name")) o.name = a.second;
        return o;
    }
    o.kind = *kind;
    // The order of registration does not matter, since run applies the parsers in the file's
    // attribute order.
    AttrReader r{&o.extra, {}};
    r.str("Name", &o.name);
    r.num("Left", &o.left);
    r.num("Top", &o.top);
    r.num("Width", &o.width);
    r.num("Height", &o.height);
    r.boolean("Visible", &o.visible);
    // Accepts either an integer bit set or a comma list of side names, e.g. "ftLeft, ftTop" gives
    // Left | Top. One unknown side name refuses the whole value, which leaves frame.typ unchanged
    // and the attribute in extra. Each comma expression assigns and then yields true.
    r.add("Frame.Typ", [&](const QString& t) {
        if (auto v = parseInt(t)) return o.frame.typ = *v, true;
        // Newer files spell the sides as a set: "ftLeft, ftRight, ftTop, ftBottom".
        static const QHash<QString, int> sides{{"ftLeft", Frame::Left},
                                               {"ftRight", Frame::Right},
                                               {"ftTop", Frame::Top},
                                               {"ftBottom", Frame::Bottom}};
        int typ = 0;
        for (const QString& part : t.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            auto it = sides.constFind(part.trimmed());
            if (it == sides.constEnd()) return false;
            typ |= *it;
        }
        return o.frame.typ = typ, true;
    });
    r.num("Frame.Width", &o.frame.width);
    r.integer("Frame.Color", &o.frame.color);
    r.str("Frame.Style", &o.frame.style);
    r.integer("Fill.BackColor", &o.fillColor);
    // Older files store the fill as Color; both names feed fillColor, and writing always uses
    // Fill.BackColor.
    r.integer("Color", &o.fillColor);
    if (o.kind == ObjectKind::Memo || o.kind == ObjectKind::SysMemo) {
        // Text wins over the older forms when a file has several.
        QString text, memoText, utf8, utf8w;
        bool hasText = false, hasMemo = false, hasUtf8 = false, hasUtf8w = false;
        r.add("Text", [&](const QString& t) { return text = t, hasText = true; });
        r.add("Memo.Text", [&](const QString& t) { return memoText = t, hasMemo = true; });
        r.add("Memo.UTF8", [&](const QString& t) { return utf8 = t, hasUtf8 = true; });
        r.add("Memo.UTF8W", [&](const QString& t) { return utf8w = t, hasUtf8w = true; });
        r.font(&o.font);
        r.optBool("ParentFont", &o.parentFont);
        // An alignment name outside the table returns false, so the attribute is kept verbatim in
        // extra.
        r.add("HAlign", [&](const QString& t) {
            static const QHash<QString, HAlign> m{{"haLeft", HAlign::Left},
                                                  {"haCenter", HAlign::Center},
                                                  {"haRight", HAlign::Right},
                                                  {"haBlock", HAlign::Block}};
            auto it = m.constFind(t);
            if (it != m.constEnd()) o.hAlign = *it;
            return it != m.constEnd();
        });
        r.add("VAlign", [&](const QString& t) {
            static const QHash<QString, VAlign> m{
                {"vaTop", VAlign::Top}, {"vaCenter", VAlign::Center}, {"vaBottom", VAlign::Bottom}};
            auto it = m.constFind(t);
            if (it != m.constEnd()) o.vAlign = *it;
            return it != m.constEnd();
        });
        r.boolean("WordWrap", &o.wordWrap);
        r.num("GapX", &o.gapX);
        r.num("GapY", &o.gapY);
        r.boolean("AutoWidth", &o.autoWidth);
        r.add("Rotation", [&](const QString& t) {
            auto d = parseInt(t);
            if (d) o.rotation = *d;
            return bool(d);
        });
        r.boolean("HideZeros", &o.hideZeros);
        r.num("CharSpacing", &o.charSpacing);
        r.num("LineSpacing", &o.lineSpacing);
        r.str("DisplayFormat.Kind", &o.displayFormat.kind);
        r.str("DisplayFormat.FormatStr", &o.displayFormat.formatStr);
        r.str("DisplayFormat.DecimalSeparator", &o.displayFormat.decimalSeparator);
        r.run(n.attributes);
        // Preference order is Text, Memo.Text, Memo.UTF8W, then Memo.UTF8; when none of them is
        // present the text stays empty.
        o.text = hasText ? text : hasMemo ? memoText : hasUtf8w ? utf8w : utf8;
        (void)hasUtf8;
    } else if (o.kind == ObjectKind::RichText) {
        r.font(&o.font);
        r.optBool("ParentFont", &o.parentFont);
        r.num("GapX", &o.gapX);
        r.num("GapY", &o.gapY);
        r.run(n.attributes);
    } else {
        // Pictures, lines and shapes read no font, text or gap fields; any such attribute they
        // carry stays in extra.
        if (o.kind == ObjectKind::Picture) {
            r.boolean("Stretched", &o.stretched);
            r.boolean("KeepAspectRatio", &o.keepAspectRatio);
            r.boolean("Center", &o.center);
            r.add("Picture.PropData",
                  [&](const QString& t) { return decodePicturePropData(t, &o.picture, &o.pictureClass); });
        } else if (o.kind == ObjectKind::Line) {
            r.boolean("Diagonal", &o.diagonal);
        } else if (o.kind == ObjectKind::Shape) {
            r.str("Shape", &o.shape);
            r.num("Curve", &o.curve);
        }
        r.run(n.attributes);
    }
    // Child elements of an object are not interpreted; they are kept and written back as they are.
    o.extraChildren = n.children;
    return o;
}

static Band bandFromNode(const XmlNode& n) {
    Band b;
    auto kind = bandKinds().constFind(n.name);
    // Follows the same pattern as objectFromNode: a band element of unknown kind is kept raw with
    // only its Name read.
    if (kind == bandKinds().constEnd()) {
        b.kind = BandKind::Unknown;
        b.raw = n;
        for (const auto& a : n.attributes)
            if (a.first == QLatin1String("Name")) b.name = a.second;
        return b;
    }
    b.kind = *kind;
    AttrReader r{&b.extra, {}};
    r.str("Name", &b.name);
    r.num("Left", &b.left);
    r.num("Top", &b.top);
    r.num("Width", &b.width);
    r.num("Height", &b.height);
    r.boolean("Visible", &b.visible);
    r.str("Child", &b.child);
    r.str("DataSetName", &b.dataSetName);
    r.integer("RowCount", &b.rowCount);
    r.boolean("StartNewPage", &b.startNewPage);
    r.boolean("PrintOnFirstPage", &b.printOnFirstPage);
    r.boolean("PrintOnLastPage", &b.printOnLastPage);
    r.integer("ToNRows", &b.toNRows);
    r.str("ToNRowsMode", &b.toNRowsMode);
    r.boolean("Stretched", &b.stretched);
    r.font(&b.font);
    r.optBool("ParentFont", &b.parentFont);
    r.run(n.attributes);
    // Any child whose name starts with Tfrx becomes an object, and one not in objectKinds becomes
    // an Unknown object kept raw. Other children are set aside and are written after the objects.
    for (const XmlNode& c : n.children) {
        if (objectKinds().contains(c.name) || c.name.startsWith(QLatin1String("Tfrx")))
            b.objects.append(objectFromNode(c));
        else
            b.extraChildren.append(c);
    }
    return b;
}

static Page pageFromNode(const XmlNode& n) {
    // Pages have no unknown form: every TfrxReportPage is read field by field.
    Page p;
    AttrReader r{&p.extra, {}};
    r.str("Name", &p.name);
    r.num("PaperWidth", &p.paperWidth);
    r.num("PaperHeight", &p.paperHeight);
    r.integer("PaperSize", &p.paperSize);
    // Only the two known names are read. Any other orientation value stays in extra, and landscape
    // keeps its prior value.
    r.add("Orientation", [&](const QString& t) {
        if (t == QLatin1String("poLandscape")) return p.landscape = true, true;
        if (t == QLatin1String("poPortrait")) return p.landscape = false, true;
        return false;
    });
    r.num("LeftMargin", &p.leftMargin);
    r.num("RightMargin", &p.rightMargin);
    r.num("TopMargin", &p.topMargin);
    r.num("BottomMargin", &p.bottomMargin);
    r.font(&p.font);
    r.run(n.attributes);
    // Known object kinds placed on the page itself become page objects. Any other Tfrx element is
    // taken as a band, which bandFromNode keeps raw when its kind is unknown, and the rest go to
    // extraChildren.
    for (const XmlNode& c : n.children) {
        if (objectKinds().contains(c.name))
            p.objects.append(objectFromNode(c));
        else if (c.name.startsWith(QLatin1String("Tfrx")))
            p.bands.append(bandFromNode(c));
        else
            p.extraChildren.append(c);
    }
    return p;
}

static QString fileTooLarge() {
    // The limit is shown in whole megabytes.
    return QStringLiteral("文件大小超过了 %1 MB").arg(TemplateLimits::kMaxFileBytes / (1024 * 1024));
}

// Checks run in this order: byte size, element and depth budget, XML well-formedness, root name,
// then checkTemplateLimits on the built model. The first failure sets *error when one is given and
// returns nullopt.
std::optional<Template> readFr3(const QByteArray& bytes, QString* error) {
    if (bytes.size() > TemplateLimits::kMaxFileBytes) {
        if (error) *error = fileTooLarge();
        return std::nullopt;
    }
    QXmlStreamReader xml(decodeTemplateBytes(bytes));
    XmlNode root;
    ReadBudget budget;
    bool found = false;
    // Skips the XML declaration and anything else before the first start element, which is read as
    // the root; nothing after the root is read.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            found = readNode(xml, root, budget);
            break;
        }
    }
    // The budget is checked before the reader's error, because a refused readNode stops without
    // the reader itself reporting any error.
    if (!budget.refusal.isEmpty()) {
        if (error) *error = budget.refusal;
        return std::nullopt;
    }
    if (xml.hasError() || !found) {
        if (error)
            *error = xml.hasError() ? QStringLiteral("第 %1 行第 %2 列：%3")
                                          .arg(xml.lineNumber())
                                          .arg(xml.columnNumber())
                                          .arg(xml.errorString())
                                    : QStringLiteral("文件是空的");
        return std::nullopt;
    }
    if (root.name != QLatin1String("TfrxReport")) {
        if (error) *error = QStringLiteral("根元素是 %1，不是 TfrxReport").arg(root.name);
        return std::nullopt;
    }
    Template t;
    t.rootAttributes = root.attributes;
    for (const XmlNode& c : root.children) {
        // Only the first Datasets element that has no attributes becomes the dataset list; any
        // other Datasets element is kept as a plain child like the rest. Each item contributes its
        // DataSet and DataSetName attributes.
        if (c.name == QLatin1String("Datasets") && c.attributes.isEmpty() && !t.hasDatasetsElement) {
            t.hasDatasetsElement = true;
            for (const XmlNode& item : c.children) {
                DatasetRef d;
                for (const auto& a : item.attributes) {
                    if (a.first == QLatin1String("DataSet")) d.dataSet = a.second;
                    if (a.first == QLatin1String("DataSetName")) d.dataSetName = a.second;
                }
                t.datasets.append(d);
            }
        } else if (c.name == QLatin1String("TfrxReportPage")) {
            t.pages.append(pageFromNode(c));
        } else if (t.pages.isEmpty()) {
            t.beforePages.append(c);
        } else {
            t.afterPages.append(c);
        }
    }
    if (const QString why = checkTemplateLimits(t); !why.isEmpty()) {
        if (error) *error = why;
        return std::nullopt;
    }
    return t;
}

std::optional<Template> loadFr3(const QString& path, QString* error) {
    // Wraps readFr3's reasons in a message that names the absolute path, and reports a missing
    // file and an unreadable one separately.
    const QString shown = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo::exists(path)) {
        if (error) *error = QStringLiteral("找不到报表格式文件“%1”。").arg(shown);
        return std::nullopt;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("无法读取报表格式文件“%1”：%2").arg(shown, f.errorString());
        return std::nullopt;
    }
    if (f.size() > TemplateLimits::kMaxFileBytes) {  // refused before it is read into memory
        if (error)
            *error = QStringLiteral("报表格式文件“%1”不是有效的报表模板（%2）。").arg(shown, fileTooLarge());
        return std::nullopt;
    }
    QString why;
    auto t = readFr3(f.readAll(), &why);
    if (!t && error) *error = QStringLiteral("报表格式文件“%1”不是有效的报表模板（%2）。").arg(shown, why);
    return t;
}

// --- tree from model ----------------------------------------------------------------------------------

namespace {
// Collects attributes in the order its helpers are called. Numbers go through formatFr3Number, so
// they read back with parseFr3Number.
struct AttrWriter {
    Attributes a;
    void s(const char* n, const QString& v) { a.append({QString::fromLatin1(n), v}); }
    void num(const char* n, double v) { s(n, formatFr3Number(v)); }
    void integer(const char* n, int v) { s(n, QString::number(v)); }
    // Writes only the FontSpec fields that are set, in alphabetical attribute order.
    void font(const FontSpec& f) {
        if (f.charset) integer("Font.Charset", *f.charset);
        if (f.color) integer("Font.Color", *f.color);
        if (f.height) num("Font.Height", *f.height);
        if (f.name) s("Font.Name", *f.name);
        if (f.style) integer("Font.Style", *f.style);
    }
};
}  // namespace

// Name and geometry are always written. Other fields are written only where they differ from the
// values tested here (Frame.Width 1, GapX 2, GapY 1, LineSpacing 2, a solid frame, no fill). The
// unread extras follow in file order, and the kept children come last.
static XmlNode objectToNode(const ReportObject& o) {
    if (o.kind == ObjectKind::Unknown) return o.raw;
    XmlNode n;
    n.name = o.elementName();
    AttrWriter w;
    w.s("Name", o.name);
    w.num("Left", o.left);
    w.num("Top", o.top);
    w.num("Width", o.width);
    w.num("Height", o.height);
    if (!o.visible) w.s("Visible", boolText(false));
    const bool memo = o.kind == ObjectKind::Memo || o.kind == ObjectKind::SysMemo;
    if (memo) {
        if (o.autoWidth) w.s("AutoWidth", boolText(true));
        if (o.charSpacing != 0) w.num("CharSpacing", o.charSpacing);
        if (!o.displayFormat.decimalSeparator.isEmpty())
            w.s("DisplayFormat.DecimalSeparator", o.displayFormat.decimalSeparator);
        if (!o.displayFormat.formatStr.isEmpty()) w.s("DisplayFormat.FormatStr", o.displayFormat.formatStr);
        if (!o.displayFormat.kind.isEmpty()) w.s("DisplayFormat.Kind", o.displayFormat.kind);
        w.font(o.font);
    }
    const bool rich = o.kind == ObjectKind::RichText;
    if (rich) w.font(o.font);
    if (o.frame.color != 0) w.integer("Frame.Color", o.frame.color);
    if (o.frame.style != QLatin1String("fsSolid")) w.s("Frame.Style", o.frame.style);
    if (o.frame.typ != 0) w.integer("Frame.Typ", o.frame.typ);
    if (o.frame.width != 1) w.num("Frame.Width", o.frame.width);
    if (o.fillColor != kColorNone) w.integer("Fill.BackColor", o.fillColor);
    if (memo) {
        if (o.gapX != 2) w.num("GapX", o.gapX);
        if (o.gapY != 1) w.num("GapY", o.gapY);
        // Indexed by the enum value, so these lists must follow the declaration order of HAlign
        // and VAlign.
        static const char* ha[] = {"haLeft", "haCenter", "haRight", "haBlock"};
        static const char* va[] = {"vaTop", "vaCenter", "vaBottom"};
        if (o.hAlign != HAlign::Left) w.s("HAlign", QString::fromLatin1(ha[int(o.hAlign)]));
        if (o.hideZeros) w.s("HideZeros", boolText(true));
        if (o.lineSpacing != 2) w.num("LineSpacing", o.lineSpacing);
        if (o.parentFont) w.s("ParentFont", boolText(*o.parentFont));
        if (o.rotation != 0) w.integer("Rotation", o.rotation);
        // Text is written even when it is empty, unlike most memo fields.
        w.s("Text", o.text);
        if (o.vAlign != VAlign::Top) w.s("VAlign", QString::fromLatin1(va[int(o.vAlign)]));
        if (!o.wordWrap) w.s("WordWrap", boolText(false));
    } else if (rich) {
        if (o.gapX != 2) w.num("GapX", o.gapX);
        if (o.gapY != 1) w.num("GapY", o.gapY);
        if (o.parentFont) w.s("ParentFont", boolText(*o.parentFont));
    } else if (o.kind == ObjectKind::Picture) {
        if (o.center) w.s("Center", boolText(true));
        if (!o.keepAspectRatio) w.s("KeepAspectRatio", boolText(false));
        if (!o.stretched) w.s("Stretched", boolText(false));
        if (!o.picture.isEmpty()) w.s("Picture.PropData", encodePicturePropData(o.picture, o.pictureClass));
    } else if (o.kind == ObjectKind::Line) {
        if (o.diagonal) w.s("Diagonal", boolText(true));
    } else if (o.kind == ObjectKind::Shape) {
        if (o.curve != 0) w.num("Curve", o.curve);
        if (o.shape != QLatin1String("skRectangle")) w.s("Shape", o.shape);
    }
    // Written attributes come first and the extras after, so a rewritten element's attribute order
    // can differ from the file's.
    n.attributes = w.a + o.extra;
    n.children = o.extraChildren;
    return n;
}

// Apart from Name and geometry, band fields are written only where they differ from the values
// tested here. Objects come before the kept children, so an element that stood between objects in
// the file ends up after them.
static XmlNode bandToNode(const Band& b) {
    if (b.kind == BandKind::Unknown) return b.raw;
    XmlNode n;
    n.name = b.elementName();
    AttrWriter w;
    w.s("Name", b.name);
    w.num("Left", b.left);
    w.num("Top", b.top);
    w.num("Width", b.width);
    w.num("Height", b.height);
    if (!b.visible) w.s("Visible", boolText(false));
    if (!b.child.isEmpty()) w.s("Child", b.child);
    if (!b.dataSetName.isEmpty()) w.s("DataSetName", b.dataSetName);
    w.font(b.font);
    if (b.parentFont) w.s("ParentFont", boolText(*b.parentFont));
    if (!b.printOnFirstPage) w.s("PrintOnFirstPage", boolText(false));
    if (!b.printOnLastPage) w.s("PrintOnLastPage", boolText(false));
    if (b.rowCount != 0) w.integer("RowCount", b.rowCount);
    if (b.startNewPage) w.s("StartNewPage", boolText(true));
    if (b.stretched) w.s("Stretched", boolText(true));
    if (b.toNRows != 0) w.integer("ToNRows", b.toNRows);
    if (b.toNRowsMode != QLatin1String("rmCount")) w.s("ToNRowsMode", b.toNRowsMode);
    n.attributes = w.a + b.extra;
    for (const ReportObject& o : b.objects) n.children.append(objectToNode(o));
    n.children += b.extraChildren;
    return n;
}

// Page geometry and paper fields are always written. Bands come first, then page objects, then the
// kept children.
static XmlNode pageToNode(const Page& p) {
    XmlNode n;
    n.name = QStringLiteral("TfrxReportPage");
    AttrWriter w;
    w.s("Name", p.name);
    w.font(p.font);
    if (p.landscape) w.s("Orientation", QStringLiteral("poLandscape"));
    w.num("PaperWidth", p.paperWidth);
    w.num("PaperHeight", p.paperHeight);
    w.integer("PaperSize", p.paperSize);
    w.num("LeftMargin", p.leftMargin);
    w.num("RightMargin", p.rightMargin);
    w.num("TopMargin", p.topMargin);
    w.num("BottomMargin", p.bottomMargin);
    n.attributes = w.a + p.extra;
    for (const Band& b : p.bands) n.children.append(bandToNode(b));
    for (const ReportObject& o : p.objects) n.children.append(objectToNode(o));
    n.children += p.extraChildren;
    return n;
}

// Datasets is written first when the file had such an element or there are datasets; then come the
// elements that stood before the pages, the pages, and those after. The declaration names utf-8
// and the output is UTF-8, so reading the result again takes decodeTemplateBytes' whole-file UTF-8
// path.
QByteArray writeFr3(const Template& t) {
    XmlNode root;
    root.name = QStringLiteral("TfrxReport");
    root.attributes = t.rootAttributes;
    if (t.hasDatasetsElement || !t.datasets.isEmpty()) {
        XmlNode ds;
        ds.name = QStringLiteral("Datasets");
        for (const DatasetRef& d : t.datasets)
            ds.children.append(
                {QStringLiteral("item"), {{"DataSet", d.dataSet}, {"DataSetName", d.dataSetName}}, {}, {}});
        root.children.append(ds);
    }
    root.children += t.beforePages;
    for (const Page& p : t.pages) root.children.append(pageToNode(p));
    root.children += t.afterPages;
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n");
    writeNode(out, root, 0);
    return out.toUtf8();
}

bool saveFr3(const Template& t, const QString& path, QString* error) {
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves any existing file as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(writeFr3(t)) < 0 || !f.commit()) {
        if (error)
            *error = QStringLiteral("无法保存报表格式文件“%1”：%2")
                         .arg(QFileInfo(path).absoluteFilePath(), f.errorString());
        return false;
    }
    return true;
}

}  // namespace printing
