/*
 * Draws a contact's card without keeping state between cards: what differs comes from the cell
 * context and the contact. paint places the badge first, because the badge's left edge decides how
 * much room the name gets, and badgeRect returns an empty rectangle to say that the name may use
 * the full width.
 */
#include "app/lending/LoanCollectionViewCell.h"

#include "app/shell/books/BookCellProtocol.h"
#include "app/shell/controls/ColorHelpers.h"
#include "app/shell/controls/IconTableViewCell.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/ViewHelpers.h"

#include <QFontMetricsF>
#include <QPainter>
#include <climits>

namespace shelvara {

namespace {

constexpr qreal cardPadding = 16;
constexpr qreal badgeGap = 12;

} // namespace

QFont LoanCollectionViewCell::textFont() {
    return ScaledFont::system(17);
}

QFont LoanCollectionViewCell::badgeFont() {
    return ScaledFont::system(15, QFont::DemiBold);
}

// Places the badge against the right padding, centred vertically. On a card whose right edge is
// 400, a badge 28 wide spans 356 to 384.
QRectF LoanCollectionViewCell::badgeRect(const QRectF& card, qint64 count) {
    if (count < 1)
        return {};
    // The settings' count badge: a circle up to 9, a capsule around longer numbers.
    const QSizeF size =
        IconTableViewCell::countBadgeSize(int(std::min<qint64>(count, INT_MAX)), badgeFont()) + QSizeF(4, 4);
    return QRectF(card.right() - cardPadding - size.width(), card.center().y() - size.height() / 2,
                  size.width(), size.height());
}

int LoanCollectionViewCell::heightForWidth(int, const Contact&) const {
    // The fixed height holds until the text plus 16 of padding above and below needs more: a font
    // 30 high stays at 64, one 40 high gives 72.
    return std::max(height, int(QFontMetricsF(textFont()).height()) + 2 * int(cardPadding));
}

QString LoanCollectionViewCell::accessibleText(const Contact& item) const {
    if (item.associatedBooksCount() < 1)
        return item.completeName();
    return item.completeName() + QStringLiteral(", ") + QString::number(item.associatedBooksCount());
}

void LoanCollectionViewCell::paint(QPainter& painter, const platform::CellContext& cell,
                                   const Contact& item) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cell.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    ViewHelpers::paintShadow(painter, card, cornerRadius, 0.1f, 4, 1);
    QColor background = BookCellProtocol::secondaryGroupedBackground();
    if (cell.highlighted)
        background = background.darker(108);
    else if (cell.hovered)
        background = background.darker(103);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(card, cornerRadius, cornerRadius);
    if (cell.focused) {
        painter.setPen(QPen(BookCellProtocol::tint(), 2));
        // The pen is 2 wide and centred on its path, so an inset of 1 keeps the ring inside the
        // card, and the radius shrinks by 1 to follow the same curve.
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(card.adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    }

    const QRectF badge = badgeRect(card, item.associatedBooksCount());
    // With a badge starting at 356 the name ends at 344, and without one at 384. The width is held
    // at zero or more, so a very narrow card gives an empty box, not a negative one.
    const qreal textRight = badge.isEmpty() ? card.right() - cardPadding : badge.left() - badgeGap;
    const QRectF textBox(card.left() + cardPadding, card.top(),
                         std::max<qreal>(0, textRight - card.left() - cardPadding), card.height());
    const QFont font = textFont();
    painter.setFont(font);
    painter.setPen(BookCellProtocol::primaryText());
    const QString text = QFontMetricsF(font).elidedText(item.completeName(), Qt::ElideRight, textBox.width());
    painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);

    if (!badge.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(BookCellProtocol::tint());
        // A radius of half the height draws a circle when the badge is as wide as it is high, and
        // a capsule when it is wider.
        painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
        painter.setFont(badgeFont());
        painter.setPen(textColorOn(BookCellProtocol::tint()));
        painter.drawText(badge, Qt::AlignCenter, QString::number(item.associatedBooksCount()));
    }
    painter.restore();
}

} // namespace shelvara
