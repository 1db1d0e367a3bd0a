/*
 * Encodes text with libqrencode and paints each dark module as a black square of modulePixels on a
 * white greyscale image with a four-module margin.
 */
#include "reportengine/QrCode.h"

#include <QPainter>

#include <qrencode.h>
#include <memory>

namespace printing {

QImage qrCodeImage(const QString& text, int modulePixels) {
    if (text.isEmpty() || modulePixels < 1) return {};
    const QByteArray utf8 = text.toUtf8();
    // The deleter frees the encoder's result on every return; a null result gives a null image.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code) return {};
    constexpr int kQuietZone = 4;
    // A 21-module code is 29 modules with margins: 232 pixels square at 8 pixels per module.
    const int modules = code->width + 2 * kQuietZone;
    QImage image(modules * modulePixels, modules * modulePixels, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                p.fillRect((x + kQuietZone) * modulePixels, (y + kQuietZone) * modulePixels, modulePixels,
                           modulePixels, Qt::black);
    return image;
}

}  // namespace printing
