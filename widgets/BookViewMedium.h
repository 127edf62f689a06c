#pragma once
// The medium progress layout: the head in body and caption styles, the symbols row, and the pages row
// when the page count is known.

#include "widgets/BookHeaderView.h"
#include "widgets/BookInfoView.h"
#include "widgets/BookPagesRow.h"
#include "widgets/BookViewModel.h"

#include <QColor>
#include <QRectF>
#include <optional>

class QPainter;

namespace shelvara {

struct BookViewMedium {
    BookViewModel book;

    struct Body {
        BookHeaderView header;
        BookInfoView info;
        std::optional<BookPagesRow> pages;
    };

    Body body() const;
    void draw(QPainter& painter, const QRectF& frame, const QColor& foreground) const;
};

} // namespace shelvara
