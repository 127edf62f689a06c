/*
 * Stacks an image above a word-wrapped message and keeps the pair vertically centred between two
 * equal stretches. Each setter stores the optional it was given before it updates its label, so
 * the getters can still tell an absent value from an empty one.
 */
#include "app/shell/controls/PlaceholderView.h"

#include "app/shell/controls/ScaledFont.h"

#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace shelvara {

PlaceholderView::PlaceholderView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addStretch(1);
    m_imageView = new QLabel(this);
    m_imageView->setAlignment(Qt::AlignCenter);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setFont(ScaledFont::system(22, QFont::DemiBold));
    layout->addWidget(m_imageView);
    layout->addWidget(m_messageLabel);
    layout->addStretch(1);
    setMessage(std::nullopt);
    setImage(std::nullopt);
}

void PlaceholderView::setMessage(const std::optional<QString>& message) {
    m_message = message;
    m_messageLabel->setText(message.value_or(QString()));
}

void PlaceholderView::setImage(const std::optional<QImage>& image) {
    m_image = image;
    // A null QImage clears the label just as an absent one does, though m_image still holds it.
    if (image && !image->isNull())
        m_imageView->setPixmap(QPixmap::fromImage(*image));
    else
        m_imageView->clear();
}

} // namespace shelvara
