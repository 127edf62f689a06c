#pragma once
// The symbols row of a book: its list, its reading status (unless to read) and its rating (when above 0),
// 12 points apart, centred across the width it is given.

#include "widgets/BookReadStatusView.h"
#include "widgets/BookStateView.h"
#include "widgets/BookViewModel.h"
#include "widgets/RatingView.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <optional>

class QPainter;

namespace shelvara {

struct BookInfoView {
    BookViewModel book;

    struct Body {
        BookStateView state;
        std::optional<BookReadStatusView> readStatus;
        std::optional<RatingView> rating;
    };
    static constexpr double spacing = 12;

    Body body() const;
    // The size of the symbols; no height when there is none to draw.
    QSizeF size() const;
    void draw(QPainter& painter, const QRectF& frame, const QColor& foreground) const;
};

} // namespace shelvara
