#pragma once
// Image operations of the kit: generated book covers, gradients, circles, downsampling, resizing, JPEG and
// aspect-fit geometry. Sizes are in points (images carry their scale); failures give absent or null results.

#include <QByteArray>
#include <QColor>
#include <QHashFunctions>
#include <QImage>
#include <QImageIOHandler>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <optional>

class QImageReader;

namespace shelvara {

enum class GradientDirection { horizontal, vertical };
inline size_t qHash(GradientDirection direction, size_t seed = 0) {
    return ::qHash(static_cast<int>(direction), seed);
}

// Compression levels of ImageHelpers::jpeg.
enum class JPEGQuality { lowest, low, medium, high, highest };
// 0, 0.25, 0.5, 0.75, 1.0.
double rawValue(JPEGQuality quality);
// The level whose raw value equals the number exactly, nullopt for any other number.
std::optional<JPEGQuality> jpegQualityFromRawValue(double raw);
inline size_t qHash(JPEGQuality quality, size_t seed = 0) {
    return ::qHash(static_cast<int>(quality), seed);
}

class ImageHelpers {
public:
    // The scale of the primary screen (1 without one).
    static qreal mainScreenScale();
    // The size of the image in points (pixels divided by its device pixel ratio).
    static QSizeF pointSize(const QImage& image);

    // The generated cover for a book: a gradient chosen by the text filling the bounds, with the text (or
    // the empty text) written over it. Absent when it cannot be drawn (empty bounds).
    static std::optional<QImage> bookCoverPlaceholder(const QRectF& bounds,
                                                      const std::optional<QString>& text);
    static std::optional<QImage> bookCoverPlaceholder(const QRectF& bounds,
                                                      const std::optional<QString>& text, qreal scale);
    // Which of the three cover gradients the text gets: its character count modulo 3, 0 for no text.
    static int placeholderGradientIndex(const std::optional<QString>& text);
    // The colours of that gradient, top first.
    static QList<QColor> placeholderGradientColors(int index);

    // An image of the size of the bounds (scale 1, with alpha) filled with a top-to-bottom linear gradient
    // through the colours at even spacing. A null image when the bounds are empty.
    static QImage gradientImageWithBounds(const QRectF& bounds, const QList<QColor>& colors);

    // A copy of the image with the text written over it in white, wrapped inside a margin of a tenth of the
    // width and cut with an ellipsis on the last line that fits. Absent for a null image.
    static std::optional<QImage> addText(const QImage& image, const QString& drawText);
    static std::optional<QImage> addText(const QImage& image, const QString& drawText, qreal scale);
    // Where addText writes on an image of that size in points at that scale: the font size (in points) and
    // the text rectangle.
    struct TextPlacement {
        qreal fontSize = 0;
        QRectF rect;
    };
    static TextPlacement textPlacement(const QSizeF& imageSize, qreal scale);

    // A square image of side `diameter` points with a filled circle of the colour on a transparent ground;
    // a null image when the diameter is not positive.
    static QImage circle(qreal diameter, const QColor& color);
    static QImage circle(qreal diameter, const QColor& color, qreal scale);

    // The image file at the (local) URL, reduced so that its larger side is at most the larger side of the
    // box times the scale, never enlarged, orientation applied, at scale 1. Absent when the file cannot be
    // read, is not a regular file (a pipe is not waited on), is not an image, or would need more than
    // downsampleAllocationLimitMB to decode.
    static std::optional<QImage> downsample(const QUrl& imageAt, const QSizeF& to, qreal scale);
    // The same for image file bytes held in memory (a dropped or pasted picture).
    static std::optional<QImage> downsample(const QByteArray& imageData, const QSizeF& to, qreal scale);
    static constexpr int downsampleAllocationLimitMB = 256;

    // The image scaled, without distortion, to the largest size that fits the size of newFrame (newSize
    // takes no part), drawn opaque at the screen scale. A null image when either size is empty.
    static QImage resizedImage(const QImage& image, const QSizeF& newSize, const QRectF& newFrame);
    static QImage resizedImage(const QImage& image, const QSizeF& newSize, const QRectF& newFrame,
                               qreal scale);
    // The image stretched to exactly the target size, drawn opaque at the screen scale.
    static QImage resize(const QImage& image, const QSizeF& targetSize);
    static QImage resize(const QImage& image, const QSizeF& targetSize, qreal scale);

    // JPEG data at quality 0.8; absent when encoding fails.
    static std::optional<QByteArray> data(const QImage& image);
    // JPEG data at the given level (or quality from 0 to 1); absent when encoding fails.
    static std::optional<QByteArray> jpeg(const QImage& image, JPEGQuality quality);
    static std::optional<QByteArray> jpeg(const QImage& image, double quality);

    // The image redrawn upright from the orientation it was stored with. Decoding through QImageReader
    // with auto-transform already gives upright images, which come back unchanged.
    static QImage
    normalizeOrientation(const QImage& image,
                         QImageIOHandler::Transformations orientation = QImageIOHandler::TransformationNone);

    // The rectangle an image of that size occupies when fitted into the bounds without distortion; absent
    // when either size is empty.
    static std::optional<QRectF> drawingRectForAspectFit(const QSizeF& imageSize, const QRectF& bounds);
    // The rounded-rectangle mask of that rectangle; absent when there is none.
    static std::optional<QPainterPath> roundCornersForAspectFit(const QSizeF& imageSize, const QRectF& bounds,
                                                                qreal radius);

private:
    static std::optional<QImage> downsample(QImageReader& reader, const QSizeF& to, qreal scale);
};

} // namespace shelvara
