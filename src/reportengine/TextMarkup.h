#pragma once
// Marked-up text: the HTML tags of memos that allow them, the RTF of rich text objects, and the code
// pages older templates and RTF documents keep their bytes in.

#include "reportengine/Template.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace printing {

// A stretch of text in one font: the memo's font with the style bits and colour of the tags around it.
struct TextRun {
    QString text;
    ResolvedFont font;
    bool operator==(const TextRun&) const = default;
};

// The runs of a memo text with AllowHTMLTags="True": <b>, <i>, <u> and <s> set bold, italic, underline
// and strikeout, <font color="..."> (#RRGGBB or a colour name) the colour of the text inside; <br> is a
// line break; &lt; &gt; &amp; &quot; &nbsp; stand for their characters. A '<' that starts no such tag is
// text, and a tag left open runs to the end.
QList<TextRun> parseHtmlTags(const QString& text, const ResolvedFont& base);
QString plainTextOf(const QList<TextRun>& runs);

// The text of an RTF document: paragraphs and \line end lines, \tab is a tab, \'hh bytes are read in the
// document's ANSI code page (\ansicpg936 GBK, otherwise Windows-1252), \uN are characters (their \ucN
// fallback left out); font, colour and style tables, pictures and other destinations are left out, and
// so are the line breaks that end the document.
QString rtfToPlainText(const QByteArray& rtf);
// The RTF a rich text object keeps in its PropData attribute (hex of a property stream that holds
// "RichEdit"); empty when there is none.
QByteArray richTextOfPropData(const QString& hex);

// Bytes in the GBK code page (GB18030 read), a byte that is none shown as U+FFFD.
QString gbkToString(const QByteArray& bytes);
// Bytes in the Windows-1252 code page.
QString windows1252ToString(const QByteArray& bytes);

}  // namespace printing
