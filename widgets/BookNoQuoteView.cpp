/*
 * Paints two centred gray texts in a column, the invitation to add a quote and then the book's
 * name. The invitation is measured first and the name gets the height that remains.
 */
#include "widgets/BookNoQuoteView.h"

#include "platform/core/Localized.h"
#include "widgets/WidgetColors.h"
#include "widgets/WidgetStack.h"

namespace shelvara {

BookNoQuoteView::Body BookNoQuoteView::body() const {
    WidgetText invitation{platform::Localized::string(QStringLiteral("AddQuoteInvitation")),
                          TextStyle::headline, WidgetColors::gray()};
    invitation.centered = true;
    WidgetText name{quote.bookName, TextStyle::footnote, WidgetColors::gray()};
    name.centered = true;
    name.maxLines = 3;
    return Body{invitation, name};
}

void BookNoQuoteView::draw(QPainter& painter, const QRectF& bounds, const QColor& foreground) const {
    const Body parts = body();
    QSizeF invitation = parts.invitation.size(bounds.width(), bounds.height());
    // The padding is added to the measured height so the column reserves it, and is taken off
    // again when drawing: a text 30 points high occupies 32 but is painted in 30.
    invitation.rheight() += invitationBottomPadding;
    const double room = bounds.height() - invitation.height() - WidgetStack::defaultSpacing;
    // When the invitation fills the tile the remaining room would be negative, so it is held at 0.
    const QSizeF name = parts.bookName.size(bounds.width(), std::max(0.0, room));
    const auto frames = WidgetStack::column({invitation, name}, bounds, WidgetStack::defaultSpacing);
    parts.invitation.draw(painter, frames[0].adjusted(0, 0, 0, -invitationBottomPadding), foreground);
    parts.bookName.draw(painter, frames[1], foreground);
}

} // namespace shelvara
