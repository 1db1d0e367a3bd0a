#include "reportengine/FontMapping.h"

#include "reportengine/Report.h"
#include "reportengine/Template.h"

#include <QFontDatabase>
#include <QHash>

namespace printing {

namespace {

enum class Kind { Serif, Sans };

// One row per face a template may name. `face` is the Latin face that takes its place (nullptr for a
// Chinese name: the Chinese face draws everything); where Debian has no narrow face, `narrowOf` made
// `narrowStretch` per cent as wide stands in (Arial Narrow is Arial at 82 % of its width).
struct Row {
    QStringList names;
    const char* face;
    Kind chinese;
    const char* narrowOf = nullptr;
    int narrowStretch = 100;
};

const QList<Row>& table() {
    static const QList<Row> rows = {
        // Metric-compatible with the Windows faces (fonts-liberation2).
        {{"Arial", "Helvetica", "Arial Unicode MS", "MS Sans Serif", "Microsoft Sans Serif"},
         "Liberation Sans",
         Kind::Sans},
        {{"Arial Narrow"}, "Liberation Sans Narrow", Kind::Sans, "Liberation Sans", 82},
        {{"Times New Roman", "Times", "MS Serif"}, "Liberation Serif", Kind::Serif},
        {{"Courier New", "Courier"}, "Liberation Mono", Kind::Serif},
        // Tahoma and Verdana have no twin in Debian; Liberation Sans is the nearest in look, and never wider.
        {{"Tahoma", "Verdana"}, "Liberation Sans", Kind::Sans},
        // Chinese faces: Song (宋体) is the serif face, Hei (黑体) and YaHei the sans one. 楷体 and 仿宋 have
        // no
        // Noto counterpart: the serif face is the closest in build.
        {{"宋体", "SimSun", "新宋体", "NSimSun", "宋体-18030", "SimSun-18030"}, nullptr, Kind::Serif},
        {{"黑体", "SimHei", "微软雅黑", "Microsoft YaHei", "Microsoft YaHei UI", "等线", "DengXian"},
         nullptr,
         Kind::Sans},
        {{"楷体", "KaiTi", "楷体_GB2312", "KaiTi_GB2312", "华文楷体", "STKaiti"}, nullptr, Kind::Serif},
        {{"仿宋", "FangSong", "仿宋_GB2312", "FangSong_GB2312", "华文仿宋", "STFangsong"},
         nullptr,
         Kind::Serif},
    };
    return rows;
}

const Row* rowFor(const QString& name) {
    for (const Row& r : table())
        for (const QString& n : r.names)
            if (n.compare(name, Qt::CaseInsensitive) == 0) return &r;
    return nullptr;
}

// A name the table does not know: its style guessed from the name.
Kind guessKind(const QString& name) {
    static const QStringList sans = {QStringLiteral("黑"),     QStringLiteral("Hei"), QStringLiteral("Sans"),
                                     QStringLiteral("Gothic"), QStringLiteral("圆"),  QStringLiteral("Yuan")};
    for (const QString& s : sans)
        if (name.contains(s, Qt::CaseInsensitive)) return Kind::Sans;
    return Kind::Serif;
}

QString firstInstalled(const QStringList& wanted) {
    for (const QString& w : wanted)
        if (QFontDatabase::hasFamily(w)) return w;
    const QStringList any = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    return any.isEmpty() ? QString() : any.first();
}

QString chineseFamily(Kind k) {
    return k == Kind::Sans ? chineseSansFamily() : chineseSerifFamily();
}

FontMatch computeMatch(const QString& requested) {
    const QString name = requested.trimmed().isEmpty() ? QStringLiteral("宋体") : requested.trimmed();
    FontMatch m;
    m.requested = requested;
    const Row* row = rowFor(name);
    const Kind kind = row ? row->chinese : guessKind(name);
    const QString chinese = chineseFamily(kind);
    auto withChinese = [&](const QString& first) {
        m.families = QStringList{first};
        if (!chinese.isEmpty() && chinese != first) m.families << chinese;
    };
    if (QFontDatabase::hasFamily(name)) {
        withChinese(name);
    } else if (row && !row->face) {
        withChinese(chinese);
    } else if (row && QFontDatabase::hasFamily(QString::fromUtf8(row->face))) {
        withChinese(QString::fromUtf8(row->face));
    } else if (row && row->narrowOf && QFontDatabase::hasFamily(QString::fromUtf8(row->narrowOf))) {
        withChinese(QString::fromUtf8(row->narrowOf));
        m.stretch = row->narrowStretch;
    } else {
        withChinese(chinese);
        m.matched = false;
    }
    if (m.families.first().isEmpty()) m.families = QStringList{name};  // no Chinese face at all
    return m;
}

void addUnmatched(QStringList& out, QSet<QString>& seen, const QString& name) {
    const QString key = name.trimmed().toLower();
    if (seen.contains(key)) return;
    seen.insert(key);
    if (!matchTemplateFont(name).matched) out << name.trimmed();
}

}  // namespace

QString chineseSerifFamily() {
    static const QString f =
        firstInstalled({QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC"),
                        QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                        QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Droid Sans Fallback")});
    return f;
}

QString chineseSansFamily() {
    static const QString f =
        firstInstalled({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                        QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Droid Sans Fallback")});
    return f;
}

FontMatch matchTemplateFont(const QString& name) {
    // Asked for every text drawn: the font database is asked once per name.
    static QHash<QString, FontMatch> cache;
    const QString key = name.trimmed().toLower();
    auto it = cache.constFind(key);
    if (it == cache.constEnd()) it = cache.insert(key, computeMatch(name));
    FontMatch m = *it;
    m.requested = name;
    return m;
}

QStringList unmatchedFonts(const PreparedReport& report) {
    QStringList out;
    QSet<QString> seen;
    for (const PreparedPage& page : report.pages)
        for (const PreparedItem& it : page.items)
            if (it.kind == PreparedItem::Kind::Text && !it.text.isEmpty())
                addUnmatched(out, seen, it.font.name);
    return out;
}

QStringList unmatchedFonts(const Template& tpl) {
    QStringList out;
    QSet<QString> seen;
    auto add = [&](const FontSpec& f) {
        if (f.name) addUnmatched(out, seen, *f.name);
    };
    for (const Page& page : tpl.pages) {
        add(page.font);
        for (const ReportObject& o : page.objects) add(o.font);
        for (const Band& b : page.bands) {
            add(b.font);
            for (const ReportObject& o : b.objects) add(o.font);
        }
    }
    return out;
}

QString unmatchedFontsNotice(const QStringList& names) {
    if (names.isEmpty()) return {};
    QStringList quoted;
    for (const QString& n : names) quoted << QStringLiteral("“%1”").arg(n);
    return QStringLiteral(
               "本机没有模板所用的字体%1，也没有与之对应的字体，改用相近的中文字体打印，文字的宽度可能不同。")
        .arg(quoted.join(QStringLiteral("、")));
}

}  // namespace printing
