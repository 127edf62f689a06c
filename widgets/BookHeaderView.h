#pragma once
// The head of a book in the progress widget: the cover (fitted into at most 45 × 60 points) beside the
// title (at most 3 lines) and the author line (at most 2 lines), 4 points apart, lines set 2 points
// closer than their style. Without a cover the text stands alone; without authors the title does.

#include "widgets/BookViewModel.h"
#include "widgets/TextStyle.h"
#include "widgets/WidgetText.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <optional>

class QPainter;

namespace shelvara {

struct BookHeaderView {
    BookViewModel book;
    TextStyle titleFont = TextStyle::body;
    TextStyle authorFont = TextStyle::caption;

    struct Body {
        std::optional<QImage> image;
        WidgetText title;
        std::optional<WidgetText> authors;
    };
    static constexpr double coverWidth = 45;
    static constexpr double coverHeight = 60;
    static constexpr double textSpacing = 4;

    Body body() const;
    QSizeF size(double width) const;
    void draw(QPainter& painter, const QRectF& frame, const QColor& foreground) const;

private:
    struct Sizes {
        QSizeF cover;
        QSizeF title;
        QSizeF authors;
        QSizeF text;
    };
    Sizes sizes(const Body& parts, double width) const;
};

} // namespace shelvara
