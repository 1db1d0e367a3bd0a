/*
 * Turns the text forms found in templates into plain text or styled runs. The code-page decoders
 * turn GBK/GB18030 and Windows-1252 bytes into QString. parseHtmlTags splits a memo's simple
 * b/i/u/s/font/br markup into runs, each carrying a ResolvedFont. rtfToPlainText walks an RTF
 * document's groups and control words, collects raw bytes and decodes them in the current code
 * page, and leaves out destinations such as tables and headers. richTextOfPropData pulls the RTF
 * document out of a rich object's hex-encoded PropData.
 */
#include "reportengine/TextMarkup.h"

#include <iconv.h>
#include <QColor>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVector>

namespace printing {

// --- code pages ----------------------------------------------------------------------------------------

QString gbkToString(const QByteArray& bytes) {
    // If the converter cannot be opened, each byte becomes the Latin-1 character of the same
    // value, so no input is lost.
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    if (cd == iconv_t(-1)) return QString::fromLatin1(bytes);
    QByteArray in = bytes;
    // The output gets four bytes for each input byte, plus four. That covers the longest UTF-8
    // form of any character and the three-byte replacement characters.
    QByteArray out(in.size() * 4 + 4, '\0');
    char* inp = in.data();
    size_t inLeft = size_t(in.size());
    char* outp = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        // On any error, a bad or cut-off sequence, one input byte is replaced and skipped and
        // conversion resumes. The loop stops if fewer than four output bytes remain.
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1)) {
            if (outLeft < 4) break;
            // A byte that is no GBK either: keep it visible as U+FFFD and go on.
            *outp++ = char(0xEF), *outp++ = char(0xBF), *outp++ = char(0xBD);
            outLeft -= 3;
            ++inp, --inLeft;
        }
    }
    iconv_close(cd);
    out.truncate(int(outp - out.data()));
    return QString::fromUtf8(out);
}

// Bytes 0x80 to 0x9F are looked up in high at b - 0x80, so 0x85 uses high[5]. Every other byte
// keeps its own value as the character.
QString windows1252ToString(const QByteArray& bytes) {
    // 0x80-0x9F differ from Latin-1; the five bytes the code page leaves undefined keep their value.
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const uchar b = uchar(c);
        out += (b >= 0x80 && b < 0xA0) ? QChar(high[b - 0x80]) : QChar(b);
    }
    return out;
}

// --- HTML tags -----------------------------------------------------------------------------------------

static int bgr(const QColor& c) {
    // QColor gives RGB, while fonts here hold BGR integers, so red goes in the low byte: pure red
    // gives 255.
    return c.red() | c.green() << 8 | c.blue() << 16;
}

static constexpr int kMaxTagLength = 200;

// Tags nest through counters, so <b><b>x</b>y</b> keeps y bold, and a stray closing tag never
// drives a counter below zero. Font colours form a stack, and the innermost one wins. A tag that
// is unknown, or that has no '>' within kMaxTagLength characters, is kept as literal text.
// Adjacent runs with the same font are merged, so "<b>a</b><b>b</b>" gives one bold run "ab".
QList<TextRun> parseHtmlTags(const QString& text, const ResolvedFont& base) {
    QList<TextRun> runs;
    int bold = 0, italic = 0, underline = 0, strike = 0;
    QVector<int> colors;
    QString cur;
    auto flush = [&] {
        if (cur.isEmpty()) return;
        ResolvedFont f = base;
        f.style |= (bold ? 1 : 0) | (italic ? 2 : 0) | (underline ? 4 : 0) | (strike ? 8 : 0);
        if (!colors.isEmpty()) f.color = colors.last();
        if (!runs.isEmpty() && runs.last().font == f)
            runs.last().text += cur;
        else
            runs.append({cur, f});
        cur.clear();
    };
    static const QRegularExpression colorAttr(QStringLiteral("color\\s*=\\s*[\"']?([^\"'\\s>]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QHash<QString, QString> entities{
        {"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"nbsp", QString(QChar(0xA0))}};
    for (int i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c == QLatin1Char('<')) {
            // A tag is short: looking no further keeps a text of many '<' from being read over and over.
            const qsizetype found = QStringView(text).mid(i + 1, kMaxTagLength).indexOf(QLatin1Char('>'));
            const int close = found < 0 ? -1 : int(i + 1 + found);
            if (close > i) {
                QString tag = text.mid(i + 1, close - i - 1).trimmed();
                const bool end = tag.startsWith(QLatin1Char('/'));
                if (end) tag = tag.mid(1).trimmed();
                // The tag name is the first word, lower-cased and with any slash removed, so
                // "<br/>", "<BR>" and "</b>" all resolve.
                const QString name = tag.section(QLatin1Char(' '), 0, 0).toLower().remove(QLatin1Char('/'));
                int* counter = name == QLatin1String("b")   ? &bold
                               : name == QLatin1String("i") ? &italic
                               : name == QLatin1String("u") ? &underline
                               : name == QLatin1String("s") ? &strike
                                                            : nullptr;
                bool known = counter || name == QLatin1String("font") || name == QLatin1String("br");
                if (known) {
                    flush();
                    if (counter) {
                        *counter = end ? std::max(0, *counter - 1) : *counter + 1;
                    } else if (name == QLatin1String("font")) {
                        if (end) {
                            if (!colors.isEmpty()) colors.removeLast();
                        } else {
                            // A colour that is missing or that QColor cannot read repeats the
                            // colour in force: the enclosing font tag's, or base's at the
                            // outermost level. That keeps each </font> paired with one push.
                            const auto m = colorAttr.match(tag);
                            const QColor color = m.hasMatch() ? QColor(m.captured(1)) : QColor();
                            colors.append(color.isValid()    ? bgr(color)
                                          : colors.isEmpty() ? base.color
                                                             : colors.last());
                        }
                    } else if (!end) {
                        cur += QLatin1Char('\n');
                    }
                    i = close + 1;
                    continue;
                }
            }
        } else if (c == QLatin1Char('&')) {
            const int semi = text.indexOf(QLatin1Char(';'), i + 1);
            // The entity name may have at most four characters ("&nbsp;" has semi - i = 5). Longer
            // or unknown ones stay as literal text.
            if (semi > i && semi - i <= 5) {
                const auto e = entities.constFind(text.mid(i + 1, semi - i - 1).toLower());
                if (e != entities.constEnd()) {
                    cur += *e;
                    i = semi + 1;
                    continue;
                }
            }
        }
        cur += c;
        ++i;
    }
    flush();
    return runs;
}

// Concatenates the runs' text, discarding the formatting.
QString plainTextOf(const QList<TextRun>& runs) {
    QString out;
    for (const TextRun& r : runs) out += r.text;
    return out;
}

// --- RTF -----------------------------------------------------------------------------------------------

QString rtfToPlainText(const QByteArray& rtf) {
    // Each '{' pushes a copy of the current group, so an inner group inherits skip and uc, and '}'
    // restores the outer state.
    struct Group {
        bool skip = false;  // a destination whose text is not document text
        int uc = 1;         // characters a \uN's fallback takes
    };
    static const QSet<QByteArray> destinations{"fonttbl",
                                               "colortbl",
                                               "stylesheet",
                                               "info",
                                               "pict",
                                               "object",
                                               "header",
                                               "headerl",
                                               "headerr",
                                               "headerf",
                                               "footer",
                                               "footerl",
                                               "footerr",
                                               "footerf",
                                               "listtable",
                                               "listoverridetable",
                                               "rsidtbl",
                                               "themedata",
                                               "colorschememapping",
                                               "latentstyles",
                                               "datastore",
                                               "xmlnstbl",
                                               "fldinst",
                                               "generator",
                                               "filetbl",
                                               "revtbl",
                                               "nonshppict"};
    static const QHash<QByteArray, QChar> symbols{
        {"emdash", QChar(0x2014)},    {"endash", QChar(0x2013)},  {"bullet", QChar(0x2022)},
        {"lquote", QChar(0x2018)},    {"rquote", QChar(0x2019)},  {"ldblquote", QChar(0x201C)},
        {"rdblquote", QChar(0x201D)}, {"emspace", QChar(0x2003)}, {"enspace", QChar(0x2002)}};
    QVector<Group> stack;
    Group g;
    // Text starts in Windows-1252 until \ansicpg sets another code page; only 936 and 54936 switch
    // to the GB decoder.
    int codepage = 1252;
    int fallback = 0;  // fallback characters still to leave out after a \uN
    QString out;
    QByteArray bytes;  // \'hh and plain bytes, read in the code page when the run ends
    auto flushBytes = [&] {
        if (bytes.isEmpty()) return;
        out += codepage == 936 || codepage == 54936 ? gbkToString(bytes) : windows1252ToString(bytes);
        bytes.clear();
    };
    auto addByte = [&](char b) {
        if (g.skip) return;
        if (fallback > 0) {
            --fallback;
            return;
        }
        bytes += b;
    };
    // Pending bytes are decoded before s is appended, so the text stays in document order.
    auto addText = [&](const QString& s) {
        if (g.skip) return;
        flushBytes();
        out += s;
    };
    const int n = int(rtf.size());
    for (int i = 0; i < n;) {
        const char c = rtf[i];
        if (c == '{') {
            stack.append(g);
            fallback = 0;
            ++i;
        } else if (c == '}') {
            if (!stack.isEmpty()) g = stack.takeLast();
            fallback = 0;
            ++i;
        } else if (c == '\r' || c == '\n') {
            ++i;
        } else if (c != '\\') {
            addByte(c);
            ++i;
        } else if (i + 1 >= n) {
            ++i;
        } else if (QChar::isLetter(uchar(rtf[i + 1]))) {
            // A control word has at most about 32 letters, followed by an optional '-' and up to
            // 10 digits. A lone '-' is not a parameter.
            int j = i + 1;
            while (j < n && QChar::isLetter(uchar(rtf[j])) && j - i <= 32) ++j;
            const QByteArray word = rtf.mid(i + 1, j - i - 1);
            int k = j;
            if (k < n && rtf[k] == '-') ++k;
            while (k < n && rtf[k] >= '0' && rtf[k] <= '9' && k - j < 10) ++k;
            const bool hasParam = k > j && !(k == j + 1 && rtf[j] == '-');
            const int param = hasParam ? rtf.mid(j, k - j).toInt() : 0;
            i = k;
            if (i < n && rtf[i] == ' ') ++i;  // the blank ends the word and is no text
            if (destinations.contains(word)) {
                g.skip = true;
            } else if (word == "ansicpg" && hasParam) {
                flushBytes();
                codepage = param;
            } else if (word == "par" || word == "line" || word == "page" || word == "sect") {
                addText(QStringLiteral("\n"));
            } else if (word == "tab") {
                addText(QStringLiteral("\t"));
            } else if (word == "uc" && hasParam) {
                // A negative uc is treated as zero.
                g.uc = std::max(0, param);
            } else if (word == "u" && hasParam) {
                addText(QString(QChar(char16_t(param < 0 ? param + 65536 : param))));
                fallback = g.skip ? 0 : g.uc;
            } else if (auto s = symbols.constFind(word); s != symbols.constEnd()) {
                addText(QString(*s));
            }
        } else {
            const char next = rtf[i + 1];
            // A \'hh needs two more bytes after the quote. Hex that does not parse is skipped
            // without output.
            if (next == '\'' && i + 3 < n) {
                bool ok = false;
                const int b = rtf.mid(i + 2, 2).toInt(&ok, 16);
                if (ok) addByte(char(b));
                i += 4;
                continue;
            }
            // The \* marker flags an optional destination; its whole group is skipped whether or
            // not the word after it is known.
            if (next == '*')
                g.skip = true;
            else if (next == '\\' || next == '{' || next == '}')
                addByte(next);
            else if (next == '~')
                addText(QString(QChar(0xA0)));
            else if (next == '_')
                addText(QStringLiteral("-"));
            else if (next == '\n' || next == '\r')
                addText(QStringLiteral("\n"));
            i += 2;
        }
    }
    flushBytes();
    while (out.endsWith(QLatin1Char('\n'))) out.chop(1);
    return out;
}

// Each property record is a one-byte name length n, the n name bytes, a 0x0A marker, a four-byte
// little-endian length and that many value bytes. With n = 9, the marker must be at offset 10 and
// the length is read from bytes 11 to 14. The first value that starts with an RTF header is
// returned. A record that runs past the end stops the walk.
QByteArray richTextOfPropData(const QString& hex) {
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    // <n> <name> 0A <len:4 LE> <bytes>, one property after the other.
    for (int pos = 0; pos < b.size();) {
        const int n = uchar(b[pos]);
        pos += 1 + n;
        if (pos + 5 > b.size() || uchar(b[pos]) != 0x0A) break;
        const quint32 len = quint32(uchar(b[pos + 1])) | quint32(uchar(b[pos + 2])) << 8 |
                            quint32(uchar(b[pos + 3])) << 16 | quint32(uchar(b[pos + 4])) << 24;
        pos += 5;
        if (qint64(len) > b.size() - pos) break;
        const QByteArray value = b.mid(pos, int(len));
        if (value.startsWith("{\\rtf")) return value;
        pos += int(len);
    }
    // Another stream: the document from its start to its last brace.
    const int start = int(b.indexOf("{\\rtf"));
    const int end = int(b.lastIndexOf('}'));
    return start >= 0 && end > start ? b.mid(start, end - start + 1) : QByteArray();
}

}  // namespace printing
