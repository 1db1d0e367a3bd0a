#pragma once
// Reading QR codes back off a rendered page as a scanner would: the first page of a PDF file turned into
// an image (pdftoppm), then decoded (zbarimg). Both tools come from poppler-utils and zbar-tools.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// Empty when both tools are installed; otherwise which is missing, for QSKIP.
inline QString missingScanTools() {
    QStringList missing;
    for (const char* tool : {"pdftoppm", "zbarimg"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing << QString::fromLatin1(tool);
    return missing.isEmpty() ? QString() : missing.join(QLatin1Char(' ')) + QStringLiteral(" not installed");
}

// The texts of the QR codes on the first page of the PDF, one per code; *error tells what failed.
inline QStringList scanQrCodes(const QString& pdfPath, QString* error) {
    const QString prefix = QFileInfo(pdfPath).absolutePath() + QStringLiteral("/scanned");
    QProcess toImage;
    toImage.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-f"), QStringLiteral("1"),
                   QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                   QStringLiteral("-png"), pdfPath, prefix});
    if (!toImage.waitForFinished(60000) || toImage.exitCode() != 0) {
        *error = QStringLiteral("pdftoppm: ") + QString::fromLocal8Bit(toImage.readAllStandardError());
        return {};
    }
    QProcess decode;
    decode.start(QStringLiteral("zbarimg"),
                 {QStringLiteral("--raw"), QStringLiteral("-q"), prefix + QStringLiteral(".png")});
    if (!decode.waitForFinished(60000)) {
        *error = QStringLiteral("zbarimg did not finish");
        return {};
    }
    // zbarimg exits with 4 when it found no code: an empty list.
    return QString::fromUtf8(decode.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
