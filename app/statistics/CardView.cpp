/*
 * Paints a rounded card inset from the widget's edges, with its shadow in the space around it. The
 * same margin sets the contents margins, so layouts and painting agree on where the card is.
 */
#include "app/statistics/CardView.h"

#include "app/shell/books/BookCellProtocol.h"
#include "app/shell/controls/ViewHelpers.h"

#include <QPainter>

namespace shelvara {

CardView::CardView(QWidget* parent) : QWidget(parent) {
    setContentsMargins(shadowMargin, shadowMargin, shadowMargin, shadowMargin);
}

void CardView::setCornerRadius(double radius) {
    m_cornerRadius = radius;
    update();
}

QRectF CardView::cardRect() const {
    // A widget of 112 by 72 has a card of 100 by 60 at (6, 6).
    return QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
}

void CardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    // The shadow goes first, so that the card covers its inner part.
    ViewHelpers::paintShadow(painter, card, m_cornerRadius, 0.1f, 4, 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BookCellProtocol::secondaryGroupedBackground());
    painter.drawRoundedRect(card, m_cornerRadius, m_cornerRadius);
}

} // namespace shelvara
