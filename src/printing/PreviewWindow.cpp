/*
 * Shows a prepared report in a print-preview dialog and sends it to a printer or a PDF file. The
 * constructor builds the tool bar through addAction, which needs toolBar_ to exist first, and ends
 * with setReport, which sets the paper, the background action and the notices. Two printers are
 * kept apart: previewPrinter_ is a PDF-format printer that only feeds QPrintPreviewWidget, whose
 * paintRequested lands in paint, while printer_ is what print and pageSetup show to the user.
 * userPageSetup_ and printerPrepared_ decide when the template's paper may still be pressed onto
 * either printer. A successful print or export emits printed, which callers use to record the
 * print.
 */
#include "printing/PreviewWindow.h"

#include "notes/PrintLedger.h"
#include "printing/PrintOutput.h"
#include "reportengine/FontMapping.h"
#include "reportengine/Render.h"
#include "ui/Dialogs.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

namespace printing {

PreviewWindow::PreviewWindow(PreparedReport report, QWidget* parent)
    : QDialog(parent),
      report_(std::move(report)),
      printer_(QPrinter::HighResolution),
      previewPrinter_(QPrinter::HighResolution) {
    setObjectName(QStringLiteral("PreviewWindow"));
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    resize(960, 720);
    documentName_ = QStringLiteral("送货单");

    // The preview draws into a PDF-format printer: same paper as the template, and no printer needed.
    previewPrinter_.setOutputFormat(QPrinter::PdfFormat);
    // Sets the paper before the preview widget is built on this printer, so its first layout
    // already has the template's size.
    setupPrinter(previewPrinter_, report_);

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    preview_ = new QPrintPreviewWidget(&previewPrinter_, this);
    preview_->setObjectName(QStringLiteral("preview"));
    // The widget calls paint whenever it lays out again (updatePreview, zoom, page setup), so
    // every change of report_, highlight_ or the background action shows up by calling
    // updatePreview.
    connect(preview_, &QPrintPreviewWidget::paintRequested, this, &PreviewWindow::paint);
    connect(preview_, &QPrintPreviewWidget::previewChanged, this, &PreviewWindow::updatePageLabel);

    connect(addAction(QStringLiteral("actPrint"), QStringLiteral("打印(&P)"), QKeySequence::Print),
            &QAction::triggered, this, [this] { print(); });
    connect(addAction(QStringLiteral("actPageSetup"), QStringLiteral("页面设置(&U)")), &QAction::triggered,
            this, &PreviewWindow::pageSetup);
    connect(addAction(QStringLiteral("actExportPdf"), QStringLiteral("导出 PDF(&E)")), &QAction::triggered,
            this, [this] { exportPdf(); });
    toolBar_->addSeparator();
    connect(addAction(QStringLiteral("actZoomIn"), QStringLiteral("放大"), QKeySequence::ZoomIn),
            &QAction::triggered, preview_, [this] { preview_->zoomIn(); });
    connect(addAction(QStringLiteral("actZoomOut"), QStringLiteral("缩小"), QKeySequence::ZoomOut),
            &QAction::triggered, preview_, [this] { preview_->zoomOut(); });
    connect(addAction(QStringLiteral("actFit"), QStringLiteral("整页")), &QAction::triggered, preview_,
            &QPrintPreviewWidget::fitInView);
    // Starts hidden or shown by setReport: it is visible only when the report's background picture
    // decodes to an image.
    backgroundAction_ = addAction(QStringLiteral("actBackground"), QStringLiteral("显示底图"));
    backgroundAction_->setCheckable(true);
    connect(backgroundAction_, &QAction::toggled, preview_, [this] { preview_->updatePreview(); });
    toolBar_->addSeparator();
    connect(addAction(QStringLiteral("actFirst"), QStringLiteral("首页"), Qt::Key_Home), &QAction::triggered,
            this, [this] { goToPage(1); });
    connect(addAction(QStringLiteral("actPrev"), QStringLiteral("上一页"), Qt::Key_PageUp),
            &QAction::triggered, this, [this] { goToPage(currentPage() - 1); });
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName(QStringLiteral("pageLabel"));
    pageLabel_->setContentsMargins(8, 0, 8, 0);
    toolBar_->addWidget(pageLabel_);
    connect(addAction(QStringLiteral("actNext"), QStringLiteral("下一页"), Qt::Key_PageDown),
            &QAction::triggered, this, [this] { goToPage(currentPage() + 1); });
    connect(addAction(QStringLiteral("actLast"), QStringLiteral("末页"), Qt::Key_End), &QAction::triggered,
            this, [this] { goToPage(pageCount()); });
    toolBar_->addSeparator();
    searchEdit_ = new QLineEdit(this);
    searchEdit_->setObjectName(QStringLiteral("searchEdit"));
    searchEdit_->setPlaceholderText(QStringLiteral("查找文字"));
    searchEdit_->setMaximumWidth(180);
    toolBar_->addWidget(searchEdit_);
    QAction* findAct = addAction(QStringLiteral("actFind"), QStringLiteral("查找(&F)"), QKeySequence::Find);
    // Shared by the Find action and Return in the search field; an empty or blank text does
    // nothing, and a text on no page gives a message instead of moving.
    auto doFind = [this] {
        const QString t = searchEdit_->text().trimmed();
        if (t.isEmpty()) return;
        if (find(t) == 0) ui::dialogs().inform(QStringLiteral("没有找到“%1”。").arg(t));
    };
    connect(findAct, &QAction::triggered, this, doFind);
    connect(searchEdit_, &QLineEdit::returnPressed, this, doFind);
    toolBar_->addSeparator();
    connect(addAction(QStringLiteral("actClose"), QStringLiteral("关闭(&X)")), &QAction::triggered, this,
            &QDialog::accept);

    noticeLabel_ = new QLabel(this);
    noticeLabel_->setObjectName(QStringLiteral("noticeLabel"));
    noticeLabel_->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar_);
    layout->addWidget(preview_, 1);
    layout->addWidget(noticeLabel_);
    // Comes last because it uses backgroundAction_, noticeLabel_, pageLabel_ and preview_, which
    // must all exist by now.
    setReport(report_);
}

PreviewWindow::~PreviewWindow() = default;

QAction* PreviewWindow::addAction(const QString& name, const QString& text, const QKeySequence& key) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    // A tool bar button takes no Alt+letter of its own: the letter marked in the text is given as a
    // shortcut, beside the action's usual key.
    const QKeySequence mnemonic = QKeySequence::mnemonic(text);
    QList<QKeySequence> keys;
    if (!key.isEmpty()) keys << key;
    if (!mnemonic.isEmpty()) keys << mnemonic;
    a->setShortcuts(keys);
    // Every action is placed on the tool bar in call order, so the order of the addAction calls
    // above is the order of the buttons.
    toolBar_->addAction(a);
    return a;
}

void PreviewWindow::setReport(PreparedReport report) {
    report_ = std::move(report);
    // Once the user has chosen a paper in the page setup, a new report keeps that paper instead of
    // the template's.
    if (!userPageSetup_) setupPrinter(previewPrinter_, report_);
    const auto& background = report_.settings.background;
    backgroundImage_ = background ? QImage::fromData(background->image) : QImage();
    {
        // The blocker stops toggled from firing an updatePreview of its own; the one at the end
        // covers it.
        const QSignalBlocker block(backgroundAction_);
        backgroundAction_->setChecked(background && background->showInPreview);
    }
    backgroundAction_->setVisible(!backgroundImage_.isNull());
    QStringList notices = report_.notices;
    // The font notice is added after the layout's own notices, and all of them share one label,
    // prefixed "提示：" and joined with "；".
    if (const QString fonts = unmatchedFontsNotice(unmatchedFonts(report_)); !fonts.isEmpty())
        notices << fonts;
    noticeLabel_->setText(notices.isEmpty() ? QString()
                                            : QStringLiteral("提示：") + notices.join(QStringLiteral("；")));
    noticeLabel_->setVisible(!notices.isEmpty());
    preview_->updatePreview();
    updatePageLabel();
}

void PreviewWindow::setDocumentName(const QString& name) {
    documentName_ = name;
    printer_.setDocName(name);
}

void PreviewWindow::setPrinterName(const QString& name) {
    // Only a printer the system has: another name would turn the printer into a PDF file writer.
    for (const QString& installed : QPrinterInfo::availablePrinterNames())
        if (installed.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            // Takes the system's spelling of the name; when nothing matches, the printer stays as
            // it was (the default printer).
            printer_.setPrinterName(installed);
            return;
        }
}

bool PreviewWindow::backgroundShown() const {
    return !backgroundImage_.isNull() && backgroundAction_->isChecked();
}

void PreviewWindow::paint(QPrinter* printer) {
    // The preview shows the pages as the template lays them out: no printer's adjustment.
    paintReport(report_, *printer, printer->resolution(), 0, 0, nullptr, userPageSetup_, highlight_, {},
                backgroundShown() ? &*report_.settings.background : nullptr);
}

int PreviewWindow::currentPage() const {
    // The widget's page can fall outside 1..pageCount, for example before its first layout; a
    // report with no pages gives 0.
    return pageCount() == 0 ? 0 : std::clamp(preview_->currentPage(), 1, pageCount());
}

QString PreviewWindow::pageText() const {
    return QStringLiteral("第 %1 页 / 共 %2 页").arg(currentPage()).arg(pageCount());
}

void PreviewWindow::updatePageLabel() {
    pageLabel_->setText(pageText());
}

void PreviewWindow::goToPage(int page) {
    if (pageCount() == 0) return;
    // Makes actPrev on page 1 and actNext on the last page do nothing: goToPage(0) becomes 1, and
    // pageCount()+1 becomes pageCount().
    preview_->setCurrentPage(std::clamp(page, 1, pageCount()));
    updatePageLabel();
}

int PreviewWindow::find(const QString& text) {
    const QList<int> pages = report_.pagesContaining(text);
    // A text on no page clears the mark, so a failed search also removes the previous highlight.
    highlight_ = pages.isEmpty() ? QString() : text;
    preview_->updatePreview();
    if (pages.isEmpty()) return 0;
    const int from = currentPage();  // 1-based; the next page after it, wrapping to the first
    // pagesContaining's numbers are raised by one to compare with the 1-based current page. With
    // matches at indices {0, 2}: on page 1 the loop picks 3, and on page 3 nothing is later, so it
    // wraps to page 1.
    int target = pages.first() + 1;
    for (int p : pages)
        if (p + 1 > from) {
            target = p + 1;
            break;
        }
    // The current page itself counts when it is the only one.
    goToPage(target);
    return target;
}

bool PreviewWindow::print() {
    if (report_.pages.isEmpty()) {
        ui::dialogs().warn(QStringLiteral("报表没有可打印的页。"));
        return false;
    }
    // The template's paper is put on printer_ only before its first dialog; after that, what the
    // user chose in an earlier print or page setup in this window stays.
    if (!printerPrepared_ && !userPageSetup_) setupPrinter(printer_, report_);
    printerPrepared_ = true;
    printer_.setDocName(documentName_);
    // Gives the print dialog the page range it offers, 1 to the report's page count.
    printer_.setFromTo(1, pageCount());
    // Cancelling the dialog returns false without emitting printed, so nothing is recorded.
    if (!ui::dialogs().print(&printer_)) return false;
    QString error;
    if (!printReport(report_, printer_, &error, userPageSetup_)) {
        ui::dialogs().warn(error);
        return false;
    }
    // The print dialog may have sent the pages into a PDF file instead of a printer.
    const bool toFile =
        printer_.outputFormat() == QPrinter::PdfFormat && !printer_.outputFileName().isEmpty();
    // Copies come from the print dialog's setting and are emitted as given, also for a PDF file.
    emit printed(toFile ? notes::pdfTarget(printer_.outputFileName()) : printer_.printerName(),
                 printer_.copyCount());
    return true;
}

void PreviewWindow::pageSetup() {
    if (!printerPrepared_ && !userPageSetup_) setupPrinter(printer_, report_);
    printerPrepared_ = true;
    if (!ui::dialogs().pageSetup(&printer_)) return;
    // From now on setReport leaves previewPrinter_ alone, and paint and printReport keep the
    // printer's paper instead of each page's template size.
    userPageSetup_ = true;
    previewPrinter_.setPageLayout(printer_.pageLayout());
    // Full-page coordinates, as setupPrinter also sets, so the chosen margins do not shift what
    // the report draws.
    previewPrinter_.setFullPage(true);
    preview_->updatePreview();
}

bool PreviewWindow::exportPdf() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The proposed file is documentName_ plus ".pdf" in the user's documents folder.
    QString path = ui::dialogs().saveFile(QStringLiteral("导出 PDF"),
                                          QDir(dir).filePath(documentName_ + QStringLiteral(".pdf")),
                                          QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty()) return false;
    // Only a name with no suffix at all gets ".pdf": "note" becomes "note.pdf", while "note.v1"
    // stays as typed.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
    QString error;
    if (!renderPdf(report_, path, &error)) {
        ui::dialogs().warn(error);
        return false;
    }
    // An export counts as one copy, and the path is shown with the system's separators in the
    // target.
    emit printed(notes::pdfTarget(QDir::toNativeSeparators(path)), 1);
    return true;
}

}  // namespace printing
