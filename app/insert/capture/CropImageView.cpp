/*
 * Holds a picture, its zoom and its offset, and derives everything drawn or cropped from them
 * through CropGeometry. Mouse drags end in pan, while the wheel, pinches and buttons end in
 * setZoom, which announces changes by signal. Painting and cropping use the same displayed
 * rectangle and frame, so the saved part matches what is seen inside the frame.
 */
#include "app/insert/capture/CropImageView.h"

#include "kit/model/Colors.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace shelvara {

CropImageView::CropImageView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(240, 280);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void CropImageView::setImage(const QImage& image) {
    m_image = image;
    // Set directly rather than through setZoom, which would stay silent when the zoom is already
    // 1; here zoomChanged is emitted for every new picture.
    m_zoom = 1;
    m_offset = QPointF();
    // Ends a drag in progress, so further mouse moves do not shift the new picture.
    m_dragFrom.reset();
    update();
    emit zoomChanged(m_zoom);
}

void CropImageView::setZoom(double zoom) {
    const double next = CropGeometry::clampedZoom(zoom);
    // Comparing after clamping means a step beyond a bound changes nothing and emits nothing.
    if (next == m_zoom)
        return;
    // The picture's point under the middle of the view stays there.
    m_offset *= next / m_zoom;
    // Changed only after the offset was scaled by the ratio of new to old zoom: going from 1 to 2
    // turns an offset of (30, 0) into (60, 0).
    m_zoom = next;
    update();
    emit zoomChanged(m_zoom);
}

void CropImageView::pan(const QPointF& by) {
    if (!hasImage())
        return;
    m_offset += by;
    update();
}

QRectF CropImageView::cropFrame() const {
    return CropGeometry::cropFrame(QSizeF(size()));
}

QRectF CropImageView::displayedRect() const {
    if (!hasImage())
        return {};
    return CropGeometry::displayedRect(QSizeF(m_image.size()), QSizeF(size()), m_zoom, m_offset);
}

std::optional<QImage> CropImageView::croppedImage() const {
    if (!hasImage())
        return std::nullopt;
    const auto area = CropGeometry::cropRect(m_image.size(), displayedRect(), cropFrame());
    if (!area)
        return std::nullopt;
    // Cut from the full-resolution picture, not from the scaled drawing, so the zoom does not cost
    // the result any pixels.
    QImage cropped = m_image.copy(*area);
    if (cropped.isNull())
        return std::nullopt;
    return cropped;
}

void CropImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(44, 44, 46));
    if (hasImage()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(displayedRect(), m_image);
    }
    const QRectF frame = cropFrame();
    if (frame.isEmpty())
        return;
    // What falls outside the frame is dimmed; the frame itself is dashed in the tint colour.
    QPainterPath outside;
    outside.addRect(QRectF(rect()));
    QPainterPath inside;
    inside.addRect(frame);
    painter.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 110));
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(Colors::defaultTintColor(), 4, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
    // Dash lengths count in pen widths, so with a pen of 4 each dash and each gap is 16 long.
    pen.setDashPattern({4, 4});
    painter.setPen(pen);
    // The stroke is centred on its path; moving the path out by half the pen width keeps the line
    // outside the area that is cropped.
    painter.drawRoundedRect(frame.adjusted(-2, -2, 2, 2), 2, 2);
}

void CropImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !hasImage())
        return QWidget::mousePressEvent(event);
    m_dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void CropImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragFrom)
        return QWidget::mouseMoveEvent(event);
    pan(event->position() - *m_dragFrom);
    // The start point moves along with the mouse, so each event pans by the distance since the
    // last one and not since the press.
    m_dragFrom = event->position();
}

void CropImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_dragFrom)
        return QWidget::mouseReleaseEvent(event);
    m_dragFrom.reset();
    setCursor(Qt::OpenHandCursor);
}

void CropImageView::wheelEvent(QWheelEvent* event) {
    if (!hasImage())
        return QWidget::wheelEvent(event);
    // One notch of a wheel (120) is one step of the zoom buttons.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0)
        setZoom(m_zoom + notches * CropGeometry::zoomStep);
    event->accept();
}

bool CropImageView::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture && hasImage()) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is the change since the previous event: 0.05 at zoom 2 gives
            // 2.1.
            setZoom(m_zoom * (1 + gesture->value()));
            return true;
        }
    }
    return QWidget::event(event);
}

} // namespace shelvara
