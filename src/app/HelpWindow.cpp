/*
 * Shows an HTML help document in a single text-browser window that is not modal. showDocument
 * reuses the window kept in the static pointer from shown(), or makes one over the active window.
 * load reads the file, checks its head with isHtmlDocument, decodes it and sets the title and the
 * picture search path. follow takes each clicked link: a bare #fragment scrolls within the
 * document, and anything else is resolved against the document and handed to the dialog layer. A
 * window made here deletes itself on close, which clears the pointer, so the next request makes a
 * new one.
 */
#include "app/HelpWindow.h"

#include "ui/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace app {

namespace {

constexpr qint64 kMaxDocumentBytes = 8 * 1024 * 1024;  // far beyond a help document

// The QPointer reads null once its window is deleted, so current() gives nullptr after the help
// window is closed.
QPointer<HelpWindow>& shown() {
    static QPointer<HelpWindow> window;
    return window;
}

}  // namespace

// Only the first 1024 bytes are looked at, trimmed and lowercased: "  <!DOCTYPE HTML>" passes, and
// so does "<?xml …?><html>" through the third test.
bool isHtmlDocument(const QByteArray& bytes) {
    QByteArray head = bytes.left(1024).trimmed().toLower();
    if (head.startsWith("\xef\xbb\xbf")) head = head.mid(3).trimmed();  // UTF-8 byte order mark
    return head.startsWith("<!doctype html") || head.startsWith("<html") ||
           (head.startsWith("<") && head.contains("<html"));
}

HelpWindow::HelpWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("帮助"));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("helpBrowser"));
    browser_->setOpenLinks(false);  // followed here: within the document, or by the desktop
    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::follow);

    auto* close = new QPushButton(QStringLiteral("关闭(&X)"), this);
    close->setObjectName(QStringLiteral("closeBtn"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_, 1);
    layout->addLayout(buttons);

    // The default 860×660 is shrunk to the screen's free area less a 16×40 margin; on a 800×600
    // free area it becomes 784×560.
    QSize size(860, 660);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() - QSize(16, 40));
    resize(size);
}

bool HelpWindow::load(const QString& path, QString* error) {
    const QString shownPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("无法读取帮助文档“%1”。").arg(shownPath);
        return false;
    }
    // One byte past the limit is read, so a file of exactly 8 MiB is accepted and a larger one
    // shows up as too big without reading it all.
    const QByteArray bytes = file.read(kMaxDocumentBytes + 1);
    if (bytes.size() > kMaxDocumentBytes || !isHtmlDocument(bytes)) {
        if (error)
            *error = QStringLiteral(
                         "没有可以打开帮助文档“%1”的程序：这台电脑没有打开 .doc 文件的程序，"
                         "文档也不是本程序可以显示的格式。")
                         .arg(QFileInfo(path).fileName());
        return false;
    }
    // The document's own <meta charset> decides; without one, UTF-8.
    QStringDecoder decode = QStringDecoder::decoderForHtml(bytes);
    const QString html = decode.isValid() ? decode(bytes) : QString::fromUtf8(bytes);
    // path_ changes only after a successful read, so a failed load leaves an open window showing,
    // and resolving links against, its earlier document.
    path_ = QFileInfo(path).absoluteFilePath();
    browser_->setSearchPaths({QFileInfo(path).absolutePath()});  // pictures beside the document
    browser_->setHtml(html);
    const QString title = browser_->documentTitle().trimmed();
    setWindowTitle(title.isEmpty() ? QStringLiteral("帮助") : QStringLiteral("帮助 - %1").arg(title));
    return true;
}

void HelpWindow::follow(const QUrl& link) {
    // A link such as "#prices" has no path, only a fragment, and stays within the document.
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        browser_->scrollToAnchor(link.fragment());
        return;
    }
    // A relative link such as "img/a.png" or "other.html" is taken from the folder of the document
    // shown.
    const QUrl target = link.isRelative() ? QUrl::fromLocalFile(path_).resolved(link) : link;
    if (!ui::dialogs().openUrl(target))
        ui::dialogs().warn(QStringLiteral("没有可以打开“%1”的程序。").arg(target.toDisplayString()));
}

HelpWindow* HelpWindow::current() {
    return shown().data();
}

HelpWindow* HelpWindow::showDocument(const QString& path, QString* error) {
    HelpWindow* w = shown().data();
    const bool made = !w;
    // Over the window the user asked from; it lives as long as that window, or until it is closed.
    if (made) w = new HelpWindow(QApplication::activeWindow());
    if (!w->load(path, error)) {
        // A window made for this call is deleted when the document cannot be shown, so no empty
        // help window is left behind.
        if (made) delete w;
        return nullptr;
    }
    if (made) {
        // Only a window that has shown its document is kept as the one help window and is deleted
        // on close.
        w->setAttribute(Qt::WA_DeleteOnClose);
        shown() = w;
    }
    w->QDialog::show();
    // When the window was already open, raise and activate bring it in front of the window the
    // user asked from.
    w->raise();
    w->activateWindow();
    return w;
}

}  // namespace app
