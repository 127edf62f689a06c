/*
 * Draws a capsule-shaped button whose fill, title and icon colour all follow from one stored look.
 * setLook() is the single place where the look changes after construction; the colour and title
 * getters derive their answers from it, and both sizeHint() and paintEvent() read those getters,
 * so measuring and drawing agree.
 */
#include "app/details/BookStateButton.h"

#include "app/shell/controls/ScaledFont.h"
#include "kit/model/Icons.h"

#include <QPainter>
#include <QPainterPath>

namespace shelvara {

namespace {
constexpr int glyphSize = 20;
constexpr int iconTitleGap = 8;
constexpr int sidePadding = 16;
} // namespace

BookStateButton::BookStateButton(QColor colour, QString symbolName, QString title, QWidget* parent)
    : PrimaryButton(parent), m_colour(colour), m_symbolName(std::move(symbolName)),
      m_title(std::move(title)) {
    setFont(ScaledFont::system(18, QFont::DemiBold));
    setMinimumHeight(44);
    setAccessibleName(m_title);
    setToolTip(m_title);
    setLook(Look::outlined);
}

void BookStateButton::setLook(Look look) {
    m_look = look;
    // The button's own text follows the look too, and is empty for the icon-only look. The size
    // hint depends on the title shown, so the layout must be told as well as the painter.
    setText(shownTitle());
    updateGeometry();
    update();
}

QColor BookStateButton::backgroundColor() const {
    return m_look == Look::filled ? m_colour : QColor(Qt::transparent);
}

QColor BookStateButton::titleColor() const {
    switch (m_look) {
    case Look::filled:
        return Qt::white;
    case Look::outlined:
        return m_colour;
    case Look::iconOnly:
        break;
    }
    return Qt::transparent;
}

QColor BookStateButton::iconTint() const {
    return m_look == Look::filled ? QColor(Qt::white) : m_colour;
}

QString BookStateButton::shownTitle() const {
    return m_look == Look::iconOnly ? QString() : m_title;
}

QSize BookStateButton::sizeHint() const {
    // The gap counts only when there is a title: icon only gives 2 * 16 + 20 = 52 wide, while a
    // title 70 wide gives 52 + 70 + 8 = 130.
    const int titleWidth =
        shownTitle().isEmpty() ? 0 : fontMetrics().horizontalAdvance(shownTitle()) + iconTitleGap;
    return QSize(2 * sidePadding + glyphSize + titleWidth, 44);
}

QSize BookStateButton::minimumSizeHint() const {
    return QSize(44, 44);
}

void BookStateButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one-wide border on pixel centres, so it is drawn sharp and not
    // cut off at the widget's edge.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = bounds.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    QColor fill = backgroundColor();
    // The press darkening applies to the filled look; the other looks have a transparent fill.
    if (isDown() && fill.alpha() > 0)
        fill = fill.darker(115);
    painter.fillPath(capsule, fill);
    painter.setPen(QPen(hasFocus() ? palette().color(QPalette::Highlight) : m_colour, hasFocus() ? 2 : 1));
    painter.drawPath(capsule);

    const QString title = shownTitle();
    // Room left for the title: a button 200 wide leaves 200 - 32 - 20 - 8 = 140, and a longer
    // title is elided to that.
    const int available = width() - 2 * sidePadding - glyphSize - iconTitleGap;
    const QString elided =
        title.isEmpty() ? QString() : fontMetrics().elidedText(title, Qt::ElideRight, available);
    const int titleWidth = elided.isEmpty() ? 0 : fontMetrics().horizontalAdvance(elided) + iconTitleGap;
    const int contentWidth = glyphSize + titleWidth;
    // Icon, gap and elided title are centred as one group, not each by itself.
    const int left = (width() - contentWidth) / 2;
    const QRect iconRect(left, (height() - glyphSize) / 2, glyphSize, glyphSize);
    Icons::icon(m_symbolName, iconTint()).paint(&painter, iconRect);
    if (!elided.isEmpty()) {
        painter.setPen(titleColor());
        painter.setFont(font());
        // QRect::right() is the last pixel inside the rectangle, hence the extra 1. The rectangle
        // may reach past the button, but the text was already elided to fit.
        painter.drawText(QRect(iconRect.right() + 1 + iconTitleGap, 0, width(), height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
    }
}

} // namespace shelvara
