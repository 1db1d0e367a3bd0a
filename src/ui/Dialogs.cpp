/*
 * Sends every message box, file, print, font and colour dialog, menu popup and outside program
 * launch through one replaceable object. dialogs() returns the object given to setDialogs, or else
 * a function-static RealDialogs created on its first use. The Dialogs base turns warn, inform,
 * error and confirm into message calls with a fixed icon and buttons. RealDialogs shows Qt's own
 * widgets, each parented to the active modal widget or else the active window. Before page setup
 * opens, a custom paper size from the printer's layout is put into Qt's dialog.
 */
#include "ui/Dialogs.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>

namespace ui {

namespace {
RealDialogs& realDialogs() {
    static RealDialogs real;
    return real;
}
// Null means the real dialogs are used; setDialogs(nullptr) returns to them.
Dialogs* installed = nullptr;

// The modal widget comes first so a box raised while another dialog is open sits above it; with no
// active window the result is null.
QWidget* parentWindow() {
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    return QApplication::activeWindow();
}
}  // namespace

Dialogs& dialogs() { return installed ? *installed : realDialogs(); }
void setDialogs(Dialogs* d) { installed = d; }

void Dialogs::warn(const QString& text, const QString& caption) {
    message(text, caption, Icon::Warning, {Button::Ok});
}
void Dialogs::inform(const QString& text, const QString& caption) {
    message(text, caption, Icon::Information, {Button::Ok});
}
void Dialogs::error(const QString& text, const QString& caption) {
    message(text, caption, Icon::Critical, {Button::Ok});
}
// True only for Yes; a box closed without a button click maps to No through message's fallback, so
// it returns false.
bool Dialogs::confirm(const QString& text, const QString& caption) {
    return message(text, caption, Icon::Question, {Button::Yes, Button::No}) == Button::Yes;
}

Dialogs::Button RealDialogs::message(const QString& text, const QString& caption, Icon icon,
                                     QList<Button> buttons) {
    QMessageBox box(parentWindow());
    box.setWindowTitle(caption);
    box.setText(text);
    switch (icon) {
        case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
        case Icon::Information: box.setIcon(QMessageBox::Information); break;
        case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
        case Icon::Question: box.setIcon(QMessageBox::Question); break;
        case Icon::Critical: box.setIcon(QMessageBox::Critical); break;
    }
    // An empty list still gets Ok, so the box has a button and buttons.first() below is valid.
    if (buttons.isEmpty()) buttons = {Button::Ok};
    QHash<QAbstractButton*, Button> map;
    for (Button b : buttons) {
        QAbstractButton* qb = nullptr;
        switch (b) {
            case Button::Ok: qb = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole); break;
            case Button::Yes: qb = box.addButton(QStringLiteral("是(&Y)"), QMessageBox::YesRole); break;
            case Button::No: qb = box.addButton(QStringLiteral("否(&N)"), QMessageBox::NoRole); break;
            case Button::Cancel: qb = box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole); break;
        }
        map.insert(qb, b);
    }
    // The first listed button is the default, e.g. Yes for confirm.
    box.setDefaultButton(qobject_cast<QPushButton*>(map.key(buttons.first())));
    box.exec();
    // clickedButton() is null when no button was clicked; then the answer is Cancel if offered,
    // else No, else the first button. E.g. {Yes, No} closed that way gives No.
    return map.value(box.clickedButton(), buttons.contains(Button::Cancel) ? Button::Cancel
                                          : buttons.contains(Button::No)   ? Button::No
                                                                           : buttons.first());
}

std::optional<QString> RealDialogs::input(const QString& caption, const QString& prompt, const QString& text) {
    QInputDialog d(parentWindow());
    d.setWindowTitle(caption);
    d.setLabelText(prompt);
    d.setTextValue(text);
    d.setOkButtonText(QStringLiteral("确定"));
    d.setCancelButtonText(QStringLiteral("取消"));
    // Cancel gives nullopt, so an accepted empty text stays distinct from a refusal.
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.textValue();
}

QString RealDialogs::openFile(const QString& caption, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(parentWindow(), caption, dir, filter);
}

QString RealDialogs::saveFile(const QString& caption, const QString& dir, const QString& filter) {
    return QFileDialog::getSaveFileName(parentWindow(), caption, dir, filter);
}

bool RealDialogs::print(QPrinter* printer) {
    QPrintDialog d(printer, parentWindow());
    return d.exec() == QDialog::Accepted;
}

// Only custom sizes are changed. The widgets are found by their object names; without the size
// list or either spin box nothing changes, while the unit list and the margin boxes are each
// optional.
void showPaperOf(QPageSetupDialog& dialog, const QPageLayout& layout) {
    if (layout.pageSize().id() != QPageSize::Custom) return;
    // Qt's page setup lists only standard sizes and falls back to its first one for any other: the
    // note's own paper (210×145 mm, 241×140 mm ...) is put in as its custom size.
    auto* sizes = dialog.findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
    auto* width = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("pageWidth"));
    auto* height = dialog.findChild<QDoubleSpinBox*>(QStringLiteral("pageHeight"));
    auto* units = dialog.findChild<QComboBox*>(QStringLiteral("unitCombo"));
    if (!sizes || !width || !height) return;
    if (units) {
        // The unit switch is followed by activated, as a user choice would be, so the widths and
        // heights set later are read in millimetres.
        const int mm = units->findData(QVariant::fromValue(QPageLayout::Millimeter));
        if (mm >= 0 && units->currentIndex() != mm) {
            units->setCurrentIndex(mm);
            emit units->activated(mm);
        }
    }
    // Searched from the end; the first entry without item data is taken as the custom one.
    for (int i = sizes->count() - 1; i >= 0; --i)
        if (!sizes->itemData(i).isValid()) {  // the custom entry is the one without a size
            sizes->setCurrentIndex(i);
            break;
        }
    // Paper size and margins are read in millimetres to match the unit chosen above.
    const QSizeF paper = layout.fullRect(QPageLayout::Millimeter).size();
    width->setValue(paper.width());
    height->setValue(paper.height());
    const QMarginsF margins = layout.margins(QPageLayout::Millimeter);
    const std::pair<const char*, double> sides[] = {{"leftMargin", margins.left()},
                                                    {"topMargin", margins.top()},
                                                    {"rightMargin", margins.right()},
                                                    {"bottomMargin", margins.bottom()}};
    for (const auto& [name, value] : sides)
        if (auto* box = dialog.findChild<QDoubleSpinBox*>(QString::fromLatin1(name))) box->setValue(value);
}

bool RealDialogs::pageSetup(QPrinter* printer) {
    QPageSetupDialog d(printer, parentWindow());
    // Runs before exec so the dialog opens showing these values.
    showPaperOf(d, printer->pageLayout());
    return d.exec() == QDialog::Accepted;
}

std::optional<QFont> RealDialogs::font(const QFont& initial) {
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, initial, parentWindow());
    return ok ? std::optional<QFont>(f) : std::nullopt;
}

std::optional<QColor> RealDialogs::color(const QColor& initial) {
    const QColor c = QColorDialog::getColor(initial, parentWindow());
    // An invalid colour means the user cancelled.
    return c.isValid() ? std::optional<QColor>(c) : std::nullopt;
}

// Returns the chosen action, or null when the menu closes without one.
QAction* RealDialogs::popup(QMenu* menu, const QPoint& pos) { return menu->exec(pos); }

bool RealDialogs::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool RealDialogs::startProgram(const QString& program, const QStringList& args) {
    return QProcess::startDetached(program, args);
}

// Asks xdg-mime for the default application of a MIME type, waiting up to five seconds. A timeout,
// a crash or a nonzero exit kills the process and returns an empty string. Output is trimmed to
// drop the trailing newline.
QString RealDialogs::defaultApplicationFor(const QString& mimeType) {
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(5000) || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        query.kill();
        return {};
    }
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

}  // namespace ui
