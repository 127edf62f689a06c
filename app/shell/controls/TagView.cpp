/*
 * Paints one bubble and works out its natural size, the colours of its current state and the room
 * for its close button. Setters of state and bubble colours end in applyStateStyle(), which picks
 * the colours paintEvent() draws with; the padding, font and icon size setters call
 * updateGeometry() so that a parent layout asks sizeHint() again. Title insets, natural size and
 * close button geometry derive from the same paddings and icon size, so a change to one formula
 * needs the others changed too. Press and release drive the highlight and the long-press timer.
 */
#include "app/shell/controls/TagView.h"

#include "app/shell/controls/CloseButton.h"
#include "app/shell/controls/ScaledFont.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

namespace shelvara {

TagView::TagView(const QString& title, QWidget* parent)
    : QAbstractButton(parent), m_title(title), m_displayedText(title), m_textFont(ScaledFont::system(12)) {
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title);
    m_removeButton = new CloseButton(this);
    m_removeButton->setTagView(this);
    m_removeButton->setLineColor(m_removeIconLineColor);
    m_removeButton->setIconSide(m_removeButtonIconSize);
    m_removeButton->setVisible(m_enableRemoveButton);
    // The insets are filled by hand because no padding setter has run yet; the right one is plain
    // paddingX as the close button starts switched off.
    m_titleInsets = QMarginsF(m_paddingX, m_paddingY, m_paddingX, m_paddingY);
    m_longPressTimer = new QTimer(this);
    m_longPressTimer->setSingleShot(true);
    m_longPressTimer->setInterval(500);
    connect(m_longPressTimer, &QTimer::timeout, this, [this] {
        // A long press is not a tap as well.
        setDown(false);
        // setDown() emits no released signal, so the highlight must be cleared here and not left
        // to the released handler.
        setHighlighted(false);
        if (onLongPress)
            onLongPress(*this);
    });
    connect(this, &QAbstractButton::pressed, this, [this] {
        setHighlighted(true);
        m_longPressTimer->start();
    });
    // Qt also emits released when the pointer is dragged off the button, so leaving the bubble
    // stops the long press too.
    connect(this, &QAbstractButton::released, this, [this] {
        m_longPressTimer->stop();
        setHighlighted(false);
    });
    applyStateStyle();
    resize(sizeHint());
}

void TagView::setCornerRadius(double radius) {
    m_cornerRadius = radius;
    update();
}

void TagView::setBorderWidth(double width) {
    m_borderWidth = width;
    update();
}

void TagView::setBorderColor(const std::optional<QColor>& color) {
    m_borderColor = color;
    applyStateStyle();
}

void TagView::setTextColor(const QColor& color) {
    m_textColor = color;
    applyStateStyle();
}

void TagView::setSelectedTextColor(const QColor& color) {
    m_selectedTextColor = color;
    applyStateStyle();
}

// A repaint is enough: the natural size is measured from the full text, not the shortened one.
void TagView::setTitleLineBreakMode(LineBreakMode mode) {
    m_lineBreakMode = mode;
    update();
}

void TagView::setPaddingY(double padding) {
    m_paddingY = padding;
    m_titleInsets.setTop(padding);
    m_titleInsets.setBottom(padding);
    updateGeometry();
    update();
}

void TagView::setPaddingX(double padding) {
    m_paddingX = padding;
    m_titleInsets.setLeft(padding);
    updateTrailingInset();
}

void TagView::setTagBackgroundColor(const QColor& color) {
    m_tagBackgroundColor = color;
    applyStateStyle();
}

void TagView::setHighlightedBackgroundColor(const std::optional<QColor>& color) {
    m_highlightedBackgroundColor = color;
    applyStateStyle();
}

void TagView::setSelectedBorderColor(const std::optional<QColor>& color) {
    m_selectedBorderColor = color;
    applyStateStyle();
}

void TagView::setSelectedBackgroundColor(const std::optional<QColor>& color) {
    m_selectedBackgroundColor = color;
    applyStateStyle();
}

void TagView::setTextFont(const QFont& font) {
    m_textFont = font;
    updateGeometry();
    update();
}

void TagView::setEnableRemoveButton(bool enable) {
    m_enableRemoveButton = enable;
    m_removeButton->setVisible(enable);
    updateTrailingInset();
    layoutRemoveButton();
}

void TagView::setRemoveButtonIconSize(double size) {
    m_removeButtonIconSize = size;
    m_removeButton->setIconSide(size);
    updateTrailingInset();
    layoutRemoveButton();
}

void TagView::setRemoveIconLineColor(const QColor& color) {
    m_removeIconLineColor = color;
    m_removeButton->setLineColor(color);
}

void TagView::setHighlighted(bool highlighted) {
    m_highlighted = highlighted;
    applyStateStyle();
}

void TagView::setSelected(bool selected) {
    m_selected = selected;
    applyStateStyle();
}

void TagView::setDisplayedText(const QString& text) {
    m_displayedText = text;
    update();
}

// Highlight wins over selection and touches only the background, so border and title colours stay
// as the last other state left them. A colour set or a selection made during a press is stored and
// shows once the highlight ends. When selected, background and border fall back to the normal
// ones, but the title colour has no fallback.
void TagView::applyStateStyle() {
    if (m_highlighted) {
        // Without a colour of its own, a highlighted bubble keeps what it showed.
        if (m_highlightedBackgroundColor)
            m_currentBackground = *m_highlightedBackgroundColor;
    } else if (m_selected) {
        m_currentBackground = m_selectedBackgroundColor.value_or(m_tagBackgroundColor);
        m_currentBorder = m_selectedBorderColor ? m_selectedBorderColor : m_borderColor;
        m_currentTitleColor = m_selectedTextColor;
    } else {
        m_currentBackground = m_tagBackgroundColor;
        m_currentBorder = m_borderColor;
        m_currentTitleColor = m_textColor;
    }
    update();
}

// With padding 5 and icon size 12 the right inset is 5 + 12 + 5 = 22, or 5 without the button.
void TagView::updateTrailingInset() {
    m_titleInsets.setRight(m_enableRemoveButton ? m_paddingX + m_removeButtonIconSize + m_paddingX
                                                : m_paddingX);
    updateGeometry();
    update();
}

// The square minimum is applied before the button's share is added. With paddings 5 and 2, font
// size 12 and icon size 12, a text 40 wide gives 50 x 16, or 67 x 16 with the button; a text 3
// wide gives 13, raised to 16, or 33 with the button.
QSizeF TagView::intrinsicContentSize() const {
    const double textWidth =
        m_displayedText.isEmpty() ? 0 : QFontMetricsF(m_textFont).horizontalAdvance(m_displayedText);
    const double height = ScaledFont::size(m_textFont) + 2 * m_paddingY;
    double width = textWidth + 2 * m_paddingX;
    if (height > width)
        width = height;
    if (m_enableRemoveButton)
        width += m_paddingX + m_removeButtonIconSize;
    return QSizeF(width, height);
}

QSize TagView::sizeHint() const {
    const QSizeF size = intrinsicContentSize();
    // Rounding up keeps the text from being cut; the small deduction stops floating-point noise
    // such as 67.0000001 from becoming 68.
    return QSize(static_cast<int>(std::ceil(size.width() - 1e-6)),
                 static_cast<int>(std::ceil(size.height() - 1e-6)));
}

void TagView::layoutRemoveButton() {
    if (!m_enableRemoveButton)
        return;
    // The button covers the whole trailing inset, paddings included, at full height, which makes
    // it easier to hit than the icon alone: in a bubble 67 wide it starts at 45 and is 22 wide.
    const int buttonWidth = static_cast<int>(std::ceil(m_paddingX + m_removeButtonIconSize + m_paddingX));
    m_removeButton->setGeometry(width() - buttonWidth, 0, buttonWidth, height());
}

void TagView::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    layoutRemoveButton();
}

void TagView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QPainterPath outline;
    outline.addRoundedRect(bounds, m_cornerRadius, m_cornerRadius);
    painter.fillPath(outline, m_currentBackground);
    if (m_borderWidth > 0 && m_currentBorder && m_currentBorder->isValid()) {
        QPainterPath border;
        // A pen is centred on its path, so the path moves in by half the width to keep the border
        // inside the bubble; a border of 2 with radius 4 is drawn 1 in with radius 3.
        const double half = m_borderWidth / 2;
        border.addRoundedRect(bounds.adjusted(half, half, -half, -half), std::max(0.0, m_cornerRadius - half),
                              std::max(0.0, m_cornerRadius - half));
        painter.setPen(QPen(*m_currentBorder, m_borderWidth));
        painter.drawPath(border);
    }
    // Set only after background and border are drawn, so the clip affects just the title.
    if (clipsToBounds())
        painter.setClipPath(outline);
    const QRectF textRect = bounds.marginsRemoved(m_titleInsets);
    painter.setFont(m_textFont);
    painter.setPen(m_currentTitleColor);
    const QFontMetricsF metrics(m_textFont);
    // A bubble narrower than its insets gives a negative text width, which is raised to 0 before
    // shortening.
    const QString shown =
        metrics.elidedText(m_displayedText, elideMode(m_lineBreakMode), std::max(0.0, textRect.width()));
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

} // namespace shelvara
