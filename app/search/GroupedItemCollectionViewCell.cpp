/*
 * Draws one card of the grouped list, measures its height and handles clicks on its delete button.
 * Painting and clicking both take the button's place from deleteButtonRect(), so the drawn circle
 * and the clickable area move together. The item comes in with each call, and the delegate is held
 * weakly.
 */
#include "app/search/GroupedItemCollectionViewCell.h"

#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/ViewHelpers.h"

#include <QFontMetrics>
#include <QPainterPath>

namespace shelvara {

namespace {
constexpr int cardPadding = 16;
const QColor tertiaryBackground(255, 255, 255);
const QColor secondaryLabel(60, 60, 67, 153);
const QColor deleteColor(255, 59, 48);
} // namespace

// QRect::right() is left + width - 1, hence the + 1. For a card at x 0 and 300 wide, right() is
// 299 and the button's last column is 283, which leaves 16 free columns.
QRect GroupedItemCollectionViewCell::deleteButtonRect(const QRect& card) {
    return QRect(card.right() - cardPadding - deleteButtonSide + 1, card.center().y() - deleteButtonSide / 2,
                 deleteButtonSide, deleteButtonSide);
}

// The width is ignored because both texts are single lines cut with an ellipsis. With line heights
// of 20 and 18 the sum is 32 + 20 + 4 + 18 = 74, used unless estimatedHeight is larger.
int GroupedItemCollectionViewCell::heightForWidth(int, const GroupedItem&) const {
    const QFontMetrics title(ScaledFont::preferred(ScaledFont::TextStyle::headline));
    const QFontMetrics description(ScaledFont::preferred(ScaledFont::TextStyle::body));
    return std::max(estimatedHeight, 2 * cardPadding + title.height() + 4 + description.height());
}

void GroupedItemCollectionViewCell::paint(QPainter& painter, const platform::CellContext& cell,
                                          const GroupedItem& item) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the drop border, whose 2-wide pen reaches 1 beyond the path, inside the
    // cell.
    const QRectF card = QRectF(cell.rect).adjusted(2, 2, -2, -2);
    ViewHelpers::paintShadow(painter, card, 16, 0.1f, 4, 1);
    QPainterPath path;
    path.addRoundedRect(card, 16, 16);
    painter.fillPath(path, cell.highlighted ? tertiaryBackground.darker(106) : tertiaryBackground);
    if (cell.dropTarget) {
        painter.setPen(QPen(cell.palette.color(QPalette::Highlight), 2));
        painter.drawPath(path);
    }

    const QRect button = deleteButtonRect(cell.rect);
    // The text starts 16 in from the left and ends 16 before the button.
    const QRect text = QRect(cell.rect.left() + cardPadding, cell.rect.top() + cardPadding,
                             button.left() - cell.rect.left() - 2 * cardPadding, cell.rect.height() - 2 * cardPadding);
    const QFont titleFont = ScaledFont::preferred(ScaledFont::TextStyle::headline);
    const QFont descriptionFont = ScaledFont::preferred(ScaledFont::TextStyle::body);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics descriptionMetrics(descriptionFont);
    const int block = titleMetrics.height() + 4 + descriptionMetrics.height();
    // Centres the two lines as one block: 60 of room and a block of 42 put it 9 lower. The max
    // keeps a block that is too tall from starting above the padding.
    const int top = text.top() + std::max(0, (text.height() - block) / 2);
    painter.setFont(titleFont);
    painter.setPen(cell.palette.color(QPalette::WindowText));
    painter.drawText(QRect(text.left(), top, text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(item.title, Qt::ElideRight, text.width()));
    painter.setFont(descriptionFont);
    painter.setPen(secondaryLabel);
    painter.drawText(QRect(text.left(), top + titleMetrics.height() + 4, text.width(), descriptionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     descriptionMetrics.elidedText(item.description, Qt::ElideRight, text.width()));

    // The round delete button: a white bar on red.
    painter.setPen(Qt::NoPen);
    painter.setBrush(deleteColor);
    painter.drawEllipse(button);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    const QPointF centre = QRectF(button).center();
    painter.drawLine(QPointF(centre.x() - 6, centre.y()), QPointF(centre.x() + 6, centre.y()));
    painter.restore();
}

bool GroupedItemCollectionViewCell::click(const platform::CellContext& cell, const QPoint& position,
                                          const GroupedItem& item) {
    // The position is relative to the cell, so the card is placed at the origin here, unlike in
    // paint(). The area reaches 6 beyond the circle on each side.
    const QRect button = deleteButtonRect(QRect(QPoint(0, 0), cell.rect.size())).adjusted(-6, -6, 6, 6);
    if (!button.contains(position))
        return false;
    if (auto delegate = m_delegate.lock())
        delegate->didTapDelete(item);
    // The click counts as handled even when the delegate is gone.
    return true;
}

} // namespace shelvara
