/*
 * Turns a loaded template and the data given to it into prepared pages of positioned items. Report
 * keeps the template, the texts and pictures filled into named objects, and the datasets; prepare
 * hands them to LayoutEngine, once per copy caption and twice when a text needs the total page
 * count. LayoutEngine lays out each template page in turn: it sorts the bands, links headers,
 * groups, footers and nested data bands into DataNode trees, then places bands from the top down,
 * breaking pages with newPage, which closes the page with its footers and opens the next with its
 * headers. It also answers the expression evaluator for fields, variables and totals, the totals
 * read back from the rows it recorded as printed.
 */
#include "reportengine/Report.h"

#include "data/Dataset.h"
#include "data/Environment.h"
#include "data/Money.h"
#include "reportengine/Expression.h"
#include "reportengine/Fr3.h"
#include "reportengine/Render.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <deque>
#include <functional>

namespace printing {

// --- datasets ------------------------------------------------------------------------------------------

std::optional<QVariant> ReportDataset::value(int row, const QString& field) const {
    // Field names match regardless of case, and when several names differ only in case the last in
    // fields wins. A name missing from fields is looked for among the row's own keys.
    QString key;
    for (const QString& f : fields)
        if (f.compare(field, Qt::CaseInsensitive) == 0) key = f;
    if (key.isEmpty() && row >= 0 && row < rows.size())
        for (auto it = rows[row].constBegin(); it != rows[row].constEnd(); ++it)
            if (it.key().compare(field, Qt::CaseInsensitive) == 0) key = it.key();
    // An unknown field gives no value at all, so callers can tell it from a known field that is
    // empty; a known field on a row out of range gives an empty QVariant.
    if (key.isEmpty()) return std::nullopt;
    if (row < 0 || row >= rows.size()) return QVariant();
    return rows[row].value(key);
}

ReportDataset ReportDataset::fromDataset(const QString& name, const data::Dataset& ds) {
    ReportDataset r;
    r.name = name;
    r.fields = ds.fieldNames();
    for (int i = 0; i < ds.count(); ++i) {
        QVariantMap row;
        for (const QString& f : r.fields) row.insert(f, ds.value(i, f));
        r.rows.append(row);
    }
    // A dataset with no current row (negative) starts on row 0.
    r.currentRow = std::max(0, ds.currentRow());
    return r;
}

ReportDataset ReportDataset::fromModel(const QString& name, const QAbstractItemModel& model, int currentRow) {
    ReportDataset r;
    r.name = name;
    // Column headers become the field names; if two headers are equal, the later column's value
    // replaces the earlier one in each row's map.
    for (int c = 0; c < model.columnCount(); ++c)
        r.fields.append(model.headerData(c, Qt::Horizontal).toString());
    for (int i = 0; i < model.rowCount(); ++i) {
        QVariantMap row;
        for (int c = 0; c < r.fields.size(); ++c)
            row.insert(r.fields[c], model.data(model.index(i, c), Qt::EditRole));
        r.rows.append(row);
    }
    r.currentRow = std::max(0, currentRow);
    return r;
}

// --- prepared pages ------------------------------------------------------------------------------------

QVector<const PreparedItem*> PreparedPage::texts() const {
    // The pointers point into items, so they are valid only while the page's items are not
    // changed.
    QVector<const PreparedItem*> out;
    for (const PreparedItem& i : items)
        if (i.kind == PreparedItem::Kind::Text) out.append(&i);
    return out;
}

QVector<const PreparedItem*> PreparedPage::findText(const QString& t, bool contains) const {
    QVector<const PreparedItem*> out;
    // Unlike pagesContaining, the match here is case-sensitive.
    for (const PreparedItem& i : items)
        if (i.kind == PreparedItem::Kind::Text && (contains ? i.text.contains(t) : i.text == t))
            out.append(&i);
    return out;
}

const PreparedItem* PreparedPage::object(const QString& name, int n) const {
    for (const PreparedItem& i : items)
        if (i.objectName.compare(name, Qt::CaseInsensitive) == 0 && n-- == 0) return &i;
    return nullptr;
}

int PreparedPage::count(const QString& objectName) const {
    return int(std::count_if(items.begin(), items.end(), [&](const PreparedItem& i) {
        return i.objectName.compare(objectName, Qt::CaseInsensitive) == 0;
    }));
}

QList<int> PreparedReport::pagesContaining(const QString& t) const {
    QList<int> out;
    if (t.isEmpty()) return out;
    // Each page is listed once, 0-based, however many of its items match; empty text finds no
    // pages.
    for (int p = 0; p < pages.size(); ++p)
        for (const PreparedItem& i : pages[p].items)
            if (i.kind == PreparedItem::Kind::Text && i.text.contains(t, Qt::CaseInsensitive)) {
                out.append(p);
                break;
            }
    return out;
}

QStringList deliveryNoteObjects() {
    return {QStringLiteral("gsmc"), QStringLiteral("gsdz"),  QStringLiteral("dhcz"), QStringLiteral("gsbz"),
            QStringLiteral("shrq"), QStringLiteral("shdno"), QStringLiteral("dxje")};
}

QString templateFileForFormat(const QString& formatName) {
    // The name is trimmed before the extension is added, so " A4 " looks for "A4.fr3".
    return data::programFile(formatName.trimmed() + QStringLiteral(".fr3"));
}

// --- report --------------------------------------------------------------------------------------------

Report::Report(Template tpl, const QString& fileName) : tpl_(std::move(tpl)), fileName_(fileName) {}

bool Report::load(const QString& path, QString* error) {
    auto t = loadFr3(path, error);
    // On failure the template and file name loaded before stay as they were.
    if (!t) return false;
    tpl_ = std::move(*t);
    fileName_ = path;
    return true;
}

bool Report::loadDeliveryNote(const QString& path, QString* error) {
    if (!load(path, error)) return false;
    // When objects are missing the template stays loaded, but the call fails with the message
    // naming them.
    const QString missing = checkObjects(deliveryNoteObjects());
    if (missing.isEmpty()) return true;
    if (error) *error = missing;
    return false;
}

QStringList Report::missingObjects(const QStringList& names) const {
    QStringList out;
    for (const QString& n : names)
        if (!hasObject(n)) out.append(n);
    return out;
}

QString Report::checkObjects(const QStringList& names) const {
    const QStringList missing = missingObjects(names);
    if (missing.isEmpty()) return {};
    // An unnamed report shows a placeholder name in the message; the missing names are joined in
    // template order.
    const QString file =
        fileName_.isEmpty() ? QStringLiteral("（未命名）") : QFileInfo(fileName_).absoluteFilePath();
    return QStringLiteral("报表格式文件“%1”中缺少对象 %2，无法填写送货单。")
        .arg(file, missing.join(QStringLiteral("、")));
}

bool Report::setText(const QString& object, const QString& text) {
    // Only memos take a text; the key is lower-cased so memoText finds it whatever case the
    // object's name has. A text set here is printed as given, with no expressions expanded.
    const ReportObject* o = tpl_.findObject(object);
    if (!o || (o->kind != ObjectKind::Memo && o->kind != ObjectKind::SysMemo)) return false;
    texts_.insert(object.toLower(), text);
    return true;
}

bool Report::setPicture(const QString& object, const QImage& image) {
    const ReportObject* o = tpl_.findObject(object);
    // A picture set here replaces the template's own picture when the band is emitted; a null
    // image from unreadable bytes still replaces it.
    if (!o || o->kind != ObjectKind::Picture) return false;
    pictures_.insert(object.toLower(), image);
    return true;
}

bool Report::setPicture(const QString& object, const QByteArray& imageFileBytes) {
    return setPicture(object, QImage::fromData(imageFileBytes));
}

void Report::setDataset(const ReportDataset& ds) {
    // A dataset replaces any of the same name regardless of case and goes to the end of the list.
    removeDataset(ds.name);
    datasets_.append(ds);
}

void Report::removeDataset(const QString& name) {
    datasets_.erase(std::remove_if(datasets_.begin(), datasets_.end(),
                                   [&](const ReportDataset& d) {
                                       return d.name.compare(name, Qt::CaseInsensitive) == 0;
                                   }),
                    datasets_.end());
}

const ReportDataset* Report::dataset(const QString& name) const {
    for (const ReportDataset& d : datasets_)
        if (d.name.compare(name, Qt::CaseInsensitive) == 0) return &d;
    return nullptr;
}

// --- layout --------------------------------------------------------------------------------------------

static QColor windowsColor(int c, bool fill) {
    // No colour gives an invalid QColor, which paintPage reads as no fill and a black frame; other
    // system colours become white for fills and black for lines; others hold red in the low byte
    // and blue in the third.
    if (c == kColorNone) return {};
    if (c == kColorButtonFace) return QColor(240, 240, 240);
    if (c < 0) return fill ? QColor(Qt::white) : QColor(Qt::black);  // other system colours
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

PreparedItem preparedItemFor(const ReportObject& o, QPointF topLeftMm, const ResolvedFont& font) {
    PreparedItem it;
    it.objectName = o.name;
    // Object sizes are in template units; rect holds them converted to millimetres.
    it.rect = QRectF(topLeftMm, QSizeF(unitsToMm(o.width), unitsToMm(o.height)));
    it.frameSides = o.frame.typ;
    it.frameWidth = unitsToMm(o.frame.width);
    it.frameColor = windowsColor(o.frame.color, false);
    it.frameStyle = o.frame.style;
    it.fill = windowsColor(o.fillColor, true);
    switch (o.kind) {
        case ObjectKind::Memo:
        case ObjectKind::SysMemo:
            it.kind = PreparedItem::Kind::Text;
            it.text = o.text;
            // Windows and old Mac line breaks both become "\n"; "\r\n" goes first so it does not
            // turn into two breaks: "a\r\nb\rc" becomes "a\nb\nc".
            it.text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            it.text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            it.font = font;
            it.hAlign = o.hAlign;
            it.vAlign = o.vAlign;
            it.wordWrap = o.wordWrap;
            it.gapX = unitsToMm(o.gapX);
            it.gapY = unitsToMm(o.gapY);
            it.rotation = o.rotation;
            it.lineSpacing = unitsToMm(o.lineSpacing);
            break;
        case ObjectKind::RichText:
            // The designer shows the document's text; printing puts it in with its expressions.
            it.kind = PreparedItem::Kind::Text;
            it.text = rtfToPlainText(richTextOfPropData(o.extraValue(QStringLiteral("PropData"))));
            it.font = font;
            it.gapX = unitsToMm(o.gapX);
            it.gapY = unitsToMm(o.gapY);
            break;
        case ObjectKind::Picture:
            it.kind = PreparedItem::Kind::Picture;
            it.image = QImage::fromData(o.picture);
            it.stretched = o.stretched;
            it.keepAspectRatio = o.keepAspectRatio;
            it.center = o.center;
            break;
        case ObjectKind::Line:
            it.kind = PreparedItem::Kind::Line;
            it.p1 = topLeftMm;
            // Sizes may be negative, so the rectangle is normalised; p1 and p2 keep the direction
            // drawn.
            it.p2 = topLeftMm + QPointF(unitsToMm(o.width), unitsToMm(o.height));
            it.rect = QRectF(it.p1, it.p2).normalized();
            if (!o.diagonal) {
                // Straight lines: the longer side decides.
                if (std::abs(o.width) >= std::abs(o.height))
                    it.p2.setY(it.p1.y());
                else
                    it.p2.setX(it.p1.x());
            }
            it.frameSides = Frame::All;
            break;
        case ObjectKind::Shape:
            it.kind = o.shape == QLatin1String("skEllipse")          ? PreparedItem::Kind::Ellipse
                      : o.shape == QLatin1String("skRoundRectangle") ? PreparedItem::Kind::RoundRect
                                                                     : PreparedItem::Kind::Rect;
            // A curve of zero or less uses 4 units, otherwise twice the curve.
            it.curve = unitsToMm(o.curve > 0 ? o.curve * 2 : 4);
            it.frameSides = Frame::All;
            break;
        case ObjectKind::Unknown:
            // emitBand leaves unknown objects out before they get here.
            it.kind = PreparedItem::Kind::Rect;
            it.frameSides = 0;
            break;
    }
    return it;
}

// A band fits when its bottom lies within this of the printable area's bottom.
static constexpr double kFitTolerance = 0.01;

static int dataLevel(BandKind k) {
    // Master and all other bands are level 0, detail 1, subdetail 2.
    return k == BandKind::SubdetailData ? 2 : k == BandKind::DetailData ? 1 : 0;
}

static bool isMemo(const ReportObject& o) {
    return o.kind == ObjectKind::Memo || o.kind == ObjectKind::SysMemo;
}

// A key field of a detail row and the master row's field are alike.
static bool sameValue(const QVariant& a, const QVariant& b) {
    double x = 0, y = 0;
    // Compared as numbers when numericValue reads both, otherwise as formatted text.
    if (numericValue(a, &x) && numericValue(b, &y)) return x == y;
    return formatValue(a) == formatValue(b);
}

// A data band and what prints around it: its header, its groups with their footers, its footer, and the
// data bands nested in it (detail under master, subdetail under detail).
struct DataNode {
    const Band* band = nullptr;
    const Band* header = nullptr;
    const Band* footer = nullptr;
    QVector<const Band*> groups;        // group headers, outermost first
    QVector<const Band*> groupFooters;  // [i] closes groups[i]; nullptr when it has none
    QVector<DataNode*> details;
};

// One layout pass. It works on its own copy of the datasets, so moving their current rows leaves
// the Report untouched; totalPages is 0 in a first pass, when the count is not yet known.
class LayoutEngine : public ExpressionContext {
  public:
    LayoutEngine(const Report& r, int totalPages) : r_(r), totalPages_(totalPages), datasets_(r.datasets_) {
        readVariables();
    }

    PreparedReport run() {
        checkScripts();
        try {
            for (const Page& p : r_.tpl_.pages) layoutPage(p);
        } catch (const TooManyPages&) {
            const QString file = QFileInfo(r_.fileName_).fileName();
            out_.refusal =
                (file.isEmpty() ? QStringLiteral("报表") : QStringLiteral("报表格式“%1”").arg(file)) +
                QStringLiteral("排出的页数超过了 %1 页，没有打印。请检查报表格式和要打印的数据。")
                    .arg(TemplateLimits::kMaxPreparedPages);
            notice(out_.refusal);
            // Also what prepare checks to stop adding copies.
            out_.pages.clear();  // a part of the report is never printed as if it were the whole
        }
        return std::move(out_);
    }

    // --- ExpressionContext -----------------------------------------------------------------------
    std::optional<QVariant> field(const QString& ds, const QString& f) override {
        // An empty dataset answers any field with an empty value when it lists no fields, or when
        // the field is one of them; an unknown field on an empty dataset falls through to value,
        // which gives none.
        ReportDataset* d = find(ds);
        if (!d) return std::nullopt;
        if (d->rows.isEmpty() && (d->fields.isEmpty() || d->value(0, f))) return QVariant();
        return d->value(d->currentRow, f);
    }

    std::optional<QVariant> variable(const QString& raw) override {
        QString n = raw.trimmed().toLower();
        // A trailing '#' is dropped, so "Page#" and "page" are the same variable.
        if (n.endsWith(QLatin1Char('#'))) n.chop(1);
        if (n == QLatin1String("line")) return line_;
        if (n == QLatin1String("page")) return pageNo_;
        // In the first pass the total is the current page number.
        if (n == QLatin1String("totalpages")) return totalPages_ > 0 ? totalPages_ : pageNo_;
        if (n == QLatin1String("date")) return data::today();
        if (n == QLatin1String("time")) return data::now().time();
        if (n == QLatin1String("now")) return data::now();
        return reportVariable(raw.trimmed().toLower());
    }

    std::optional<QVariant> aggregate(const QString& fn, const Expr& arg, const QString& bandName,
                                      int flags) override {
        // The band is found among the data bands of the current template page by name, regardless
        // of case; the last match wins.
        const Band* band = nullptr;
        for (const DataNode& n : nodes_)
            if (n.band->name.compare(bandName, Qt::CaseInsensitive) == 0) band = n.band;
        if (!band) return std::nullopt;
        // Page header and footer total the rows on this page; flag 2 keeps a running total. A footer
        // totals the rows of its band's run, a group footer those of its group (scope_).
        const bool perPage =
            (currentKind_ == BandKind::PageFooter || currentKind_ == BandKind::PageHeader) && !(flags & 2);
        ReportDataset* d = find(band->dataSetName);
        // The dataset's current row and line are moved to each printed row so the argument
        // evaluates as on that row, then set back.
        const int savedRow = d ? d->currentRow : 0;
        const int savedLine = line_;
        qint64 count = 0;
        data::Money sum;
        std::optional<QVariant> best;
        const QVector<Printed> rows = printed_.value(band);
        const bool footer = currentKind_ == BandKind::Footer || currentKind_ == BandKind::GroupFooter;
        // The scope holds how many rows of the band had printed when the run or group began: a
        // group footer after rows 1..12 with the group opened at row 8 totals only rows 8..12.
        const int from = scope_ && footer ? int(scope_->value(band, 0)) : 0;
        for (int k = from; k < rows.size(); ++k) {
            const Printed& p = rows[k];
            if (perPage && p.page != pageNo_) continue;
            if (d) d->currentRow = p.row;
            line_ = p.line;
            ++count;
            if (!arg) continue;
            const QVariant v = evaluate(arg, *this);
            // Sums build up in data::Money and become a double only at the end; AVG divides by
            // every row counted, including those whose value is empty.
            if (fn == QLatin1String("SUM") || fn == QLatin1String("AVG")) {
                sum += data::Money::fromVariant(v);
            } else if (fn == QLatin1String("MIN") || fn == QLatin1String("MAX")) {
                double x = 0, y = 0;
                // Empty values never become a minimum or maximum, and a value that is not numeric
                // never replaces the one found first.
                if (!v.isValid() || v.isNull()) continue;
                if (!best)
                    best = v;
                else if (numericValue(v, &x) && numericValue(*best, &y) &&
                         (fn == QLatin1String("MIN") ? x < y : x > y))
                    best = v;
            }
        }
        if (d) d->currentRow = savedRow;
        line_ = savedLine;
        if (fn == QLatin1String("COUNT")) return QVariant(count);
        if (fn == QLatin1String("SUM")) return sum.toDouble();
        if (fn == QLatin1String("AVG")) return count ? sum.toDouble() / double(count) : 0.0;
        // MIN or MAX with no values gives 0; an unknown function name gives the same.
        return best ? *best : QVariant(0);
    }

    void unknown(const QString& what) override { notice(QStringLiteral("无法计算：%1").arg(what)); }

  private:
    struct Printed {
        // The page a data row printed on, its row in the dataset and its 1-based line within the
        // run.
        int page, row, line;
    };
    // Where the rows of each data band stood when a run or a group began (printed_ sizes).
    using Scope = QHash<const Band*, qsizetype>;
    // Thrown by startPage when one more page would pass TemplateLimits::kMaxPreparedPages.
    struct TooManyPages {};

    // An object as it prints in its band: its text, and its place in units relative to the band once
    // memos have stretched, objects below them have moved and memos have taken the width of their text.
    struct Placed {
        QString text;
        QList<TextRun> runs;
        double left = 0, top = 0, width = 0, height = 0;
    };
    struct Arranged {
        QVector<Placed> objects;  // one per object of the band
        double height = 0;        // units
    };

    void notice(const QString& n) {
        // Each message is kept once, in the order first seen.
        if (!out_.notices.contains(n)) out_.notices.append(n);
    }

    ReportDataset* find(const QString& name) {
        // The name is trimmed and matched regardless of case; pointers stay valid as datasets_ is
        // not resized after construction.
        for (ReportDataset& d : datasets_)
            if (d.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return &d;
        return nullptr;
    }

    // --- the report's variables ------------------------------------------------------------------
    // <Variables><item Name="..." Value="expression"/></Variables>; names that start with a blank are
    // the categories the variables are listed under.
    void readVariables() {
        // Variables are read from the template's nodes before the pages; a later variable of the
        // same lower-case name replaces an earlier one.
        for (const XmlNode& n : r_.tpl_.beforePages) {
            if (n.name != QLatin1String("Variables")) continue;
            for (const XmlNode& item : n.children) {
                QString name, value;
                for (const Attribute& a : item.attributes) {
                    if (a.first == QLatin1String("Name")) name = a.second;
                    if (a.first == QLatin1String("Value")) value = a.second;
                }
                if (name.isEmpty() || name.startsWith(QLatin1Char(' '))) continue;
                variables_.insert(name.trimmed().toLower(), value);
            }
        }
    }

    std::optional<QVariant> reportVariable(const QString& key) {
        auto it = variables_.constFind(key);
        // A variable already being evaluated gives no value, so A = [A] + 1 stops at the inner A
        // instead of recursing forever.
        if (it == variables_.constEnd() || evaluating_.contains(key)) return std::nullopt;
        const QString value = it->trimmed();
        if (value.isEmpty()) return QVariant(QString());
        const Expr e = parseExpression(value);
        // An empty value is an empty string, and one that does not parse as an expression is
        // printed as its text.
        if (!e) return QVariant(value);  // not an expression: the text itself
        evaluating_.insert(key);
        const QVariant v = evaluate(e, *this);
        evaluating_.remove(key);
        return v;
    }

    void checkScripts() {
        // Matches a script that is blank or only "begin end" with an optional dot, in any case.
        static const QRegularExpression empty(QStringLiteral("^\\s*(begin\\s*end\\.?)?\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption);
        // Scripts are never run; a non-empty script or any non-blank On... attribute on a page,
        // band or object only adds the notice.
        bool script = !empty.match(r_.tpl_.rootAttribute(QStringLiteral("ScriptText.Text"))).hasMatch();
        auto hasEvents = [](const Attributes& a) {
            return std::any_of(a.begin(), a.end(), [](const Attribute& x) {
                return x.first.startsWith(QLatin1String("On")) && !x.second.trimmed().isEmpty();
            });
        };
        for (const Page& p : r_.tpl_.pages) {
            script = script || hasEvents(p.extra);
            for (const Band& b : p.bands) {
                script = script || hasEvents(b.extra);
                for (const ReportObject& o : b.objects) script = script || hasEvents(o.extra);
            }
        }
        if (script) notice(QStringLiteral("模板中的脚本没有运行，按模板中保存的属性排版。"));
    }

    // --- pages ---------------------------------------------------------------------------------------
    void layoutPage(const Page& p) {
        // The page's own font is resolved first; bands and objects resolve theirs from it.
        page_ = &p;
        pageFont_ = resolveFont(ResolvedFont{}, p.font, std::nullopt);
        endless_ = p.extra.contains(Attribute{QStringLiteral("EndlessHeight"), QStringLiteral("True")});
        nodes_.clear();
        QVector<DataNode*> roots;
        QVector<const Band*> titles, pageHeaders, summaries, flow;
        pageFooters_.clear();
        for (const Band& b : p.bands) {
            if (b.kind == BandKind::Unknown)
                notice(QStringLiteral("不支持的报表带 %1（%2），没有打印。").arg(b.raw.name, b.name));
            // Hidden headers and footers still belong to their data band: a hidden group header still
            // groups the rows (for the subtotals of a group footer), a hidden footer still closes its band.
            const bool placeHolder = b.kind == BandKind::Header || b.kind == BandKind::Footer ||
                                     b.kind == BandKind::GroupHeader || b.kind == BandKind::GroupFooter;
            // Other hidden bands are left out entirely, as are band kinds listed in no case below.
            if (!b.visible && !placeHolder) continue;
            switch (b.kind) {
                case BandKind::ReportTitle:
                    titles.append(&b);
                    break;
                case BandKind::PageHeader:
                    pageHeaders.append(&b);
                    break;
                case BandKind::ReportSummary:
                    summaries.append(&b);
                    break;
                case BandKind::PageFooter:
                    pageFooters_.append(&b);
                    break;
                case BandKind::Header:
                case BandKind::Footer:
                case BandKind::GroupHeader:
                case BandKind::GroupFooter:
                case BandKind::MasterData:
                case BandKind::DetailData:
                case BandKind::SubdetailData:
                    flow.append(&b);
                    break;
                default:
                    break;
            }
        }
        auto byTop = [](const Band* a, const Band* b) { return a->top < b->top; };
        // The stable sort keeps template order for bands with the same top.
        for (auto* list : {&titles, &pageHeaders, &summaries, &pageFooters_, &flow})
            std::stable_sort(list->begin(), list->end(), byTop);

        // From the top down: headers and group headers belong to the data band below them; a detail
        // band to the master above it; a footer (group footer) closes the deepest data band above it
        // that has none yet (the innermost group still open).
        const Band* header = nullptr;
        QVector<const Band*> groups;
        QVector<DataNode*> path;  // the last data band of each level
        for (const Band* b : flow) {
            switch (b->kind) {
                case BandKind::Header:
                    header = b;
                    break;
                case BandKind::GroupHeader:
                    groups.append(b);
                    break;
                case BandKind::GroupFooter:
                case BandKind::Footer: {
                    // A Footer goes to the deepest data band still without one; a GroupFooter
                    // closes the innermost group still open of the deepest data band that has one.
                    // With groups G1 and G2 on a master, the first group footer below closes G2
                    // and the second G1. A footer that finds no place is not printed.
                    bool placed = false;
                    for (int i = int(path.size()) - 1; i >= 0 && !placed; --i) {
                        DataNode* n = path[i];
                        if (b->kind == BandKind::Footer) {
                            if (!n->footer) n->footer = b, placed = true;
                            continue;
                        }
                        for (int g = int(n->groups.size()) - 1; g >= 0 && !placed; --g)
                            if (!n->groupFooters[g]) n->groupFooters[g] = b, placed = true;
                    }
                    break;
                }
                default: {  // a data band
                    // nodes_ is a deque, so adding a node leaves the pointers in path and details
                    // valid.
                    nodes_.push_back(DataNode{});
                    DataNode* n = &nodes_.back();
                    n->band = b;
                    n->header = header;
                    n->groups = groups;
                    n->groupFooters.fill(nullptr, groups.size());
                    header = nullptr;
                    groups.clear();
                    // A data band can be at most one level below the last one, so a detail with no
                    // master above becomes a root, and a subdetail right under a master becomes
                    // its detail. Resizing path drops the deeper levels of the previous chain.
                    const int level = std::min(dataLevel(b->kind), int(path.size()));
                    path.resize(level);
                    if (level == 0)
                        roots.append(n);
                    else
                        path.last()->details.append(n);
                    path.append(n);
                }
            }
        }
        pageHeaders_ = pageHeaders;
        titles_ = titles;

        footerReserve_ = 0;
        // Every page footer's height is reserved on every page, including footers that skip the
        // first or last page.
        for (const Band* f : pageFooters_) footerReserve_ += unitsToMm(f->height);
        firstPageOfTemplate_ = true;
        startPage();

        for (DataNode* n : roots) layoutData(*n);
        for (const Band* s : summaries) {
            currentKind_ = s->kind;
            placeBand(*s);
        }
        // The last page of each template page gets footers with last set, so printOnLastPage
        // applies to it.
        finishPage(true);
    }

    void startPage() {
        // Thrown before the page is added, so the count never goes past the limit.
        if (out_.pages.size() >= TemplateLimits::kMaxPreparedPages) throw TooManyPages{};
        PreparedPage pg;
        pg.paperSize = QSizeF(page_->paperWidth, page_->paperHeight);
        pg.margins = QMarginsF(page_->leftMargin, page_->topMargin, page_->rightMargin, page_->bottomMargin);
        pg.landscape = page_->landscape;
        out_.pages.append(pg);
        // pageNo_ counts on across template pages, so Page and printOnFirstPage refer to the whole
        // report.
        ++pageNo_;
        y_ = page_->topMargin;
        // A page of endless height grows with what it holds, up to the longest paper there is.
        limit_ = (endless_ ? TemplateLimits::kMaxPaperMm : page_->paperHeight) - page_->bottomMargin -
                 footerReserve_;
        rowsOnPage_ = 0;
        dataOnPage_ = false;
        if (firstPageOfTemplate_) {
            firstPageOfTemplate_ = false;
            if (!page_->objects.isEmpty()) {
                // Objects straight on the page: one band at the top of the first page.
                Band loose;
                loose.name = page_->name;
                loose.objects = page_->objects;
                for (const ReportObject& o : loose.objects)
                    loose.height = std::max(loose.height, o.top + o.height);
                currentKind_ = BandKind::ReportTitle;
                emitBand(loose, y_, pageFont_);
                y_ += unitsToMm(loose.height);
            }
            for (const Band* t : titles_) {
                currentKind_ = t->kind;
                emitChain(*t);
            }
        }
        for (const Band* h : pageHeaders_) {
            if (pageNo_ == 1 && !h->printOnFirstPage) continue;
            currentKind_ = h->kind;
            emitChain(*h);
        }
        // Headers and group headers of the rows going on (ReprintOnNewPage) stand above them again.
        for (const Band* h : std::as_const(reprint_)) {
            currentKind_ = h->kind;
            const double height = bandHeight(*h);
            emitBand(*h, y_, bandFont(*h));
            y_ += height;
        }
    }

    void reprintOnNewPage(const Band& b) {
        if (b.visible && b.extraValue(QStringLiteral("ReprintOnNewPage")) == QLatin1String("True"))
            reprint_.append(&b);
    }

    void finishPage(bool last) {
        double bottom = page_->paperHeight;
        if (endless_) {
            // An endless page's paper becomes as tall as what was placed plus the footers and the
            // bottom margin, and never shorter than the template's paper.
            bottom = std::max(bottom, y_ + footerReserve_ + page_->bottomMargin);
            out_.pages.last().paperSize.setHeight(bottom);
        }
        double y = bottom - page_->bottomMargin - footerReserve_;
        for (const Band* f : pageFooters_) {
            const bool skip = (pageNo_ == 1 && !f->printOnFirstPage) || (last && !f->printOnLastPage);
            currentKind_ = f->kind;
            // A skipped footer still takes its slot, so the footers after it stay where they would
            // be.
            if (!skip) emitBand(*f, y, bandFont(*f));
            y += unitsToMm(f->height);
        }
    }

    // The band about to be placed is evaluated as its own kind again afterwards, not as the page
    // footer and header printed in between.
    void newPage() {
        const BandKind kind = currentKind_;
        // A line of columns is closed first so its height counts on this page.
        endColumnLine();
        finishPage(false);
        startPage();
        currentKind_ = kind;
    }

    bool fits(double h) const { return y_ + h <= limit_ + kFitTolerance; }

    // Places a band below the last one, on a new page when it does not fit (unless the page is still
    // empty, so a band taller than the page cannot loop forever).
    // onPage runs once the band's page is known, before its objects are evaluated.
    void placeBand(const Band& b, const std::function<void()>& onPage = {}) {
        endColumnLine();
        if (!b.visible) return;
        const double h = bandHeight(b);
        // A band that does not fit breaks the page only when the page already holds data, so a
        // band taller than the page prints once rather than opening pages forever.
        if (!fits(h) && dataOnPage_) newPage();
        // Rows are recorded here, after any page break, so printed_ holds the page the row really
        // landed on.
        if (onPage) onPage();
        emitBand(b, y_, bandFont(b));
        y_ += h;
        dataOnPage_ = true;
    }

    // A band and the chain of children it names (fill-to-N children are handled by their data band).
    void emitChain(const Band& b) {
        // Titles and page headers go through here, with no fit check; the seen set ends a chain of
        // children that names itself again.
        const double h = bandHeight(b);
        emitBand(b, y_, bandFont(b));
        y_ += h;
        QSet<const Band*> seen{&b};
        for (const Band* c = child(b); c && !seen.contains(c) && c->toNRows == 0; c = child(*c)) {
            seen.insert(c);
            const double ch = bandHeight(*c);
            emitBand(*c, y_, bandFont(*c));
            y_ += ch;
        }
    }

    const Band* child(const Band& b) const {
        if (b.child.isEmpty()) return nullptr;
        // Only visible child bands of the current template page are found, by name regardless of
        // case.
        for (const Band& c : page_->bands)
            if (c.kind == BandKind::Child && c.visible && c.name.compare(b.child, Qt::CaseInsensitive) == 0)
                return &c;
        return nullptr;
    }

    Scope scopeNow() const {
        Scope s;
        for (auto it = printed_.constBegin(); it != printed_.constEnd(); ++it) s.insert(it.key(), it->size());
        return s;
    }

    // The rows a data band prints: all rows of its dataset, or those whose key fields equal the master
    // row's (ReportDataset::master), or RowCount times without a dataset.
    QVector<int> rowsOf(const Band& m, ReportDataset** dataset) {
        QVector<int> rows;
        *dataset = nullptr;
        if (m.dataSetName.isEmpty()) {
            // Without a dataset the band prints RowCount times, with nothing to read; zero or
            // negative prints none.
            for (int i = 0; i < m.rowCount; ++i) rows.append(i);
            return rows;
        }
        // A missing dataset gives no rows and a notice.
        ReportDataset* d = find(m.dataSetName);
        if (!d) {
            notice(QStringLiteral("没有提供数据集 %1，报表带 %2 没有打印数据。").arg(m.dataSetName, m.name));
            return rows;
        }
        *dataset = d;
        const ReportDataset* master = d->master.isEmpty() ? nullptr : find(d->master);
        // When the master dataset is missing, every row prints unfiltered.
        if (!d->master.isEmpty() && !master)
            notice(QStringLiteral("没有提供数据集 %1 的主数据集 %2。").arg(d->name, d->master));
        for (int i = 0; i < d->rows.size(); ++i) {
            bool match = true;
            // The master's current row decides the filter, so callers must stand the master on its
            // row first.
            if (master)
                for (const auto& [detailField, masterField] : d->masterFields)
                    match = match &&
                            sameValue(d->value(i, detailField).value_or(QVariant()),
                                      master->value(master->currentRow, masterField).value_or(QVariant()));
            if (match) rows.append(i);
        }
        return rows;
    }

    // The value of a group's condition for the current row: an expression, with or without brackets.
    QString groupValue(const Band& g) {
        // Each condition is parsed once and cached, a failed parse too, so its notice comes once.
        // "[Orders.Customer]" is read as Orders.Customer; an empty or failed condition gives an
        // empty value, and that group never changes.
        auto it = conditions_.constFind(&g);
        if (it == conditions_.constEnd()) {
            QString c = g.extraValue(QStringLiteral("Condition")).trimmed();
            if (c.startsWith(QLatin1Char('[')) && c.endsWith(QLatin1Char(']'))) c = c.mid(1, c.size() - 2);
            QString error;
            Expr e = c.isEmpty() ? Expr() : parseExpression(c, &error);
            if (!c.isEmpty() && !e) notice(QStringLiteral("分组条件 %1 无法计算（%2）").arg(c, error));
            it = conditions_.insert(&g, e);
        }
        return *it ? formatValue(evaluate(*it, *this)) : QString();
    }

    void layoutData(const DataNode& n) {
        const Band& m = *n.band;
        ReportDataset* d = nullptr;
        QVector<int> rows = rowsOf(m, &d);
        // Standing the master on each row lets rowsOf filter the details by it; the master's row
        // is set back afterwards.
        if (d && !n.details.isEmpty() &&
            m.extraValue(QStringLiteral("PrintIfDetailEmpty")) != QLatin1String("True")) {
            // A master row none of whose details has rows is left out.
            const int saved = d->currentRow;
            QVector<int> kept;
            for (int i : std::as_const(rows)) {
                d->currentRow = i;
                ReportDataset* detail = nullptr;
                if (std::any_of(n.details.begin(), n.details.end(),
                                [&](const DataNode* c) { return !rowsOf(*c->band, &detail).isEmpty(); }))
                    kept.append(i);
            }
            d->currentRow = saved;
            rows = kept;
        }
        const Band* fill = nullptr;
        QVector<const Band*> perRow;
        QSet<const Band*> seen{&m};
        // Children after the band print with each row until the first one that fills rows, which
        // prints once after the data instead.
        for (const Band* c = child(m); c && !seen.contains(c); c = child(*c)) {
            seen.insert(c);
            if (c->toNRows > 0 || c->toNRowsMode == QLatin1String("rmTillPageEnds")) {
                fill = c;
                break;
            }
            perRow.append(c);
        }
        const int savedRow = d ? d->currentRow : 0;
        rowsOnPage_ = 0;
        // The footer's totals start from the rows printed before this run, so an earlier run of
        // the same band is not counted.
        const Scope runScope = scopeNow();
        if (n.header && !rows.isEmpty()) {
            currentKind_ = n.header->kind;
            placeBand(*n.header);
            reprintOnNewPage(*n.header);
        }
        QVector<Scope> groupScopes(n.groups.size());
        QStringList groupValues;
        auto standOn = [&](int idx) {
            if (d) d->currentRow = rows[idx];
            // line_ is 1-based within this run.
            line_ = idx + 1;
        };
        auto closeGroups = [&](int from) {
            // Innermost groups close first, down to from, and stop being reprinted.
            for (int k = int(n.groups.size()) - 1; k >= from; --k) {
                reprint_.removeAll(n.groups[k]);
                if (!n.groupFooters[k]) continue;
                currentKind_ = BandKind::GroupFooter;
                scope_ = &groupScopes[k];
                placeBand(*n.groupFooters[k]);
                scope_ = nullptr;
            }
        };
        columns_ = std::max(1, m.extraValue(QStringLiteral("Columns")).toInt());
        for (int idx = 0; idx < rows.size(); ++idx) {
            const int i = rows[idx];
            standOn(idx);
            if (!n.groups.isEmpty()) {
                QStringList values;
                for (const Band* g : n.groups) values.append(groupValue(*g));
                int changed = 0;
                if (idx > 0) {
                    while (changed < values.size() && values[changed] == groupValues[changed]) ++changed;
                    if (changed < values.size()) {
                        standOn(idx - 1);  // a group's footer stands on its last row
                        closeGroups(changed);
                        standOn(idx);
                    }
                }
                for (int k = changed; k < n.groups.size(); ++k) {
                    // A group that starts a new page does so except before the run's first row.
                    if (idx > 0 && n.groups[k]->startNewPage) newPage();
                    groupScopes[k] = scopeNow();
                    currentKind_ = BandKind::GroupHeader;
                    placeBand(*n.groups[k]);
                    reprintOnNewPage(*n.groups[k]);
                }
                groupValues = values;
            }
            currentKind_ = m.kind;
            if (m.startNewPage && idx > 0) newPage();
            // The row counts in its own aggregates (a running total includes it); a new page sets
            // rowsOnPage_ back to 0.
            placeRow(m, perRow, [&] { printed_[&m].append({pageNo_, i, line_}); });
            ++rowsOnPage_;
            if (!n.details.isEmpty()) {
                endColumnLine();
                const int page = pageNo_, onPage = rowsOnPage_;
                // Details run after their master row; they reset column state and line_, so
                // rowsOnPage_, columns_ and the row are put back afterwards, rowsOnPage_ being 0
                // when the details moved to a new page.
                for (const DataNode* c : n.details) layoutData(*c);
                rowsOnPage_ = pageNo_ == page ? onPage : 0;
                columns_ = std::max(1, m.extraValue(QStringLiteral("Columns")).toInt());
                standOn(idx);
            }
        }
        endColumnLine();
        // Columns end with the run, so following bands print across the full width again.
        columns_ = 1;
        if (n.header) reprint_.removeAll(n.header);
        // Groups and the footer close only when a row printed; fill rows come between groups and
        // footer.
        if (!rows.isEmpty()) closeGroups(0);
        if (fill) fillRows(*fill);
        if (n.footer && !rows.isEmpty()) {
            currentKind_ = n.footer->kind;
            scope_ = &runScope;
            placeBand(*n.footer);
            scope_ = nullptr;
        }
        if (d) d->currentRow = savedRow;
    }

    // One row of a data band and its per-row children; with Columns, rows stand side by side, across
    // and then down, each column ColumnWidth wide (the band's width shared out when none is given) with
    // ColumnGap between them.
    void placeRow(const Band& m, const QVector<const Band*>& perRow, const std::function<void()>& onPage) {
        // Example: a band 600 units wide with 3 columns and no ColumnWidth gives columns 200 units
        // wide, each shifted by its width plus the gap.
        if (columns_ <= 1) {
            placeBand(m, onPage);
            for (const Band* c : perRow) {
                currentKind_ = c->kind;
                placeBand(*c);
            }
            return;
        }
        const double width =
            std::max(0.0, parseFr3Number(m.extraValue(QStringLiteral("ColumnWidth"))).value_or(0));
        const double columnWidth = unitsToMm(width > 0 ? width : m.width / columns_);
        const double gap = unitsToMm(parseFr3Number(m.extraValue(QStringLiteral("ColumnGap"))).value_or(0));
        double h = bandHeight(m);
        for (const Band* c : perRow) h += bandHeight(*c);
        // The first row of a line checks that the tallest row of the band and its children fits;
        // later rows of the line share its top.
        if (column_ == 0) {
            if (!fits(h) && dataOnPage_) newPage();
            lineTop_ = y_;
            lineHeight_ = 0;
        }
        if (onPage) onPage();
        const double dx = column_ * (columnWidth + gap);
        double y = lineTop_;
        currentKind_ = m.kind;
        const double mh = bandHeight(m);
        emitBand(m, y, bandFont(m), dx);
        y += mh;
        for (const Band* c : perRow) {
            currentKind_ = c->kind;
            const double ch = bandHeight(*c);
            emitBand(*c, y, bandFont(*c), dx);
            y += ch;
        }
        dataOnPage_ = true;
        lineHeight_ = std::max(lineHeight_, y - lineTop_);
        // y_ stays at the line's top until endColumnLine moves it below the tallest cell.
        y_ = lineTop_;  // the line's bottom is reached when it ends
        if (++column_ >= columns_) endColumnLine();
    }

    // Ends a line of columns that holds rows: what follows stands below its tallest cell.
    void endColumnLine() {
        if (column_ == 0) return;
        y_ = lineTop_ + lineHeight_;
        column_ = 0;
        lineHeight_ = 0;
    }

    // Prints the empty rows that fill a page after the data (fr3.md's reading of ToNRows).
    void fillRows(const Band& c) {
        currentKind_ = c.kind;
        const double h = bandHeight(c);
        if (h <= 0) {  // rows of no height would never fill the page
            notice(QStringLiteral("报表带 %1 没有高度，没有用它补足空行。").arg(c.name));
            return;
        }
        // rmAddToCount adds toNRows rows after the data and may break pages like any band.
        if (c.toNRowsMode == QLatin1String("rmAddToCount")) {
            for (int i = 0; i < c.toNRows; ++i) placeBand(c);
            return;
        }
        // Otherwise rows are added until this page holds toNRows data rows, or until it is full
        // for rmTillPageEnds, never breaking a page: with toNRows 10 and 7 rows on the page, 3
        // blank rows follow if they fit.
        const bool tillEnd = c.toNRowsMode == QLatin1String("rmTillPageEnds");
        int onPage = rowsOnPage_;
        while ((tillEnd || onPage < c.toNRows) && fits(h)) {
            emitBand(c, y_, bandFont(c));
            y_ += h;
            ++onPage;
            dataOnPage_ = true;
        }
    }

    ResolvedFont bandFont(const Band& b) const { return resolveFont(pageFont_, b.font, b.parentFont); }

    // The band's height; a Stretched band grows to the text of memos that stretch (StretchMode) and to
    // the objects they push down.
    double bandHeight(const Band& b) {
        // A stretched band's height comes from a full arrange, which evaluates its texts, so
        // expressions run once to measure and again to emit.
        return unitsToMm(b.stretched ? arrange(b, bandFont(b)).height : b.height);
    }

    static double textHeightUnits(const ReportObject& o, double width, const QString& text,
                                  const ResolvedFont& f) {
        // Metrics are at the font's dpi; scale turns pixels into units at 96 per inch, so at 144
        // dpi a 30-pixel line is 20 units.
        const QFontMetricsF fm(qfontFor(f));  // at the screen's dpi: scale to 96 dpi units
        const double scale = 96.0 / fm.fontDpi();
        const double w = (width - 2 * o.gapX) / scale;
        // The gaps come off the width and are added to the height; the width is at least one pixel
        // so an empty box still measures.
        const QRectF r = fm.boundingRect(QRectF(0, 0, std::max(1.0, w), 1e6), Qt::TextWordWrap, text);
        return r.height() * scale + 2 * o.gapY;
    }

    static double textWidthUnits(const ReportObject& o, const QString& text, const ResolvedFont& f) {
        const QFontMetricsF fm(qfontFor(f));
        const double scale = 96.0 / fm.fontDpi();
        double w = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) w = std::max(w, fm.horizontalAdvance(line));
        return w * scale + 2 * o.gapX;
    }

    // The widest line of runs of several fonts.
    static double runsWidthUnits(const ReportObject& o, const QList<TextRun>& runs) {
        double widest = 0, line = 0;
        for (const TextRun& run : runs) {
            const QFontMetricsF fm(qfontFor(run.font));
            const double scale = 96.0 / fm.fontDpi();
            const QStringList parts = run.text.split(QLatin1Char('\n'));
            for (int k = 0; k < parts.size(); ++k) {
                // A newline inside a run ends a line, and widths of runs on one line add up:
                // "ab\nc" then "de" measures "ab" and "cde".
                if (k > 0) widest = std::max(widest, line), line = 0;
                line += fm.horizontalAdvance(parts[k]) * scale;
            }
        }
        return std::max(widest, line) + 2 * o.gapX;
    }

    QString memoText(const ReportObject& o) {
        // A filled-in text is used as given; otherwise expressions are expanded unless
        // AllowExpressions is False.
        auto filled = r_.texts_.constFind(o.name.toLower());
        QString t = filled != r_.texts_.constEnd() ? *filled
                    : o.kind == ObjectKind::RichText
                        ? rtfToPlainText(richTextOfPropData(o.extraValue(QStringLiteral("PropData"))))
                        : o.text;
        if (filled == r_.texts_.constEnd() && o.extraValue(QStringLiteral("AllowExpressions"),
                                                           QStringLiteral("True")) != QLatin1String("False"))
            t = expandText(t, *this, o.displayFormat, o.hideZeros);
        t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        return t;
    }

    Arranged arrange(const Band& b, const ResolvedFont& bf) {
        Arranged a;
        a.height = b.height;
        a.objects.resize(b.objects.size());
        QVector<double> grown(b.objects.size(), 0.0);
        QVector<int> order;
        for (int j = 0; j < b.objects.size(); ++j) {
            const ReportObject& o = b.objects[j];
            Placed& p = a.objects[j];
            p.left = o.left, p.top = o.top, p.width = o.width, p.height = o.height;
            // Hidden and unknown objects keep their template place but are left out of measuring
            // and moving.
            if (!o.visible || o.kind == ObjectKind::Unknown) continue;
            order.append(j);
            if (!isMemo(o) && o.kind != ObjectKind::RichText) continue;
            const ResolvedFont f = resolveFont(bf, o.font, o.parentFont);
            p.text = memoText(o);
            if (isMemo(o) && o.extraValue(QStringLiteral("AllowHTMLTags")) == QLatin1String("True")) {
                p.runs = parseHtmlTags(p.text, f);
                // With HTML tags the runs carry the styles and text becomes their plain text,
                // which the measuring below uses.
                p.text = plainTextOf(p.runs);
            }
            if (isMemo(o) && o.autoWidth) {
                const double w = p.runs.isEmpty() ? textWidthUnits(o, p.text, f) : runsWidthUnits(o, p.runs);
                // Right alignment keeps the right edge: width 100 with text 60 moves left by 40;
                // Center by 20.
                if (o.hAlign == HAlign::Right)
                    p.left += p.width - w;
                else if (o.hAlign == HAlign::Center)
                    p.left += (p.width - w) / 2;
                p.width = w;
            }
            const QString mode = o.extraValue(QStringLiteral("StretchMode"), QStringLiteral("smDontStretch"));
            // Every stretching memo can raise the band's height to its top plus the text it needs;
            // grown records how much it outgrew its own box, and smActualHeight also makes the
            // object that tall.
            if (b.stretched && mode != QLatin1String("smDontStretch")) {
                const double need = textHeightUnits(o, p.width, p.text, f);
                a.height = std::max(a.height, o.top + need);
                grown[j] = std::max(0.0, need - o.height);
                if (mode == QLatin1String("smActualHeight")) p.height = std::max(p.height, need);
            }
        }
        if (!b.stretched) return a;
        // Objects below one that grew move down (ShiftMode), from the top down so that moves add up.
        std::stable_sort(order.begin(), order.end(),
                         [&](int x, int y) { return b.objects[x].top < b.objects[y].top; });
        QVector<double> shift(b.objects.size(), 0.0);
        for (int oi = 0; oi < order.size(); ++oi) {
            const int j = order[oi];
            const ReportObject& o = b.objects[j];
            const QString mode = o.extraValue(QStringLiteral("ShiftMode"), QStringLiteral("smAlways"));
            if (mode == QLatin1String("smDontShift")) continue;
            for (int si = 0; si < oi; ++si) {
                const int s = order[si];
                const ReportObject& above = b.objects[s];
                // Only objects wholly below another one and overlapping it across are pushed.
                const bool below = above.top + above.height <= o.top + 1e-6;
                const bool across = above.left < o.left + o.width && o.left < above.left + above.width;
                if (!below || !across) continue;
                // An object above at 0, 20 high, that grew 15: one at 30 moves 15 with smAlways,
                // but only 5 with smWhenOverlapped.
                if (mode == QLatin1String("smWhenOverlapped"))
                    shift[j] = std::max(shift[j], above.top + shift[s] + above.height + grown[s] - o.top);
                else
                    shift[j] = std::max(shift[j], shift[s] + grown[s]);
            }
            if (shift[j] > 0) {
                a.objects[j].top += shift[j];
                a.height = std::max(a.height, a.objects[j].top + a.objects[j].height);
            }
        }
        for (int j : std::as_const(order))
            if (b.objects[j].extraValue(QStringLiteral("StretchMode")) == QLatin1String("smMaxHeight"))
                a.objects[j].height = a.height - a.objects[j].top;
        return a;
    }

    void emitBand(const Band& b, double top, const ResolvedFont& bf, double dx = 0) {
        const Arranged a = arrange(b, bf);
        PreparedPage& pg = out_.pages.last();
        // Column rows shift right by dx; the band's left is added to the page's left margin.
        const double x0 = page_->leftMargin + unitsToMm(b.left) + dx;
        for (int j = 0; j < b.objects.size(); ++j) {
            const ReportObject& o = b.objects[j];
            if (o.kind == ObjectKind::Unknown) {
                // Unknown objects get a notice each time the band prints; notice keeps one copy.
                notice(QStringLiteral("不支持的对象类型 %1（%2），没有打印。").arg(o.raw.name, o.name));
                continue;
            }
            if (!o.visible) continue;
            const Placed& p = a.objects[j];
            PreparedItem it = preparedItemFor(o, QPointF(x0 + unitsToMm(p.left), top + unitsToMm(p.top)),
                                              resolveFont(bf, o.font, o.parentFont));
            it.bandName = b.name;
            switch (o.kind) {
                case ObjectKind::Memo:
                case ObjectKind::SysMemo:
                case ObjectKind::RichText:
                    it.text = p.text;
                    it.runs = p.runs;
                    it.rect.setSize(QSizeF(unitsToMm(p.width), unitsToMm(p.height)));
                    // An object sized to its text is not wrapped.
                    if (o.autoWidth) it.wordWrap = false;
                    break;
                case ObjectKind::Picture: {
                    auto filled = r_.pictures_.constFind(o.name.toLower());
                    if (filled != r_.pictures_.constEnd()) it.image = *filled;
                    break;
                }
                case ObjectKind::Shape:
                    if (o.shape != QLatin1String("skRectangle") && o.shape != QLatin1String("skEllipse") &&
                        o.shape != QLatin1String("skRoundRectangle"))
                        notice(QStringLiteral("形状 %1（%2）按矩形打印。").arg(o.shape, o.name));
                    break;
                default:
                    break;
            }
            pg.items.append(std::move(it));
        }
    }

    const Report& r_;
    int totalPages_;
    QVector<ReportDataset> datasets_;
    PreparedReport out_;

    const Page* page_ = nullptr;
    ResolvedFont pageFont_;
    bool endless_ = false;
    std::deque<DataNode> nodes_;  // the data bands of the page (a deque: pointers to them stay valid)
    QVector<const Band*> titles_, pageHeaders_, pageFooters_;
    // Each row each data band printed, in order; aggregate totals from it.
    QHash<const Band*, QVector<Printed>> printed_;
    QHash<const Band*, Expr> conditions_;
    QVector<const Band*> reprint_;       // headers printed again at the top of each new page
    QHash<QString, QString> variables_;  // lower-case name -> expression
    QSet<QString> evaluating_;           // variables being evaluated (one that refers to itself stops)
    const Scope* scope_ = nullptr;       // where a footer's aggregates start
    // Millimetres: the next band's top, the lowest top a band may end at, and the height reserved
    // for page footers.
    double y_ = 0, limit_ = 0, footerReserve_ = 0;
    int columns_ = 1, column_ = 0;  // the data band's columns and the one the next row takes
    // Top and tallest cell of the line of columns being filled.
    double lineTop_ = 0, lineHeight_ = 0;
    int pageNo_ = 0;
    int line_ = 0;
    // Rows of the current data band on this page, for fill rows.
    int rowsOnPage_ = 0;
    // Whether the page holds a band that may be moved to a new page.
    bool dataOnPage_ = false;
    bool firstPageOfTemplate_ = true;
    BandKind currentKind_ = BandKind::ReportTitle;
};

PreparedReport Report::prepare() const {
    const TemplateSettings settings = readSettings(tpl_);
    if (settings.copyCaptions.isEmpty()) return prepareOne();
    // One whole note per copy, each numbering its own pages, with its caption.
    PreparedReport all;
    // Each copy sets its caption into the caption object (no caption shows when the template lacks
    // that memo), lays out on its own and adds its pages after the previous copy's; a refused copy
    // clears all pages and stops.
    for (const QString& caption : settings.copyCaptions) {
        Report copy(*this);
        copy.setText(QString::fromLatin1(kCopyCaptionObject), caption);
        PreparedReport one = copy.prepareOne();
        for (const QString& n : std::as_const(one.notices))
            if (!all.notices.contains(n)) all.notices.append(n);
        if (!one.refusal.isEmpty()) {
            all.refusal = one.refusal;
            all.pages.clear();
            break;
        }
        all.pages += one.pages;
    }
    all.settings = settings;
    return all;
}

PreparedReport Report::prepareOne() const {
    bool totals = false;
    // A second pass is needed when any object's text mentions TotalPages in any case; the first
    // pass's page count then gives the total.
    auto uses = [](const ReportObject& o) {
        return o.text.contains(QLatin1String("TotalPages"), Qt::CaseInsensitive);
    };
    for (const Page& p : tpl_.pages) {
        totals = totals || std::any_of(p.objects.begin(), p.objects.end(), uses);
        for (const Band& b : p.bands)
            totals = totals || std::any_of(b.objects.begin(), b.objects.end(), uses);
    }
    LayoutEngine first(*this, 0);
    PreparedReport r = first.run();
    if (totals && r.refusal.isEmpty()) {
        // Second pass: now the number of pages is known.
        LayoutEngine second(*this, r.pageCount());
        r = second.run();
    }
    r.settings = readSettings(tpl_);
    return r;
}

}  // namespace printing
