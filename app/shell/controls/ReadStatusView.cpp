/*
 * Shows three capsule buttons and keeps track of the chosen status. A click goes through
 * buttonDidTap, which maps the button to its status, restyles all three through select and then
 * calls the delegate if it is still alive. The looks are written into the public fields of the
 * buttons, which their own paintEvent reads.
 */
#include "app/shell/controls/ReadStatusView.h"

#include "app/shell/controls/ScaledFont.h"
#include "platform/core/Localized.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace shelvara {

void ReadStatusButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = height() / 2.0;
    // A pen is centred on its path, so the capsule is inset by half the border to keep the stroke
    // inside the widget. With height 32 and border 1 the bounds shrink by 0.5 on each side and the
    // radius goes from 16 to 15.5.
    const double half = borderWidth / 2;
    const QRectF bounds = QRectF(rect()).adjusted(half, half, -half, -half);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius - half, radius - half);
    if (fillColor)
        painter.fillPath(capsule, *fillColor);
    if (borderWidth > 0 && borderColor && borderColor->alpha() > 0) {
        painter.setPen(QPen(*borderColor, borderWidth));
        painter.drawPath(capsule);
    }
    painter.setFont(font());
    painter.setPen(titleColor.value_or(palette().color(QPalette::ButtonText)));
    painter.drawText(rect().adjusted(10, 0, -10, 0), Qt::AlignCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, width() - 20));
}

ReadStatusView::ReadStatusView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // Pairs the address of each member with its text key, so one loop can build a button and store
    // it in the right member.
    const std::pair<ReadStatusButton**, const char*> buttons[] = {
        {&m_toRead, "to-read"}, {&m_reading, "reading"}, {&m_read, "read"}};
    for (const auto& [slot, key] : buttons) {
        auto* button = new ReadStatusButton(this);
        button->setFont(ScaledFont::system(14, QFont::Medium));
        button->setText(platform::Localized::string(QString::fromLatin1(key)));
        button->setMinimumHeight(32);
        button->setCursor(Qt::PointingHandCursor);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(button, &QPushButton::clicked, this, [this, button] { buttonDidTap(button); });
        layout->addWidget(button);
        *slot = button;
    }
}

// Copies the view's colours into the button, so a change to those public colour fields shows only
// after the next select or setBackgroundColor.
void ReadStatusView::style(ReadStatusButton* button, bool chosen) {
    if (chosen) {
        button->fillColor = selectedBackgroundColor;
        button->titleColor = selectedTextColor;
        button->borderWidth = 1;
        // At alpha 0 no stroke is drawn, but the border width of 1 still insets the chosen capsule
        // by half a pixel.
        button->borderColor = QColor(Qt::transparent);
    } else {
        if (textColor) {
            QColor faint = *textColor;
            faint.setAlphaF(0.3);
            button->fillColor = faint;
        } else {
            button->fillColor.reset();
        }
        button->titleColor = textColor;
        button->borderWidth = 0;
        button->borderColor = textColor;
    }
    button->update();
}

void ReadStatusView::select(ReadStatus status) {
    m_selected = status;
    style(m_toRead, status == ReadStatus::toRead);
    style(m_reading, status == ReadStatus::reading);
    style(m_read, status == ReadStatus::read);
}

void ReadStatusView::buttonDidTap(QAbstractButton* button) {
    ReadStatus status;
    if (button == m_toRead)
        status = ReadStatus::toRead;
    else if (button == m_reading)
        status = ReadStatus::reading;
    else if (button == m_read)
        status = ReadStatus::read;
    else
        return;
    // The selection changes before the delegate is called, so selected() already gives the new
    // status there. A tap on the button already chosen is reported too.
    select(status);
    if (auto delegate = m_delegate.lock())
        delegate->readStatusView(*this, status);
}

void ReadStatusView::setBackgroundColor(const QColor& color) {
    m_background = color;
    update();
    select(m_selected);
}

void ReadStatusView::paintEvent(QPaintEvent*) {
    if (!m_background.isValid() || m_background.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}

} // namespace shelvara
