#pragma once
// One quote of the bubble list: its text (plain, wrapped over as many lines as it needs) in a bubble with
// corners rounded by 16 points on the grouped background colour, marked by a rounded line in the tint
// colour at its leading edge. An empty text gives an empty bubble. One renderer draws every bubble.

#include "kit/model/Quote.h"
#include "platform/ui/CellRenderer.h"

#include <QFont>

namespace shelvara {

class BubbleTableViewCell : public platform::CellRenderer<Quote> {
public:
    static constexpr int bubbleCornerRadius = 16;
    static constexpr int estimatedRowHeight = 68;

    void paint(QPainter& painter, const platform::CellContext& cell, const Quote& item) const override;
    int heightForWidth(int width, const Quote& item) const override;
    QString accessibleText(const Quote& item) const override { return item.text(); }

    static QFont titleFont();
    // The bubble within a row, and the text within the bubble.
    static QRect bubbleRect(const QRect& row);
    static QRect textRect(const QRect& bubble);
    static QColor bubbleColor();

private:
    static constexpr int sideInset = 16;  // between the panel's edges and the bubble
    static constexpr int rowGap = 4;      // above and below each bubble
    static constexpr int lineWidth = 4;   // the leading mark
    static constexpr int textInsetX = 14; // between the bubble's edges (or the mark) and the text
    static constexpr int textInsetY = 12;
};

} // namespace shelvara
