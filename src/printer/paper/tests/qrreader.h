#pragma once

// Qt
#include <QImage>
#include <QString>

// system
// zxing-cpp 1.4's Result::text() as UTF-8.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace qv::printer::test
{

// The text of the QR code zxing-cpp finds on the paper, or "nothing read".
inline QString readQr(const QImage& paper)
{
    const QImage gray = paper.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(gray.constBits(), gray.width(), gray.height(),
                                            ZXing::ImageFormat::Lum, static_cast<int>(gray.bytesPerLine())),
                           hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QStringLiteral("nothing read");
}

} // namespace qv::printer::test
