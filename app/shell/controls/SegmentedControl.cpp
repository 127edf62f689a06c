/*
 * Lays out, paints and drives a row of equal-width segments on one rounded track. Painting and hit
 * testing both take their geometry from segmentRect, so a click lands on the segment that is drawn
 * there. Clicks and arrow keys go through select, which reports a change, while setSelectedIndex
 * and setTitles change the selection silently. An index of -1 stands for no selection throughout.
 */
#include "app/shell/controls/SegmentedControl.h"

#include "app/shell/controls/ScaledFont.h"
#include "kit/model/Colors.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace shelvara {

namespace {
constexpr qreal radius = 8;
constexpr qreal inset = 2;
constexpr int segmentPadding = 20;
} // namespace

SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent), m_tint(Colors::defaultTintColor()) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(ScaledFont::system(13, QFont::Medium));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// A selection that no longer fits is dropped, not moved: with segment 2 selected, going from three
// titles to two leaves -1. No signal tells listeners of it.
void SegmentedControl::setTitles(const QStringList& titles) {
    m_titles = titles;
    if (m_selected >= m_titles.size())
        m_selected = -1;
    updateGeometry();
    update();
}

void SegmentedControl::setSelectedIndex(int index) {
    m_selected = index >= 0 && index < m_titles.size() ? index : -1;
    update();
}

void SegmentedControl::setTintColor(const QColor& color) {
    m_tint = color;
    update();
}

QSize SegmentedControl::sizeHint() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& title : m_titles)
        widest = std::max(widest, metrics.horizontalAdvance(title));
    // Counting at least one segment keeps an empty control from collapsing, and spares segmentRect
    // a division by zero. With three titles, the widest 50 wide, the hint is 3 * (50 + 40) = 270.
    const int segments = std::max<int>(1, int(m_titles.size()));
    return QSize(segments * (widest + 2 * segmentPadding), metrics.height() + 14);
}

QRectF SegmentedControl::segmentRect(int index) const {
    const int segments = std::max<int>(1, int(m_titles.size()));
    const qreal segmentWidth = (width() - 2 * inset) / segments;
    return QRectF(inset + index * segmentWidth, inset, segmentWidth, height() - 2 * inset);
}

int SegmentedControl::segmentAt(const QPoint& position) const {
    // QRectF::contains counts the edges as inside, so a point on a shared edge goes to the left
    // segment. The 2-point margin around the segments gives -1.
    for (int index = 0; index < m_titles.size(); ++index)
        if (segmentRect(index).contains(position))
            return index;
    return -1;
}

void SegmentedControl::select(int index) {
    // Callers pass unchecked indexes: -1 from a click in the margin, or one step past either end
    // from the arrow keys. Rejecting them here means the arrows stop at the ends without wrapping.
    if (index < 0 || index >= m_titles.size() || index == m_selected)
        return;
    m_selected = index;
    update();
    emit selectedIndexChanged(index);
}

void SegmentedControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        select(segmentAt(event->position().toPoint()));
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left)
        select(m_selected - 1);
    else if (event->key() == Qt::Key_Right)
        select(m_selected + 1);
    else
        QWidget::keyPressEvent(event);
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Colors::currentAppearance() == Colors::Appearance::dark;
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? QColor(58, 58, 60) : QColor(227, 227, 232));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    for (int index = 0; index < m_titles.size(); ++index) {
        const QRectF segment = segmentRect(index);
        const bool selected = index == m_selected;
        if (selected) {
            // The title drawn in the previous pass left its pen set, which would outline the
            // tinted fill.
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_tint);
            painter.drawRoundedRect(segment, radius - inset, radius - inset);
        }
        painter.setPen(selected ? QColor(Qt::white) : QColor(142, 142, 147));
        painter.drawText(segment, Qt::AlignCenter | Qt::TextSingleLine, m_titles.at(index));
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        // Moving in by 0.75, half the pen's width, keeps the whole 1.5-point stroke inside the
        // widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);
    }
}

} // namespace shelvara
