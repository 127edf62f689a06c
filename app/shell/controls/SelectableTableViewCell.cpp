/*
 * Measures and paints one pick-list row with no state kept between rows. heightForWidth() and
 * paint() take the title area from the same titleRect() and the font from the same titleFont(), so
 * the height a row is given matches the text drawn in it. paint() lays the background first, then
 * the dot, title and check mark on top.
 */
#include "app/shell/controls/SelectableTableViewCell.h"

#include "app/shell/controls/ScaledFont.h"
#include "kit/model/Colors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace shelvara {

QFont SelectableTableViewCell::titleFont() {
    return ScaledFont::preferred(ScaledFont::TextStyle::body);
}

// The right side leaves 36 for the check mark plus half a side inset, chosen or not, so the
// wrapping does not change when a row is ticked. A 320-wide row gives the title 260 from x 16, or
// 226 from x 50 with a dot.
QRect SelectableTableViewCell::titleRect(const QRect& row, const SelectableItem& item) const {
    const int left = sideInset + (item.color ? circleDiameter + 12 : 0);
    return QRect(row.left() + left, row.top() + verticalInset,
                 row.width() - left - accessoryWidth - sideInset / 2, row.height() - 2 * verticalInset);
}

int SelectableTableViewCell::heightForWidth(int width, const SelectableItem& item) const {
    // Just the width of this rectangle is used, so its height of 1000 has no effect.
    const QRect title = titleRect(QRect(0, 0, width, 1000), item);
    const QFontMetrics metrics(titleFont());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(1, title.width()), 100000),
                                              Qt::TextWordWrap | Qt::AlignLeft, item.title);
    // A title 20 high needs 42 and is raised to the minimum of 44; one 40 high gives 62.
    return std::max(44, bounds.height() + 2 * verticalInset);
}

// Highlight wins over hover and drop target, while the focus frame is drawn over whichever fill
// was chosen.
void SelectableTableViewCell::paintRowBackground(QPainter& painter, const platform::CellContext& cell) {
    if (cell.highlighted)
        painter.fillRect(cell.rect, cell.palette.color(QPalette::Midlight));
    else if (cell.hovered || cell.dropTarget)
        painter.fillRect(cell.rect, cell.palette.color(QPalette::AlternateBase));
    if (cell.focused) {
        painter.setPen(QPen(cell.palette.color(QPalette::Highlight), 1));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so it is
        // pulled in to stay inside the row.
        painter.drawRect(cell.rect.adjusted(0, 0, -1, -1));
    }
    painter.setPen(cell.palette.color(QPalette::Mid));
    painter.drawLine(cell.rect.left() + sideInset, cell.rect.bottom(), cell.rect.right(), cell.rect.bottom());
}

void SelectableTableViewCell::paintCheckmark(QPainter& painter, const QRectF& box, const QColor& color) {
    // The pen, brush and render hint are restored at the end, so the caller's painter settings
    // survive.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.15, box.top() + box.height() * 0.55);
    tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.8);
    tick.lineTo(box.left() + box.width() * 0.88, box.top() + box.height() * 0.22);
    painter.drawPath(tick);
    painter.restore();
}

void SelectableTableViewCell::paint(QPainter& painter, const platform::CellContext& cell,
                                    const SelectableItem& item) const {
    paintRowBackground(painter, cell);
    painter.setRenderHint(QPainter::Antialiasing);
    if (item.color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*item.color);
        // QRect's centre is a whole number: a 45-high row at 0 gives 22, and the extra half puts
        // the dot's middle at 22.5.
        painter.drawEllipse(QRectF(cell.rect.left() + sideInset,
                                   cell.rect.center().y() - circleDiameter / 2.0 + 0.5, circleDiameter,
                                   circleDiameter));
    }
    painter.setPen(cell.palette.color(QPalette::Text));
    painter.setFont(titleFont());
    painter.drawText(titleRect(cell.rect, item), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter,
                     item.title);
    // An unset function is tested first, since calling an empty std::function throws; such a list
    // shows no marks.
    if (checkmark && checkmark(item)) {
        const QRectF box(cell.rect.right() - accessoryWidth + 8, cell.rect.center().y() - 8, 16, 16);
        paintCheckmark(painter, box, Colors::defaultTintColor());
    }
}

} // namespace shelvara
