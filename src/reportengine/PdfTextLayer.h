#pragma once
// The text a customer copies or searches in a PDF of ours is the text printed.
//
// Qt's PDF engine embeds each font with a ToUnicode map that tells readers which character each glyph
// stands for. It builds that map from the font's cmap alone, asking every code point from U+0000 upwards
// which glyph it draws and keeping the first one found (QFontSubset::getReverseMap). Two things go wrong
// with the Noto CJK faces:
//  - A glyph shared by several code points reads back as the lowest of them. Noto CJK draws the Kangxi
//    radicals and the CJK radicals supplement with the ideographs' own glyphs (示 = ⽰ U+2F70, 金 = ⾦,
//    日 = ⽇, 页 = ⻚ U+2EDA, 民 = ⺠, 角 = ⻆), and the blank with the glyph of the tab: "示例" read back as
//    "⽰例", so a search for 示例 found nothing, and blanks between words were lost.
//  - A glyph that no cmap entry reaches reads back as nothing. HarfBuzz shapes a Latin-script run with the
//    font's default substitution features, and Noto CJK swaps the digits there for alternates that have
//    no code point: "M1x40" read back as "M x". Qt did not shape the digits after a Chinese character,
//    which is why "螺丝 13 号" kept its digits and "M13" lost them.
// The second is avoided where the text is drawn (qfontFor asks for QFont::PreferNoShaping: the glyphs are
// then the cmap's own, and Chinese and Latin text need no shaping); the first is mended after the file is
// written, by putting back in each font's map the character that was drawn with that glyph.

#include <QFont>
#include <QList>
#include <QPair>
#include <QString>

namespace printing {

// One text drawn into the PDF with the font it was drawn with.
using DrawnText = QPair<QFont, QString>;

// Rewrites the ToUnicode maps of the PDF file at path so that each glyph of the drawn texts reads back as
// the character drawn, where Qt wrote another code point of the same glyph. The file keeps its size and
// every offset. False with *error when the file cannot be read or written; a map that is not as Qt writes
// it (compressed, or in another form) is left as it is.
bool mendPdfTextLayer(const QString& path, const QList<DrawnText>& drawn, QString* error = nullptr);

}  // namespace printing
