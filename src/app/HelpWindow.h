#pragma once
// The program's own help window: the help document shown in a text browser, for a desktop that has no
// application for .doc files. Our help document is HTML under its .doc name, so the program can always
// show it itself. Links inside the document move within it; links out go to the desktop through the
// dialog layer. One window at a time: asking for help again brings the open one to the front.
//
//   QString error;
//   if (!app::HelpWindow::showDocument(path, &error)) ui::dialogs().warn(error);

#include <QDialog>

class QTextBrowser;

namespace app {

class HelpWindow : public QDialog {
    Q_OBJECT
  public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Reads the document; false with *error when it is not a document this window can show (a real
    // Word file, an unreadable file).
    bool load(const QString& path, QString* error = nullptr);
    QTextBrowser* browser() const { return browser_; }

    // Shows the document in the help window (made on first use, over the active window), not modally.
    // Nullptr with *error when the document cannot be shown.
    static HelpWindow* showDocument(const QString& path, QString* error = nullptr);
    // The help window on the screen, if any.
    static HelpWindow* current();

  private:
    void follow(const QUrl& link);

    QTextBrowser* browser_;
    QString path_;
};

// Whether a file's first bytes are an HTML document (what the help window can show).
bool isHtmlDocument(const QByteArray& bytes);

}  // namespace app
