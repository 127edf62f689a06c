#pragma once
// One quote of the quote list: its text (plain, wrapped over as many lines as it needs) on a card with
// corners rounded by 16 points and the light card shadow, marked by a rounded bar in the tint colour at its
// leading edge. An empty text gives an empty card. One renderer draws every card.

#include "kit/model/Quote.h"
#include "platform/ui/CellRenderer.h"

#include <QFont>

namespace shelvara {

class QuoteCollectionViewCell : public platform::CellRenderer<Quote> {
public:
    static constexpr int cornerRadius = 16;
    static constexpr int estimatedHeight = 64;

    void paint(QPainter& painter, const platform::CellContext& cell, const Quote& item) const override;
    int heightForWidth(int width, const Quote& item) const override;
    QString accessibleText(const Quote& item) const override { return item.text(); }

    static QFont titleFont();
    // Where the text goes within a card.
    static QRect textRect(const QRect& card);
};

} // namespace shelvara
