#pragma once
// A text of a widget view: plain text (never rich text) in a text style, wrapped at word boundaries (or
// anywhere in a word too long for its line), kept to a number of lines and to the height it is given by
// shrinking down to its minimum scale and then cutting the last line with an ellipsis. Line breaks in the
// text are kept.

#include "widgets/TextStyle.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <limits>
#include <optional>
#include <vector>

class QPainter;

namespace shelvara {

struct WidgetText {
    WidgetText() = default;
    WidgetText(QString text, TextStyle style, std::optional<QColor> color = std::nullopt)
        : text(std::move(text)), style(style), color(std::move(color)) {}

    QString text;
    TextStyle style = TextStyle::body;
    // Absent: the foreground colour of the view.
    std::optional<QColor> color;
    // 0: as many lines as the text needs.
    int maxLines = 0;
    // Added between lines; negative sets them closer.
    double lineSpacing = 0;
    double minimumScaleFactor = 1;
    bool centered = false;

    struct Line {
        QString text;
        QPointF origin; // top left, relative to the text's top left
        double width = 0;
        double ascent = 0;
    };
    struct Layout {
        QFont font;
        std::vector<Line> lines;
        QSizeF size;
        // Whether text was left out (the last line ends with an ellipsis).
        bool truncated = false;
    };

    static constexpr double unbounded = std::numeric_limits<double>::infinity();

    // The text set in the given width and height.
    Layout layout(double width, double maxHeight = unbounded) const;
    QSizeF size(double width, double maxHeight = unbounded) const { return layout(width, maxHeight).size; }
    // Draws the text in the rectangle, its lines from the top.
    void draw(QPainter& painter, const QRectF& rect, const QColor& foreground) const;
};

} // namespace shelvara
