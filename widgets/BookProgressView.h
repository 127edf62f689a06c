#pragma once
// One book in the progress widget: the small layout for the small size, the medium layout otherwise.

#include "widgets/BookViewMedium.h"
#include "widgets/BookViewModel.h"
#include "widgets/BookViewSmall.h"
#include "widgets/ViewSize.h"

#include <QColor>
#include <QRectF>
#include <variant>

class QPainter;

namespace shelvara {

struct BookProgressView {
    BookViewModel book;
    ViewSize size = ViewSize::medium;

    std::variant<BookViewSmall, BookViewMedium> body() const;
    void draw(QPainter& painter, const QRectF& frame, const QColor& foreground) const;
};

} // namespace shelvara
