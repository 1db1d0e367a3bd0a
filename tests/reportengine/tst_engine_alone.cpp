// The report engine without widgets: a template read from FR3 text, filled from a dataset, laid out and
// rendered to an image and a PDF file in a program that has a QGuiApplication and no Widgets library.

#include "reportengine/Fr3.h"
#include "reportengine/Render.h"
#include "reportengine/Report.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

using namespace printing;

namespace {

// 100 x 50 mm, no margins; a title memo and a data band of one memo per line of "lines".
const QByteArray kTemplate = R"(<?xml version="1.0" encoding="utf-8"?>
<TfrxReport>
  <Datasets><item DataSet="lines" DataSetName="lines"/></Datasets>
  <TfrxReportPage Name="Page1" PaperWidth="100" PaperHeight="50" LeftMargin="0" RightMargin="0" TopMargin="0" BottomMargin="0">
    <TfrxReportTitle Name="Title" Top="0" Width="378" Height="30">
      <TfrxMemoView Name="title" Left="0" Top="0" Width="300" Height="26" Memo.Text="送货单" Font.Name="宋体" Font.Height="-20" Frame.Typ="15"/>
    </TfrxReportTitle>
    <TfrxMasterData Name="Lines" Top="40" Width="378" Height="20" DataSet="lines" DataSetName="lines">
      <TfrxMemoView Name="goods" Left="0" Top="0" Width="200" Height="18" Memo.Text="[lines.&#34;品名&#34;]" Font.Name="宋体" Font.Height="-13"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>)";

}  // namespace

class TstEngineAlone : public QObject {
    Q_OBJECT
  private slots:
    void runsWithoutWidgets();
    void preparesAndRenders();
};

void TstEngineAlone::runsWithoutWidgets() {
    QVERIFY(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
    QVERIFY(!QCoreApplication::instance()->inherits("QApplication"));
#ifdef Q_OS_LINUX
    // Nothing the engine links brings the widgets library in, directly or through another library.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY2(!mapped.contains("libQt6Widgets"), "the report engine loads Qt Widgets");
    QVERIFY2(!mapped.contains("libQt6PrintSupport"), "the report engine loads Qt PrintSupport");
#endif
}

void TstEngineAlone::preparesAndRenders() {
    QString error;
    std::optional<Template> tpl = readFr3(kTemplate, &error);
    QVERIFY2(tpl, qPrintable(error));
    Report report(*tpl);
    ReportDataset lines;
    lines.name = QStringLiteral("lines");
    lines.fields = {QStringLiteral("品名")};
    for (const char* name : {"螺丝 M8", "垫圈", "弹簧"})
        lines.rows.append({{QStringLiteral("品名"), QString::fromUtf8(name)}});
    report.setDataset(lines);

    const PreparedReport pages = report.prepare();
    QVERIFY2(pages.refusal.isEmpty(), qPrintable(pages.refusal));
    QCOMPARE(pages.pageCount(), 1);
    const PreparedPage& page = pages.pages.first();
    QCOMPARE(page.paperSize, QSizeF(100, 50));
    QCOMPARE(page.count(QStringLiteral("goods")), 3);
    QCOMPARE(page.object(QStringLiteral("goods"), 2)->text, QStringLiteral("弹簧"));

    // The image has ink inside the title's frame and none below the last line.
    const QImage img = renderImage(page, 150);
    QCOMPARE(img.size(), QSize(qRound(100 * 150 / 25.4), qRound(50 * 150 / 25.4)));
    auto inkIn = [&](const QRectF& mm) {
        int dark = 0;
        const double k = 150 / 25.4;
        const QRect px = QRectF(mm.topLeft() * k, mm.size() * k).toRect().intersected(img.rect());
        for (int y = px.top(); y <= px.bottom(); ++y)
            for (int x = px.left(); x <= px.right(); ++x) dark += qGray(img.pixel(x, y)) < 128;
        return dark;
    };
    const PreparedItem* title = page.object(QStringLiteral("title"));
    QVERIFY(title);
    QVERIFY(inkIn(title->rect) > 0);
    const PreparedItem* last = page.object(QStringLiteral("goods"), 2);
    QVERIFY(inkIn(last->rect) > 0);
    QCOMPARE(inkIn(QRectF(0, last->rect.bottom() + 1, 100, 50)), 0);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("note.pdf"));
    QVERIFY2(renderPdf(pages, pdf, &error), qPrintable(error));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.read(5) == "%PDF-");
}

QTEST_MAIN(TstEngineAlone)
#include "tst_engine_alone.moc"
