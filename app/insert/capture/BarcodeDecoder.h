#pragma once
// Reads the book codes a camera frame or a picture shows: EAN-13 (the ISBN on a cover), EAN-8 and PDF417.
// The picture is turned into a grey (luminance) image and handed to the barcode library; any pixel format
// QImage knows will do. Pure and thread-safe: the scanner calls it off the GUI thread.

#include <QImage>
#include <QString>
#include <optional>

namespace shelvara {

class BarcodeDecoder {
public:
    // The text of the first code found, as the code carries it; absent when the picture shows none (or is
    // null, or empty).
    static std::optional<QString> decode(const QImage& picture);
    // The picture as 8-bit luminance, the form the decoder reads.
    static QImage luminance(const QImage& picture);
};

} // namespace shelvara
