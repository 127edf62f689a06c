/*
 * Sets a text into lines and paints them. layout() normalises line breaks, then wraps with Qt's
 * layout engine at falling font sizes until the text fits; where none fits, it keeps what it can
 * at the smallest size and shortens the last kept line. size() and draw() both go through
 * layout(), so the same width and height give the same lines when measured and when painted.
 * Nothing is cached, so each call wraps again.
 */
#include "widgets/WidgetText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace shelvara {

namespace {

// One line from the layout engine; start and length count in the prepared text, whose positions
// can differ from the original's.
struct Wrapped {
    qsizetype start = 0;
    qsizetype length = 0;
    double width = 0;
    double height = 0;
    double ascent = 0;
};

// The text with its line breaks as the layout engine knows them.
QString prepared(const QString& text) {
    QString out = text;
    // The pair goes first; replaced singly, it would become two breaks.
    out.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    out.replace(QLatin1Char('\n'), QChar::LineSeparator);
    out.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return out;
}

std::vector<Wrapped> wrap(const QString& text, const QFont& font, double width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<Wrapped> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The engine gets a line width of at least 1, even when the caller's width is 0.
        line.setLineWidth(std::max(width, 1.0));
        lines.push_back(
            {line.textStart(), line.textLength(), line.naturalTextWidth(), line.height(), line.ascent()});
    }
    layout.endLayout();
    return lines;
}

// The visible text of a line: without the break that ends it and trailing spaces.
QString lineText(const QString& text, qsizetype start, qsizetype length) {
    QString line = text.mid(start, length);
    while (!line.isEmpty() && (line.back().isSpace() || line.back() == QChar::LineSeparator))
        line.chop(1);
    return line;
}

} // namespace

WidgetText::Layout WidgetText::layout(double width, double maxHeight) const {
    // An unbounded width is a very wide line; the layout engine wants a finite one.
    width = std::isfinite(width) ? std::max(width, 0.0) : 1e6;
    const QString source = prepared(text);
    const QFont base = TextStyles::font(style);
    const int largest = base.pixelSize();
    // Rounded up so that shrinking stops before it passes the minimum scale: 20 pixels at 0.72 is
    // 14.4 and stops at 15. A factor of 1 leaves a single try.
    const int smallest = std::clamp(int(std::ceil(largest * minimumScaleFactor)), 1, largest);

    auto height = [this](const std::vector<Wrapped>& lines, size_t count) {
        double total = 0;
        for (size_t index = 0; index < count; ++index)
            total += lines[index].height + (index > 0 ? lineSpacing : 0);
        return total;
    };

    QFont font = base;
    std::vector<Wrapped> lines;
    // The largest size at which the whole text fits its lines and height.
    for (int pixels = largest; pixels >= smallest; --pixels) {
        font.setPixelSize(pixels);
        lines = wrap(source, font, width);
        const bool linesFit = maxLines <= 0 || lines.size() <= size_t(maxLines);
        // The 0.01 absorbs rounding in the summed heights, so text that just fits is not shrunk or
        // cut.
        if (linesFit && height(lines, lines.size()) <= maxHeight + 0.01)
            break;
    }

    // At the smallest size, keep the lines that fit (at least one) and cut the last of them.
    size_t kept = lines.size();
    // After a size that fits, neither step below lowers the count, and nothing is marked as
    // truncated.
    if (maxLines > 0)
        kept = std::min(kept, size_t(maxLines));
    while (kept > 1 && height(lines, kept) > maxHeight + 0.01)
        --kept;

    Layout result;
    result.font = font;
    result.truncated = kept < lines.size();
    const QFontMetricsF metrics(font);
    double y = 0;
    double widest = 0;
    for (size_t index = 0; index < kept; ++index) {
        const Wrapped& wrapped = lines[index];
        Line line;
        if (result.truncated && index + 1 == kept) {
            // Takes everything from this line on, not just the line's own words, so the elision
            // has text to cut; breaks become spaces to keep it on one line.
            QString rest = source.mid(wrapped.start);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            line.text = metrics.elidedText(rest.simplified(), Qt::ElideRight, width);
            line.width = metrics.horizontalAdvance(line.text);
        } else {
            line.text = lineText(source, wrapped.start, wrapped.length);
            line.width = std::min(wrapped.width, width);
        }
        line.ascent = wrapped.ascent;
        line.origin = QPointF(0, y);
        y += wrapped.height + (index + 1 < kept ? lineSpacing : 0);
        widest = std::max(widest, line.width);
        result.lines.push_back(std::move(line));
    }
    // Lines are centred on the widest one here, and draw() centres the block: in a rectangle 200
    // wide, a line of 80 under a widest of 120 gets 20 + 40 = 60, the middle.
    for (Line& line : result.lines)
        if (centered)
            line.origin.setX((widest - line.width) / 2);
    result.size = QSizeF(std::ceil(widest), std::ceil(y));
    return result;
}

void WidgetText::draw(QPainter& painter, const QRectF& rect, const QColor& foreground) const {
    const Layout set = layout(rect.width(), rect.height());
    painter.save();
    painter.setFont(set.font);
    painter.setPen(color.value_or(foreground));
    const double offset = centered ? (rect.width() - set.size.width()) / 2 : 0;
    // drawText places the baseline, so the ascent is added to each line's top.
    for (const Line& line : set.lines)
        painter.drawText(
            QPointF(rect.left() + offset + line.origin.x(), rect.top() + line.origin.y() + line.ascent),
            line.text);
    painter.restore();
}

} // namespace shelvara
