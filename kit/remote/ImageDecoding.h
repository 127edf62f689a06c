#pragma once
// Turns downloaded bytes into a picture with QImageReader: only common raster formats, and the pixel
// memory a picture may need is checked against a limit before anything is decoded.

#include <QByteArray>
#include <QImage>
#include <optional>

namespace shelvara {

class ImageDecoding {
public:
    static constexpr qint64 defaultMaximumPixelBytes = 64LL * 1024 * 1024;

    // The picture (with its stored orientation applied), or nullopt when the bytes are no picture, are
    // damaged, or would need more than the limit of pixel memory.
    static std::optional<QImage> decode(const QByteArray& bytes,
                                        qint64 maximumPixelBytes = defaultMaximumPixelBytes);
};

} // namespace shelvara
