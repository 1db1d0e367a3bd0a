#pragma once
// Reading a PDF file back as a reader does: poppler's pdftotext -bbox (poppler-utils, see
// scripts/install-deps.sh).
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// A word of a PDF page as poppler reads it back: its text and its box in mm from the paper's corner.
struct PdfWord {
    QString text;
    QRectF box;
};

// The words of one page of a PDF file (1-based), or of all its pages with page 0.
inline QList<PdfWord> pdfWords(const QString& path, int page = 1) {
    const QString tool = QStandardPaths::findExecutable("pdftotext");
    if (tool.isEmpty()) qFatal("pdftotext (poppler-utils) is needed to read PDF files back");
    QStringList args{"-bbox"};
    if (page > 0) args << "-f" << QString::number(page) << "-l" << QString::number(page);
    QProcess p;
    p.start(tool, args << path << "-");
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression word(
        R"re(<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>)re");
    QList<PdfWord> words;
    const double k = 25.4 / 72;
    for (auto it = word.globalMatch(out); it.hasNext();) {
        const auto m = it.next();
        QString text = m.captured(5);
        text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
        words.append({text, QRectF(QPointF(m.captured(1).toDouble() * k, m.captured(2).toDouble() * k),
                                   QPointF(m.captured(3).toDouble() * k, m.captured(4).toDouble() * k))});
    }
    return words;
}
