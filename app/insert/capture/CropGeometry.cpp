/*
 * Stateless arithmetic that leads from a picture, a view size, a zoom and an offset to the pixels
 * under the crop frame. The fitted rectangle is scaled and shifted into the displayed one, and
 * cropRect compares that with the frame to get back to picture pixels. Empty sizes yield empty
 * rectangles, which cropRect turns into an absent result.
 */
#include "app/insert/capture/CropGeometry.h"

#include <algorithm>
#include <cmath>

namespace shelvara {

// Rounds first and clamps second, so the result stays within the bounds: 12.346 becomes 12.35,
// then 10. NaN and infinity fall back to 1, as std::clamp would let NaN through.
double CropGeometry::clampedZoom(double zoom) {
    if (!std::isfinite(zoom))
        return 1;
    return std::clamp(std::round(zoom * 100) / 100, minimumZoom, maximumZoom);
}

QRectF CropGeometry::fittedRect(const QSizeF& pictureSize, const QSizeF& viewSize) {
    if (!(pictureSize.width() > 0 && pictureSize.height() > 0 && viewSize.width() > 0 && viewSize.height() > 0))
        return {};
    const QSizeF fitted = pictureSize.scaled(viewSize, Qt::KeepAspectRatio);
    return QRectF(QPointF((viewSize.width() - fitted.width()) / 2, (viewSize.height() - fitted.height()) / 2),
                  fitted);
}

QRectF CropGeometry::displayedRect(const QSizeF& pictureSize, const QSizeF& viewSize, double zoom,
                                   const QPointF& offset) {
    const QRectF fitted = fittedRect(pictureSize, viewSize);
    if (fitted.isEmpty())
        return {};
    // A 1000x1500 picture fits a 400x300 view as 200x300; at zoom 2 and offset (10, 0) it is
    // 400x600 with its corner at (10, -150).
    const QSizeF size = fitted.size() * zoom;
    const QPointF centre = QPointF(viewSize.width() / 2, viewSize.height() / 2) + offset;
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

QRectF CropGeometry::cropFrame(const QSizeF& viewSize) {
    if (!(viewSize.width() > 0 && viewSize.height() > 0))
        return {};
    // The tighter side decides: a 400x300 view allows heights of 240 and 480, so the frame is
    // 160x240 at (120, 30).
    const double height = std::min(viewSize.height() * 0.8, viewSize.width() * 0.8 / frameAspect);
    const double width = height * frameAspect;
    return QRectF((viewSize.width() - width) / 2, (viewSize.height() - height) / 2, width, height);
}

std::optional<QRect> CropGeometry::cropRect(const QSize& pictureSize, const QRectF& displayedRect,
                                            const QRectF& frame) {
    if (pictureSize.isEmpty() || !(displayedRect.width() > 0 && displayedRect.height() > 0) || frame.isEmpty())
        return std::nullopt;
    // Picture pixels per displayed point, across and down (equal but for rounding: the picture keeps its
    // shape).
    const double perPointX = pictureSize.width() / displayedRect.width();
    const double perPointY = pictureSize.height() / displayedRect.height();
    const double left = (frame.left() - displayedRect.left()) * perPointX;
    const double top = (frame.top() - displayedRect.top()) * perPointY;
    const double right = (frame.right() - displayedRect.left()) * perPointX;
    const double bottom = (frame.bottom() - displayedRect.top()) * perPointY;
    // Edges are rounded and clamped, and the size is taken from them, so the result cannot reach
    // past the picture. With 1000x1500 pixels shown as 200x300 at (100, 0), one point is 5 pixels,
    // and a 160x240 frame at (120, 30) gives 800x1200 pixels at (100, 150).
    const int x0 = int(std::clamp(std::round(left), 0.0, double(pictureSize.width())));
    const int y0 = int(std::clamp(std::round(top), 0.0, double(pictureSize.height())));
    const int x1 = int(std::clamp(std::round(right), 0.0, double(pictureSize.width())));
    const int y1 = int(std::clamp(std::round(bottom), 0.0, double(pictureSize.height())));
    if (x1 - x0 < 1 || y1 - y0 < 1)
        return std::nullopt;
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

} // namespace shelvara
