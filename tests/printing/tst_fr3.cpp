// Reading and writing .fr3 templates: every property the model knows, the round trip of what it does
// not know, the older spellings (Memo.Text, GBK bytes, "," decimals), pictures, and load errors.
#include "reportengine/Fr3.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

using namespace printing;

namespace {

// Builds an 8×6 solid blue PNG in memory. It is called more than once, and the results are
// compared byte for byte, so it depends on the same image always encoding to the same PNG bytes.
QByteArray pngBytes() {
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray b;
    QBuffer buf(&b);
    img.save(&buf, "PNG");
    return b;
}

// A template that uses every property the model reads, plus things it does not know.
QByteArray fixture() {
    // TRFP_SOURCE_DIR is pasted onto the literal at compile time, so the fixture is read from the
    // source tree, not from the build directory.
    QFile f(QStringLiteral(TRFP_SOURCE_DIR "/tests/printing/fixture.fr3"));
    // If the file cannot be opened, the helper returns empty bytes, and each caller then fails on
    // its own read check.
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString xml = QString::fromUtf8(f.readAll());
    // QString::arg fills the lowest-numbered %n placeholder in the fixture with the encoded
    // picture property of the PNG, tagged TPngImage. readsEveryKnownProperty later expects both
    // the bytes and the class back from the picture object.
    return xml.arg(encodePicturePropData(pngBytes(), "TPngImage")).toUtf8();
}

// The smallest template: one page with one data band holding one text, each element with the attributes
// given (as they stand in the file).
QByteArray smallest(const QByteArray& page, const QByteArray& band = {}, const QByteArray& object = {}) {
    // Attributes are spliced in raw, so callers pass them with their quotes. For example,
    // smallest("PaperHeight=\"-5\"") gives <TfrxReportPage Name="Page1" PaperHeight="-5">. An
    // empty argument only leaves a trailing space inside the tag.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><TfrxReport><TfrxReportPage Name=\"Page1\" " + page +
           "><TfrxMasterData Name=\"MasterData1\" Height=\"18.9\" Width=\"718\" " + band +
           "><TfrxMemoView Name=\"m\" Width=\"50\" Height=\"18\" " + object +
           "/></TfrxMasterData></TfrxReportPage></TfrxReport>";
}

// Elements inside one another, `levels` deep counting the root.
QByteArray nested(int levels) {
    // The result is the root plus levels-1 <a> elements. For levels = 3 it gives
    // <TfrxReport><a><a></a></a></TfrxReport>, so nested(64) is exactly 64 deep and nested(65) is
    // one level past that.
    return "<TfrxReport>" + QByteArray("<a>").repeated(levels - 1) + QByteArray("</a>").repeated(levels - 1) +
           "</TfrxReport>";
}

// A data band of n texts.
QByteArray manyObjects(int n) {
    // The text goes into the memo's attribute slot. The leading "/>" closes memo m, then comes one
    // memo named x, then n-2 bare memos, and the trailing "/>" of smallest closes the last one.
    // For n = 3 this gives m, x and one <TfrxMemoView/>, three texts in all.
    return smallest({}, {}, "/><TfrxMemoView Name=\"x\"" + QByteArray("/><TfrxMemoView").repeated(n - 2));
}

}  // namespace

// Qt Test runs each private slot as a test. A slot X_data supplies rows that X reads one at a time
// with QFETCH.
class TstFr3 : public QObject {
    Q_OBJECT
  private slots:
    // The positions bands[0..8] and title.objects[0..6] follow the element order of the fixture.
    // Reordering the fixture means updating these indexes.
    void readsEveryKnownProperty() {
        QString error;
        const auto t = readFr3(fixture(), &error);
        // On failure, the reader leaves its message in error, and QVERIFY2 prints it.
        QVERIFY2(t, qPrintable(error));
        QCOMPARE(t->rootAttribute("ReportOptions.Name"), QString("测试"));
        QCOMPARE(t->datasets.size(), 1);
        QCOMPARE(t->datasets[0].dataSetName, QString("sdbst"));
        QCOMPARE(t->beforePages.size(), 2);  // Variables, TfrxDataPage
        QCOMPARE(t->afterPages.size(), 1);
        QCOMPARE(t->afterPages[0].name, QString("TrfpSettings"));

        const Page& p = t->pages[0];
        QVERIFY(p.landscape);
        QCOMPARE(p.paperWidth, 297.0);
        QCOMPARE(p.leftMargin, 12.5);
        QCOMPARE(p.bottomMargin, 15.0);
        // Font members are dereferenced like optionals, so this also requires the fixture to set
        // them.
        QCOMPARE(*p.font.name, QString("黑体"));
        // extra keeps the attributes the model has no field for, and this page must have exactly
        // one of them.
        QCOMPARE(p.extra, Attributes({{"Custom", "kept"}}));
        QCOMPARE(p.bands.size(), 9);
        QCOMPARE(p.objects.size(), 1);

        const Band& title = p.bands[0];
        QCOMPARE(title.kind, BandKind::ReportTitle);
        // QCOMPARE on doubles is a fuzzy compare, so the parsed value only has to match to within
        // rounding.
        QCOMPARE(title.top, 18.89765);
        QVERIFY(title.startNewPage && title.stretched);
        QCOMPARE(*title.parentFont, false);
        QCOMPARE(*title.font.style, 1);
        QCOMPARE(title.extra, Attributes({{"OnBeforePrint", "X"}}));
        QCOMPARE(title.objects.size(), 7);

        const ReportObject& m = title.objects[0];
        QCOMPARE(m.kind, ObjectKind::Memo);
        // The text holds CR LF, double quotes and angle brackets. writesWhatItDoesNotKnowUnchanged
        // checks how these are escaped again on writing.
        QCOMPARE(m.text, QString("a\r\n\"b\" <c>"));
        QCOMPARE(m.top, 2.5);
        // A negative width must be kept as read, not clamped.
        QCOMPARE(m.width, -0.35);
        QCOMPARE(*m.font.name, QString("宋体"));
        QCOMPARE(*m.font.height, -13.0);
        QCOMPARE(*m.font.style, 5);
        QCOMPARE(*m.font.color, 255);
        QCOMPARE(*m.font.charset, 134);
        QCOMPARE(m.hAlign, HAlign::Block);
        QCOMPARE(m.vAlign, VAlign::Bottom);
        QVERIFY(!m.wordWrap && m.autoWidth && m.hideZeros && !m.visible);
        QCOMPARE(m.gapX, 3.0);
        QCOMPARE(m.gapY, 0.0);
        QCOMPARE(m.rotation, 90);
        QCOMPARE(m.charSpacing, 1.5);
        QCOMPARE(m.lineSpacing, 4.0);
        QCOMPARE(m.displayFormat, (DisplayFormat{"fkNumeric", "%2.2n", ","}));
        QCOMPARE(m.frame, (Frame{15, 0.5, 16711680, "fsDash"}));
        QCOMPARE(m.fillColor, kColorButtonFace);
        QCOMPARE(m.extraValue("StretchMode"), QString("smMaxHeight"));
        QCOMPARE(m.extraValue("DataField"), QString("名称"));
        // One child element that the model does not understand is kept with the memo.
        QCOMPARE(m.extraChildren.size(), 1);

        QCOMPARE(title.objects[1].kind, ObjectKind::SysMemo);
        QCOMPARE(title.objects[1].text, QString("[Page#]"));
        QCOMPARE(title.objects[1].fillColor, 65280);
        // Frame typ is a bit set, so an object with a left and a bottom edge compares against the
        // OR of the two flags.
        QCOMPARE(title.objects[1].frame.typ, Frame::Left | Frame::Bottom);
        QCOMPARE(title.objects[2].text, QString("旧的文字"));

        const ReportObject& pic = title.objects[3];
        QCOMPARE(pic.kind, ObjectKind::Picture);
        QCOMPARE(pic.picture, pngBytes());
        QCOMPARE(pic.pictureClass, QString("TPngImage"));
        QVERIFY(!pic.stretched && !pic.keepAspectRatio && pic.center);

        const ReportObject& line = title.objects[4];
        QCOMPARE(line.kind, ObjectKind::Line);
        QVERIFY(line.diagonal);
        QCOMPARE(line.height, -10.0);
        QCOMPARE(line.frame.width, 2.0);
        QCOMPARE(line.frame.color, 128);

        const ReportObject& shape = title.objects[5];
        QCOMPARE(shape.kind, ObjectKind::Shape);
        QCOMPARE(shape.shape, QString("skRoundRectangle"));
        QCOMPARE(shape.curve, 3.0);
        QCOMPARE(shape.fillColor, 16777215);

        // An element of unknown kind is still kept as an object, with its raw element and its tag
        // name.
        QCOMPARE(title.objects[6].kind, ObjectKind::Unknown);
        QCOMPARE(title.objects[6].raw.name, QString("TfrxBarCodeView"));

        QVERIFY(!p.bands[1].printOnFirstPage && !p.bands[1].visible);
        const Band& md = p.bands[2];
        QCOMPARE(md.kind, BandKind::MasterData);
        QCOMPARE(md.child, QString("Child1"));
        QCOMPARE(md.dataSetName, QString("sdbst"));
        QCOMPARE(md.extraValue("DataSet"), QString("frxA"));
        QCOMPARE(p.bands[3].toNRows, 12);
        QCOMPARE(p.bands[3].toNRowsMode, QString("rmTillPageEnds"));
        QCOMPARE(p.bands[4].kind, BandKind::Header);
        QCOMPARE(p.bands[5].kind, BandKind::Footer);
        QCOMPARE(p.bands[6].kind, BandKind::ReportSummary);
        QCOMPARE(p.bands[7].kind, BandKind::PageFooter);
        QVERIFY(!p.bands[7].printOnLastPage);
        QCOMPARE(p.bands[7].rowCount, 3);
        QCOMPARE(p.bands[8].kind, BandKind::GroupHeader);
        QCOMPARE(p.bands[8].extraValue("Condition"), QString("sdbst.\"类别\""));
        QCOMPARE(p.bands[8].objects.size(), 1);
        QCOMPARE(p.objects[0].text, QString("页上的字"));
        // The lookups search the whole template, including objects placed directly on a page
        // outside any band.
        QVERIFY(t->findObject("LOOSE"));
        QVERIFY(t->findBand("child1"));
    }

    void roundTripKeepsEverything_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("fixture") << fixture();
        // The second row is a shipped template from the source tree. The QVERIFY stops the data
        // setup if that file is missing.
        QFile f(TRFP_SOURCE_DIR "/templates/送货单.fr3");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QTest::newRow("delivered note") << f.readAll();
    }
    void roundTripKeepsEverything() {
        QFETCH(QByteArray, bytes);
        // The input is read, written, and then read again. The two models must be equal, and
        // writing the second must give the same bytes again, so the output is stable after one
        // pass even when the input used older spellings or encodings.
        const auto first = readFr3(bytes);
        QVERIFY(first);
        const QByteArray written = writeFr3(*first);
        // The writer must always start with this exact declaration, including standalone="no".
        QVERIFY(written.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"));
        QString error;
        const auto second = readFr3(written, &error);
        QVERIFY2(second, qPrintable(error));
        QVERIFY(*first == *second);
        QCOMPARE(writeFr3(*second), written);
    }

    void writesWhatItDoesNotKnowUnchanged() {
        // Unknown elements and attributes must come out verbatim. Special characters in values
        // appear as numeric references (&#34; &#13; &#10; &#60; &#62;), and Chinese text appears
        // as raw UTF-8.
        const QString out = QString::fromUtf8(writeFr3(*readFr3(fixture())));
        for (const char* s : {"<TfrxBarCodeView Name=\"bc1\" Left=\"0\" Top=\"0\" Width=\"80\" Height=\"30\" "
                              "Text=\"123\" BarType=\"bcCode128\"/>",
                              "Condition=\"sdbst.&#34;类别&#34;\"",
                              "<TrfpSettings Offset.X=\"1.5\" Background=\"blank.png\"/>",
                              "StretchMode=\"smMaxHeight\" DataSet=\"frxA\" DataField=\"名称\"",
                              "Custom=\"kept\"", "OnBeforePrint=\"X\"", "<item Name=\"v1\" Value=\"1\"/>",
                              "Text=\"a&#13;&#10;&#34;b&#34; &#60;c&#62;\""})
            QVERIFY2(out.contains(QString::fromUtf8(s)), s);
        // The older Memo.Text spelling is read but must not be written back.
        QVERIFY(!out.contains("Memo.Text"));
        // 12.5 must be written with a dot, even though a comma form is accepted when reading.
        QVERIFY(out.contains("LeftMargin=\"12.5\""));
    }

    void olderFilesInGbkAreRead() {
        // Attribute bytes in the GBK code page: 宋体 = CB CE CC E5, 送货单 = CB CD BB F5 B5 A5.
        const QByteArray bytes =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<TfrxReport><TfrxReportPage Name=\"Page1\">"
            "<TfrxPageHeader Name=\"PH\" Height=\"10\"><TfrxMemoView Name=\"m\" "
            "Font.Name=\"\xCB\xCE\xCC\xE5\" "
            "Text=\"\xCB\xCD\xBB\xF5\xB5\xA5 NO.\"/></TfrxPageHeader></TfrxReportPage></TfrxReport>";
        QString error;
        const auto t = readFr3(bytes, &error);
        QVERIFY2(t, qPrintable(error));
        const ReportObject* m = t->findObject("m");
        QVERIFY(m);
        QCOMPARE(*m->font.name, QString("宋体"));
        QCOMPARE(m->text, QString("送货单 NO."));
        // A GBK character whose second byte is ASCII (錢 = E5 58) stays one character.
        const auto t2 = readFr3(
            "<TfrxReport><TfrxReportPage><TfrxPageHeader Name=\"PH\"><TfrxMemoView Name=\"m\" "
            "Text=\"\xE5\x58\xCA\xFD\"/></TfrxPageHeader></TfrxReportPage></TfrxReport>");
        QVERIFY(t2);
        QCOMPARE(t2->findObject("m")->text, QString("錢数"));
        // Written back as UTF-8.
        QVERIFY(QString::fromUtf8(writeFr3(*t)).contains("Text=\"送货单 NO.\""));
    }

    void numbers_data() {
        // Each row gives the text, the expected value and whether parsing should succeed.
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("ok");
        QTest::newRow("dot") << "18.89765" << 18.89765 << true;
        // A comma decimal separator is accepted, including inside an exponent form.
        QTest::newRow("comma") << "18,89765" << 18.89765 << true;
        QTest::newRow("exponent comma") << "-2,685E-5" << -2.685e-5 << true;
        QTest::newRow("exponent dot") << "1.5e2" << 150.0 << true;
        QTest::newRow("integer") << "-16777208" << -16777208.0 << true;
        QTest::newRow("text") << "abc" << 0.0 << false;
        QTest::newRow("empty") << "" << 0.0 << false;
    }
    void numbers() {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(bool, ok);
        const auto v = parseFr3Number(text);
        // The parser returns an optional-like value, which is empty for non-numeric or empty text.
        QCOMPARE(bool(v), ok);
        if (ok) {
            QCOMPARE(*v, value);
            // Formatting a parsed value and parsing it again must give the same value back.
            QCOMPARE(*parseFr3Number(formatFr3Number(*v)), *v);
        }
    }

    void pictureStreams() {
        const QByteArray png = pngBytes();
        QByteArray img;
        QString cls;
        // With an empty class name, the PNG is tagged TPNGObject, and decoding reports that class
        // back.
        QVERIFY(decodePicturePropData(encodePicturePropData(png, {}), &img, &cls));
        QCOMPARE(img, png);
        QCOMPARE(cls, QString("TPNGObject"));
        // A TBitmap keeps a 4-byte size before the BMP file.
        QByteArray bmp;
        QBuffer buf(&bmp);
        QImage(4, 4, QImage::Format_RGB32).save(&buf, "BMP");
        const QString hex = encodePicturePropData(bmp, "TBitmap");
        QVERIFY(hex.startsWith("0444617461"));  // 04 "Data"
        QVERIFY(decodePicturePropData(hex, &img, &cls));
        QCOMPARE(cls, QString("TBitmap"));
        QCOMPARE(img, bmp);
        // The decoded bytes must still load as an image, so the 4-byte size prefix is stripped on
        // decode.
        QVERIFY(!QImage::fromData(img).isNull());
        // Hex that is not a valid property stream is rejected instead of yielding bytes.
        QVERIFY(!decodePicturePropData("00112233", &img, &cls));
        QVERIFY(!decodePicturePropData("04446174610AFFFFFF7F", &img, &cls));  // length beyond the data
    }

    void loadErrorsNameTheFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");  // null: no file at all; "dir": a folder
        QTest::addColumn<QString>("what");
        QTest::newRow("missing") << "没有.fr3" << QByteArray() << "找不到";
        QTest::newRow("folder") << "文件夹.fr3" << QByteArray("dir") << "无法读取";
        // The content has embedded NULs, so its length of 11 is given explicitly; otherwise the
        // constructor would stop at the first \x00.
        QTest::newRow("no XML") << "坏的.fr3" << QByteArray("\x00\x01garbage<<", 11) << "不是有效的报表模板";
        // QByteArray("") is empty but not null, so this row writes an empty file, while the null
        // QByteArray() in the missing row creates no file at all.
        QTest::newRow("empty") << "空的.fr3" << QByteArray("") << "不是有效的报表模板";
        QTest::newRow("other root") << "别的.fr3" << QByteArray("<?xml version=\"1.0\"?><Report/>")
                                    << "TfrxReport";
        QTest::newRow("cut off") << "半个.fr3" << QByteArray("<TfrxReport><TfrxReportPage Name=\"P\">")
                                 << "不是有效的报表模板";
    }
    void loadErrorsNameTheFile() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, what);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // The "dir" marker creates a folder where the template should be, so the path exists but
        // cannot be read as a file.
        if (content == "dir") {
            QVERIFY(QDir(dir.path()).mkdir(name));
        } else if (!content.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The QFile closes when it goes out of scope at the end of this block, so the data is
            // on disk before loadFr3 runs.
            f.write(content);
        }
        QString error;
        QVERIFY(!loadFr3(path, &error));
        // Every message must contain the full path and the expected fragment.
        QVERIFY2(error.contains(path) && error.contains(what), qPrintable(error));
    }

    // Templates made to hurt: each is refused when it is read, by a message that names the file and
    // what passes the limit, before it can exhaust the stack, the memory or the printer.
    void hostileTemplatesAreRefused_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("what");
        // A wildly deep template and one just past the limit must give the same message.
        QTest::newRow("nested 50000 deep") << nested(50000) << "嵌套超过了 64 层";
        QTest::newRow("nested 65 deep") << nested(65) << "嵌套超过了 64 层";
        // There are 100001 empty siblings under the root, with no depth involved, so only the
        // element count can trip.
        QTest::newRow("100001 elements")
            << "<TfrxReport>" + QByteArray("<a/>").repeated(100001) + "</TfrxReport>"
            << "元素超过了 100000 个";
        QTest::newRow("101 pages") << "<TfrxReport>" + QByteArray("<TfrxReportPage/>").repeated(101) +
                                          "</TfrxReport>"
                                   << "页面超过了 100 个";
        // The whole count sits in one band of one page, so only the object limit applies.
        QTest::newRow("10001 objects") << manyObjects(10001) << "对象超过了 10000 个";
        QTest::newRow("paper height -5")
            << smallest("PaperHeight=\"-5\"") << "纸张高度 -5 毫米不在 10 到 2000 毫米之间";
        QTest::newRow("paper width 5000") << smallest("PaperWidth=\"5000\"") << "纸张宽度 5000 毫米";
        // "nan" reaches the range check and appears in the message. Non-numeric text such as "高"
        // gets a separate message instead.
        QTest::newRow("paper height nan") << smallest("PaperHeight=\"nan\"") << "纸张高度 nan 毫米";
        QTest::newRow("paper height no number") << smallest("PaperHeight=\"高\"") << "纸张高度“高”不是数";
        QTest::newRow("negative margin")
            << smallest("LeftMargin=\"-1\"") << "左边距 -1 毫米不在 0 到 500 毫米之间";
        // Each value is within its own range (paper 10–2000, margin 0–500), so only their sum can
        // cause the refusal.
        QTest::newRow("margins cover the paper")
            << smallest("PaperHeight=\"100\" TopMargin=\"50\" BottomMargin=\"50\"") << "上下边距之和";
        QTest::newRow("RowCount 100000")
            << smallest({}, "RowCount=\"100000\"") << "MasterData1 的 RowCount 100000 不在 0 到 5000 之间";
        QTest::newRow("ToNRows 100000") << smallest({}, "ToNRows=\"100000\"") << "ToNRows 100000";
        // 1e300 is finite but huge, so the check must cover large values, not only inf and nan.
        QTest::newRow("band 1e300 down")
            << smallest({}, "Top=\"1e300\"") << "报表带 MasterData1 的位置或大小";
        QTest::newRow("object infinitely far") << smallest({}, {}, "Left=\"inf\"") << "对象 m 的位置或大小";
        QTest::newRow("text of 100001 characters")
            << smallest({}, {}, "Text=\"" + QByteArray("x").repeated(100001) + "\"")
            << "对象 m 的文字超过了 100000 个字符";
        // Entity a is 10 characters, and each of b through i repeats the previous entity ten
        // times, so &i; would expand to 10^9 characters. The expected message is the generic
        // invalid-template one, not the text-length one.
        QTest::newRow("entities that expand a billion times")
            << QByteArray(
                   "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\">"
                   "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
                   "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
                   "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e "
                   "\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
                   "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g "
                   "\"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
                   "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i "
                   "\"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>"
                   "<TfrxReport><TfrxReportPage><TfrxMasterData><TfrxMemoView Text=\"&i;\"/></TfrxMasterData>"
                   "</TfrxReportPage></TfrxReport>")
            << "不是有效的报表模板";
    }
    void hostileTemplatesAreRefused() {
        QFETCH(QByteArray, content);
        QFETCH(QString, what);
        QTemporaryDir dir;
        // A non-ASCII file name checks that the path is reported intact in the message.
        const QString path = dir.filePath("恶意.fr3");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        // Closing flushes the data before loadFr3 opens the same path.
        f.close();
        QString error;
        QVERIFY(!loadFr3(path, &error));
        QVERIFY2(error.contains(path) && error.contains(what), qPrintable(error));
    }
    void fileTooLargeIsRefusedUnread() {
        QTemporaryDir dir;
        const QString path = dir.filePath("大.fr3");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // resize makes the file one byte over the limit without writing anything. The test name
        // implies that the size is checked before any content is read.
        QVERIFY(f.resize(TemplateLimits::kMaxFileBytes + 1));  // sparse: nothing is written
        f.close();
        QString error;
        QVERIFY(!loadFr3(path, &error));
        QVERIFY2(error.contains(path) && error.contains("超过了 32 MB"), qPrintable(error));
    }
    // At the limits a template is still read.
    void templatesAtTheLimitsAreRead_data() {
        QTest::addColumn<QByteArray>("content");
        // Exactly 64 levels including the root must still load.
        QTest::newRow("nested 64 deep") << nested(64);
        QTest::newRow("10000 objects") << manyObjects(10000);
        // The minimum paper with zero margins is at the lower bounds of both ranges.
        QTest::newRow("smallest paper, no margins") << smallest(
            "PaperWidth=\"10\" PaperHeight=\"10\" LeftMargin=\"0\" RightMargin=\"0\" "
            "TopMargin=\"0\" BottomMargin=\"0\"");
        QTest::newRow("largest paper, largest margins")
            << smallest("PaperWidth=\"2000\" PaperHeight=\"2000\" LeftMargin=\"500\" TopMargin=\"500\"");
        QTest::newRow("5000 rows, objects off the band")
            << smallest({}, "RowCount=\"5000\" ToNRows=\"5000\"", "Left=\"-100\" Top=\"-3000\"");
    }
    void templatesAtTheLimitsAreRead() {
        QFETCH(QByteArray, content);
        QString error;
        QVERIFY2(readFr3(content, &error), qPrintable(error));
    }

    void saveWritesAFileThatLoads() {
        QTemporaryDir dir;
        const auto t = readFr3(fixture());
        const QString path = dir.filePath("格式.fr3");
        QString error;
        // saveFr3 writes the file, and loadFr3 must then read back a model equal to the one saved.
        QVERIFY2(saveFr3(*t, path, &error), qPrintable(error));
        const auto back = loadFr3(path, &error);
        QVERIFY2(back, qPrintable(error));
        QVERIFY(*back == *t);
        // Saving into a folder that does not exist fails, and the message names the target file.
        QVERIFY(!saveFr3(*t, dir.filePath("no/such/folder/x.fr3"), &error));
        QVERIFY(error.contains("x.fr3"));
    }
};

// QTEST_MAIN creates the application object and runs every private slot of TstFr3 in order.
QTEST_MAIN(TstFr3)
#include "tst_fr3.moc"
