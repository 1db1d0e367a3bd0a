#pragma once
// QR codes for printed notes: a note carries the QR code of its number in the picture object
// kNumberQrObject when its template places one, so that a scanner reads the number back off the paper.

#include <QImage>
#include <QString>

namespace printing {

// The picture object a template places for the QR code of the note's number (optional: a template
// without it prints no code).
inline const QString kNumberQrObject = QStringLiteral("shdnoqr");

// The QR code of text (UTF-8, error correction level M), black modules on white with the four-module
// quiet zone, each module modulePixels square; a null image for empty text or text too long to encode.
QImage qrCodeImage(const QString& text, int modulePixels = 8);

}  // namespace printing
