/*
 * Identifies a picture by its content, checks its declared size, and only then decodes it.
 */
#include "kit/remote/ImageDecoding.h"

#include <QBuffer>
#include <QImageReader>

namespace shelvara {

std::optional<QImage> ImageDecoding::decode(const QByteArray& bytes, qint64 maximumPixelBytes) {
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    static const QList<QByteArray> allowed = {"jpeg", "jpg", "png", "gif", "webp", "bmp", "tiff", "tif"};
    if (!allowed.contains(format))
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    // Reckons four bytes per pixel, in 64 bits so that the product cannot overflow an int. With
    // the default limit 4096 x 4096 needs exactly 67108864 bytes and passes; 4097 x 4096 does not.
    if (static_cast<qint64>(size.width()) * size.height() * 4 > maximumPixelBytes)
        return std::nullopt;
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace shelvara
