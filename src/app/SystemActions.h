#pragma once
#include <QString>
#include <QStringList>

namespace app {

// The help document, opened from the current directory, and the kind of file its name says it is.
inline const QString kHelpDocument = QStringLiteral("Tarvel送货单打印帮助.doc");
inline const QString kHelpDocumentType = QStringLiteral("application/msword");

// Hands the help document to the desktop's application for .doc files. Where the desktop has none (or
// it does not start), the program shows the document in its own help window (HelpWindow.h): the
// document is HTML under its .doc name. Says why when neither can show it.
void openHelpDocument();

// The calculators tried, first found wins.
QStringList calculatorCandidates();
// The first candidate found in searchPaths (empty: the PATH); empty when there is none.
QString findCalculator(const QStringList& searchPaths = {});
// Starts the first calculator found; a clear message when there is none or it does not start.
void startCalculator(const QStringList& searchPaths = {});

}  // namespace app
