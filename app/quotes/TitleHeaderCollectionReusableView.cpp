/*
 * Measures and draws titles with one shared font and word wrapping, so a rectangle of the measured
 * height fits the text at that width.
 */
#include "app/quotes/TitleHeaderCollectionReusableView.h"

#include "app/shell/books/BookCellProtocol.h"
#include "app/shell/controls/ScaledFont.h"

#include <QFontMetrics>
#include <QPainter>

namespace shelvara {

QFont TitleHeaderCollectionReusableView::titleFont() {
    return ScaledFont::system(17, QFont::DemiBold);
}

int TitleHeaderCollectionReusableView::height(const QString& title, int width) {
    const QFontMetrics metrics(titleFont());
    // An empty title has no text to measure, so it takes the height of one line of the font.
    if (title.isEmpty())
        return metrics.height();
    // The width is raised to at least 1, and the very large height keeps the wrapped lines from
    // being limited vertically.
    return metrics.boundingRect(QRect(0, 0, std::max(1, width), 1000000), Qt::TextWordWrap, title).height();
}

void TitleHeaderCollectionReusableView::paint(QPainter& painter, const QRect& rect, const QPalette&,
                                              const QString& title) {
    painter.setFont(titleFont());
    painter.setPen(BookCellProtocol::primaryText());
    // Bottom alignment puts spare height above the text.
    painter.drawText(rect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignBottom, title);
}

} // namespace shelvara
