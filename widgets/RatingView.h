#pragma once
// A book's rating: one yellow star and the rating with one decimal ("4.0", "3.5") in the caption style,
// 4 points apart.

#include "widgets/StatusSymbol.h"
#include "widgets/WidgetText.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace shelvara {

struct RatingView {
    double rating = 0;

    struct Body {
        StatusSymbol star;
        WidgetText text;
    };
    static constexpr double spacing = 4;

    Body body() const;
    QSizeF size() const;
    void draw(QPainter& painter, const QRectF& frame, const QColor& foreground) const;
};

} // namespace shelvara
