/*
 * Turns a rating into five star states and paints them as vector shapes in one colour. setRating()
 * does all the deciding and stores the states; paintEvent() and starSymbolNames() read them, so
 * the picture and the names agree. Both setters schedule a repaint.
 */
#include "app/shell/controls/StarView.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace shelvara {

namespace {

// Ten corners alternate between the outer and inner radius in steps of 36 degrees, starting
// straight up. The vertical stretch of 1.05 and the shift of 0.05 cancel out at the top: -1.05 +
// 0.05 = -1, so the tip still touches the box.
QPainterPath starPath(const QRectF& box) {
    QPainterPath path;
    const QPointF center = box.center();
    const double outer = std::min(box.width(), box.height()) / 2;
    const double inner = outer * 0.45;
    for (int point = 0; point < 10; ++point) {
        const double radius = point % 2 == 0 ? outer : inner;
        const double angle = -M_PI / 2 + point * M_PI / 5;
        const QPointF vertex(center.x() + radius * std::cos(angle),
                             center.y() + radius * std::sin(angle) * 1.05 + outer * 0.05);
        if (point == 0)
            path.moveTo(vertex);
        else
            path.lineTo(vertex);
    }
    path.closeSubpath();
    return path;
}

} // namespace

StarView::StarView(QWidget* parent) : QWidget(parent) {
    setStarColor(std::nullopt);
    setRating(0);
}

void StarView::setStarColor(const std::optional<QColor>& color) {
    // An invalid colour is treated like none, so m_color is valid from the constructor on.
    m_color = color && color->isValid() ? *color : QColor(255, 204, 0); // system yellow
    update();
}

void StarView::setRating(double rating) {
    // Must come before the clamp and the cast: NaN passes through std::clamp, and casting it to
    // int is undefined. Infinity also becomes 0 here, not 5.
    if (!std::isfinite(rating))
        rating = 0;
    rating = std::clamp(rating, 0.0, 5.0);
    const int whole = static_cast<int>(rating); // truncated towards zero
    const double fraction = rating - whole;
    // For 3.2, whole is 3, so stars 1 to 3 are full, star 4 is half and star 5 empty. A rating of
    // 5 has no fraction and fills all five.
    for (int position = 1; position <= 5; ++position) {
        Star star = Star::empty;
        if (whole >= position)
            star = Star::full;
        else if (position == whole + 1 && fraction != 0)
            star = Star::half;
        m_states[position - 1] = star;
    }
    update();
}

std::array<QString, 5> StarView::starSymbolNames() const {
    std::array<QString, 5> names;
    for (std::size_t index = 0; index < names.size(); ++index)
        names[index] = m_states[index] == Star::full   ? QStringLiteral("star.fill")
                       : m_states[index] == Star::half ? QStringLiteral("star.lefthalf.fill")
                                                       : QStringLiteral("star");
    return names;
}

QSize StarView::sizeHint() const {
    return QSize(5 * 20 + 4 * 4, 20);
}

void StarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The side is limited by the height and by the width left after four gaps of 4. At 116 by 20
    // it is 20 with gaps of 4; at 200 by 20 it stays 20 and the gaps grow to 25. A width of 16 or
    // less leaves nothing to draw.
    const double side = std::min(static_cast<double>(height()), (width() - 4 * 4.0) / 5);
    if (side <= 0)
        return;
    const double spacing = (width() - 5 * side) / 4;
    for (int index = 0; index < 5; ++index) {
        const QRectF box(index * (side + spacing), (height() - side) / 2, side, side);
        const QPainterPath path = starPath(box.adjusted(1, 1, -1, -1));
        painter.setPen(QPen(m_color, std::max(1.0, side / 14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        if (m_states[index] == Star::full) {
            painter.fillPath(path, m_color);
        } else if (m_states[index] == Star::half) {
            painter.save();
            // The clip limits the fill to the left half; it is undone before the outline, which
            // goes all the way round.
            painter.setClipRect(QRectF(box.left(), box.top(), box.width() / 2, box.height()));
            painter.fillPath(path, m_color);
            painter.restore();
        }
        painter.drawPath(path);
    }
}

} // namespace shelvara
