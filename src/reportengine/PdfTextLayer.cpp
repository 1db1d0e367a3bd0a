#include "reportengine/PdfTextLayer.h"

#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>
#include <algorithm>
#include <cctype>

namespace printing {

namespace {

// The PostScript name of a face (its name table's name 6), which Qt's PDF engine writes as the font's
// BaseFont, blanks made underscores.
QByteArray postScriptName(const QRawFont& font) {
    const QByteArray t = font.fontTable("name");
    auto u16 = [&](qsizetype at) { return at + 2 <= t.size() ? (uchar(t[at]) << 8) | uchar(t[at + 1]) : -1; };
    const int count = u16(2), storage = u16(4);
    for (int i = 0; i < count; ++i) {
        const qsizetype record = 6 + 12 * qsizetype(i);
        const int platform = u16(record), nameId = u16(record + 6);
        const int length = u16(record + 8), offset = u16(record + 10);
        if (nameId != 6 || length <= 0 || offset < 0 || storage + offset + length > t.size()) continue;
        const QByteArray raw = t.mid(storage + offset, length);
        QByteArray name;
        if (platform == 0 || platform == 3) {  // UTF-16, big-endian
            for (qsizetype k = 0; k + 1 < raw.size(); k += 2)
                if (raw[k] == 0) name += raw[k + 1];
        } else if (platform == 1) {
            name = raw;
        }
        if (!name.isEmpty()) return name.replace(' ', '_');
    }
    return {};
}

// One face as the PDF holds it: the glyphs drawn with it and the characters each of them stood for.
struct FaceUse {
    QRawFont font;
    QHash<quint32, QSet<char16_t>> drawn;  // glyph -> characters drawn with it
};

// For each character of each text, the face that drew it and the glyph, as QPainter lays the text out.
void collect(const QList<DrawnText>& drawn, QHash<QByteArray, FaceUse>& faces) {
    QHash<QString, QByteArray> nameOf;  // family + style -> PostScript name
    QSet<QString> done;                 // a note repeats its texts on every page
    for (const DrawnText& d : drawn) {
        const QString key = d.first.key() + QChar(0x1F) + d.second;
        if (done.contains(key)) continue;
        done.insert(key);
        QString text = d.second;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        if (text.trimmed().isEmpty()) continue;
        QTextLayout layout(text, d.first);
        layout.beginLayout();
        while (layout.createLine().isValid()) {
        }
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const QString key = raw.familyName() + QLatin1Char('/') + raw.styleName();
            auto it = nameOf.constFind(key);
            if (it == nameOf.constEnd()) it = nameOf.insert(key, postScriptName(raw));
            if (it->isEmpty()) continue;
            FaceUse& use = faces[*it];
            if (!use.font.isValid()) use.font = raw;
            const QList<quint32> glyphsOfRun = run.glyphIndexes();
            const QSet<quint32> inRun(glyphsOfRun.begin(), glyphsOfRun.end());
            for (const QChar c : text) {
                if (c.isSurrogate() || c.unicode() < 0x20) continue;
                const QList<quint32> g = raw.glyphIndexesForString(QString(c));
                if (!g.isEmpty() && g.first() != 0 && inRun.contains(g.first()))
                    use.drawn[g.first()].insert(c.unicode());
            }
        }
    }
}

// What Qt's map says for each drawn glyph (the lowest code point of the BMP with that glyph), and what it
// should say instead: old code point -> character drawn.
QHash<char16_t, char16_t> corrections(const FaceUse& use) {
    QString all;
    all.reserve(0xFFFF);
    for (uint u = 1; u <= 0xFFFF; ++u)
        if (!QChar::isSurrogate(u)) all += QChar(char16_t(u));
    const QList<quint32> glyphs = use.font.glyphIndexesForString(all);
    QHash<quint32, char16_t> lowest;
    for (qsizetype i = 0; i < glyphs.size() && i < all.size(); ++i)
        if (use.drawn.contains(glyphs[i]) && !lowest.contains(glyphs[i]))
            lowest.insert(glyphs[i], all[i].unicode());
    QHash<char16_t, char16_t> out;
    for (auto it = use.drawn.constBegin(); it != use.drawn.constEnd(); ++it) {
        const auto found = lowest.constFind(it.key());
        if (found == lowest.constEnd() || it->contains(*found)) continue;
        out.insert(*found, *std::min_element(it->begin(), it->end()));
    }
    return out;
}

bool isHex4(const QByteArray& s, qsizetype at) {
    if (at + 4 > s.size()) return false;
    for (qsizetype i = at; i < at + 4; ++i)
        if (!std::isxdigit(uchar(s[i]))) return false;
    return true;
}

// Rewrites, in a ToUnicode CMap as Qt writes it, every destination code that `fix` names. Codes keep
// their four hex digits, so the stream keeps its length. Returns how many were rewritten.
int patchCMap(QByteArray& cmap, const QHash<char16_t, char16_t>& fix) {
    int patched = 0;
    auto patchAt = [&](qsizetype at) {  // at: the first hex digit of <XXXX>
        if (!isHex4(cmap, at) || cmap[at + 4] != '>') return;
        const auto it = fix.constFind(char16_t(cmap.mid(at, 4).toUInt(nullptr, 16)));
        if (it == fix.constEnd()) return;
        const QByteArray hex = QByteArray::number(uint(*it), 16).toUpper().rightJustified(4, '0');
        cmap.replace(at, 4, hex);
        ++patched;
    };
    // <first> <last> [<u1> <u2> ...] or <first> <last> <u>; a range of several glyphs onto consecutive
    // code points (Qt writes those for runs of ten and more) stays: its characters follow one another.
    static const QRegularExpression range(
        QStringLiteral(R"(<([0-9A-Fa-f]{4})>\s*<([0-9A-Fa-f]{4})>\s*(\[[^\]]*\]|<[0-9A-Fa-f]{4}>))"));
    qsizetype from = 0;
    while ((from = cmap.indexOf("beginbfrange", from)) >= 0) {
        const qsizetype end = cmap.indexOf("endbfrange", from);
        if (end < 0) break;
        const QString section = QString::fromLatin1(cmap.mid(from, end - from));
        for (auto m = range.globalMatch(section); m.hasNext();) {
            const auto r = m.next();
            const qsizetype destination = from + r.capturedStart(3);
            if (r.captured(3).startsWith(QLatin1Char('['))) {
                for (qsizetype i = destination; i < from + r.capturedEnd(3); ++i)
                    if (cmap[i] == '<') patchAt(i + 1);
            } else if (r.captured(1).compare(r.captured(2), Qt::CaseInsensitive) == 0) {
                patchAt(destination + 1);
            }
        }
        from = end;
    }
    static const QRegularExpression single(QStringLiteral(R"(<([0-9A-Fa-f]{4})>\s*<([0-9A-Fa-f]{4})>)"));
    from = 0;
    while ((from = cmap.indexOf("beginbfchar", from)) >= 0) {
        const qsizetype end = cmap.indexOf("endbfchar", from);
        if (end < 0) break;
        const QString section = QString::fromLatin1(cmap.mid(from, end - from));
        for (auto m = single.globalMatch(section); m.hasNext();) patchAt(from + m.next().capturedStart(2));
        from = end;
    }
    return patched;
}

// Object offsets from the file's cross-reference table; empty when it is not a plain table.
QList<qint64> objectOffsets(const QByteArray& pdf) {
    const qsizetype sx = pdf.lastIndexOf("startxref");
    if (sx < 0) return {};
    bool ok = false;
    const qint64 xref = pdf.mid(sx + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || xref < 0 || xref >= pdf.size() || !pdf.mid(xref, 4).startsWith("xref")) return {};
    qsizetype line = pdf.indexOf('\n', xref) + 1;
    const qsizetype lineEnd = pdf.indexOf('\n', line);
    const QList<QByteArray> head = pdf.mid(line, lineEnd - line).trimmed().split(' ');
    const int count = head.size() == 2 && head[0] == "0" ? head[1].toInt() : 0;
    QList<qint64> offsets;
    qsizetype entry = lineEnd + 1;
    for (int i = 0; i < count; ++i, entry += 20) {
        if (entry + 20 > pdf.size()) return {};
        offsets << pdf.mid(entry, 10).toLongLong();
    }
    return offsets;
}

}  // namespace

bool mendPdfTextLayer(const QString& path, const QList<DrawnText>& drawn, QString* error) {
    QFile file(path);
    const QString shown = QFileInfo(path).absoluteFilePath();
    if (!file.open(QIODevice::ReadWrite)) {
        if (error) *error = QStringLiteral("无法打开 PDF 文件“%1”。").arg(shown);
        return false;
    }
    const QByteArray pdf = file.readAll();
    const QList<qint64> offsets = objectOffsets(pdf);
    if (offsets.isEmpty()) return true;

    QHash<QByteArray, FaceUse> faces;
    collect(drawn, faces);
    QHash<QByteArray, QHash<char16_t, char16_t>> fixes;
    for (auto it = faces.constBegin(); it != faces.constEnd(); ++it)
        if (auto f = corrections(*it); !f.isEmpty()) fixes.insert(it.key(), f);
    if (fixes.isEmpty()) return true;

    // Qt writes each embedded face as a Type0 font naming its ToUnicode stream, which it never compresses.
    static const QRegularExpression type0(
        QStringLiteral(R"(/Subtype\s*/Type0\s*/BaseFont\s*/([^\s/>\[]+)[^>]*?/ToUnicode\s+(\d+)\s+0\s+R)"));
    static const QRegularExpression streamHead(QStringLiteral(R"(^(\d+) 0 obj\s*<<([^>]*)>>\s*stream\r?\n)"));
    const QString text = QString::fromLatin1(pdf);
    for (auto m = type0.globalMatch(text); m.hasNext();) {
        const auto font = m.next();
        const auto fix = fixes.constFind(font.captured(1).toLatin1());
        const int object = font.captured(2).toInt();
        if (fix == fixes.constEnd() || object <= 0 || object >= offsets.size()) continue;
        const qint64 at = offsets[object];
        const auto head = streamHead.match(text.mid(at, 200));
        if (!head.hasMatch() || head.captured(1).toInt() != object || head.captured(2).contains("/Filter"))
            continue;
        static const QRegularExpression lengthKey(QStringLiteral(R"(/Length\s+(\d+)(\s+\d+\s+R)?)"));
        const auto length = lengthKey.match(head.captured(2));
        if (!length.hasMatch() || !length.captured(2).isEmpty()) continue;
        const qint64 start = at + head.capturedLength(0);
        QByteArray cmap = pdf.mid(start, length.captured(1).toLongLong());
        if (patchCMap(cmap, *fix) == 0) continue;
        if (!file.seek(start) || file.write(cmap) != cmap.size()) {
            if (error) *error = QStringLiteral("无法写入 PDF 文件“%1”。").arg(shown);
            return false;
        }
    }
    return true;
}

}  // namespace printing
