// Layout features of FR3 templates beyond the delivered note: groups with their conditions, master,
// detail and subdetail bands, footers only under printed rows, objects shifted below a stretched memo,
// memos as wide as their text, the report's variables, HTML tags in memos, rich text as plain text,
// columns on a data band, pages of endless height, and attribute bytes in the Windows-1252 code page.
// Each template here is a small file written for the test; the pages are checked by text and position.
#include "PdfWords.h"
#include "data/Environment.h"
#include "reportengine/Fr3.h"
#include "reportengine/Render.h"
#include "reportengine/Report.h"
#include "reportengine/TextMarkup.h"

#include <QtTest>

using namespace printing;

namespace {

// Helpers build FR3 templates as XML text from millimetre positions: u converts each length to
// report units, memo and band nest objects inside a band, and report wraps the bands in one 100 x
// 100 mm page. Each test passes the XML to load, which reads it and checks that writing it out and
// reading it back gives the same template. The test then hands datasets to the Report with
// setDataset and calls prepare, in that order. The resulting pages are checked through texts, item
// and near, by text, order and position in millimetres. Each test function gets its own
// EnvironmentOverride, created in init and destroyed in cleanup.
QString u(double mm) {
    return formatFr3Number(mmToUnits(mm));
}

// Escapes a value for use inside a double-quoted XML attribute, so texts may hold quotes, brackets
// and line breaks; for example a"b<c becomes a&#34;b&#60;c.
QString esc(const QString& s) {
    QString out = s;
    // The ampersand goes first; otherwise the ampersands of the entities added after it would be
    // escaped a second time.
    out.replace('&', "&#38;").replace('"', "&#34;").replace('<', "&#60;").replace('>', "&#62;");
    // A line break is written as a CR LF character pair, so one "\n" becomes two entities.
    return out.replace("\n", "&#13;&#10;");
}

// All values go through a single multi-argument arg call, which substitutes in one pass, so a text
// such as "[含税 #n%2.2f]" keeps its %2 instead of being replaced by the Left value.
QString memo(const QString& name, double leftMm, double topMm, double widthMm, double heightMm,
             const QString& text, const QString& attrs = {}) {
    return QString(
               "<TfrxMemoView Name=\"%1\" Left=\"%2\" Top=\"%3\" Width=\"%4\" Height=\"%5\" Text=\"%6\" %7/>")
        .arg(name, u(leftMm), u(topMm), u(widthMm), u(heightMm), esc(text), attrs);
}

// A band 80 mm wide with one memo of 60 x heightMm at its top left (when text is given).
QString band(const QString& kind, const QString& name, double topMm, double heightMm, const QString& attrs,
             const QString& text = {}) {
    // The default text is a null QString, which gives an empty band; passing "" still adds a memo,
    // with empty text, named after the band plus "m".
    const QString m = text.isNull() ? QString() : memo(name + "m", 0, 0, 60, heightMm, text);
    // The band's Height doubles as its memo's height, so a band that is given no text and a height
    // of 0 takes no room on the page.
    return QString("<%1 Name=\"%2\" Left=\"0\" Top=\"%3\" Width=\"%4\" Height=\"%5\" %6>%7</%1>")
        .arg(kind, name, u(topMm), u(80), u(heightMm), attrs, m);
}

// A report of one 100 x 100 mm page with 10 mm margins (80 mm to fill).
QByteArray report(const QString& bands, const QString& pageAttrs = {}, const QString& beforePages = {}) {
    // %1 takes the bands, %2 the extra page attributes such as EndlessHeight, and %3 any elements
    // placed before the page inside TfrxReport, such as the Variables list.
    return QString(
               "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n"
               "<TfrxReport Version=\"4.0\">%3<TfrxReportPage Name=\"Page1\" PaperWidth=\"100\" "
               "PaperHeight=\"100\" PaperSize=\"256\" LeftMargin=\"10\" RightMargin=\"10\" TopMargin=\"10\" "
               "BottomMargin=\"10\" %2>%1</TfrxReportPage></TfrxReport>")
        .arg(bands, pageAttrs, beforePages)
        .toUtf8();
}

// Any template that fails to read, or that changes on its way through writeFr3, aborts the whole
// test run through qFatal rather than failing a single test.
Report load(const QByteArray& bytes) {
    QString error;
    auto t = readFr3(bytes, &error);
    if (!t) qFatal("test template not read: %s", qPrintable(error));
    // What the designer saves of it reads back the same.
    if (!(readFr3(writeFr3(*t)) == t)) qFatal("test template does not survive writing");
    // The Report is built from a copy of the template that was read, so datasets are added
    // afterwards with setDataset.
    return Report(*t);
}

// Each row list is matched to fields by position and turned into a map from field name to value.
ReportDataset dataset(const QString& name, const QStringList& fields, const QList<QVariantList>& rows) {
    ReportDataset d;
    d.name = name;
    d.fields = fields;
    for (const QVariantList& r : rows) {
        QVariantMap m;
        // QList::value returns an empty QVariant for a missing index, so a row shorter than the
        // field list leaves the last fields empty instead of failing.
        for (int i = 0; i < fields.size(); ++i) m.insert(fields[i], r.value(i));
        d.rows.append(m);
    }
    return d;
}

// The page's non-empty texts from top to bottom, left to right.
QStringList texts(const PreparedPage& p) {
    // Texts that are empty are skipped, so bands without text, such as a group header of height 0,
    // add nothing to the list.
    QVector<const PreparedItem*> items;
    for (const PreparedItem* i : p.texts())
        if (!i->text.isEmpty()) items.append(i);
    // Items whose tops differ by at most 0.001 mm count as one line and are ordered by their left
    // edge; stable_sort keeps the page's own order for items whose positions are equal.
    std::stable_sort(items.begin(), items.end(), [](const PreparedItem* a, const PreparedItem* b) {
        if (qAbs(a->rect.top() - b->rect.top()) > 0.001) return a->rect.top() < b->rect.top();
        return a->rect.left() < b->rect.left();
    });
    QStringList out;
    for (const PreparedItem* i : items) out << i->text;
    return out;
}

// Returns the first item with this text and aborts the run if the page has none, so a missing text
// shows up as a fatal message instead of a null dereference.
const PreparedItem* item(const PreparedPage& p, const QString& text) {
    const auto found = p.findText(text);
    if (found.isEmpty()) qFatal("no text %s on the page", qPrintable(text));
    return found.first();
}

// The default tolerance of 0.001 mm absorbs rounding from the conversion between millimetres and
// report units.
bool near(double a, double b, double tolerance = 0.001) {
    return qAbs(a - b) <= tolerance;
}

// Row lists for this dataset give the four values in field order: region, category, name and
// amount.
ReportDataset sales(const QList<QVariantList>& rows) {
    return dataset("sales", {"地区", "类别", "名称", "金额"}, rows);
}

}  // namespace

class TstFr3Features : public QObject {
    Q_OBJECT
  private slots:
    // Each test function runs with a fresh override, which is released in cleanup before the next
    // test starts.
    void init() { env_ = std::make_unique<data::EnvironmentOverride>(); }
    void cleanup() { env_.reset(); }

    // --- groups ------------------------------------------------------------------------------------
    void groupsStartWhenTheConditionChanges_data() {
        QTest::addColumn<QString>("condition");
        // The same condition is given as a bare field, in angle brackets and in square brackets;
        // every form should produce the same groups.
        QTest::newRow("field") << "sales.\"类别\"";
        QTest::newRow("angle brackets") << "<sales.\"类别\">";
        QTest::newRow("square brackets") << "[sales.\"类别\"]";
    }
    void groupsStartWhenTheConditionChanges() {
        QFETCH(QString, condition);
        Report r = load(report(
            band("TfrxGroupHeader", "GroupHeader1", 10, 6, "Condition=\"" + esc(condition) + "\"",
                 "[sales.\"类别\"]") +
            band("TfrxMasterData", "MasterData1", 20, 5, "DataSetName=\"sales\"", "[sales.\"名称\"]") +
            band("TfrxGroupFooter", "GroupFooter1", 30, 5, {},
                 "[sales.\"类别\"]小计：[SUM(<sales.\"金额\">,MasterData1)]（[COUNT(MasterData1)]行）") +
            band("TfrxFooter", "Footer1", 40, 5, {}, "合计：[SUM(<sales.\"金额\">,MasterData1)]")));
        // Five rows in two categories: three rows of 五金 whose amounts sum to 6, and two rows of 建材
        // whose amounts sum to 30.
        r.setDataset(sales({{"", "五金", "螺丝", 1},
                            {"", "五金", "螺母", 2},
                            {"", "五金", "垫片", 3},
                            {"", "建材", "水泥", 10},
                            {"", "建材", "沙子", 20}}));
        const PreparedReport rep = r.prepare();
        QVERIFY2(rep.notices.isEmpty(), qPrintable(rep.notices.join('\n')));
        QCOMPARE(rep.pageCount(), 1);
        const PreparedPage& p = rep.pages[0];
        // The footer stands on the group's last row: it names its own group, not the next one.
        QCOMPARE(texts(p), QStringList({"五金", "螺丝", "螺母", "垫片", "五金小计：6（3行）", "建材", "水泥",
                                        "沙子", "建材小计：30（2行）", "合计：36"}));
        // Positions from the 10 mm top margin: header 10 (6 mm tall), rows 16, 21 and 26, footer
        // 31, next header 36, rows 42 and 47, footer 52, and the final footer 57.
        QVERIFY(near(item(p, "五金")->rect.top(), 10));
        QVERIFY(near(item(p, "螺丝")->rect.top(), 16));
        QVERIFY(near(item(p, "五金小计：6（3行）")->rect.top(), 31));
        QVERIFY(near(item(p, "建材")->rect.top(), 36));
        QVERIFY(near(item(p, "合计：36")->rect.top(), 57));
    }

    void groupHeaderStartingANewPage() {
        Report r = load(report(
            band("TfrxGroupHeader", "GroupHeader1", 10, 6,
                 "Condition=\"sales.&#34;类别&#34;\" StartNewPage=\"True\"", "[sales.\"类别\"]") +
            band("TfrxMasterData", "MasterData1", 20, 5, "DataSetName=\"sales\"", "[sales.\"名称\"]")));
        r.setDataset(sales({{"", "五金", "螺丝", 1}, {"", "建材", "水泥", 10}, {"", "建材", "沙子", 20}}));
        const PreparedReport rep = r.prepare();
        // StartNewPage breaks before the second group only: the first group prints on page 1
        // without a blank page in front of it.
        QCOMPARE(rep.pageCount(), 2);
        QCOMPARE(texts(rep.pages[0]), QStringList({"五金", "螺丝"}));
        QCOMPARE(texts(rep.pages[1]), QStringList({"建材", "水泥", "沙子"}));
    }

    // Rows going on over a page break get their header and their group's header again, where the
    // template asks for it.
    void headersReprintedOnANewPage_data() {
        QTest::addColumn<bool>("reprint");
        QTest::addColumn<QStringList>("secondPage");
        // With reprinting, page 2 begins with the header and the 五金 group header before rows 15
        // and 16 continue that group.
        QTest::newRow("ReprintOnNewPage")
            << true << QStringList{"表头", "五金", "15", "16", "小计", "建材", "17"};
        QTest::newRow("printed once") << false << QStringList{"15", "16", "小计", "建材", "17"};
    }
    void headersReprintedOnANewPage() {
        QFETCH(bool, reprint);
        QFETCH(QStringList, secondPage);
        // The same attribute controls both the header and the group header, so the two rows of
        // data cover both cases.
        const QString again = reprint ? "ReprintOnNewPage=\"True\"" : "";
        Report r = load(
            report(band("TfrxHeader", "Header1", 10, 5, again, "表头") +
                   band("TfrxGroupHeader", "GroupHeader1", 15, 5,
                        "Condition=\"sales.&#34;类别&#34;\" " + again, "[sales.\"类别\"]") +
                   band("TfrxMasterData", "MasterData1", 20, 5, "DataSetName=\"sales\"", "[sales.\"名称\"]") +
                   band("TfrxGroupFooter", "GroupFooter1", 30, 5, {}, "小计")));
        QList<QVariantList> rows;
        // Rows 1 to 16 belong to 五金 and rows 17 to 21 to 建材, so the first group runs past the page
        // break.
        for (int i = 1; i <= 21; ++i) rows.append({"", i <= 16 ? "五金" : "建材", QString::number(i), 1});
        r.setDataset(sales(rows));
        const PreparedReport rep = r.prepare();
        QCOMPARE(rep.pageCount(), 2);
        // Page 1: header, group header and 14 rows (80 mm).
        QCOMPARE(texts(rep.pages[0]).size(), 16);
        // Only the start of page 2 is compared, because the later rows are the same in both cases.
        QCOMPARE(texts(rep.pages[1]).mid(0, secondPage.size()), secondPage);
    }

    // A hidden group header still groups: the footer's subtotals print alone.
    void hiddenGroupHeaderStillGroups() {
        // The group header is hidden, yet its condition still decides where the group footer
        // prints its subtotal.
        Report r = load(
            report(band("TfrxGroupHeader", "GroupHeader1", 10, 5,
                        "Condition=\"sales.&#34;类别&#34;\" Visible=\"False\"", "[sales.\"类别\"]") +
                   band("TfrxMasterData", "MasterData1", 20, 5, "DataSetName=\"sales\"", "[sales.\"名称\"]") +
                   band("TfrxGroupFooter", "GroupFooter1", 30, 5, {},
                        "[sales.\"类别\"]小计[SUM(<sales.\"金额\">,MasterData1)]")));
        r.setDataset(sales({{"", "五金", "螺丝", 1}, {"", "五金", "螺母", 2}, {"", "建材", "水泥", 10}}));
        const PreparedReport rep = r.prepare();
        QCOMPARE(texts(rep.pages[0]), QStringList({"螺丝", "螺母", "五金小计3", "水泥", "建材小计10"}));
        // A hidden header takes no height: the first row prints right at the 10 mm top margin.
        QVERIFY(near(item(rep.pages[0], "螺丝")->rect.top(), 10));
    }

    // An outer group that changes closes and opens the inner one too, even where the inner value stays.
    void nestedGroupsCloseInnerGroupsFirst() {
        Report r = load(
            report(band("TfrxGroupHeader", "GroupHeader1", 10, 5, "Condition=\"sales.&#34;地区&#34;\"",
                        "[sales.\"地区\"]") +
                   band("TfrxGroupHeader", "GroupHeader2", 20, 5, "Condition=\"sales.&#34;类别&#34;\"",
                        "[sales.\"类别\"]") +
                   band("TfrxMasterData", "MasterData1", 30, 5, "DataSetName=\"sales\"", "[sales.\"名称\"]") +
                   band("TfrxGroupFooter", "GroupFooter2", 40, 5, {},
                        "小计[sales.\"类别\"][SUM(<sales.\"金额\">,MasterData1)]") +
                   band("TfrxGroupFooter", "GroupFooter1", 50, 5, {},
                        "[sales.\"地区\"]合计[SUM(<sales.\"金额\">,MasterData1)]")));
        // The last row keeps the category 建材 of the row before it but changes region, so the inner
        // group must close and open again.
        r.setDataset(sales({{"华南", "五金", "a", 1}, {"华南", "建材", "b", 2}, {"华北", "建材", "c", 4}}));
        const PreparedReport rep = r.prepare();
        QCOMPARE(rep.pageCount(), 1);
        QCOMPARE(texts(rep.pages[0]),
                 QStringList({"华南", "五金", "a", "小计五金1", "建材", "b", "小计建材2", "华南合计3", "华北",
                              "建材", "c", "小计建材4", "华北合计4"}));
    }

    // --- footers under printed rows only -------------------------------------------------------------
    void footersPrintOnlyUnderPrintedRows_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("expected");
        // With no rows, the header, group footer and footer are all missing and only the report
        // summary prints.
        QTest::newRow("no rows") << 0 << QStringList{"完"};
        QTest::newRow("two rows") << 2 << QStringList{"表头", "a", "b", "组尾", "合计 3", "完"};
    }
    void footersPrintOnlyUnderPrintedRows() {
        QFETCH(int, rows);
        QFETCH(QStringList, expected);
        // A group header of height 0 without a memo, so it adds no text and no space.
        Report r = load(
            report(band("TfrxHeader", "Header1", 10, 5, {}, "表头") +
                   band("TfrxGroupHeader", "GroupHeader1", 15, 0, "Condition=\"sales.&#34;类别&#34;\"") +
                   band("TfrxMasterData", "MasterData1", 20, 5, "DataSetName=\"sales\"", "[sales.\"名称\"]") +
                   band("TfrxGroupFooter", "GroupFooter1", 25, 5, {}, "组尾") +
                   band("TfrxFooter", "Footer1", 30, 5, {}, "合计 [SUM(<sales.\"金额\">,MasterData1)]") +
                   band("TfrxReportSummary", "ReportSummary1", 40, 5, {}, "完")));
        QList<QVariantList> data{{"", "x", "a", 1}, {"", "x", "b", 2}};
        // mid takes the first rows of the two-row list, so the data has either zero or two rows.
        r.setDataset(sales(data.mid(0, rows)));
        const PreparedReport rep = r.prepare();
        QCOMPARE(rep.pageCount(), 1);
        QCOMPARE(texts(rep.pages[0]), expected);
    }

    // --- master, detail, subdetail ------------------------------------------------------------------
    void detailBandsPrintTheRowsOfTheirMastersRow_data() {
        QTest::addColumn<bool>("printIfDetailEmpty");
        QTest::addColumn<QStringList>("expected");
        // Rows of A1: 螺丝 has two parts followed by the subdetail footer; 螺母 has no parts, so it
        // prints without one; then the subtotal 1 + 2 = 3.
        const QStringList a1{"A1 东方", "名称 金额", "1. 螺丝 1", "- 杆",
                             "- 帽",    "零件完",    "2. 螺母 2", "小计 3"};
        const QStringList a3{"A3 南山", "名称 金额", "1. 水泥 10", "- 袋", "零件完", "小计 10"};
        // A2 has no lines: left out, or printed without detail header and footer.
        QTest::newRow("master rows without details left out")
            << false << a1 + a3 + QStringList{"订单数 2 金额 13"};
        QTest::newRow("PrintIfDetailEmpty")
            << true << a1 + QStringList{"A2 西城"} + a3 + QStringList{"订单数 3 金额 13"};
    }
    void detailBandsPrintTheRowsOfTheirMastersRow() {
        QFETCH(bool, printIfDetailEmpty);
        QFETCH(QStringList, expected);
        // The bands stand in order of their Top values: master, detail header, detail, subdetail,
        // and then three footers.
        Report r = load(report(
            band("TfrxMasterData", "MasterData1", 10, 5,
                 QString("DataSetName=\"orders\" PrintIfDetailEmpty=\"%1\"")
                     .arg(printIfDetailEmpty ? "True" : "False"),
                 "[orders.\"单号\"] [orders.\"客户\"]") +
            band("TfrxHeader", "Header2", 20, 5, {}, "名称 金额") +
            band("TfrxDetailData", "DetailData1", 30, 5, "DataSetName=\"lines\" PrintIfDetailEmpty=\"True\"",
                 "[Line#]. [lines.\"名称\"] [lines.\"金额\"]") +
            band("TfrxSubdetailData", "SubdetailData1", 40, 5, "DataSetName=\"parts\"",
                 "- [parts.\"零件\"]") +
            band("TfrxFooter", "Footer3", 50, 5, {}, "零件完") +
            band("TfrxFooter", "Footer2", 60, 5, {}, "小计 [SUM(<lines.\"金额\">,DetailData1)]") +
            band("TfrxFooter", "Footer1", 70, 5, {},
                 "订单数 [COUNT(MasterData1)] 金额 [SUM(<lines.\"金额\">,DetailData1)]")));
        r.setDataset(dataset("orders", {"单号", "客户"}, {{"A1", "东方"}, {"A2", "西城"}, {"A3", "南山"}}));
        ReportDataset lines = dataset("lines", {"单号", "名称", "金额"},
                                      {{"A1", "螺丝", 1}, {"A3", "水泥", 10}, {"A1", "螺母", 2}});
        // Lines are tied to orders by matching 单号 values, so each order's rows come from the whole
        // lines list, wherever they stand in it.
        lines.master = "orders";
        lines.masterFields = {{"单号", "单号"}};
        r.setDataset(lines);
        ReportDataset parts =
            dataset("parts", {"名称", "零件"}, {{"螺丝", "杆"}, {"水泥", "袋"}, {"螺丝", "帽"}});
        // Parts are tied to lines by 名称, which gives two parts to 螺丝, one to 水泥 and none to 螺母.
        parts.master = "lines";
        parts.masterFields = {{"名称", "名称"}};
        r.setDataset(parts);
        const PreparedReport rep = r.prepare();
        QVERIFY2(rep.notices.isEmpty(), qPrintable(rep.notices.join('\n')));
        QCOMPARE(rep.pageCount(), 1);
        // Line# counts within each master row; 螺母 has no parts and prints (its band prints rows
        // without details), without a subdetail footer.
        QCOMPARE(texts(rep.pages[0]), expected);
        // The master row takes 10 to 15 mm and the detail header 15 to 20, so the first detail row
        // starts at 20.
        QVERIFY(near(item(rep.pages[0], "1. 螺丝 1")->rect.top(), 20));
    }

    // --- objects below a stretched memo, memos as wide as their text ---------------------------------
    // smAlways (the default) moves by the growth of what stands above it across part of its width;
    // smWhenOverlapped moves only as far as it is overlapped; smDontShift stays.
    void objectsBelowAStretchedMemoMoveDown() {
        // Memo A holds twenty copies of one character in 20 mm and stretches to its actual height;
        // the other memos sit below it, beside it or overlap it, and each has its own ShiftMode.
        const QString objects =
            memo("A", 0, 0, 20, 5, QString(20, QChar(0x5b57)), "StretchMode=\"smActualHeight\"") +
            memo("B", 0, 6, 20, 5, "下面") + memo("C", 0, 12, 20, 5, "不动", "ShiftMode=\"smDontShift\"") +
            memo("D", 40, 6, 20, 5, "旁边", "ShiftMode=\"smWhenOverlapped\"") +
            memo("E", 10, 14, 20, 5, "压住", "ShiftMode=\"smWhenOverlapped\"") +
            memo("F", 40, 2, 20, 5, "上面") + memo("G", 40, 18, 20, 5, "右下");
        Report r =
            load(report(QString("<TfrxReportTitle Name=\"T\" Left=\"0\" Top=\"0\" Width=\"%1\" Height=\"%2\" "
                                "Stretched=\"True\">%3</TfrxReportTitle>")
                            .arg(u(80), u(20), objects) +
                        band("TfrxMasterData", "MasterData1", 30, 5, "RowCount=\"1\"", "下一带")));
        const PreparedReport rep = r.prepare();
        const PreparedPage& p = rep.pages[0];
        // The growth is the height A gained over its designed 5 mm; the positions checked below
        // depend on this value.
        const double grown = p.object("A")->rect.height() - 5;
        QVERIFY2(grown > 8, qPrintable(QString::number(grown)));
        // B sits under A across the same width and moves by the full growth: band top 10 + 6 +
        // grown.
        QVERIFY(near(p.object("B")->rect.top(), 16 + grown));
        // C keeps its position of 10 + 12 mm whatever A does.
        QVERIFY(near(p.object("C")->rect.top(), 22));
        // D is at 40 to 60 mm, outside A's width of 0 to 20, so nothing overlaps it and it stays
        // at 10 + 6.
        QVERIFY(near(p.object("D")->rect.top(), 16));
        // E spans 10 to 30 mm; once B has moved to 16 + grown, B's new bottom would overlap E, so
        // E moves to start at that bottom.
        QVERIFY(near(p.object("E")->rect.top(), 10 + 11 + grown));  // just under B as B moved
        // F is above everything that grows, and G lies below only F and D, neither of which moved,
        // so both stay at 10 + their Top.
        QVERIFY(near(p.object("F")->rect.top(), 12));
        // E ends lowest, at 26 + grown on the page, so the title band becomes 16 + grown tall and
        // the next band starts at 10 + 16 + grown.
        QVERIFY(near(p.object("G")->rect.top(), 28));
        // The band grows to the lowest object moved.
        QVERIFY(near(item(p, "下一带")->rect.top(), 10 + 16 + grown));
    }

    void autoWidthMemosAreAsWideAsTheirText() {
        Report r = load(
            report(QString("<TfrxReportTitle Name=\"T\" Left=\"0\" Top=\"0\" Width=\"%1\" "
                           "Height=\"%2\">%3</TfrxReportTitle>")
                       .arg(u(80), u(25),
                            memo("w2", 0, 0, 50, 5, "WW", "AutoWidth=\"True\"") +
                                memo("w4", 0, 5, 5, 5, "WWWW", "AutoWidth=\"True\"") +
                                memo("r4", 50, 10, 30, 5, "WWWW", "AutoWidth=\"True\" HAlign=\"haRight\"") +
                                memo("c4", 20, 15, 40, 5, "WWWW", "AutoWidth=\"True\" HAlign=\"haCenter\"") +
                                memo("b4", 0, 20, 5, 5, "<b>WWWW</b>",
                                     "AutoWidth=\"True\" AllowHTMLTags=\"True\""))));
        const PreparedReport rep = r.prepare();
        const PreparedPage& p = rep.pages[0];
        // Two gaps of 2 units each, one on each side of the text, are not part of the text width.
        const double gaps = 2 * unitsToMm(2);
        const QRectF w2 = p.object("w2")->rect, w4 = p.object("w4")->rect;
        QVERIFY(w4.width() > 5);
        // Without the gaps, four W's should be about twice as wide as two, within 0.2 mm; w4 also
        // grows beyond its designed 5 mm.
        QVERIFY2(near(w4.width() - gaps, 2 * (w2.width() - gaps), 0.2),
                 qPrintable(QString("%1 %2").arg(w2.width()).arg(w4.width())));
        QVERIFY(near(w2.left(), 10));
        // Right aligned: the right edge stays; centred: the centre stays.
        QVERIFY(near(p.object("r4")->rect.right(), 90));
        // r4 is designed at left 50 with width 30, so its right edge at 10 + 80 = 90 mm stays put
        // while its width shrinks to that of w4, which has the same text.
        QVERIFY(near(p.object("r4")->rect.width(), w4.width()));
        // c4 is designed at left 20 with width 40, so its centre is at 10 + 40 = 50 mm.
        QVERIFY(near(p.object("c4")->rect.center().x(), 50));
        QVERIFY(!p.object("w4")->wordWrap);
        // With HTML tags, as wide as the runs in their own fonts.
        QVERIFY2(p.object("b4")->rect.width() > w4.width() + 0.2,
                 qPrintable(QString("%1 %2").arg(p.object("b4")->rect.width()).arg(w4.width())));
    }

    // --- the report's variables ---------------------------------------------------------------------
    void variablesOfTheReportInExpressions() {
        // Four kinds of entries: a name that starts with a blank and has no value, a quoted
        // string, a number, an expression that uses another variable and a dataset field, and a
        // variable that refers to itself.
        const QString variables =
            "<Variables><item Name=\" 单据\"/>"
            "<item Name=\"抬头\" Value=\"&#39;宏达贸易&#39;\"/>"
            "<TfrxVariable Name=\"税率\" Value=\"0.13\"/>"
            "<item Name=\"含税\" Value=\"&#60;ds.&#34;金额&#34;&#62; * (1 + &#60;税率&#62;)\"/>"
            "<item Name=\"循环\" Value=\"&#60;循环&#62; + 1\"/></Variables>";
        Report r = load(report(band("TfrxMasterData", "MasterData1", 10, 5, "DataSetName=\"ds\"",
                                    "[抬头] [<税率> * 100]% [含税 #n%2.2f]|[循环]|[单据]|"),
                               {}, variables));
        r.setDataset(dataset("ds", {"金额"}, {{100}, {50}}));
        const PreparedReport rep = r.prepare();
        // For the row with amount 100, 含税 gives 100 x 1.13 = 113.00; for 50 it gives 56.50; 循环 and
        // 单据 print empty.
        QCOMPARE(texts(rep.pages[0]), QStringList({"宏达贸易 13% 113.00|||", "宏达贸易 13% 56.50|||"}));
        // A variable that refers to itself and a category name are reported, not looped over.
        const QString all = rep.notices.join('\n');
        QVERIFY2(all.contains("循环") && all.contains("单据"), qPrintable(all));
    }

    // --- HTML tags ------------------------------------------------------------------------------------
    void htmlTagsStyleTheirRuns() {
        // The text has bold, red, italic, underlined and bold italic runs, with an expression
        // inside a bold run, and ends with a lone "<" that is not a tag.
        const QString text =
            "单价<b>金额[ds.\"金额\"]</b>元<font color=\"#FF0000\">红字</font><i>斜</i><u>线</u>"
            "<b><i>粗斜</i></b> 1<2";
        Report r = load(
            report(QString("<TfrxReportTitle Name=\"T\" Left=\"0\" Top=\"0\" Width=\"%1\" "
                           "Height=\"%2\">%3</TfrxReportTitle>")
                       .arg(u(80), u(20),
                            memo("html", 0, 0, 80, 8, text, "AllowHTMLTags=\"True\" Font.Height=\"-21\"") +
                                memo("plain", 0, 10, 80, 8, "<b>粗</b><font color=\"#FF0000\">红字</font>",
                                     "Font.Height=\"-21\""))));
        r.setDataset(dataset("ds", {"金额"}, {{100}}));
        const PreparedPage p = r.prepare().pages[0];
        const PreparedItem* html = p.object("html");
        QCOMPARE(html->text, QString("单价金额100元红字斜线粗斜 1<2"));
        // Duplicate run texts would overwrite each other in the map, so every run in the sample
        // text is unique.
        QMap<QString, QPair<int, int>> styles;  // run -> style bits, colour (BGR)
        for (const TextRun& run : html->runs) styles.insert(run.text, {run.font.style, run.font.color});
        // Style bits: 1 is bold, 2 italic and 4 underline, so bold italic gives 3; the colour
        // #FF0000 read as BGR gives 255.
        QCOMPARE(styles.value("单价"), qMakePair(0, 0));
        QCOMPARE(styles.value("金额100"), qMakePair(1, 0));
        QCOMPARE(styles.value("红字"), qMakePair(0, 255));
        QCOMPARE(styles.value("斜"), qMakePair(2, 0));
        QCOMPARE(styles.value("线"), qMakePair(4, 0));
        QCOMPARE(styles.value("粗斜"), qMakePair(3, 0));
        // Without AllowHTMLTags the tags are text.
        QCOMPARE(p.object("plain")->text, QString("<b>粗</b><font color=\"#FF0000\">红字</font>"));
        QVERIFY(p.object("plain")->runs.isEmpty());

        // On the rendered page the red run is red, and only in the memo that allows tags.
        const QImage img = renderImage(p, 150);
        // Counts clearly red pixels inside a rectangle given in millimetres, on the image rendered
        // at 150 dots per inch.
        auto redPixels = [&](const QRectF& mm) {
            int n = 0;
            // Pixels per millimetre at 150 dpi: about 5.9, so a 10 mm wide memo spans about 59
            // pixels.
            const double k = 150 / 25.4;
            for (int y = int(mm.top() * k); y < int(mm.bottom() * k); ++y)
                for (int x = int(mm.left() * k); x < int(mm.right() * k); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    // A pixel counts as red when its red channel is above 180 and both other
                    // channels are below 90, so black text and anti-aliased grey edges are not
                    // counted.
                    if (c.red() > 180 && c.green() < 90 && c.blue() < 90) ++n;
                }
            return n;
        };
        QVERIFY(redPixels(html->rect) > 20);
        QCOMPARE(redPixels(p.object("plain")->rect), 0);

        // A PDF's text reads back as printed, the bold run too (金 drawn bold is no Kangxi radical ⾦).
        QTemporaryDir dir;
        // A report holding only this page is written to a temporary PDF, which is removed together
        // with the directory.
        PreparedReport one;
        one.pages = {p};
        QString error;
        QVERIFY2(renderPdf(one, dir.filePath("html.pdf"), &error), qPrintable(error));
        QStringList words;
        for (const PdfWord& w : pdfWords(dir.filePath("html.pdf"))) words << w.text;
        // Words are joined without separators because the PDF may break the text at any run
        // boundary; the blank before 1<2 is lost in the join as well.
        QVERIFY2(words.join("").contains("单价金额100元红字斜线粗斜1<2"), qPrintable(words.join(' ')));
    }

    // --- rich text ------------------------------------------------------------------------------------
    void rtfAsPlainText_data() {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        QTest::newRow("paragraphs")
            << QByteArray(
                   "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\f0\\fs20 Hello\\par "
                   "\\b World\\b0\\par\n}")
            << "Hello\nWorld";
        QTest::newRow("GBK bytes") << QByteArray(
                                          "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset134 "
                                          "\\'cb\\'ce\\'cc\\'e5;}}\\f0 \\'c9\\'cc\\'c6\\'b7 [ds.\"name\"]}")
                                   << QString("商品 [ds.\"name\"]");
        QTest::newRow("Windows-1252 bytes")
            << QByteArray("{\\rtf1\\ansi\\ansicpg1252 Caf\\'e9 \\'80}") << QString("Café €");
        QTest::newRow("unicode with fallback") << QByteArray("{\\rtf1\\ansi\\uc1 \\u21512?\\u-28635?\\tab x}")
                                               << QString("合").append(QChar(0x9025)).append("\tx");
        // Destination groups such as generator, colour table, style sheet and info add no text;
        // \line gives a line break and \~ a no-break space.
        QTest::newRow("skipped groups and escapes")
            << QByteArray(
                   "{\\rtf1{\\*\\generator Riched20;}{\\colortbl ;\\red255\\green0\\blue0;}"
                   "{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}\\cf1 a\\{b\\}c\\\\d\\line e\\~f}")
            << QString("a{b}c\\d\ne").append(QChar(0xA0)).append("f");
    }
    void rtfAsPlainText() {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        QCOMPARE(rtfToPlainText(rtf), text);
    }

    void richViewPrintsItsPlainText() {
        // The RTF uses code page 936 escapes, including inside the field name of the expression,
        // so the expression can only be evaluated after the bytes are decoded.
        const QByteArray rtf =
            "{\\rtf1\\ansi\\ansicpg936 \\'c9\\'cc\\'c6\\'b7\\par [ds.\"\\'c3\\'fb\\'b3\\'c6\"]\\par}";
        // The 10 fixed bytes come first, then the RTF's length in four bytes and then the RTF
        // itself.
        QByteArray stream = QByteArray("\x08RichEdit\x0A", 10);
        // The length is written least significant byte first: a length of 300 gives the bytes 2C
        // 01 00 00.
        for (int i = 0; i < 4; ++i) stream += char((rtf.size() >> (8 * i)) & 0xFF);
        stream += rtf;
        const QString rich =
            QString(
                "<TfrxRichView Name=\"rich\" Left=\"%1\" Top=\"0\" Width=\"%2\" Height=\"%3\" "
                "Frame.Typ=\"15\" GapX=\"2\" GapY=\"1\" PropData=\"%4\"/>")
                .arg(u(5), u(50), u(12), QString::fromLatin1(stream.toHex().toUpper()));
        // The rich view sits alone in a master data band fed by dataset ds, which has the one row
        // 螺丝.
        Report r =
            load(report(QString("<TfrxMasterData Name=\"MasterData1\" Left=\"0\" Top=\"0\" Width=\"%1\" "
                                "Height=\"%2\" DataSetName=\"ds\">%3</TfrxMasterData>")
                            .arg(u(80), u(12), rich)));
        r.setDataset(dataset("ds", {"名称"}, {{"螺丝"}}));
        const PreparedReport rep = r.prepare();
        QVERIFY2(rep.notices.isEmpty(), qPrintable(rep.notices.join('\n')));
        const PreparedItem* it = rep.pages[0].object("rich");
        QVERIFY(it);
        QCOMPARE(it->kind, PreparedItem::Kind::Text);
        QCOMPARE(it->text, QString("商品\n螺丝"));
        // Left 5 plus the 10 mm margin gives 15 and top 0 gives 10; the size stays the designed 50
        // x 12 mm.
        QCOMPARE(it->rect, QRectF(15, 10, 50, 12));
        // Frame.Typ 15 is expected to come through as Frame::All.
        QCOMPARE(it->frameSides, int(Frame::All));
    }

    // --- columns and endless pages ------------------------------------------------------------------
    void dataBandInColumns() {
        // 50 rows in three columns of 25 mm with a 2 mm gap, so each column starts 27 mm to the
        // right of the one before.
        Report r = load(report(
            band(
                "TfrxMasterData", "MasterData1", 10, 5,
                QString("RowCount=\"50\" Columns=\"3\" ColumnWidth=\"%1\" ColumnGap=\"%2\"").arg(u(25), u(2)),
                "[Line#]") +
            band("TfrxFooter", "Footer1", 20, 5, {}, "完")));
        const PreparedReport rep = r.prepare();
        // 16 lines of three on the first page (80 mm), the rest on the second.
        QCOMPARE(rep.pageCount(), 2);
        for (int line = 1; line <= 48; ++line) {
            const PreparedItem* it = item(rep.pages[0], QString::number(line));
            const int col = (line - 1) % 3, row = (line - 1) / 3;
            QVERIFY2(near(it->rect.left(), 10 + col * 27) && near(it->rect.top(), 10 + row * 5),
                     qPrintable(QString::number(line)));
        }
        QCOMPARE(texts(rep.pages[1]), QStringList({"49", "50", "完"}));
        QVERIFY(near(item(rep.pages[1], "50")->rect.left(), 37));
        // The footer follows the single row of columns on page 2, at 10 + 5 mm.
        QVERIFY(near(item(rep.pages[1], "完")->rect.top(), 15));
    }

    void endlessPagesGrowWithTheirRows_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<double>("paperHeight");
        // Top margin 10, 30 rows of 5 mm, the 5 mm page footer and the bottom margin of 10 give
        // 175 mm; 2 rows would need only 35 mm, so the designed 100 mm is kept.
        QTest::newRow("many rows") << 30 << 175.0;  // 10 + 30 * 5 + 5 + 10
        QTest::newRow("few rows") << 2 << 100.0;    // never shorter than designed
    }
    void endlessPagesGrowWithTheirRows() {
        QFETCH(int, rows);
        QFETCH(double, paperHeight);
        Report r = load(report(
            band("TfrxMasterData", "MasterData1", 10, 5, QString("RowCount=\"%1\"").arg(rows), "[Line#]") +
                band("TfrxPageFooter", "PageFooter1", 50, 5, {}, "页脚 [Page#]/[TotalPages#]"),
            "EndlessHeight=\"True\""));
        const PreparedReport rep = r.prepare();
        QCOMPARE(rep.pageCount(), 1);
        // Only the paper height changes; the width stays at the designed 100 mm.
        QCOMPARE(rep.pages[0].paperSize, QSizeF(100, paperHeight));
        QVERIFY(near(item(rep.pages[0], QString::number(rows))->rect.top(), 10 + 5 * (rows - 1)));
        // The page footer sits on the page's bottom: 10 mm margin plus 5 mm of footer above the
        // paper edge.
        QVERIFY(near(item(rep.pages[0], "页脚 1/1")->rect.top(), paperHeight - 15));
    }

    // --- code pages ---------------------------------------------------------------------------------
    void attributeBytesInGbkOrWindows1252_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The rows give attribute bytes in GBK, in Windows-1252 with a non-ASCII byte at several
        // positions, and in UTF-8, each with the text it should read as.
        QTest::newRow("GBK") << QByteArray("\xCB\xCD\xBB\xF5\xB5\xA5 NO.") << QString("送货单 NO.");
        QTest::newRow("GBK punctuation") << QByteArray("\xA1\xB0\xD6\xD0\xA1\xB1") << QString("“中”");
        QTest::newRow("accent before a blank") << QByteArray("Caf\xE9 au lait") << QString("Café au lait");
        QTest::newRow("accent between letters") << QByteArray("M\xFCller") << QString("Müller");
        QTest::newRow("euro sign") << QByteArray("\x80 12,50") << QString("€ 12,50");
        QTest::newRow("accent at the end") << QByteArray("Total\xB0") << QString("Total°");
        QTest::newRow("UTF-8") << QByteArray("送货单 é") << QString("送货单 é");
    }
    void attributeBytesInGbkOrWindows1252() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // The file is built as raw bytes with no XML declaration, so no encoding is declared for
        // readFr3 to follow.
        const QByteArray file =
            "<TfrxReport><TfrxReportPage Name=\"Page1\"><TfrxPageHeader Name=\"PH\">"
            "<TfrxMemoView Name=\"m\" Font.Name=\"\xCB\xCE\xCC\xE5\" Text=\"" +
            bytes + "\"/></TfrxPageHeader></TfrxReportPage></TfrxReport>";
        const auto t = readFr3(file);
        QVERIFY(t);
        QCOMPARE(t->findObject("m")->text, text);
        // The Font.Name bytes are the same in every row, so they must read the same even where the
        // Text of the same object is read as Windows-1252.
        QCOMPARE(*t->findObject("m")->font.name, QString("宋体"));  // each value decides on its own
    }

  private:
    std::unique_ptr<data::EnvironmentOverride> env_;
};

QTEST_MAIN(TstFr3Features)
#include "tst_fr3_features.moc"
