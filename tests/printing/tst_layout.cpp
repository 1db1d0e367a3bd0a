// Layout of prepared pages: the delivered note with its fill-to-twelve lines and running sums, the named
// objects, band order and page breaks, and the expressions of memo texts.
#include "NoteFixture.h"
#include "TestDatabase.h"
#include "data/Database.h"
#include "data/Dataset.h"
#include "data/Environment.h"
#include "data/Sql.h"
#include "reportengine/Expression.h"
#include "reportengine/Fr3.h"
#include "reportengine/QrCode.h"
#include "reportengine/Report.h"

#include <QBuffer>
#include <QImage>
#include <QStandardItemModel>
#include <QtTest>

using namespace printing;

namespace {

// Builds a Memo object from millimetre figures, converting each through mmToUnits. The height is
// always 5 mm, so every memo made here is one 5 mm line unless a test stretches it.
ReportObject memo(const QString& name, double leftMm, double widthMm, const QString& text) {
    ReportObject o;
    o.kind = ObjectKind::Memo;
    o.name = name;
    o.left = mmToUnits(leftMm);
    o.width = mmToUnits(widthMm);
    o.height = mmToUnits(5);
    o.text = text;
    return o;
}

// Builds a band whose top and height are given in millimetres. The width is always 190 mm whatever
// page the band lands on. The objects are moved in, so the caller's list is left unspecified.
Band band(BandKind kind, const QString& name, double topMm, double heightMm,
          QList<ReportObject> objects = {}) {
    Band b;
    b.kind = kind;
    b.name = name;
    b.top = mmToUnits(topMm);
    b.height = mmToUnits(heightMm);
    b.width = mmToUnits(190);
    b.objects = std::move(objects);
    return b;
}

// A page of 100 x 100 mm with 10 mm margins: 80 mm to fill.
Template smallPage(QList<Band> bands) {
    // Holds only one page, named Page1. Every test built on it reads its results from that page.
    Template t;
    Page p;
    p.name = "Page1";
    p.paperWidth = 100;
    p.paperHeight = 100;
    p.paperSize = 256;
    p.bands = std::move(bands);
    t.pages.append(p);
    return t;
}

// Builds n goods rows. The name cycles through ten characters, so row 10 repeats row 0. 数量 is i+2
// and 单价 is 1.5, so 金额 is 3, 4.5 and 6 for the first three rows; goods(3) sums to 13.5. The date
// moves one day later per row.
ReportDataset goods(int n) {
    ReportDataset d;
    d.name = "ds";
    d.fields = {"名称", "数量", "单价", "金额", "日期"};
    const QStringList names{"甲", "乙", "丙", "丁", "戊", "己", "庚", "辛", "壬", "癸"};
    for (int i = 0; i < n; ++i)
        d.rows.append(QVariantMap{{"名称", names[i % 10]},
                                  {"数量", double(i + 2)},
                                  {"单价", 1.5},
                                  {"金额", (i + 2) * 1.5},
                                  {"日期", QDate(2009, 10, 5 + i)}});
    return d;
}

// Gives the text of the n-th printed instance of a named object. When the object is absent it
// returns a "<no name>" marker, so a failing QCOMPARE shows which object was missing instead of
// dereferencing null.
QString textOf(const PreparedPage& p, const QString& object, int n = 0) {
    const PreparedItem* i = p.object(object, n);
    return i ? i->text : QStringLiteral("<no %1>").arg(object);
}

}  // namespace

class TstLayout : public QObject {
    Q_OBJECT
  private slots:
    // Each test starts with a fresh environment override. cleanup drops it again, so changes such
    // as the programDir set in one test do not leak into the next.
    void init() {
        env_ = std::make_unique<data::EnvironmentOverride>();
        // Fixes the clock to one moment, so [Date], [Time] and printed dates compare equal on
        // every run.
        data::env().now = [] { return QDateTime(QDate(2009, 11, 7), QTime(10, 30, 0)); };
    }
    void cleanup() { env_.reset(); }

    // --- the delivered note ----------------------------------------------------------------------------
    void referenceNote_data() {
        // Sets the total number of note lines to print; the next two columns split them into data
        // rows and fill rows for each page.
        QTest::addColumn<int>("lines");
        QTest::addColumn<QList<int>>("dataRows");    // per page
        QTest::addColumn<QList<int>>("emptyRows");   // per page
        QTest::addColumn<QVariantMap>("discounts");  // line (1-based, as text) -> 折扣
        QTest::addColumn<bool>("discountColumn");
        // Three lines fill one page with 3 data rows and 9 empty ones, 3 + 9 = 12.
        QTest::newRow("3 lines") << 3 << QList<int>{3} << QList<int>{9} << QVariantMap{} << false;
        QTest::newRow("12 lines") << 12 << QList<int>{12} << QList<int>{0} << QVariantMap{} << false;
        // Thirteen lines overflow to a second page: 12 there, then 1 line plus 11 empty rows.
        QTest::newRow("13 lines") << 13 << QList<int>{12, 1} << QList<int>{0, 11} << QVariantMap{} << false;
        // With no lines there is still one page, filled with 12 empty rows.
        QTest::newRow("no lines") << 0 << QList<int>{0} << QList<int>{12} << QVariantMap{} << false;
        QTest::newRow("full price is no discount")
            << 3 << QList<int>{3} << QList<int>{9} << QVariantMap{{"1", 100.0}, {"2", QString()}} << false;
        QTest::newRow("one line discounted")
            << 3 << QList<int>{3} << QList<int>{9} << QVariantMap{{"2", 90.0}} << true;
        QTest::newRow("a discount on the second page")
            << 13 << QList<int>{12, 1} << QList<int>{0, 11} << QVariantMap{{"13", 85.5}} << true;
    }
    void referenceNote() {
        QFETCH(int, lines);
        QFETCH(QList<int>, dataRows);
        QFETCH(QList<int>, emptyRows);
        QFETCH(QVariantMap, discounts);
        QFETCH(bool, discountColumn);
        Report r;
        QString error;
        // Fails with the loader's own error text if the template cannot be read.
        QVERIFY2(r.load(referenceTemplatePath(), &error), qPrintable(error));
        // An empty string means every object the delivery note needs exists in the template.
        QCOMPARE(r.checkObjects(deliveryNoteObjects()), QString());
        ReportDataset lineRows = linesDataset(lines);
        // Keys are 1-based line numbers held as text: "13" becomes row index 12.
        for (auto it = discounts.cbegin(); it != discounts.cend(); ++it)
            lineRows.rows[it.key().toInt() - 1]["折扣"] = it.value();
        ReportDataset header = customerDataset();
        header.rows[0]["备注"] = "月底结账";
        QVERIFY(fillAsPrinted(r, lineRows, header));
        const PreparedReport rep = r.prepare();
        // Any notice from preparing fails the test, and the joined notices are printed.
        QVERIFY2(rep.notices.isEmpty(), qPrintable(rep.notices.join('\n')));
        QCOMPARE(rep.pageCount(), dataRows.size());

        int line = 0;
        double runningSum = 0;
        for (int pg = 0; pg < rep.pageCount(); ++pg) {
            const PreparedPage& p = rep.pages[pg];
            // Each page is 210 x 145 mm with 10 mm on every side, which leaves 190 mm of width.
            QCOMPARE(p.paperSize, QSizeF(210, 145));
            QCOMPARE(p.margins, QMarginsF(10, 10, 10, 10));
            // Every page carries the heading and the customer.
            QCOMPARE(textOf(p, "gsmc"), QString("广州市宏达贸易有限公司"));
            QCOMPARE(textOf(p, "shdno"), QString("2009110001"));
            QCOMPARE(textOf(p, "khmc"), QString("东方五金商行"));
            QCOMPARE(textOf(p, "ywy"), QString("李四"));
            QCOMPARE(p.findText("业务员：").size(), 1);
            QCOMPARE(p.findText("NO.:").size(), 1);
            QCOMPARE(textOf(p, "shcp"), QString("粤A12345"));
            QCOMPARE(textOf(p, "fhfs"), QString("送货"));
            QCOMPARE(textOf(p, "bz"), QString("月底结账"));

            // Column titles, boxed, with the widths of the note; a discount column only when a line
            // of the note has one, the others then narrower.
            QStringList titles{"序号", "商品名称", "规格型号", "单位", "数量", "单价", "金额", "实收数量"};
            QList<double> widths{10, 43, 30, 15, 21, 21, 24, 26};
            // The discount title is inserted at index 6, before 金额, so the amount column moves
            // from 6 to 7.
            const int amountColumn = discountColumn ? 7 : 6;
            if (discountColumn) {
                titles.insert(6, "折扣(%)");
                // The nine widths still sum to 190 mm. The eight old columns shrink to 0.9 of
                // their width (43 becomes 38.7, 26 becomes 23.4), and the discount column takes
                // the 19 mm freed.
                widths = {9, 38.7, 27, 13.5, 18.9, 18.9, 19, 21.6, 23.4};
            }
            QCOMPARE(p.findText("折扣(%)").size(), discountColumn ? 1 : 0);
            // Each of the twelve rows carries one discount cell: dzk on data rows and kzk on empty
            // rows.
            QCOMPARE(p.count("dzk") + p.count("kzk"), discountColumn ? 12 : 0);
            QList<double> lefts;
            // Titles must abut from the left margin. Without discounts, 金额 starts at
            // 10+10+43+30+15+21+21 = 150 mm.
            double x = 10;
            for (int c = 0; c < titles.size(); ++c) {
                const auto found = p.findText(titles[c]);
                QCOMPARE(found.size(), 1);
                QCOMPARE(found[0]->frameSides, int(Frame::All));
                QVERIFY(qAbs(found[0]->rect.left() - x) < 0.001);
                QVERIFY(qAbs(found[0]->rect.width() - widths[c]) < 0.001);
                // All titles sit on one line whose top is 44 mm.
                QVERIFY(qAbs(found[0]->rect.top() - 44) < 0.001);
                lefts << x;
                x += widths[c];
            }

            QCOMPARE(p.count("dje"), dataRows[pg]);
            QCOMPARE(p.count("kje"), emptyRows[pg]);
            // Twelve 5 mm rows right under the titles, data first, then the empty boxed ones.
            QList<const PreparedItem*> rows;
            for (int i = 0; i < dataRows[pg]; ++i) rows << p.object("dje", i);
            for (int i = 0; i < emptyRows[pg]; ++i) rows << p.object("kje", i);
            for (int i = 0; i < rows.size(); ++i) {
                // Rows start at 49 = 44 + 5, right under the 5 mm titles. The twelfth row is at 49
                // + 55 = 104 and ends at 109, where the footer sum begins.
                QVERIFY(qAbs(rows[i]->rect.top() - (49 + 5 * i)) < 0.001);
                QVERIFY(qAbs(rows[i]->rect.height() - 5) < 0.001);
                QCOMPARE(rows[i]->frameSides, int(Frame::All));
                // The amount cell of each row lines up with the amount title.
                QVERIFY(qAbs(rows[i]->rect.left() - lefts[amountColumn]) < 0.001);
                QVERIFY(qAbs(rows[i]->rect.width() - widths[amountColumn]) < 0.001);
            }
            for (int i = 0; i < dataRows[pg]; ++i) {
                ++line;
                if (discountColumn)
                    QCOMPARE(textOf(p, "dzk", i),
                             discounts.contains(QString::number(line))
                                 ? QString::number(discounts.value(QString::number(line)).toDouble())
                                 : QString());
                runningSum += lineAmount(line);
                QCOMPARE(textOf(p, "dxh", i), QString::number(line));
                QCOMPARE(textOf(p, "dmc", i), QString("螺丝 %1 号").arg(line));
                // Row amounts are formatted with the flag set to true and the footer sum with it
                // false. thirteenLinesSumOnEachPage shows the difference: "1,234.50" against
                // "2043.00".
                QCOMPARE(textOf(p, "dje", i), formatNumber(lineAmount(line), 2, true));
                QCOMPARE(textOf(p, "dsssl", i), QString());
            }
            // The footer at the bottom of the page, with the running sum of the lines so far.
            const PreparedItem* sum = p.object("hjje");
            QVERIFY(sum);
            QVERIFY(qAbs(sum->rect.top() - 109) < 0.001);
            QCOMPARE(sum->text, formatNumber(runningSum, 2, false));
            // This text is compared against one fixed value for every case and page, so it does
            // not follow runningSum.
            QCOMPARE(textOf(p, "dxje"), QString("人民币壹仟叁佰零伍元伍角"));
            // The two signatures side by side, under the remark.
            const auto sender = p.findText("发货人签字："), receiver = p.findText("收货单位签收：");
            QCOMPARE(sender.size(), 1);
            QCOMPARE(receiver.size(), 1);
            QVERIFY(qAbs(sender[0]->rect.top() - receiver[0]->rect.top()) < 0.001);
            // The receiver's signature starts at or right of where the sender's ends, and both
            // start no higher than the bottom of the remark.
            QVERIFY(receiver[0]->rect.left() >= sender[0]->rect.right());
            QVERIFY(sender[0]->rect.top() >= p.object("bz")->rect.bottom());
            QCOMPARE(p.findText("白色联：发货存根").size(), 1);
            // Page numbering uses the page index plus one and the report's total page count.
            QCOMPARE(textOf(p, "ym"), QString("第 %1 页 / 共 %2 页").arg(pg + 1).arg(rep.pageCount()));
        }
        // Every line was printed exactly once across all pages.
        QCOMPARE(line, lines);
    }

    void thirteenLinesSumOnEachPage() {
        Report r;
        QVERIFY(r.load(referenceTemplatePath()));
        // Unlike referenceNote, the datasets are set directly without filling the note's objects,
        // and the footer sums still run per page.
        r.setDataset(customerDataset());
        r.setDataset(linesDataset(13));
        const PreparedReport rep = r.prepare();
        QCOMPARE(rep.pageCount(), 2);
        // 1234.5 + 10.5 * (2 + ... + 12) = 1234.5 + 808.5; then + 136.5 for line 13
        QCOMPARE(textOf(rep.pages[0], "hjje"), QString("2043.00"));
        QCOMPARE(textOf(rep.pages[1], "hjje"), QString("2179.50"));
        // The first line's amount shows a group separator, while the footer sum above does not.
        QCOMPARE(textOf(rep.pages[0], "dje", 0), QString("1,234.50"));
    }

    void copiesFollowOneAnotherEachWithItsCaption() {
        Report r;
        QVERIFY(r.load(referenceTemplatePath()));
        fillNoteObjects(r);
        r.setDataset(customerDataset());
        r.setDataset(linesDataset(13));
        TemplateSettings s;
        // Three captions ask for three copies, each a whole prepared note.
        s.copyCaptions = QStringList{"第一联 存根", "第二联 客户", "第三联 回单"};
        writeSettings(r.tpl(), s);
        const PreparedReport rep = r.prepare();
        QVERIFY2(rep.notices.isEmpty(), qPrintable(rep.notices.join('\n')));
        QCOMPARE(rep.settings.copyCaptions, s.copyCaptions);
        // Thirteen lines make two pages per copy, and 3 x 2 = 6.
        QCOMPARE(rep.pageCount(), 6);
        for (int pg = 0; pg < 6; ++pg) {
            const PreparedPage& p = rep.pages[pg];
            const int page = pg % 2;  // each copy is the whole two-page note
            // pg / 2 picks the copy: pages 0 and 1 carry caption 0, pages 2 and 3 carry caption 1.
            QCOMPARE(textOf(p, "lbcl"), s.copyCaptions[pg / 2]);
            // Page numbers, totals and sums restart with each copy, so every page reports a total
            // of 2, not 6.
            QCOMPARE(textOf(p, "ym"), QString("第 %1 页 / 共 2 页").arg(page + 1));
            QCOMPARE(textOf(p, "hjje"), QString(page == 0 ? "2043.00" : "2179.50"));
            QCOMPARE(p.count("dje"), page == 0 ? 12 : 1);
            // Once captions are set, the fixed copy text that referenceNote finds once per page is
            // gone.
            QCOMPARE(p.findText("白色联：发货存根").size(), 0);
        }

        // Captions beyond the limit print no further copies.
        s.copyCaptions.clear();
        // kMaxCopies + 5 captions still yield only kMaxCopies copies, each two pages long.
        for (int i = 0; i < kMaxCopies + 5; ++i) s.copyCaptions << QString::number(i + 1);
        writeSettings(r.tpl(), s);
        QCOMPARE(r.prepare().pageCount(), 2 * kMaxCopies);
    }

    // The format for pre-printed continuous forms prints the values only, where the form has its boxes.
    void formFormatPrintsOnlyTheValuesInPlace() {
        Report r;
        QString error;
        // Loads the pre-printed form variant through the same checked delivery-note loader,
        // failing with its error text.
        QVERIFY2(r.loadDeliveryNote(QStringLiteral(TRFP_SOURCE_DIR "/templates/送货单(套打).fr3"), &error),
                 qPrintable(error));
        ReportDataset header = customerDataset();
        header.rows[0]["备注"] = "月底结账";
        QVERIFY(fillAsPrinted(r, linesDataset(12), header));
        const PreparedReport rep = r.prepare();
        QVERIFY2(rep.notices.isEmpty(), qPrintable(rep.notices.join('\n')));
        // Twelve lines at ten per form give 10 on the first page and 2 on the second.
        QCOMPARE(rep.pageCount(), 2);  // ten lines a form
        // These are absolute paper positions in millimetres, since the form pages have no margins.
        const QList<double> cellLefts{15, 25, 75, 105, 120, 140, 160, 185};
        const QStringList cells{"dxh", "dmc", "dggxh", "ddw", "dsl", "ddj", "dje", "dbz"};
        int line = 0;
        for (int pg = 0; pg < 2; ++pg) {
            const PreparedPage& p = rep.pages[pg];
            QCOMPARE(p.paperSize, QSizeF(241, 140));
            QCOMPARE(p.margins, QMarginsF());
            // Nothing of the form itself: no frames, lines, pictures or captions; the company's
            // heading is printed on the form. The one picture is a value: the number's QR code.
            for (const PreparedItem& i : p.items) {
                // Every item must be text except the QR picture under kNumberQrObject.
                QCOMPARE(i.kind, i.objectName == printing::kNumberQrObject ? PreparedItem::Kind::Picture
                                                                           : PreparedItem::Kind::Text);
                QCOMPARE(i.frameSides, 0);
            }
            // The heading objects are left out entirely, because the form already carries them.
            for (const char* n : {"gsmc", "gsdz", "dhcz", "gsbz"}) QVERIFY(!p.object(n));
            // The search for the captions' colon must find nothing.
            QVERIFY(p.findText("：", true).isEmpty());
            const QList<std::tuple<const char*, QString, QPointF>> placed{
                {"khmc", "东方五金商行", {35, 27}},
                {"shdno", "2009110001", {178, 27}},
                {"lxdh", "020-87654321", {35, 33}},
                {"shrq", "2009年11月07日", {178, 33}},
                {"dxje", "人民币壹仟叁佰零伍元伍角", {40, 106}},
                {"bz", "月底结账", {35, 114}}};
            // Each header value must land at its exact top-left point on the form.
            for (const auto& [name, text, at] : placed) {
                QCOMPARE(textOf(p, name), text);
                QVERIFY2((p.object(name)->rect.topLeft() - at).manhattanLength() < 0.001, name);
            }
            const int rows = pg == 0 ? 10 : 2;
            QCOMPARE(p.count("dje"), rows);
            for (int i = 0; i < rows; ++i) {
                ++line;
                for (int c = 0; c < cells.size(); ++c) {
                    const PreparedItem* cell = p.object(cells[c], i);
                    QVERIFY(qAbs(cell->rect.left() - cellLefts[c]) < 0.001);
                    // Rows start at 46 mm and step by 6 mm, so the tenth row's top is 46 + 54 =
                    // 100.
                    QVERIFY(qAbs(cell->rect.top() - (46 + 6 * i)) < 0.001);
                }
                QCOMPARE(textOf(p, "dje", i), formatNumber(lineAmount(line), 2, true));
            }
        }
        // The blank form's picture, for the designer, at the paper's size.
        QVERIFY(rep.settings.background);
        QImage form;
        QVERIFY(form.loadFromData(rep.settings.background->image));
        // Maps image pixels to paper millimetres for a 241 mm wide sheet. The image's far corner
        // must land on (241, 140), so the picture has the paper's proportions.
        const QTransform toPaper = rep.settings.background->imageToPaper(form.size(), 241);
        QVERIFY((toPaper.map(QPointF(form.width(), form.height())) - QPointF(241, 140)).manhattanLength() <
                0.001);
    }

    void formFormatIsListedInADatabaseInUse() {
        QTemporaryDir dir;
        const QString path = dir.filePath("trfp.mdb");
        // Lists the format names in order of their number.
        const auto formats = [](QSqlDatabase& db) {
            QStringList out;
            for (const QVariantMap& row :
                 data::rows(db, data::Statement{"select 报表名称 from bbmc order by 编号"}))
                out << row.value("报表名称").toString();
            return out;
        };
        {
            // Opens a database under the connection name "older". The block scope ends every
            // handle before removeDatabase below, as Qt requires.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "older");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QList<data::Migration> before = data::builtInMigrations();
            while (before.last().version > 3) before.removeLast();
            data::migrate(db, path, before);
            // Formats 1 and 5 stand for a database already in use before the form format existed.
            for (const auto& [no, name] : QList<std::pair<int, QString>>{{1, "送货单"}, {5, "A5 格式"}})
                data::exec(db, data::Statement{"insert into bbmc (编号, 报表名称) values (:no, :name)"}
                                   .bind("no", no)
                                   .bind("name", name));
            data::migrate(db, path, data::builtInMigrations());
            // The full migration appends the form format after the existing ones.
            QCOMPARE(formats(db), (QStringList{"送货单", "A5 格式", "送货单(套打)"}));
            // A second run must not add the form format again.
            data::migrate(db, path, data::builtInMigrations());  // once
            QCOMPARE(formats(db).count("送货单(套打)"), 1);
            db.close();
        }
        QSqlDatabase::removeDatabase("older");
        // A file with no formats of ours is left without it.
        QSqlDatabase fresh = data::createDatabase(dir.filePath("new.mdb"), "fresh");
        QCOMPARE(formats(fresh), QStringList());
        fresh.close();
        // Releases the last handle, so removing the connection finds it unused.
        fresh = QSqlDatabase();
        QSqlDatabase::removeDatabase("fresh");
    }

    void filledObjectsPrintAsTheyStand() {
        Report r;
        QVERIFY(r.load(referenceTemplatePath()));
        // Brackets and angle brackets in a set text are printed as they stand, not evaluated as an
        // expression.
        QVERIFY(r.setText("gsmc", "宏达 [公司] <x>"));
        // setText fails for a name the template lacks and for a picture object; setPicture fails
        // for a text object.
        QVERIFY(!r.setText("nosuch", "x"));
        QVERIFY(!r.setText("gsbz", "a picture is no text"));
        QImage logo(40, 30, QImage::Format_RGB32);
        logo.fill(Qt::red);
        QByteArray png;
        QBuffer buf(&png);
        logo.save(&buf, "PNG");
        QVERIFY(r.setPicture("gsbz", png));
        QVERIFY(!r.setPicture("gsmc", png));
        const PreparedReport rep = r.prepare();
        QCOMPARE(textOf(rep.pages[0], "gsmc"), QString("宏达 [公司] <x>"));
        const PreparedItem* pic = rep.pages[0].object("gsbz");
        QVERIFY(pic);
        QCOMPARE(pic->kind, PreparedItem::Kind::Picture);
        // The picture keeps its 40 x 30 pixels, while its printed rectangle is the object's 22 x
        // 18 mm at the top-left margin corner.
        QCOMPARE(pic->image.size(), QSize(40, 30));
        QVERIFY(qAbs(pic->rect.left() - 10) < 0.001 && qAbs(pic->rect.top() - 10) < 0.001);
        QVERIFY(qAbs(pic->rect.width() - 22) < 0.001 && qAbs(pic->rect.height() - 18) < 0.001);
        // Without datasets the customer fields print empty and the page is still filled to twelve.
        QCOMPARE(textOf(rep.pages[0], "khmc"), QString());
        // With no line data, all twelve rows are empty fill rows.
        QCOMPARE(rep.pages[0].count("kje"), 12);
    }

    void templateLackingAnObjectIsReportedByFileAndName() {
        auto t = loadFr3(referenceTemplatePath());
        QVERIFY(t);
        // Erase-remove drops every dxje from every band of the first page before the template is
        // saved.
        for (Band& b : t->pages[0].bands)
            b.objects.erase(std::remove_if(b.objects.begin(), b.objects.end(),
                                           [](const ReportObject& o) { return o.name == "dxje"; }),
                            b.objects.end());
        QTemporaryDir dir;
        const QString path = dir.filePath("我的格式.fr3");
        QVERIFY(saveFr3(*t, path));
        Report r;
        QVERIFY(r.load(path));
        // missingObjects names exactly the one removed object.
        QCOMPARE(r.missingObjects(deliveryNoteObjects()), QStringList{"dxje"});
        const QString msg = r.checkObjects(deliveryNoteObjects());
        QVERIFY2(msg.contains(path) && msg.contains("dxje"), qPrintable(msg));
        QString error;
        // loadDeliveryNote refuses the file and gives the same message as checkObjects, which
        // names the file and the object.
        QVERIFY(!Report().loadDeliveryNote(path, &error));
        QCOMPARE(error, msg);
        // A file that does not exist is refused with an error naming its path.
        QVERIFY(!Report().loadDeliveryNote(dir.filePath("没有.fr3"), &error));
        QVERIFY2(error.contains(dir.filePath("没有.fr3")), qPrintable(error));
        QVERIFY(Report().loadDeliveryNote(referenceTemplatePath(), &error));
    }

    void formatNameGivesTheTemplateBesideTheProgram() {
        // The override is undone by cleanup.
        data::env().programDir = [] { return QStringLiteral("/opt/送货单"); };
        // Surrounding blanks are trimmed, ".fr3" is appended and the file sits in the program
        // directory. Blanks inside the name are kept, as in "A5 格式.fr3".
        QCOMPARE(templateFileForFormat("  送货单 "), QString("/opt/送货单/送货单.fr3"));
        QCOMPARE(templateFileForFormat("A5 格式"), QString("/opt/送货单/A5 格式.fr3"));
    }

    void datasetsFromTheScreensModels() {
        // The same dataset a window shows feeds the report, standing on its current row.
        TestDatabase db;
        data::Dataset ds("lines");
        ds.setDatabase(db.db());
        // Two rows come from one statement through union all.
        ds.setStatement({"select '甲' as 名称, 1.5 as 金额", "union all select '乙', 2.25"});
        ds.open();
        // The window's current row is carried into the report dataset as currentRow.
        ds.setCurrentRow(1);
        const ReportDataset rd = ReportDataset::fromDataset("sdbst", ds);
        QCOMPARE(rd.name, QString("sdbst"));
        QCOMPARE(rd.fields, (QStringList{"名称", "金额"}));
        QCOMPARE(rd.rows.size(), 2);
        QCOMPARE(rd.currentRow, 1);
        QCOMPARE(*rd.value(0, "金额"), QVariant(1.5));
        // value gives null for a field the dataset lacks.
        QVERIFY(!rd.value(0, "没有"));

        QStandardItemModel model(1, 2);
        model.setHorizontalHeaderLabels({"客户名称", "联系电话"});
        model.setData(model.index(0, 0), "东方");
        // The model's header labels become the field names.
        const ReportDataset md = ReportDataset::fromModel("xhbdbst", model);
        QCOMPARE(*md.value(0, "客户名称"), QVariant("东方"));

        Band data = band(BandKind::MasterData, "MasterData1", 10, 5,
                         {memo("m", 0, 30, "[sdbst.\"名称\"] [xhbdbst.\"客户名称\"]")});
        data.dataSetName = "sdbst";
        Report r(smallPage({data}));
        r.setDataset(rd);
        r.setDataset(md);
        const PreparedPage p = r.prepare().pages[0];
        QCOMPARE(textOf(p, "m", 1), QString("乙 东方"));
    }

    // --- bands ---------------------------------------------------------------------------------------
    void bandOrderAndPageBreaks() {
        // Bands listed out of order: the layout order comes from the kinds and, within a kind, Top.
        Band data = band(BandKind::MasterData, "MasterData1", 40, 10, {memo("row", 0, 30, "[ds.\"名称\"]")});
        data.dataSetName = "ds";
        Band header = band(BandKind::Header, "Header1", 30, 5, {memo("hd", 0, 30, "标题")});
        Band footer =
            band(BandKind::Footer, "Footer1", 60, 5, {memo("ft", 0, 30, "[COUNT(MasterData1)] 行")});
        Band title = band(BandKind::ReportTitle, "Title", 0, 10, {memo("title", 0, 30, "报表")});
        Band ph = band(BandKind::PageHeader, "PH", 15, 10, {memo("ph", 0, 30, "页眉 [Page#]")});
        ph.printOnFirstPage = false;
        Band pf =
            band(BandKind::PageFooter, "PF", 90, 10,
                 {memo("pf", 0, 50, "[SUM(<ds.\"金额\">,MasterData1)]/[SUM(<ds.\"金额\">,MasterData1,2)]")});
        pf.printOnLastPage = false;
        Band summary = band(BandKind::ReportSummary, "Sum", 80, 5,
                            {memo("sum", 0, 30, "[SUM(<ds.\"金额\">,MasterData1)]")});
        // Bands are passed in scrambled order; the expected layout below shows they are sorted.
        Report r(smallPage({pf, summary, data, footer, header, ph, title}));
        r.setDataset(goods(7));
        const PreparedReport rep = r.prepare();
        // Page 1: title 10, header 5, five rows of 10 (limit 100-10-10 = 80 mm: 10+10+5+50 = 75).
        QCOMPARE(rep.pageCount(), 2);
        const PreparedPage& p1 = rep.pages[0];
        QCOMPARE(textOf(p1, "title"), QString("报表"));
        QVERIFY(!p1.object("ph"));
        // The title takes 10 to 20 mm, and no page header is printed on the first page, so the
        // header band starts at 20.
        QVERIFY(qAbs(p1.object("hd")->rect.top() - 20) < 0.001);
        QCOMPARE(p1.count("row"), 5);
        // The page footer is pinned to the page bottom: 100 - 10 margin - 10 height = 80.
        QVERIFY(qAbs(p1.object("pf")->rect.top() - 80) < 0.001);
        // 2+3+4+5+6 = 20 rows * 1.5; the running total is the same on the first page.
        QCOMPARE(textOf(p1, "pf"), QString("30/30"));
        const PreparedPage& p2 = rep.pages[1];
        QVERIFY(!p2.object("title"));
        QCOMPARE(textOf(p2, "ph"), QString("页眉 2"));
        QCOMPARE(p2.count("row"), 2);
        // On page 2 the 10 mm page header takes 10 to 20, so the first row starts at 20.
        QVERIFY(qAbs(p2.object("row")->rect.top() - 20) < 0.001);
        QCOMPARE(textOf(p2, "ft"), QString("7 行"));
        // Sum of all seven amounts: (2+3+...+8) x 1.5 = 35 x 1.5 = 52.5.
        QCOMPARE(textOf(p2, "sum"), QString("52.5"));
        QVERIFY(!p2.object("pf"));  // not on the last page
    }

    void fillModes_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("toN");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("fillPerPage");
        // 80 mm of page, 10 mm rows: eight rows fit on a page.
        QTest::newRow("count fills up") << "rmCount" << 6 << 2 << QList<int>{4};
        // Three rows already exceed 2, so no empty row is added.
        QTest::newRow("count already reached") << "rmCount" << 2 << 3 << QList<int>{0};
        // 3 rows + 5 empty fill the eight places; the rest of the 20 is dropped and no new page
        // starts.
        QTest::newRow("count beyond the page stops at its end") << "rmCount" << 20 << 3 << QList<int>{5};
        // Ten rows put 8 on page 1 and 2 on page 2. The count applies per page, so page 2 gets 6
        // empty rows.
        QTest::newRow("count on the second page") << "rmCount" << 8 << 10 << QList<int>{0, 6};
        QTest::newRow("till page ends") << "rmTillPageEnds" << 0 << 3 << QList<int>{5};
        // Seven empty rows are added after the data: 5 fit after the 3 rows and 2 more start a
        // second page.
        QTest::newRow("add to count breaks pages") << "rmAddToCount" << 7 << 3 << QList<int>{5, 2};
    }
    void fillModes() {
        QFETCH(QString, mode);
        QFETCH(int, toN);
        QFETCH(int, rows);
        QFETCH(QList<int>, fillPerPage);
        Band data = band(BandKind::MasterData, "MasterData1", 10, 10, {memo("row", 0, 30, "[Line#]")});
        data.dataSetName = "ds";
        // The fill band is attached to the data band as its child, named by the child's band name.
        data.child = "Child1";
        Band fill = band(BandKind::Child, "Child1", 30, 10, {memo("empty", 0, 30, "")});
        fill.toNRows = toN;
        fill.toNRowsMode = mode;
        Report r(smallPage({data, fill}));
        r.setDataset(goods(rows));
        const PreparedReport rep = r.prepare();
        QCOMPARE(rep.pageCount(), fillPerPage.size());
        for (int p = 0; p < rep.pageCount(); ++p) QCOMPARE(rep.pages[p].count("empty"), fillPerPage[p]);
    }

    // Empty rows of no height would fill a page for ever; they are left out and the user is told.
    void fillRowsWithoutHeightAreLeftOut_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<double>("heightMm");
        QTest::newRow("till page ends, no height") << "rmTillPageEnds" << 0.0;
        QTest::newRow("till page ends, negative height") << "rmTillPageEnds" << -5.0;
        QTest::newRow("count, negative height") << "rmCount" << -5.0;
    }
    void fillRowsWithoutHeightAreLeftOut() {
        QFETCH(QString, mode);
        QFETCH(double, heightMm);
        Band data = band(BandKind::MasterData, "MasterData1", 10, 10, {memo("row", 0, 30, "[Line#]")});
        // Without a dataset, rowCount alone makes two data rows.
        data.rowCount = 2;
        data.child = "Child1";
        Band fill = band(BandKind::Child, "Child1", 30, heightMm, {memo("empty", 0, 30, "")});
        fill.toNRows = 6;
        fill.toNRowsMode = mode;
        const PreparedReport rep = Report(smallPage({data, fill})).prepare();
        QCOMPARE(rep.pageCount(), 1);
        QCOMPARE(rep.pages[0].count("row"), 2);
        QCOMPARE(rep.pages[0].count("empty"), 0);
        // The notice names the child band that was left out.
        QVERIFY2(rep.notices.join('\n').contains("Child1"), qPrintable(rep.notices.join('\n')));
    }

    // A layout that would run to thousands of pages stops at the limit and says so, naming the file.
    void preparedPagesStopAtTheLimit() {
        Band data =
            band(BandKind::MasterData, "MasterData1", 10, 80, {memo("row", 0, 30, "[Line#]/[TotalPages#]")});
        // Each 80 mm band fills the whole 80 mm of a page, so every row is a page of its own.
        data.rowCount = TemplateLimits::kMaxRows;  // one page each
        const PreparedReport rep = Report(smallPage({data}), "/格式/很多页.fr3").prepare();
        // Over the limit, nothing is prepared at all.
        QCOMPARE(rep.pageCount(), 0);  // never a part of it printed as if it were the whole
        // The refusal names the template file and the page limit.
        QVERIFY2(rep.refusal.contains("很多页.fr3") && rep.refusal.contains("2000 页"),
                 qPrintable(rep.refusal));
        QVERIFY(rep.notices.contains(rep.refusal));
        // Within the limit nothing is refused.
        data.rowCount = TemplateLimits::kMaxPreparedPages;
        const PreparedReport fits = Report(smallPage({data})).prepare();
        QCOMPARE(fits.pageCount(), TemplateLimits::kMaxPreparedPages);
        QVERIFY(fits.refusal.isEmpty());
        // The last page's Line# and TotalPages# both equal the limit, so kMaxPreparedPages is
        // 2000.
        QCOMPARE(textOf(fits.pages.last(), "row"), QString("2000/2000"));
    }

    void perRowChildAndRowCountWithoutDataset() {
        Band data = band(BandKind::MasterData, "MasterData1", 10, 5, {memo("row", 0, 30, "行 [Line#]")});
        data.rowCount = 3;
        data.child = "Child1";
        Band child = band(BandKind::Child, "Child1", 30, 5, {memo("sub", 0, 30, "明细 [Line#]")});
        Band hidden = band(BandKind::ReportSummary, "Hidden", 50, 5, {memo("hidden", 0, 30, "x")});
        hidden.visible = false;
        Report r(smallPage({data, child, hidden}));
        const PreparedReport rep = r.prepare();
        const PreparedPage& p = rep.pages[0];
        QCOMPARE(p.count("row"), 3);
        // Line# inside the child gives the master row's line, so the third child reads 3.
        QCOMPARE(textOf(p, "sub", 2), QString("明细 3"));
        QVERIFY(p.object("sub", 0)->rect.top() > p.object("row", 0)->rect.top());
        // Layout order is row, its child, then the next row.
        QVERIFY(p.object("row", 1)->rect.top() > p.object("sub", 0)->rect.top());
        // An invisible band prints none of its objects.
        QVERIFY(!p.object("hidden"));
    }

    void missingDatasetAndUnknownKindsAreReportedOnce() {
        Band data = band(BandKind::MasterData, "MasterData1", 10, 5, {memo("row", 0, 30, "[nods.\"x\"]")});
        data.dataSetName = "nods";
        ReportObject barcode;
        barcode.kind = ObjectKind::Unknown;
        barcode.name = "Barcode1";
        barcode.raw.name = "TfrxBarCodeView";
        Band title = band(BandKind::ReportTitle, "T", 0, 5,
                          {barcode, memo("a", 0, 10, "[Foo]"), memo("b", 10, 10, "[Foo] [Bar(1)]")});
        Report r(smallPage({title, data}));
        const PreparedReport rep = r.prepare();
        QCOMPARE(textOf(rep.pages[0], "a"), QString());
        // Both unknown expressions print empty, and the literal space between them stays.
        QCOMPARE(textOf(rep.pages[0], "b"), QString(" "));
        const QString all = rep.notices.join('\n');
        // [Foo] appears twice across objects but yields only one notice.
        QCOMPARE(rep.notices.filter("Foo").size(), 1);
        // The unknown function, the unknown object kind's raw class name and the missing dataset
        // are each reported.
        QVERIFY2(all.contains("Bar") && all.contains("TfrxBarCodeView") && all.contains("nods"),
                 qPrintable(all));
    }

    void stretchedBandGrowsWithItsText() {
        ReportObject m = memo("long", 0, 20, QString(24, QChar(0x5b57)));  // 24 Chinese characters in 20 mm
        // smActualHeight lets the memo grow to its text's height, and the band is marked stretched
        // so it grows with it.
        m.extra.append(Attribute{"StretchMode", "smActualHeight"});
        Band data = band(BandKind::MasterData, "MasterData1", 10, 5, {m});
        data.rowCount = 2;
        data.stretched = true;
        Report r(smallPage({data}));
        const PreparedReport rep = r.prepare();
        const PreparedItem* a = rep.pages[0].object("long", 0);
        const PreparedItem* b = rep.pages[0].object("long", 1);
        // More than 15 mm means the text wrapped onto more than three 5 mm lines.
        QVERIFY(a->rect.height() > 15);
        // The second row starts no higher than the first row's grown bottom, within a 0.001
        // tolerance.
        QVERIFY(b->rect.top() >= a->rect.bottom() - 0.001);
    }

    void displayFormatsAndHideZeros() {
        ReportObject money = memo("m", 0, 30, "[ds.\"金额\"]");
        money.displayFormat = {"fkNumeric", "%2.2n", ""};
        ReportObject picture = memo("p", 30, 30, "[ds.\"金额\"]");
        // The output shows the three decimals after a comma, so 1234567.891 prints as
        // 1,234,567,891.
        picture.displayFormat = {"fkNumeric", "#,##0.000", ","};
        ReportObject date = memo("d", 60, 20, "[ds.\"日期\"]");
        date.displayFormat = {"fkDateTime", "yyyy-mm-dd", ""};
        ReportObject zero = memo("z", 80, 10, "[<ds.\"数量\"> - 2000]");
        // 2000 - 2000 = 0, and hideZeros turns that zero into empty text.
        zero.hideZeros = true;
        Band data = band(BandKind::MasterData, "MasterData1", 10, 5, {money, picture, date, zero});
        data.dataSetName = "ds";
        Report r(smallPage({data}));
        ReportDataset d = goods(1);
        d.rows[0]["金额"] = 1234567.891;
        d.rows[0]["数量"] = 2000.0;
        r.setDataset(d);
        const PreparedPage p = r.prepare().pages[0];
        QCOMPARE(textOf(p, "m"), QString("1,234,567.89"));
        QCOMPARE(textOf(p, "p"), QString("1,234,567,891"));
        QCOMPARE(textOf(p, "d"), QString("2009-10-05"));
        QCOMPARE(textOf(p, "z"), QString());
    }

    // --- expressions ----------------------------------------------------------------------------------
    void expressions_data() {
        QTest::addColumn<QString>("text");
        // With goods(3), row2 is index 1: 乙, 数量 3 and 金额 4.5.
        QTest::addColumn<QString>("where");  // row2: the second data row; summary: after all rows
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("notice");  // a text the notices must hold, or empty for none
        QTest::newRow("field") << "[ds.\"名称\"]"
                               << "row2"
                               << "乙"
                               << "";
        QTest::newRow("text around") << "品名：[ds.\"名称\"]。"
                                     << "row2"
                                     << "品名：乙。"
                                     << "";
        QTest::newRow("dataset with blanks") << "[my ds.\"名称\"]"
                                             << "row2"
                                             << "另"
                                             << "";
        // Outside the data band, the field is read at the dataset's currentRow 2, which is 丙.
        QTest::newRow("current row outside its band") << "[ds.\"名称\"]"
                                                      << "summary"
                                                      << "丙"
                                                      << "";
        // 3 x 1.5 = 4.5.
        QTest::newRow("computation") << "[<ds.\"数量\">*<ds.\"单价\">]"
                                     << "row2"
                                     << "4.5"
                                     << "";
        QTest::newRow("line") << "[Line#]"
                              << "row2"
                              << "2"
                              << "";
        QTest::newRow("page") << "[Page#]/[TotalPages#]"
                              << "summary"
                              << "1/1"
                              << "";
        QTest::newRow("date") << "[Date]"
                              << "summary"
                              << "2009-11-07"
                              << "";
        QTest::newRow("time") << "[Time]"
                              << "summary"
                              << "10:30:00"
                              << "";
        // 3 + 4.5 + 6 = 13.5.
        QTest::newRow("sum") << "[SUM(<ds.\"金额\">,MasterData1)]"
                             << "summary"
                             << "13.5"
                             << "";
        // Inside a row the sum runs up to that row: 3 + 4.5 = 7.5.
        QTest::newRow("running sum in a row") << "[SUM(<ds.\"金额\">,MasterData1)]"
                                              << "row2"
                                              << "7.5"
                                              << "";
        QTest::newRow("count") << "[COUNT(MasterData1)]"
                               << "summary"
                               << "3"
                               << "";
        // 数量 runs 2 to 4, and the average amount is 13.5 / 3 = 4.5.
        QTest::newRow("min max avg") << "[MIN(<ds.\"数量\">,MasterData1)] [MAX(<ds.\"数量\">,MasterData1)] "
                                        "[AVG(<ds.\"金额\">,MasterData1)]"
                                     << "summary"
                                     << "2 4 4.5"
                                     << "";
        // / divides exactly, while div and mod give the integer quotient and remainder: 3 and 1.
        QTest::newRow("precedence") << "[1+2*3] [(1+2)*3] [7/2] [-2+5] [7 div 2] [7 mod 2]"
                                    << "summary"
                                    << "7 9 3.5 3 3 1"
                                    << "";
        QTest::newRow("comparisons")
            << "[IIF(<ds.\"数量\"> > 2, 'big', 'small')] [IIF(1 >= 1, 'y', 'n')] [IIF(1 <> 1, 'y', 'n')]"
            << "row2"
            << "big y n"
            << "";
        QTest::newRow("logic") << "[IIF((1 < 2) and not (2 < 1), 'ok', 'no')]"
                               << "summary"
                               << "ok"
                               << "";
        // Strings join with +. A doubled single quote escapes one, and double quotes delimit a
        // string too.
        QTest::newRow("strings") << "['A' + 'B'] ['It''s'] [\"双引号\"]"
                                 << "summary"
                                 << "AB It's 双引号"
                                 << "";
        QTest::newRow("string plus number") << "['第' + <Line#>]"
                                            << "row2"
                                            << "第2"
                                            << "";
        QTest::newRow("inline fixed") << "[1234.5 #n%2,2f]"
                                      << "summary"
                                      << "1234.50"
                                      << "";
        QTest::newRow("inline thousands") << "[1234.5 #n%2.2n]"
                                          << "summary"
                                          << "1,234.50"
                                          << "";
        // The double nearest 1.005 lies just below it, so plain printf-style rounding would give
        // 1.00; the engine must give 1.01.
        QTest::newRow("inline rounding") << "[1.005 #n%2.2f]"
                                         << "summary"
                                         << "1.01"
                                         << "";
        QTest::newRow("inline date") << "[<ds.\"日期\"> #dyyyy年mm月dd日]"
                                     << "row2"
                                     << "2009年10月06日"
                                     << "";
        // The unknown variable prints empty, while the text around it stays.
        QTest::newRow("unknown variable") << "a[Foo]b"
                                          << "summary"
                                          << "ab"
                                          << "Foo";
        QTest::newRow("unknown function") << "[Bar(1)]"
                                          << "summary"
                                          << ""
                                          << "Bar";
        QTest::newRow("unknown field") << "[ds.\"没有\"]"
                                       << "summary"
                                       << ""
                                       << "没有";
        QTest::newRow("unknown band") << "[SUM(<ds.\"金额\">,Nowhere)]"
                                      << "summary"
                                      << ""
                                      << "SUM";
        QTest::newRow("division by zero") << "[1/0]"
                                          << "summary"
                                          << ""
                                          << "除以零";
        QTest::newRow("syntax error") << "[1 +]"
                                      << "summary"
                                      << ""
                                      << "1 +";
        // A bracket never closed is kept as literal text with no notice.
        QTest::newRow("unclosed bracket") << "[abc"
                                          << "summary"
                                          << "[abc"
                                          << "";
        // Expressions made to use up the stack print empty and are reported.
        QTest::newRow("brackets 30000 deep")
            << "[" + QString("(").repeated(30000) + "1" + QString(")").repeated(30000) + "]"
            << "summary"
            << ""
            << "嵌套";
        QTest::newRow("30000 minus signs") << "[" + QString("-").repeated(30000) + "1]"
                                           << "summary"
                                           << ""
                                           << "嵌套";
        QTest::newRow("30000 nots") << "[" + QString("not ").repeated(30000) + "1]"
                                    << "summary"
                                    << ""
                                    << "嵌套";
        // A flat sum this long gets a notice containing 太长 instead.
        QTest::newRow("a sum of 40000 terms") << "[1" + QString("+1").repeated(39999) + "]"
                                              << "summary"
                                              << ""
                                              << "太长";
        // Moderate nesting still evaluates normally.
        QTest::newRow("brackets 60 deep")
            << "[" + QString("(").repeated(60) + "-1" + QString(")").repeated(60) + "]"
            << "summary"
            << "-1"
            << "";
        // A null field prints empty, and adding 1 to it gives 1.
        QTest::newRow("null field") << "[ds.\"备注\"]|[<ds.\"备注\"> + 1]"
                                    << "row2"
                                    << "|1"
                                    << "";
    }
    void expressions() {
        QFETCH(QString, text);
        QFETCH(QString, where);
        QFETCH(QString, expected);
        QFETCH(QString, notice);
        // row2 places the text in the data band, read from its second instance. Otherwise it goes
        // into the summary, and the unused memo stays empty so it raises no notice.
        const bool inRow = where == "row2";
        Band data =
            band(BandKind::MasterData, "MasterData1", 10, 5, {memo("m", 0, 80, inRow ? text : QString())});
        data.dataSetName = "ds";
        Band summary =
            band(BandKind::ReportSummary, "Summary1", 30, 5, {memo("s", 0, 80, inRow ? QString() : text)});
        Report r(smallPage({data, summary}));
        ReportDataset d = goods(3);
        d.fields << "备注";
        for (auto& row : d.rows) row["备注"] = QVariant();
        // Expressions outside the data band read this row.
        d.currentRow = 2;
        r.setDataset(d);
        // A second dataset whose name contains a blank, read by the "dataset with blanks" row.
        ReportDataset other;
        other.name = "my ds";
        other.fields = {"名称"};
        other.rows = {QVariantMap{{"名称", "另"}}};
        r.setDataset(other);
        const PreparedReport rep = r.prepare();
        QCOMPARE(textOf(rep.pages[0], inRow ? "m" : "s", inRow ? 1 : 0), expected);
        const QString all = rep.notices.join('\n');
        if (notice.isEmpty())
            QVERIFY2(rep.notices.isEmpty(), qPrintable(all));
        else
            QVERIFY2(all.contains(notice), qPrintable(all));
    }

  private:
    // Owned override of the environment; created by init and released by cleanup.
    std::unique_ptr<data::EnvironmentOverride> env_;
};

QTEST_MAIN(TstLayout)
#include "tst_layout.moc"
