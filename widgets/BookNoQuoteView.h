#pragma once
// The invitation to add a quote: "AddQuoteInvitation" in gray headline over the book's name in gray footnote,
// both centred.

#include "widgets/QuoteViewModel.h"
#include "widgets/WidgetText.h"

#include <QColor>
#include <QRectF>

class QPainter;

namespace shelvara {

struct BookNoQuoteView {
    QuoteViewModel quote;

    struct Body {
        WidgetText invitation;
        WidgetText bookName;
    };
    static constexpr double invitationBottomPadding = 2;

    Body body() const;
    void draw(QPainter& painter, const QRectF& bounds, const QColor& foreground) const;
};

} // namespace shelvara
