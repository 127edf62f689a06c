/*
 * Reduces a picture to grey bytes, has ZXing search them for a code of three formats, and answers
 * its text, or nothing when the picture is empty, no valid code is found or the text is empty.
 */
#include "app/insert/capture/BarcodeDecoder.h"

#include <ZXing/ReadBarcode.h>

namespace shelvara {

QImage BarcodeDecoder::luminance(const QImage& picture) {
    if (picture.isNull())
        return {};
    if (picture.format() == QImage::Format_Grayscale8)
        return picture;
    return picture.convertToFormat(QImage::Format_Grayscale8);
}

std::optional<QString> BarcodeDecoder::decode(const QImage& picture) {
    const QImage grey = luminance(picture);
    if (grey.isNull() || grey.width() < 1 || grey.height() < 1)
        return std::nullopt;
    // The view borrows the pixels, so grey must outlive the read. The stride is passed because
    // QImage pads rows to four bytes: a row 101 pixels wide takes 104.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::EAN8 | ZXing::BarcodeFormat::EAN13 | ZXing::BarcodeFormat::PDF417);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    const std::string text = result.text();
    if (text.empty())
        return std::nullopt;
    return QString::fromStdString(text);
}

} // namespace shelvara
