#pragma once
// Which installed face draws a font that a template names. Templates come from Windows machines and name
// Windows fonts (宋体, 黑体, Arial, Times New Roman ...); this table is the one place that says what prints
// them here, for printing, the PDF, the preview and the designer alike (Render.h's qfontFor asks it).
//
//   const printing::FontMatch m = printing::matchTemplateFont("Arial");   // Liberation Sans
//   QFont f;
//   f.setFamilies(m.families);     // Latin face first, then the Chinese face for the Chinese characters
//   f.setStretch(m.stretch);
//
// A font installed under the template's own name is used as it is. Otherwise the table gives a face of
// the same metrics where Debian has one (fonts-liberation2 for the Latin faces, Noto CJK for the Chinese
// ones); 楷体 and 仿宋 have no free counterpart in Debian's Noto CJK and print in Noto Serif CJK SC, the
// closest in build (both are Song-style strokes rather than the even strokes of a Hei face). A name that
// is neither installed nor in the table prints in the Chinese face of its style and is reported once
// (unmatchedFontsNotice), not per object.

#include <QSet>
#include <QString>
#include <QStringList>

namespace printing {

struct PreparedReport;
struct Template;

struct FontMatch {
    QString requested;     // as the template names it
    QStringList families;  // the faces that draw it, first choice first; the last one draws Chinese
    int stretch = 100;     // QFont::setStretch: a narrow face made from its regular one
    bool matched = true;   // false: neither installed nor in the table (or the table's face is missing)
};

// The faces for a template's font name (case-insensitive, blanks around it ignored).
FontMatch matchTemplateFont(const QString& name);

// The Chinese faces everything falls back to: Noto Serif CJK SC and Noto Sans CJK SC where installed.
QString chineseSerifFamily();
QString chineseSansFamily();

// Font names that nothing matches, each once, in the order they are first used: by the text items of a
// prepared report, or by the page, band and object fonts of a template.
QStringList unmatchedFonts(const PreparedReport& report);
QStringList unmatchedFonts(const Template& tpl);
// What to tell the user about them; empty when there are none.
QString unmatchedFontsNotice(const QStringList& names);

}  // namespace printing
