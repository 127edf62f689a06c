/*
 * Draws list rows and handles clicks on their switches, one renderer serving many items, so
 * nothing about a single row lives in the object except the flips in m_flipped, keyed by item.
 * Painting and clicking both take the switch's place from switchRect and its state from
 * isSwitchOn, which keeps the clickable area and the drawn switch in step. Painting and measuring
 * likewise share titleArea, so a change to the title's insets reaches the row height too.
 */
#include "app/shell/controls/IconTableViewCell.h"

#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/SelectableTableViewCell.h"
#include "kit/model/Colors.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace shelvara {

// The title starts 16 + 40 + 12 = 68 points in, and 64 points stay free at the right whatever the
// accessory is. A row 320 wide leaves 320 - 68 - 64 = 188 for the title; in a row narrower than
// 132 the width goes negative.
QRect IconTableViewCell::titleArea(const QRect& row) {
    const int left = sideInset + iconSide + 12;
    return QRect(row.left() + left, row.top() + 8, row.width() - left - accessoryWidth, row.height() - 16);
}

QFont IconTableViewCell::badgeFont() {
    return ScaledFont::system(14);
}

// With a font 17 high, 7 gives a 22 by 22 circle, and 12 with a text 16 wide gives 30 by 22.
QSize IconTableViewCell::countBadgeSize(int count, const QFont& font) {
    if (count < 1)
        return {};
    const QFontMetrics metrics(font);
    const QString text = QString::number(count);
    const int fittedWidth = metrics.horizontalAdvance(text);
    const int height = metrics.height() + 5;
    const int width = count <= 9 ? height : fittedWidth + 14;
    return QSize(width, height);
}

// QRect::right() is left + width - 1, so in a row from 0 and 320 wide the switch starts at 319 -
// 16 - 44 = 259.
QRect IconTableViewCell::switchRect(const QRect& row) {
    return QRect(row.right() - sideInset - 44, row.center().y() - 13, 44, 26);
}

// A flip made here wins over the item's own value; without either the switch is off. The lookup
// goes by the item's hash and equality, so an item that no longer compares equal falls back to its
// own accessoryInfo.
bool IconTableViewCell::isSwitchOn(const IconCellItem& item) const {
    auto flipped = m_flipped.find(item);
    if (flipped != m_flipped.end())
        return flipped->second;
    return item.accessoryInfo.value_or(false);
}

int IconTableViewCell::heightForWidth(int width, const IconCellItem& item) const {
    // Just the width of this area is used, so the row height of 1000 has no effect on the result.
    const QRect area = titleArea(QRect(0, 0, width, 1000));
    const QFontMetrics metrics(SelectableTableViewCell::titleFont());
    // Font and wrapping must match those in paint, or titles would be cut or leave gaps. The width
    // is held at 1 or more for very narrow rows.
    const QRect bounds = metrics.boundingRect(QRect(0, 0, std::max(1, area.width()), 100000),
                                              Qt::TextWordWrap | Qt::AlignLeft, item.title);
    // The 16 is the 8 points titleArea leaves above and below. A title 20 high gives max(56, 36) =
    // 56, one 60 high gives 76.
    return std::max(iconSide + 16, bounds.height() + 16);
}

void IconTableViewCell::paint(QPainter& painter, const platform::CellContext& cell,
                              const IconCellItem& item) const {
    platform::CellContext row = cell;
    if (item.accessory == IconCellAccessory::switcher)
        row.highlighted = false; // switch rows do not highlight
    SelectableTableViewCell::paintRowBackground(painter, row);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect iconBox(cell.rect.left() + sideInset, cell.rect.center().y() - iconSide / 2, iconSide,
                        iconSide);
    if (item.icon && !item.icon->isNull())
        item.icon->paint(&painter, iconBox.adjusted(6, 6, -6, -6), Qt::AlignCenter);
    painter.setPen(cell.palette.color(QPalette::Text));
    painter.setFont(SelectableTableViewCell::titleFont());
    painter.drawText(titleArea(cell.rect), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, item.title);

    switch (item.accessory) {
    case IconCellAccessory::none:
        break;
    case IconCellAccessory::detail: {
        // The same limit of 1 as in countBadgeSize, so an empty badge is never drawn; a count of 0
        // gets the chevron.
        if (item.count >= 1) {
            const QFont font = badgeFont();
            const QSize size = countBadgeSize(item.count, font);
            const QRectF badge(cell.rect.right() - sideInset - size.width(),
                               cell.rect.center().y() - size.height() / 2.0, size.width(), size.height());
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 59, 48)); // system red
            painter.drawRoundedRect(badge, size.height() / 2.0, size.height() / 2.0);
            painter.setPen(Qt::white);
            painter.setFont(font);
            painter.drawText(badge, Qt::AlignCenter, QString::number(item.count));
        } else {
            const QPointF tip(cell.rect.right() - sideInset - 2, cell.rect.center().y());
            painter.setPen(
                QPen(cell.palette.color(QPalette::Mid), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(QPolygonF({tip + QPointF(-6, -6), tip, tip + QPointF(-6, 6)}));
        }
        break;
    }
    case IconCellAccessory::switcher: {
        const bool on = isSwitchOn(item);
        const QRectF track = switchRect(cell.rect);
        painter.setPen(Qt::NoPen);
        painter.setBrush(on ? Colors::systemGreen() : QColor(229, 229, 234));
        painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        painter.setBrush(Qt::white);
        // In a track 26 high the knob is 22 across, with 2 points left around it at the end where
        // it rests.
        const double knob = track.height() - 4;
        const double x = on ? track.right() - knob - 2 : track.left() + 2;
        painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
        break;
    }
    }
}

bool IconTableViewCell::click(const platform::CellContext& cell, const QPoint& position,
                              const IconCellItem& item) {
    if (item.accessory != IconCellAccessory::switcher)
        return false;
    // The position is measured from the row's own corner, so the switch is placed in a row at (0,
    // 0). The 6 points added on each side make the target 56 by 38.
    const QRect local = switchRect(QRect(QPoint(0, 0), cell.rect.size())).adjusted(-6, -6, 6, 6);
    if (!local.contains(position))
        return true; // a switch row is not chosen by a tap beside its switch
    const bool on = !isSwitchOn(item);
    // Stored before the delegate is told, so a delegate that asks isSwitchOn during the call gets
    // the new state.
    m_flipped[item] = on;
    if (auto delegate = m_delegate.lock())
        delegate->switchDidChange(*this, item, on);
    return true;
}

} // namespace shelvara
