#pragma once
// The arithmetic of the cover crop editor. The picture is shown fitted into the editor's view and centred
// at zoom 1; zooming scales it about the middle of the view (where the crop frame sits), panning moves it
// by an offset of its centre. The part of the picture under the crop frame is found through the rectangle
// the picture is drawn in: picture pixels per displayed point, whatever the zoom, the pan and the size of
// the picture against the view.

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <optional>

namespace shelvara {

class CropGeometry {
public:
    static constexpr double minimumZoom = 0.5;
    static constexpr double maximumZoom = 10;
    static constexpr double zoomStep = 0.1;
    // The cover's shape: width to height.
    static constexpr double frameAspect = 2.0 / 3.0;

    // The zoom kept within its bounds and to two decimals, so that steps of 0.1 add up exactly.
    static double clampedZoom(double zoom);
    // The picture fitted into the view without distortion, centred (enlarged or reduced); empty when
    // either size is empty.
    static QRectF fittedRect(const QSizeF& pictureSize, const QSizeF& viewSize);
    // Where the picture is drawn at the zoom, its centre moved from the view's centre by the offset.
    static QRectF displayedRect(const QSizeF& pictureSize, const QSizeF& viewSize, double zoom,
                                const QPointF& offset);
    // The crop frame: the cover's shape, as large as four fifths of the view allow, in its middle.
    static QRectF cropFrame(const QSizeF& viewSize);
    // The pixels of the picture under the frame, cut to the picture; absent when the frame covers none of
    // it (or the picture is not shown at all).
    static std::optional<QRect> cropRect(const QSize& pictureSize, const QRectF& displayedRect,
                                         const QRectF& frame);
};

} // namespace shelvara
