/*
 * Makes and reshapes pictures with QPainter and turns them into JPEG bytes. Overloads that lack a
 * scale fetch it from mainScreenScale and forward to the overload that does the work. The drawing
 * routines start from newCanvas, whose device pixel ratio lets the painter work in points while
 * the pixels stay at full resolution. A book cover passes through a gradient at scale 1, then
 * addText, which repaints it on an opaque canvas and wraps the title over it. Both public
 * downsample overloads end in the private one, which checks the size before decoding. Nothing is
 * kept between calls.
 */
#include "kit/model/ImageHelpers.h"

#include "kit/model/Colors.h"
#include "platform/core/ProtectedFiles.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>
#include <cmath>

namespace shelvara {

namespace {

// The finiteness test is needed beside the comparison with 0: infinity is greater than 0 and would
// otherwise reach the conversion to int pixels.
bool isPositive(const QSizeF& size) {
    return std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 &&
           size.height() > 0;
}

// Rounds up so that a fractional edge still gets a pixel: 33.4 points at scale 1.5 are 50.1, hence
// 51 pixels. The tiny subtraction absorbs floating-point noise, since 100 * 1.1 comes out just
// above 110 and would otherwise give 111. Neither side drops below 1 pixel.
QSize pixelSize(const QSizeF& points, qreal scale) {
    return QSize(std::max(1, qCeil(points.width() * scale - 1e-9)),
                 std::max(1, qCeil(points.height() * scale - 1e-9)));
}

// A new opaque (black-grounded) or transparent image of the size in points at the scale.
QImage newCanvas(const QSizeF& points, qreal scale, bool opaque) {
    QImage image(pixelSize(points, scale),
                 opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(opaque ? Qt::black : Qt::transparent);
    // From here on a painter opened on the image takes coordinates in points, so callers must not
    // multiply by the scale again.
    image.setDevicePixelRatio(scale);
    return image;
}

qsizetype characterCount(const QString& text) {
    // Characters as a reader counts them: grapheme clusters, so 'é' written with a combining accent is one.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at position 0 and answers -1 past the end, so an empty text counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Draws the text wrapped into the rectangle; the last line that fits ends in an ellipsis when text is left.
void drawWrappedText(QPainter& painter, const QString& text, const QRectF& rect, const QFont& font) {
    if (text.isEmpty() || rect.width() <= 0 || rect.height() <= 0)
        return;
    QTextOption option(Qt::AlignLeading | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // The direction comes from the text, not from the application's locale, so a right-to-left
    // title starts at the right edge in any interface language.
    option.setTextDirection(text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    // Layout and metrics are both given the painter's device, so that lines are measured at the
    // resolution at which they are drawn.
    QTextLayout layout(text, font, painter.device());
    layout.setTextOption(option);
    const QFontMetricsF metrics(font, painter.device());

    struct Line {
        qsizetype start;
        qsizetype length;
        qreal y;
    };
    QList<Line> lines;
    layout.beginLayout();
    qreal y = 0;
    bool truncated = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(rect.width());
        // With a height of 50 and lines of 20, lines start at 0 and 20; a third would end at 60,
        // so the loop stops and marks the text as cut. The small tolerance keeps a line that fits
        // exactly from being lost to rounding. If not even the first line fits, nothing is drawn.
        if (y + line.height() > rect.height() + 1e-6) {
            truncated = true;
            break;
        }
        lines.append({line.textStart(), line.textLength(), y});
        y += line.height();
    }
    layout.endLayout();

    painter.setFont(font);
    // AlignLeading is resolved by the painter's layout direction, so it has to match the direction
    // used for wrapping.
    painter.setLayoutDirection(option.textDirection());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const bool last = i == lines.size() - 1;
        // A cut last line takes all the remaining text, not just its own part, so that elidedText
        // has an overflow to replace with the ellipsis.
        QString content = last && truncated ? text.mid(line.start) : text.mid(line.start, line.length);
        if (last && truncated)
            content = metrics.elidedText(content.simplified(), Qt::ElideRight, rect.width());
        else
            content = content.trimmed();
        const QRectF lineRect(rect.left(), rect.top() + line.y, rect.width(), metrics.height());
        painter.drawText(lineRect, int(option.alignment()) | Qt::TextSingleLine, content);
    }
}

} // namespace

double rawValue(JPEGQuality quality) {
    switch (quality) {
    case JPEGQuality::lowest:
        return 0;
    case JPEGQuality::low:
        return 0.25;
    case JPEGQuality::medium:
        return 0.5;
    case JPEGQuality::high:
        return 0.75;
    case JPEGQuality::highest:
        return 1.0;
    }
    return 0.5;
}

std::optional<JPEGQuality> jpegQualityFromRawValue(double raw) {
    for (JPEGQuality quality : {JPEGQuality::lowest, JPEGQuality::low, JPEGQuality::medium, JPEGQuality::high,
                                JPEGQuality::highest}) {
        // Comparing doubles with == works here because 0, 0.25, 0.5, 0.75 and 1 are exact in
        // binary. A value in between, such as 0.8, matches no level.
        if (rawValue(quality) == raw)
            return quality;
    }
    return std::nullopt;
}

qreal ImageHelpers::mainScreenScale() {
    // The cast gives null both without an application object and with a plain QCoreApplication, so
    // code without a GUI gets scale 1.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 1.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

QSizeF ImageHelpers::pointSize(const QImage& image) {
    // A null image measures 0 by 0, which callers then reject through isPositive.
    const qreal ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    return QSizeF(image.width() / ratio, image.height() / ratio);
}

std::optional<QImage> ImageHelpers::bookCoverPlaceholder(const QRectF& bounds,
                                                         const std::optional<QString>& text) {
    return bookCoverPlaceholder(bounds, text, mainScreenScale());
}

std::optional<QImage> ImageHelpers::bookCoverPlaceholder(const QRectF& bounds,
                                                         const std::optional<QString>& text, qreal scale) {
    // The gradient is made at scale 1 and gains its final resolution in addText: bounds of 100 by
    // 150 at scale 2 give a gradient of 100 by 150 pixels and a cover of 200 by 300.
    const QImage gradient =
        gradientImageWithBounds(bounds, placeholderGradientColors(placeholderGradientIndex(text)));
    if (gradient.isNull())
        return std::nullopt;
    return addText(gradient, text.value_or(QString()), scale);
}

int ImageHelpers::placeholderGradientIndex(const std::optional<QString>& text) {
    // A title of four characters gets 4 % 3 = 1. An empty text gets 0, the same as an absent one.
    return text ? int(characterCount(*text) % 3) : 0;
}

QList<QColor> ImageHelpers::placeholderGradientColors(int index) {
    switch (index) {
    case 1: {
        QColor top = Colors::defaultTintColor();
        // The alpha lets the black ground of addText's canvas show through, which darkens the top
        // of the cover.
        top.setAlphaF(0.8f);
        return {top, Colors::defaultTintColor()};
    }
    case 2:
        return {Colors::darkGreen(), Colors::darkGray()};
    default:
        return {Colors::systemGreen(), Colors::darkGreen()};
    }
}

QImage ImageHelpers::gradientImageWithBounds(const QRectF& bounds, const QList<QColor>& colors) {
    if (!isPositive(bounds.size()))
        return {};
    QImage image = newCanvas(bounds.size(), 1.0, false);
    // Without colours the image stays fully transparent, which is not the null image returned for
    // empty bounds.
    if (image.isNull() || colors.isEmpty())
        return image;
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, image.height()));
    // A single colour needs its own branch, since the spacing below divides by the number of
    // colours less one. Three colours land at 0, 0.5 and 1.
    if (colors.size() == 1) {
        gradient.setColorAt(0, colors.first());
        gradient.setColorAt(1, colors.first());
    } else {
        for (qsizetype i = 0; i < colors.size(); ++i)
            gradient.setColorAt(qreal(i) / qreal(colors.size() - 1), colors[i]);
    }
    QPainter painter(&image);
    painter.fillRect(QRectF(0, 0, image.width(), image.height()), gradient);
    return image;
}

// An image 200 points wide at scale 2 gets font size 200 / 5 = 40 and a margin of 20 on all four
// sides. The vertical margin also follows the width, so an image 200 by 30 gets a rectangle of
// height -10, in which drawWrappedText draws nothing.
ImageHelpers::TextPlacement ImageHelpers::textPlacement(const QSizeF& imageSize, qreal scale) {
    const qreal s = scale > 0 ? scale : 1.0;
    const qreal margin = imageSize.width() * 10 / 100;
    return {imageSize.width() / (2.5 * s),
            QRectF(margin, margin, imageSize.width() - 2 * margin, imageSize.height() - 2 * margin)};
}

std::optional<QImage> ImageHelpers::addText(const QImage& image, const QString& drawText) {
    return addText(image, drawText, mainScreenScale());
}

std::optional<QImage> ImageHelpers::addText(const QImage& image, const QString& drawText, qreal scale) {
    const QSizeF size = pointSize(image);
    if (image.isNull() || !isPositive(size) || scale <= 0)
        return std::nullopt;
    QImage canvas = newCanvas(size, scale, true);
    if (canvas.isNull())
        return std::nullopt;
    const TextPlacement placement = textPlacement(size, scale);
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), size), image);
    // At 96 dots per inch a placement size of 40 becomes a font of 30 points, which measures 40
    // canvas units again. The floor of 0.1 keeps the size above zero, as QFont requires.
    QFont font = QGuiApplication::font();
    font.setWeight(QFont::Medium);
    // Sizes are in points of the canvas; convert through the canvas' resolution.
    font.setPointSizeF(std::max<qreal>(placement.fontSize, 0.1) * 72.0 / canvas.logicalDpiY());
    painter.setPen(Qt::white);
    drawWrappedText(painter, drawText, placement.rect, font);
    // The painter must let go of the canvas before the canvas is moved into the returned optional.
    painter.end();
    return canvas;
}

QImage ImageHelpers::circle(qreal diameter, const QColor& color) {
    return circle(diameter, color, mainScreenScale());
}

QImage ImageHelpers::circle(qreal diameter, const QColor& color, qreal scale) {
    // The negated comparisons also turn away NaN, which a plain `<= 0` would let through.
    if (!(diameter > 0) || !std::isfinite(diameter) || !(scale > 0))
        return {};
    QImage image = newCanvas(QSizeF(diameter, diameter), scale, false);
    if (image.isNull())
        return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen would stroke half its width outside the ellipse, where the canvas edge cuts it off.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, diameter, diameter));
    return image;
}

// A URL that is not local fails the first test, before its path is used. A symbolic link to a
// regular file passes, because QFileInfo looks at the target.
std::optional<QImage> ImageHelpers::downsample(const QUrl& imageAt, const QSizeF& to, qreal scale) {
    // Only a regular file is read: a pipe waits for a writer, which may never come, on the thread that
    // reads it (the GUI thread, for a dropped file).
    // Nor is a file of the library that the store has open: closing it again would drop the store's locks.
    if (!imageAt.isLocalFile() || !QFileInfo(imageAt.toLocalFile()).isFile() ||
        platform::ProtectedFiles::contains(imageAt.toLocalFile()))
        return std::nullopt;
    QImageReader reader(imageAt.toLocalFile());
    return downsample(reader, to, scale);
}

std::optional<QImage> ImageHelpers::downsample(const QByteArray& imageData, const QSizeF& to, qreal scale) {
    // Declared before the reader, which keeps a pointer to it, so the buffer is destroyed last.
    QBuffer buffer;
    buffer.setData(imageData);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    QImageReader reader(&buffer);
    return downsample(reader, to, scale);
}

std::optional<QImage> ImageHelpers::downsample(QImageReader& reader, const QSizeF& to, qreal scale) {
    const qreal largestSide = std::max(to.width(), to.height()) * scale;
    if (!(largestSide >= 1) || !std::isfinite(largestSide))
        return std::nullopt;
    reader.setAutoTransform(true);
    // Read from the header, before decoding and before the orientation is applied. The product
    // below is formed in 64 bits because it can exceed an int; 8192 by 8192 pixels come to exactly
    // the limit and still pass.
    const QSize full = reader.size();
    if (!reader.canRead() || !full.isValid() || full.isEmpty())
        return std::nullopt;
    // Refuse pictures whose full decode would need more memory than the limit (4 bytes a pixel).
    if (qint64(full.width()) * qint64(full.height()) * 4 > qint64(downsampleAllocationLimitMB) * 1024 * 1024)
        return std::nullopt;
    // The limit is a square, so it holds even when the orientation swaps the sides after scaling.
    // A box of 100 by 150 at scale 2 gives 300: a picture of 4000 by 3000 is decoded at 300 by
    // 225. For 5000 by 10 at limit 100 the short side would round to 0, hence the minimum of 1.
    const int limit = int(std::floor(largestSide));
    if (std::max(full.width(), full.height()) > limit)
        reader.setScaledSize(full.scaled(limit, limit, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // QImageReader can set ratio 2 for a file name ending in @2x, which would make pointSize
    // report half the pixels.
    image.setDevicePixelRatio(1.0);
    return image;
}

QImage ImageHelpers::resizedImage(const QImage& image, const QSizeF& newSize, const QRectF& newFrame) {
    return resizedImage(image, newSize, newFrame, mainScreenScale());
}

QImage ImageHelpers::resizedImage(const QImage& image, const QSizeF&, const QRectF& newFrame, qreal scale) {
    const QSizeF source = pointSize(image);
    if (image.isNull() || !isPositive(source) || !isPositive(newFrame.size()))
        return {};
    // Only the size of the frame counts, not its origin. An image of 400 by 300 in a frame of 100
    // by 100 becomes 100 by 75, with no padding around it; a smaller image is enlarged.
    const QSizeF fitted = source.scaled(newFrame.size(), Qt::KeepAspectRatio);
    return resize(image, fitted, scale);
}

QImage ImageHelpers::resize(const QImage& image, const QSizeF& targetSize) {
    return resize(image, targetSize, mainScreenScale());
}

QImage ImageHelpers::resize(const QImage& image, const QSizeF& targetSize, qreal scale) {
    if (image.isNull() || !isPositive(targetSize) || !(scale > 0))
        return {};
    // Being opaque, the canvas shows black wherever the source is transparent.
    QImage canvas = newCanvas(targetSize, scale, true);
    if (canvas.isNull())
        return canvas;
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(QPointF(0, 0), targetSize), image);
    return canvas;
}

std::optional<QByteArray> ImageHelpers::data(const QImage& image) {
    return jpeg(image, 0.8);
}

std::optional<QByteArray> ImageHelpers::jpeg(const QImage& image, JPEGQuality quality) {
    return jpeg(image, rawValue(quality));
}

std::optional<QByteArray> ImageHelpers::jpeg(const QImage& image, double quality) {
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, "jpeg");
    // 0.8 becomes 80; values outside 0 to 1 are held at 0 or 100.
    writer.setQuality(qBound(0, qRound(quality * 100), 100));
    // JPEG has no transparency: flatten onto white rather than letting transparent parts turn black.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        // The inner scope ends the painter before the writer reads the flattened image.
        QPainter painter(&flat);
        QImage source = image;
        // The drawing goes pixel for pixel. With a ratio of 2 left on the copy, the picture would
        // fill only the top left quarter of the result. The caller's image keeps its ratio.
        source.setDevicePixelRatio(1.0);
        painter.drawImage(0, 0, source);
    }
    if (!writer.write(flat) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QImage ImageHelpers::normalizeOrientation(const QImage& image, QImageIOHandler::Transformations orientation) {
    if (image.isNull() || orientation == QImageIOHandler::TransformationNone)
        return image;
    // The order matters: Qt defines its combined orientations as mirroring first and the quarter
    // turn clockwise after it. A turn by 270 carries both mirror flags and the quarter turn, so
    // these two steps cover all the orientations.
    QImage upright = image.mirrored(orientation.testFlag(QImageIOHandler::TransformationMirror),
                                    orientation.testFlag(QImageIOHandler::TransformationFlip));
    if (orientation.testFlag(QImageIOHandler::TransformationRotate90))
        upright = upright.transformed(QTransform().rotate(90));
    if (upright.isNull())
        return image;
    upright.setDevicePixelRatio(1.0);
    return upright;
}

std::optional<QRectF> ImageHelpers::drawingRectForAspectFit(const QSizeF& imageSize, const QRectF& bounds) {
    if (!isPositive(imageSize) || !isPositive(bounds.size()))
        return std::nullopt;
    const qreal imageAspect = imageSize.width() / imageSize.height();
    const qreal viewAspect = bounds.width() / bounds.height();
    // Bounds of 300 by 100 (aspect 3) around an image of 200 by 100 (aspect 2) are too wide: the
    // width becomes 200, with 50 free on each side. In bounds of 100 by 100 the height becomes 50
    // instead, with 25 free above and below.
    if (viewAspect > imageAspect) {
        const qreal width = imageAspect * bounds.height();
        return QRectF(bounds.x() + (bounds.width() - width) * 0.5, bounds.y(), width, bounds.height());
    }
    const qreal height = bounds.width() / imageAspect;
    return QRectF(bounds.x(), bounds.y() + (bounds.height() - height) * 0.5, bounds.width(), height);
}

std::optional<QPainterPath> ImageHelpers::roundCornersForAspectFit(const QSizeF& imageSize,
                                                                   const QRectF& bounds, qreal radius) {
    const auto rect = drawingRectForAspectFit(imageSize, bounds);
    if (!rect)
        return std::nullopt;
    QPainterPath path;
    // The path lies in the coordinates of the bounds, and the radius uses the same units; a radius
    // of 0 gives a plain rectangle.
    path.addRoundedRect(*rect, radius, radius);
    return path;
}

} // namespace shelvara
