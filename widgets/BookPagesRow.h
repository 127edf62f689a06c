#pragma once
// The pages row of a book: "120 of 350" in the given style beside a 16-point green progress ring of the
// pages read over the page count.

#include "widgets/BookViewModel.h"
#include "widgets/ProgressBar.h"
#include "widgets/TextStyle.h"
#include "widgets/WidgetText.h"

#include <QColor>
#include <QRectF>
#include <QSizeF>

class QPainter;

namespace shelvara {

struct BookPagesRow {
    BookViewModel book;
    TextStyle style = TextStyle::footnote;

    struct Body {
        WidgetText text;
        ProgressBar bar;
    };
    static constexpr double ringSide = 16;

    Body body() const;
    QSizeF size(double width) const;
    void draw(QPainter& painter, const QRectF& frame, const QColor& foreground) const;
};

} // namespace shelvara
