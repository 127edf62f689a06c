/*
 * Replaces QSlider's drawing and its left-button press and drag, while range and value stay with
 * the base class. valueAt turns a mouse position into a value and paintEvent turns the slider
 * position into a thumb centre. Both let the centre travel between half a thumb from either edge,
 * so they must change together.
 */
#include "app/shell/controls/CustomSlider.h"

#include "kit/model/Colors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace shelvara {

namespace {
constexpr double thumbDiameter = 24;
}

CustomSlider::CustomSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    applyStyle();
}

void CustomSlider::applyStyle() {
    m_tint = Colors::defaultTintColor();
    setMinimumHeight(static_cast<int>(thumbDiameter) + 4);
    update();
}

void CustomSlider::setTintColor(const QColor& color) {
    m_tint = color;
    update();
}

QRectF CustomSlider::trackRect(const QRectF& bounds) {
    return QRectF(bounds.left(), bounds.top() + bounds.height() * 0.5 - 6, bounds.width(), 12);
}

QSize CustomSlider::sizeHint() const {
    return QSize(200, static_cast<int>(thumbDiameter) + 8);
}

// With a width of 224 and a range of 0 to 100, x = 62 gives (62 - 12) / 200 = 0.25, so 25.
// Positions beyond the ends are clamped.
int CustomSlider::valueAt(double x) const {
    const double usable = std::max(1.0, width() - thumbDiameter);
    const double fraction = std::clamp((x - thumbDiameter / 2) / usable, 0.0, 1.0);
    return minimum() + static_cast<int>(std::lround(fraction * (maximum() - minimum())));
}

void CustomSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QSlider::mousePressEvent(event);
    // Set before the position, because QSlider emits sliderMoved only while down; mouseMoveEvent
    // tests the same flag.
    setSliderDown(true);
    setSliderPosition(valueAt(event->position().x()));
    event->accept();
}

void CustomSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!isSliderDown())
        return QSlider::mouseMoveEvent(event);
    setSliderPosition(valueAt(event->position().x()));
    event->accept();
}

void CustomSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect(QRectF(rect()));
    // At least 1, so an empty range does not divide by zero.
    const double range = std::max(1, maximum() - minimum());
    const double fraction = (sliderPosition() - minimum()) / range;
    const double thumbX = thumbDiameter / 2 + fraction * (width() - thumbDiameter);
    QPainterPath full;
    full.addRoundedRect(track, 6, 6);
    painter.fillPath(full, Colors::systemGray6());
    QPainterPath filled;
    // Ends at the thumb's centre, so the thumb, drawn last, covers the rounded end.
    filled.addRoundedRect(QRectF(track.left(), track.top(), thumbX - track.left(), track.height()), 6, 6);
    painter.fillPath(filled, m_tint);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? m_tint : m_tint.lighter(150));
    painter.drawEllipse(QPointF(thumbX, height() / 2.0), thumbDiameter / 2, thumbDiameter / 2);
}

} // namespace shelvara
