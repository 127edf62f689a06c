#pragma once
// The small progress layout: the head in caption styles with 8 points below it, then the pages row when
// the page count is known, else the symbols row; never both.

#include "widgets/BookHeaderView.h"
#include "widgets/BookInfoView.h"
#include "widgets/BookPagesRow.h"
#include "widgets/BookViewModel.h"

#include <QColor>
#include <QRectF>
#include <optional>

class QPainter;

namespace shelvara {

struct BookViewSmall {
    BookViewModel book;

    struct Body {
        BookHeaderView header;
        double headerBottomPadding = 0;
        std::optional<BookPagesRow> pages;
        std::optional<BookInfoView> info;
    };

    Body body() const;
    void draw(QPainter& painter, const QRectF& frame, const QColor& foreground) const;
};

} // namespace shelvara
