/*
 * Serves the system menu's help and calculator items. openHelpDocument tries the desktop's .doc
 * application first, then the program's own help window. startCalculator starts the first
 * candidate found through the dialog layer and warns when none is found or it fails to start.
 */
#include "app/SystemActions.h"

#include "app/HelpWindow.h"
#include "ui/Dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

namespace app {

void openHelpDocument() {
    // The document is looked for in the current directory, whatever the directory of the
    // executable.
    const QString path = QDir::current().absoluteFilePath(kHelpDocument);
    if (!QFileInfo::exists(path)) {
        ui::dialogs().warn(QStringLiteral("找不到帮助文档“%1”。").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // openUrl succeeds as soon as the desktop's opener starts, even when nothing opens .doc files: ask
    // first whether there is an application for them.
    if (!ui::dialogs().defaultApplicationFor(kHelpDocumentType).isEmpty() &&
        ui::dialogs().openUrl(QUrl::fromLocalFile(path)))
        return;
    // This is reached when the desktop has no .doc application or openUrl fails.
    QString error;
    if (!HelpWindow::showDocument(path, &error)) ui::dialogs().warn(error);
}

QStringList calculatorCandidates() {
#ifdef Q_OS_WIN
    return {QStringLiteral("calc.exe")};
#else
    return {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
            QStringLiteral("mate-calc"), QStringLiteral("xcalc")};
#endif
}

QString findCalculator(const QStringList& searchPaths) {
    for (const QString& name : calculatorCandidates()) {
        // An empty searchPaths makes findExecutable search the system PATH.
        const QString found = QStandardPaths::findExecutable(name, searchPaths);
        if (!found.isEmpty()) return found;
    }
    return {};
}

void startCalculator(const QStringList& searchPaths) {
    const QString program = findCalculator(searchPaths);
    if (program.isEmpty()) {
        // The warning names every candidate, joined by "、", so the user knows which programs to
        // install.
        ui::dialogs().warn(QStringLiteral("没有找到计算器程序（%1），请先安装其中之一。")
                               .arg(calculatorCandidates().join(QStringLiteral("、"))));
        return;
    }
    if (!ui::dialogs().startProgram(program, {}))
        ui::dialogs().warn(QStringLiteral("计算器“%1”无法启动。").arg(QDir::toNativeSeparators(program)));
}

}  // namespace app
