// The print-format window and the two places a note is printed from: the entry tab while a note is
// issued, and the note list for a stored note.
#include "TestDatabase.h"
#include "data/DataHub.h"
#include "data/Sql.h"
#include "notes/IssueController.h"
#include "printing/NotePrinting.h"
#include "printing/TSprnForm.h"
#include "reportengine/Render.h"
#include "ui/ScriptedDialogs.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using printing::PreparedReport;
using printing::TSprnForm;
using ui::Dialogs;

namespace {
// The customer named on the stored note and on every line; both the entry-tab request and the list
// printing use it, so the printed page is checked for it in either case.
const QString kCustomer = QStringLiteral("东方五金商行");
const QString kNote = QStringLiteral("2009100007");
const QString kStoredDate = QStringLiteral("2009年10月05日");
const QString kStoredWords = QStringLiteral("人民币叁拾伍圆整");

// Builds a 40×30 red PNG in memory. The fixture stores it as the company logo so the template's
// gsbz picture gets a non-null image.
QByteArray pngLogo() {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

// Reads the text the report engine placed in a named object on the first page. It returns a
// readable placeholder instead of failing when there is no page or no such object, so a QCOMPARE
// shows what was missing.
QString objectText(const PreparedReport& r, const char* name) {
    if (r.pages.isEmpty()) return QStringLiteral("<no page>");
    const printing::PreparedItem* item = r.pages.first().object(QString::fromLatin1(name));
    return item ? item->text : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}
}  // namespace

// A company, a customer, goods, and one stored note of two lines (one good is not in the catalog), with
// the delivered template beside the program and the window with its preview captured.
struct PrintFixture {
    // Holds the database the hub and every check read. Each fixture builds its own, so the tests
    // share no rows.
    TestDatabase db;
    std::unique_ptr<data::DataHub> hub;
    std::unique_ptr<TSprnForm> form;
    // Filled by the showPreview hook in place of a real preview window: one entry per printed
    // preview, with the document title kept at the same index in documentNames.
    QList<PreparedReport> previews;
    QStringList documentNames;

    // The default status 未打印 makes the list printing ask about stock. Tests that pass 已打印 skip
    // that question, so their dialog log holds only warnings.
    explicit PrintFixture(const QString& status = QStringLiteral("未打印")) {
        db.addDeliveredRows();
        // Every company row gets the generated logo.
        data::exec(db.db(), data::Statement{QStringLiteral("update 销货单位 set 公司图标=:logo")}.bind(
                                QStringLiteral("logo"), pngLogo()));
        // The window looks for templates beside the database, so the delivered 送货单 template is
        // copied there. The format tests edit and refuse variants of this copy.
        QVERIFY(
            QFile::copy(QStringLiteral(TRFP_SOURCE_DIR "/templates/送货单.fr3"), db.dir() + "/送货单.fr3"));
        db.insert("cust", {{"客户名称", kCustomer},
                           {"送货地址", "中山大道 88 号"},
                           {"联系电话", "020-87654321"},
                           {"业务员", "李四"}});
        // A001 has stock 10 and A002 has a null stock, so the stock deduction can be checked for
        // both a number and an empty value.
        db.insert("sp", {{"商品编号", "A001"}, {"库存", 10}});
        db.insert("sp", {{"商品编号", "A002"}, {"库存", QVariant()}});
        // The stored total 35 is the sum of the lines below: 3×5 + 2×10 + 1×0 = 35. It matches the
        // stored amount in words.
        db.insert("shd", {{"送货单号", kNote},
                          {"日期", kStoredDate},
                          {"客户名称", kCustomer},
                          {"送货地址", "库存路 1 号"},
                          {"联系电话", "020-1"},
                          {"大写金额", kStoredWords},
                          {"总金额", 35},
                          {"状态", status}});
        // 金额 is computed here as quantity × price, for example 3 × 5 = 15 for A001.
        line("A001", "螺丝", 3, 5);
        line("A002", "螺母", 2, 10);
        line("X999", "停产货品", 1, 0);  // no longer in the catalog

        // The hub queries are opened before the window is built. The list printing reads the
        // current row of shdTqry and its lines from shdDqry.
        hub = db.openHub();
        hub->sele_qry->open();
        hub->shdTqry->open();
        hub->shdDqry->open();
        form = std::make_unique<TSprnForm>(*hub);
        // Replaces the real preview, so tests inspect the prepared pages and the document name
        // instead of showing a window.
        form->showPreview = [this](const PreparedReport& pages, const QString& name) {
            previews.append(pages);
            documentNames.append(name);
        };
    }

    void line(const char* code, const char* name, double qty, double price) {
        db.insert("shdsp", {{"送货单号", kNote},
                            {"商品编号", QString::fromUtf8(code)},
                            {"名称", QString::fromUtf8(name)},
                            {"数量", qty},
                            {"售价", price},
                            {"金额", qty * price},
                            {"客户名称", kCustomer}});
    }

    // Finds a widget of the window by object name. It returns null if there is none, and the tests
    // then fail when they dereference it.
    template <typename T>
    T* child(const char* name) {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    // While the window is open (after `start` opened it): run `inside`, then close it.
    void whileOpen(std::function<void()> inside) {
        QTimer::singleShot(0, form.get(), [this, inside] {
            QVERIFY(form->isVisible());
            inside();
            // Closes the window so the blocked print call returns and the test can check the
            // results.
            form->reject();
        });
    }
    // Types a format name into REdit and clicks print, the same way a user picks and prints a
    // format.
    void printFormat(const QString& name) {
        child<QLineEdit>("REdit")->setText(name);
        QTest::mouseClick(child<QPushButton>("printBtn"), Qt::LeftButton);
    }
    // Builds the request the entry tab sends. It holds only the customer goods that have a
    // quantity, plus one extra line for B001. B001 is not in sp, so its name 垫片 on the page shows
    // that the request's own lines are printed.
    notes::PrintRequest entryRequest() {
        notes::PrintRequest r;
        r.hub = hub.get();
        r.lines = data::rows(db.db(), data::Statement{QStringLiteral("select * from cust_sp where 数量>0")});
        r.lines.append(QVariantMap{{"商品编号", "B001"},
                                   {"名称", "垫片"},
                                   {"数量", 4.0},
                                   {"售价", 2.5},
                                   {"金额", 10.0},
                                   {"客户名称", kCustomer}});
        r.number = QStringLiteral("2009110001");
        r.dateText = QStringLiteral("2009年11月07日");
        r.amountInWords = QStringLiteral("人民币拾圆整");
        return r;
    }
    // Returns the raw stock value, so a null stock can be told apart from 0.
    QVariant stock(const char* code) {
        return db.scalar("select 库存 from sp where 商品编号=:c", {{"c", QString::fromUtf8(code)}});
    }
    // Reads the stored note's status straight from the table, not through the hub's query.
    QString status() {
        return db.scalar("select 状态 from shd where 送货单号=:n", {{"n", kNote}}).toString();
    }
};

// Each slot builds its own PrintFixture and drives the window through whileOpen before one of the
// two print entry points.
class TstPrintWindow : public QObject {
    Q_OBJECT
  private slots:
    void sevenObjectsFromEachSource_data();
    void sevenObjectsFromEachSource();
    void phoneFaxLine_data();
    void phoneFaxLine();
    void formatNames_data();
    void formatNames();
    void formatListReadOnceAndKept();
    void designOpensTheChosenFormatsTemplate();
    void addFormat();
    void addFormatRefused_data();
    void addFormatRefused();
    void listPrintingStockQuestionOnce();
    void listPrintingOtherStatusNoQuestion();
    void listPrintingOneTransaction();
    void listPrintingEmptyList();
    void closingRereadsLines();
    void issueThirteenLinesAndPrint();
};

// Runs one row per print source. The expected address and line name differ by source: the entry
// tab uses the customer's address and the request's lines, while the list uses the stored note's
// address and its stored lines.
void TstPrintWindow::sevenObjectsFromEachSource_data() {
    QTest::addColumn<bool>("fromList");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("address");   // xhbdbst.送货地址: the customer, or the stored note
    QTest::addColumn<QString>("lineName");  // a line of sdbst
    QTest::newRow("entry tab") << false << "2009年11月07日"
                               << "2009110001"
                               << "人民币拾圆整"
                               << "中山大道 88 号"
                               << "垫片";
    QTest::newRow("note list") << true << kStoredDate << kNote << kStoredWords << "库存路 1 号"
                               << "螺母";
}

void TstPrintWindow::sevenObjectsFromEachSource() {
    QFETCH(bool, fromList);
    QFETCH(QString, date);
    // With status 已打印 no stock question is asked, so the dialog log must stay empty.
    PrintFixture f(QStringLiteral("已打印"));
    ui::ScriptedDialogs dialogs;
    // The date picker of the entry tab holds another date by now: the list prints the stored text.
    f.whileOpen([&] { f.printFormat(QStringLiteral("送货单")); });
    if (fromList)
        f.form->printFromNoteList();
    else
        f.form->printFromEntryTab(f.entryRequest());

    QCOMPARE(dialogs.messages(), QStringList());
    QCOMPARE(f.previews.size(), 1);
    const PreparedReport& r = f.previews.first();
    QCOMPARE(f.form->source(), fromList ? printing::PrintSource::NoteList : printing::PrintSource::EntryTab);
    // These company texts are not inserted by the fixture. They come from the rows
    // addDeliveredRows stores.
    QCOMPARE(objectText(r, "gsmc"), QStringLiteral("测试公司"));
    QCOMPARE(objectText(r, "gsdz"), QStringLiteral("测试路1号"));
    QCOMPARE(objectText(r, "dhcz"), QStringLiteral("TEL: 0571-1234567 FAX: 0571-7654321"));
    QCOMPARE(objectText(r, "shrq"), date);
    QFETCH(QString, number);
    QFETCH(QString, words);
    QCOMPARE(objectText(r, "shdno"), number);
    QCOMPARE(objectText(r, "dxje"), words);
    // The document name is the format name, a space, and the note number.
    QCOMPARE(f.documentNames.first(), QStringLiteral("送货单 ") + number);
    bool logo = false;
    // The logo counts as drawn only if a picture item named gsbz holds a non-null image.
    for (const auto& item : r.pages.first().items)
        if (item.kind == printing::PreparedItem::Kind::Picture && item.objectName == QStringLiteral("gsbz"))
            logo = !item.image.isNull();
    QVERIFY2(logo, "the company logo is drawn in gsbz");
    QFETCH(QString, address);
    QFETCH(QString, lineName);
    QVERIFY2(!r.pagesContaining(address).isEmpty(), qPrintable(address));
    QVERIFY2(!r.pagesContaining(lineName).isEmpty(), qPrintable(lineName));
    QVERIFY(!r.pagesContaining(kCustomer).isEmpty());
}

// The phone/fax line is filled only when both values are non-empty. A null or empty value in
// either one leaves dhcz empty.
void TstPrintWindow::phoneFaxLine_data() {
    QTest::addColumn<QVariant>("tel");
    QTest::addColumn<QVariant>("fax");
    QTest::addColumn<QString>("expected");
    QTest::newRow("both") << QVariant("0571-1") << QVariant("0571-2") << "TEL: 0571-1 FAX: 0571-2";
    QTest::newRow("no fax") << QVariant("0571-1") << QVariant() << "";
    QTest::newRow("empty fax") << QVariant("0571-1") << QVariant("") << "";
    QTest::newRow("no telephone") << QVariant() << QVariant("0571-2") << "";
}

void TstPrintWindow::phoneFaxLine() {
    QFETCH(QVariant, tel);
    QFETCH(QVariant, fax);
    QFETCH(QString, expected);
    PrintFixture f(QStringLiteral("已打印"));
    // The bound values replace the delivered company's phone and fax, so each row alone decides
    // the result.
    data::exec(f.db.db(), data::Statement{QStringLiteral("update 销货单位 set 公司电话=:t, 公司传真=:f")}
                              .bind(QStringLiteral("t"), tel)
                              .bind(QStringLiteral("f"), fax));
    ui::ScriptedDialogs dialogs;
    f.whileOpen([&] { f.printFormat(QStringLiteral("送货单")); });
    f.form->printFromNoteList();
    QCOMPARE(f.previews.size(), 1);
    QCOMPARE(objectText(f.previews.first(), "dhcz"), expected);
}

// Covers names that are trimmed, blank, or point to templates that are missing, broken, or too
// costly to lay out. Every refusal names the file or the fault, and no preview is made.
void TstPrintWindow::formatNames_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("message");  // a part of the warning; empty: the note is shown
    QTest::newRow("blanks around") << "  送货单 "
                                   << "";
    QTest::newRow("empty") << ""
                           << "请先选择打印报表格式";
    QTest::newRow("only blanks") << "   "
                                 << "请先选择打印报表格式";
    QTest::newRow("missing template") << "没有这个格式"
                                      << "没有这个格式.fr3";
    QTest::newRow("without dxje") << "缺少大写"
                                  << "dxje";
    QTest::newRow("unreadable") << "坏格式"
                                << "坏格式.fr3";
    // Templates made to hurt: refused with the file and what is wrong, the program still running.
    QTest::newRow("nested 50000 deep") << "深嵌套"
                                       << "深嵌套.fr3”不是有效的报表模板（元素嵌套超过了 64 层";
    QTest::newRow("paper height -5 and 100000 rows")
        << "负纸高"
        << "负纸高.fr3”不是有效的报表模板（页面 Page1 的纸张高度 -5 毫米不在 10 到 2000 毫米之间";
    // 5000 rows, each on its own page, pass the 2000-page limit, so layout stops and nothing is
    // printed.
    QTest::newRow("a page for each of 5000 rows")
        << "页数太多"
        << "报表格式“页数太多.fr3”排出的页数超过了 2000 页，没有打印";
}

void TstPrintWindow::formatNames() {
    QFETCH(QString, format);
    QFETCH(QString, message);
    PrintFixture f(QStringLiteral("已打印"));
    QFile reference(f.db.dir() + "/送货单.fr3");
    QVERIFY(reference.open(QIODevice::ReadOnly));
    const QByteArray referenceBytes = reference.readAll();
    // The reference template with `from` replaced by `to` (which must stand in it).
    auto changed = [&](const QByteArray& from, const QByteArray& to) {
        // QVERIFY returns from the function it is in, so it runs in its own void lambda. If `from`
        // is missing, the failure is recorded and `changed` returns an unchanged copy.
        [&] { QVERIFY2(referenceBytes.contains(from), from.constData()); }();
        return QByteArray(referenceBytes).replace(from, to);
    };
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(f.db.dir() + "/" + name + ".fr3");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Renames the dxje object. The template still parses but lacks the amount-in-words object, and
    // the window refuses it by name.
    write("缺少大写", changed("Name=\"dxje\"", "Name=\"dxje_old\""));
    // XML cut off in the middle of an element, so the template cannot be read.
    write("坏格式", "<?xml version=\"1.0\"?><TfrxReport><TfrxReportPage");
    // 49999 nested a elements inside TfrxReport make 50000 levels, far beyond the 64-level limit
    // the message states.
    write("深嵌套", "<TfrxReport>" + QByteArray("<a>").repeated(49999) + QByteArray("</a>").repeated(49999) +
                        "</TfrxReport>");
    // Only the paper-height replacement is checked by `changed`; the row count is replaced after
    // it. The expected message names the height, so that check is what refuses this template.
    write("负纸高", changed("PaperHeight=\"145\"", "PaperHeight=\"-5\"")
                        .replace("RowCount=\"0\"", "RowCount=\"100000\""));
    // Removes the band's dataset binding and sets 5000 rows, each starting a new page.
    write("页数太多", changed("DataSet=\"sdbst\" DataSetName=\"sdbst\" RowCount=\"0\"",
                              "RowCount=\"5000\" StartNewPage=\"True\""));

    ui::ScriptedDialogs dialogs;
    f.whileOpen([&] { f.printFormat(format); });
    f.form->printFromNoteList();
    // An empty message marks the accepted case: the name with blanks around it is trimmed to 送货单
    // and prints the stored note.
    if (message.isEmpty()) {
        QCOMPARE(dialogs.messages(), QStringList());
        QCOMPARE(f.previews.size(), 1);
        QCOMPARE(objectText(f.previews.first(), "shdno"), kNote);
        return;
    }
    // Each refused format gives exactly one warning with caption 信息, and no preview.
    QCOMPARE(f.previews.size(), 0);  // never an empty or wrong note
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY2(dialogs.lastMessage().contains(message), qPrintable(dialogs.lastMessage()));
    QCOMPARE(dialogs.asked.back().caption, QStringLiteral("信息"));
    QCOMPARE(dialogs.asked.back().icon, Dialogs::Icon::Warning);
}

// The format list is read from bbmc once and then kept, with the chosen name, for later openings
// of the window.
void TstPrintWindow::formatListReadOnceAndKept() {
    PrintFixture f(QStringLiteral("已打印"));
    // 编号 0 sorts this format ahead of 送货单, because the list is ordered by 编号.
    f.db.insert("bbmc", {{"编号", 0}, {"报表名称", "简易格式"}});
    ui::ScriptedDialogs dialogs;
    auto* rlist = f.child<QListWidget>("rlist");
    f.whileOpen([&] {
        QCOMPARE(rlist->count(), 2);
        QCOMPARE(rlist->item(0)->text(), QStringLiteral("简易格式"));  // by 编号
        QCOMPARE(rlist->item(1)->text(), QStringLiteral("送货单"));
        // A click on a list row copies that format's name into REdit.
        QTest::mouseClick(rlist->viewport(), Qt::LeftButton, {},
                          rlist->visualItemRect(rlist->item(1)).center());
        QCOMPARE(f.child<QLineEdit>("REdit")->text(), QStringLiteral("送货单"));
    });
    // This first window only picks a format and never prints, so it adds no preview.
    f.form->printFromEntryTab(f.entryRequest());

    // Another format stored meanwhile is not read again; the chosen format is still there.
    f.db.insert("bbmc", {{"编号", 9}, {"报表名称", "后来的格式"}});
    f.whileOpen([&] {
        QCOMPARE(rlist->count(), 2);
        QCOMPARE(f.child<QLineEdit>("REdit")->text(), QStringLiteral("送货单"));
        QTest::mouseClick(f.child<QPushButton>("printBtn"), Qt::LeftButton);
        QTest::mouseClick(f.child<QPushButton>("printBtn"), Qt::LeftButton);  // as often as wanted
    });
    f.form->printFromNoteList();
    // Both previews come from the two clicks in the second window.
    QCOMPARE(f.previews.size(), 2);
    QCOMPARE(objectText(f.previews.last(), "shdno"), kNote);
    QCOMPARE(dialogs.messages(), QStringList());
}

// The design button passes the absolute path of the trimmed name's template to designHook. A blank
// name gives the warning and does not call the hook.
void TstPrintWindow::designOpensTheChosenFormatsTemplate() {
    PrintFixture f(QStringLiteral("已打印"));
    ui::ScriptedDialogs dialogs;
    QStringList opened;
    f.form->designHook = [&](const QString& path) { opened << path; };
    f.whileOpen([&] {
        f.child<QLineEdit>("REdit")->setText(QStringLiteral("  送货单 "));
        QTest::mouseClick(f.child<QPushButton>("designBtn"), Qt::LeftButton);
        f.child<QLineEdit>("REdit")->setText(QStringLiteral("  "));
        QTest::mouseClick(f.child<QPushButton>("designBtn"), Qt::LeftButton);
    });
    f.form->printFromNoteList();
    QCOMPARE(opened, QStringList{QFileInfo(f.db.dir() + "/送货单.fr3").absoluteFilePath()});
    QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("请先选择打印报表格式")});
}

// Adding a format stores the trimmed name with the next 编号 and copies the delivered template for
// it, unless a template of that name already exists.
void TstPrintWindow::addFormat() {
    PrintFixture f(QStringLiteral("已打印"));
    // With 编号 5 stored, the new formats get 6 and 7, one above the largest each time.
    f.db.insert("bbmc", {{"编号", 5}, {"报表名称", "旧格式"}});
    // A template that is already there under the second name. Adding that name must leave its
    // bytes unchanged.
    const QByteArray own = "<?xml version=\"1.0\"?><TfrxReport/>";
    QFile existing(f.db.dir() + "/自带模板.fr3");
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write(own);
    existing.close();

    ui::ScriptedDialogs dialogs;
    auto* rlist = f.child<QListWidget>("rlist");
    f.whileOpen([&] {
        f.child<QLineEdit>("rmc")->setText(QStringLiteral(" 新格式 "));
        QTest::mouseClick(f.child<QPushButton>("addBtn"), Qt::LeftButton);
        f.child<QLineEdit>("rmc")->setText(QStringLiteral("自带模板"));
        QTest::mouseClick(f.child<QPushButton>("addBtn"), Qt::LeftButton);
        // Four rows: the delivered format, 旧格式, and the two just added.
        QCOMPARE(rlist->count(), 4);
        QCOMPARE(rlist->item(2)->text(), QStringLiteral("新格式"));
        QCOMPARE(rlist->item(3)->text(), QStringLiteral("自带模板"));
        // The new format prints at once, from its copy of the delivered template.
        QTest::mouseClick(rlist->viewport(), Qt::LeftButton, {},
                          rlist->visualItemRect(rlist->item(2)).center());
        QTest::mouseClick(f.child<QPushButton>("printBtn"), Qt::LeftButton);
    });
    f.form->printFromNoteList();

    QCOMPARE(dialogs.messages(), QStringList());
    QCOMPARE(f.db.scalar("select 编号 from bbmc where 报表名称='新格式'").toInt(), 6);
    QCOMPARE(f.db.scalar("select 编号 from bbmc where 报表名称='自带模板'").toInt(), 7);
    QFile reference(f.db.dir() + "/送货单.fr3"), copy(f.db.dir() + "/新格式.fr3");
    QVERIFY(reference.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), reference.readAll());
    QVERIFY(existing.open(QIODevice::ReadOnly));
    QCOMPARE(existing.readAll(), own);  // an existing template is kept
    QCOMPARE(f.previews.size(), 1);
    QCOMPARE(objectText(f.previews.first(), "shdno"), kNote);
}

// Each refusal leaves bbmc with its one row and adds no template file. A name is refused if it is
// blank after trimming, matches an existing format after trimming, or cannot be a file name.
void TstPrintWindow::addFormatRefused_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << "  "
                           << "请先输入报表名称";
    QTest::newRow("existing") << " 送货单"
                              << "已经存在";
    QTest::newRow("not a file name") << "a/b"
                                     << "不能用作文件名";
}

void TstPrintWindow::addFormatRefused() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    PrintFixture f(QStringLiteral("已打印"));
    ui::ScriptedDialogs dialogs;
    f.whileOpen([&] {
        f.child<QLineEdit>("rmc")->setText(name);
        QTest::mouseClick(f.child<QPushButton>("addBtn"), Qt::LeftButton);
        QCOMPARE(f.child<QListWidget>("rlist")->count(), 1);
    });
    f.form->printFromNoteList();
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY2(dialogs.lastMessage().contains(message), qPrintable(dialogs.lastMessage()));
    QCOMPARE(f.db.count("bbmc"), 1);
    QCOMPARE(QDir(f.db.dir()).entryList({"*.fr3"}), QStringList{"送货单.fr3"});
}

// A print the preview made (the preview's own signal is driven in tst_print_ledger).
static void printOnce(PrintFixture& f) {
    // Opens the preview and then reports one printed copy through notePrinted, as the preview's
    // signal would. The QVERIFY checks that the print was recorded.
    f.printFormat(QStringLiteral("送货单"));
    QVERIFY(f.form->notePrinted(QStringLiteral("PDF：/tmp/x.pdf"), 1));
}

// The stock question comes only with the first print of an unprinted note. That print lowers the
// stock, marks the note printed and writes a dyjl row. Each later print only adds a dyjl row.
void TstPrintWindow::listPrintingStockQuestionOnce() {
    PrintFixture f;
    ui::ScriptedDialogs dialogs;
    // Opened and closed without printing: nothing asked, nothing written.
    f.whileOpen([&] { f.printFormat(QStringLiteral("送货单")); });
    f.form->printFromNoteList();
    QCOMPARE(dialogs.messages(), QStringList());
    // Previewing without printing changes neither the status nor the stock.
    QCOMPARE(f.status(), QStringLiteral("未打印"));
    QCOMPARE(f.stock("A001").toDouble(), 10.0);

    // The first print asks, lowers the stock and marks the note; a second print in the same window
    // finds it printed.
    dialogs.answer(Dialogs::Button::Yes);
    QString statusAfterFirst;
    f.whileOpen([&] {
        printOnce(f);
        // Read between the two prints, to show the hub's current row already holds the new status.
        statusAfterFirst = f.hub->shdTqry->text("状态");
        printOnce(f);
    });
    f.form->printFromNoteList();
    QCOMPARE(dialogs.messages(), QStringList{"是否扣除货品库存?"});
    QCOMPARE(dialogs.asked.front().icon, Dialogs::Icon::Question);
    QCOMPARE(statusAfterFirst, QStringLiteral("已打印"));  // the list's row shows it at once
    QCOMPARE(f.status(), QStringLiteral("已打印"));
    // A001: 10 − 3 = 7. A002 has a null stock, taken as 0, so 0 − 2 = −2.
    QCOMPARE(f.stock("A001").toDouble(), 7.0);
    QCOMPARE(f.stock("A002").toDouble(), -2.0);  // an empty stock counts as 0
    // X999 is not in sp, and the deduction adds no row for it.
    QCOMPARE(f.db.count("sp"), 2);               // the good no longer in the catalog is left out
    // One dyjl row per recorded print, and the print count on the note's row follows: 2 after this
    // window.
    QCOMPARE(f.db.count("dyjl"), 2);
    QCOMPARE(f.hub->shdTqry->field("打印次数").toInt(), 2);

    // Printed again later: no question, the stock stays.
    dialogs.clear();
    f.whileOpen([&] { printOnce(f); });
    f.form->printFromNoteList();
    QCOMPARE(dialogs.messages(), QStringList());
    QCOMPARE(f.stock("A001").toDouble(), 7.0);
    QCOMPARE(f.stock("A002").toDouble(), -2.0);
    QCOMPARE(f.db.count("dyjl"), 3);
}

// Statuses other than 未打印 are set to 已打印 with no question and no stock change. Answering No to the
// question also marks the note printed but leaves the stock alone.
void TstPrintWindow::listPrintingOtherStatusNoQuestion() {
    for (const QString& status : {QStringLiteral("已收款"), QStringLiteral("已作废")}) {
        PrintFixture f(status);
        ui::ScriptedDialogs dialogs;
        f.whileOpen([&] { printOnce(f); });
        f.form->printFromNoteList();
        QCOMPARE(dialogs.messages(), QStringList());
        QCOMPARE(f.status(), QStringLiteral("已打印"));
        QCOMPARE(f.stock("A001").toDouble(), 10.0);
    }
    // Unprinted, the user says No: printed, stock untouched.
    PrintFixture f;
    ui::ScriptedDialogs dialogs;
    dialogs.answer(Dialogs::Button::No);
    f.whileOpen([&] { printOnce(f); });
    f.form->printFromNoteList();
    QCOMPARE(dialogs.messages(), QStringList{"是否扣除货品库存?"});
    QCOMPARE(f.status(), QStringLiteral("已打印"));
    QCOMPARE(f.stock("A001").toDouble(), 10.0);
    // A002's null stock stays null, not 0, when nothing is deducted.
    QVERIFY(f.stock("A002").isNull());
}

// A trigger makes the status update fail. The stock deduction and the ledger row written in the
// same print are rolled back with it.
void TstPrintWindow::listPrintingOneTransaction() {
    PrintFixture f;
    // The status cannot be written: the stock deduction and the ledger row go with it.
    f.db.refuseWrites(QStringLiteral("no_status"), QStringLiteral("before update of 状态 on shd"),
                      QStringLiteral("状态不能修改"));
    ui::ScriptedDialogs dialogs;
    dialogs.answer(Dialogs::Button::Yes);
    // Starts as true, so the later check proves notePrinted actually ran and returned false.
    bool recorded = true;
    f.whileOpen([&] {
        f.printFormat(QStringLiteral("送货单"));
        recorded = f.form->notePrinted(QStringLiteral("PDF：/tmp/x.pdf"), 1);
    });
    f.form->printFromNoteList();
    QVERIFY(!recorded);
    // The first message is the stock question; the second is the error, which carries the
    // trigger's text.
    QCOMPARE(dialogs.messages().size(), 2);
    QVERIFY2(dialogs.lastMessage().contains(QStringLiteral("状态不能修改")),
             qPrintable(dialogs.lastMessage()));
    QCOMPARE(f.stock("A001").toDouble(), 10.0);
    QVERIFY(f.stock("A002").isNull());
    QCOMPARE(f.db.count("dyjl"), 0);
    QCOMPARE(f.status(), QStringLiteral("未打印"));
    // The hub's row is not left showing the status that failed to save.
    QCOMPARE(f.hub->shdTqry->text("状态"), QStringLiteral("未打印"));
}

void TstPrintWindow::listPrintingEmptyList() {
    PrintFixture f;
    // The query is requeried after the delete so the hub sees the empty list. Printing then warns
    // and never opens the window.
    data::execRaw(f.db.db(), QStringLiteral("delete from shd"));
    f.hub->shdTqry->requery();
    ui::ScriptedDialogs dialogs;
    bool opened = false;
    // Armed as whileOpen would be, to find out whether the window showed at all.
    QTimer::singleShot(0, f.form.get(), [&] {
        opened = f.form->isVisible();
        f.form->reject();
    });
    f.form->printFromNoteList();
    // Runs the pending timer now, so `opened` holds what isVisible reported after the print call
    // returned, not just its starting value.
    QCoreApplication::processEvents();
    QVERIFY(!opened);
    QCOMPARE(dialogs.messages(), QStringList{"没有可以打印的送货单"});
    QCOMPARE(f.db.count("shd"), 0);
    QCOMPARE(f.stock("A001").toDouble(), 10.0);
}

// A name changed in the database while the window is open shows in shdDqry after the window
// closes, so closing reads the note's lines again.
void TstPrintWindow::closingRereadsLines() {
    PrintFixture f(QStringLiteral("已打印"));
    ui::ScriptedDialogs dialogs;
    f.whileOpen([&] {
        data::execRaw(f.db.db(), QStringLiteral("update shdsp set 名称='改过的名称' where 商品编号='A001'"));
    });
    f.form->printFromNoteList();
    QVERIFY(f.hub->shdDqry->locate("商品编号", "A001"));
    QCOMPARE(f.hub->shdDqry->text("名称"), QStringLiteral("改过的名称"));
}

// Issuing with print now through the entry tab's controller: the window opens from its print hook with
// the customer, the list rows with a quantity and the entry tab's texts; 13 lines make two pages.
void TstPrintWindow::issueThirteenLinesAndPrint() {
    PrintFixture f(QStringLiteral("已打印"));
    // Sets the number counter's month and last number before the note is issued.
    data::execRaw(f.db.db(), QStringLiteral("update djno set 送货单日期='200911', 送货单号=1"));
    // 13 goods G001 to G013, with quantity i, price 10.5 and amount i × 10.5. Their total is 10.5
    // × 91 = 955.5, which is the amount in words entered below.
    for (int i = 1; i <= 13; ++i)
        f.db.insert("cust_sp", {{"客户名称", kCustomer},
                                {"商品编号", QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0'))},
                                {"名称", QStringLiteral("货品 %1 号").arg(i)},
                                {"规格型号", QStringLiteral("M%1").arg(i)},
                                {"单位", "盒"},
                                {"数量", double(i)},
                                {"售价", 10.5},
                                {"金额", i * 10.5}});
    // The issue controller reads these hub queries, so they are opened before it is built.
    f.hub->userqry->open();
    f.hub->seledt_qry->open();
    QWidget window;
    auto edit = [&](const QString& text) { return new QLineEdit(text, &window); };
    // Eleven line edits and two buttons stand in for the entry tab's widgets. Their texts become
    // the number, date, customer and amount in words of the request.
    notes::IssueWidgets w{edit("2009110001"),
                          edit("2009年11月07日"),
                          edit(kCustomer),
                          edit("中山大道 88 号"),
                          edit("020-87654321"),
                          edit("粤A12345"),
                          edit("张三"),
                          edit("李四"),
                          edit("送货"),
                          edit(""),
                          edit("人民币玖佰伍拾伍圆伍角"),
                          new QPushButton(&window),
                          new QPushButton(&window)};
    notes::IssueController issue(*f.hub, w);
    // Sends the controller's print request to the window, as the entry tab does.
    issue.printHook = [&f](const notes::PrintRequest& r) { f.form->printFromEntryTab(r); };

    ui::ScriptedDialogs dialogs;
    // No is the scripted answer for any question asked during this issue.
    dialogs.answer(Dialogs::Button::No);
    f.whileOpen([&] { f.printFormat(QStringLiteral("送货单")); });
    issue.printNow();

    QCOMPARE(f.previews.size(), 1);
    const PreparedReport& r = f.previews.first();
    // 13 lines do not fit on one page, so the last line, 货品 13 号, lands only on the second page,
    // at index 1.
    QCOMPARE(r.pageCount(), 2);
    QCOMPARE(objectText(r, "shrq"), QStringLiteral("2009年11月07日"));
    QCOMPARE(objectText(r, "shdno"), QStringLiteral("2009110001"));
    QCOMPARE(objectText(r, "dxje"), QStringLiteral("人民币玖佰伍拾伍圆伍角"));
    QCOMPARE(r.pagesContaining(QStringLiteral("货品 13 号")), QList<int>{1});
    QCOMPARE(f.db.count("shd", "送货单号='2009110001'"), 1);  // the issue went on after the window
    // When TRFP_PRINT_PDF names a file, the prepared pages are also rendered to it as a PDF, and
    // any render error becomes the failure message.
    const QString pdf = qEnvironmentVariable("TRFP_PRINT_PDF");
    if (!pdf.isEmpty()) {
        QString error;
        QVERIFY2(printing::renderPdf(r, pdf, &error), qPrintable(error));
    }
}

QTEST_MAIN(TstPrintWindow)
#include "tst_print_window.moc"
