/*
 * Shows a tag's text in a child label and paints the capsule behind it. The label sits in a layout
 * whose margins give the chip its size, while fill, border and radius are kept here and read by
 * paintEvent(). Resizing sets the radius again from the new height.
 */
#include "app/shell/controls/StaticTagView.h"

#include "app/shell/controls/ScaledFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace shelvara {

StaticTagView::StaticTagView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 2);
    m_label = new QLabel(this);
    // Plain text makes markup in a title appear as typed.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(ScaledFont::system(12, QFont::DemiBold));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->clear();
    layout->addWidget(m_label);
    setAttribute(Qt::WA_TranslucentBackground);
}

std::optional<QString> StaticTagView::text() const {
    return m_text;
}

void StaticTagView::setText(const std::optional<QString>& text) {
    // The optional is kept because the label's own text cannot tell absent from empty. A hidden
    // label takes no room in the layout, hence the new geometry request.
    m_text = text;
    m_label->setText(text.value_or(QString()));
    m_label->setVisible(text.has_value());
    updateGeometry();
}

// Read from the label's palette, so before setPrimaryColor() it is the inherited text colour,
// while the border colour is still invalid and no border is drawn.
QColor StaticTagView::primaryColor() const {
    return m_label->palette().color(QPalette::WindowText);
}

void StaticTagView::setPrimaryColor(const QColor& color) {
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    m_label->setPalette(palette);
    m_borderColor = color;
    update();
}

// The value holds until the next resize, which replaces it with half the height.
void StaticTagView::setCornerRadius(double radius) {
    m_cornerRadius = radius;
    update();
}

void StaticTagView::setBorderWidth(double width) {
    m_borderWidth = width;
    update();
}

void StaticTagView::setBackgroundColor(const QColor& color) {
    m_background = color;
    update();
}

QSize StaticTagView::sizeHint() const {
    return QWidget::sizeHint();
}

void StaticTagView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_cornerRadius = height() / 2.0;
}

void StaticTagView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the path moves in by half the border to keep the line
    // inside the widget. At height 20 with a border of 2 the path is 18 high, and the radius of 10
    // is capped to 9.
    const double half = m_borderWidth / 2;
    const QRectF bounds = QRectF(rect()).adjusted(half, half, -half, -half);
    const double radius = std::min(m_cornerRadius, std::min(bounds.width(), bounds.height()) / 2);
    QPainterPath path;
    path.addRoundedRect(bounds, radius, radius);
    if (m_background.isValid())
        painter.fillPath(path, m_background);
    // The width test matters because Qt draws a pen of width 0 as a one-pixel line.
    if (m_borderWidth > 0 && m_borderColor.isValid()) {
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.drawPath(path);
    }
}

} // namespace shelvara
