/*
 * Lays out one onboarding row and keeps it in step with its optional values. Each setter stores
 * its value and updates the label at once. The symbol depends on two values, icon and colour, so
 * both of their setters go through one drawing step and may be called in either order.
 */
#include "app/settings/OnboardingView.h"

#include "app/shell/controls/ScaledFont.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

namespace shelvara {

OnboardingView::OnboardingView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_iconImageView = new QLabel(this);
    m_iconImageView->setObjectName(QStringLiteral("iconImageView"));
    m_iconImageView->setFixedSize(iconSide, iconSide);
    m_iconImageView->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_iconImageView, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setWordWrap(true);
    m_titleLabel->setFont(ScaledFont::preferred(ScaledFont::TextStyle::headline));
    texts->addWidget(m_titleLabel);
    m_messageLabel = new QLabel(this);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setFont(ScaledFont::system(15));
    QPalette palette = m_messageLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(99, 99, 102));
    m_messageLabel->setPalette(palette);
    texts->addWidget(m_messageLabel);
    // The texts take all the spare width, while the symbol keeps its fixed square at the top.
    layout->addLayout(texts, 1);
    // The setters write to the labels, so they can run only once all three labels exist.
    setTitle(std::nullopt);
    setMessage(std::nullopt);
    setIcon(std::nullopt);
}

void OnboardingView::setTitle(const std::optional<QString>& title) {
    m_title = title;
    m_titleLabel->setText(title.value_or(QString()));
}

void OnboardingView::setMessage(const std::optional<QString>& message) {
    m_message = message;
    m_messageLabel->setText(message.value_or(QString()));
}

void OnboardingView::setIcon(const std::optional<QIcon>& icon) {
    m_icon = icon;
    drawIcon();
}

void OnboardingView::setIconColor(const std::optional<QColor>& color) {
    m_iconColor = color;
    drawIcon();
}

// Starts from the untinted icon each time, so a changed colour replaces the earlier one instead of
// being laid over it. Without an icon the label is emptied.
void OnboardingView::drawIcon() {
    if (!m_icon || m_icon->isNull()) {
        m_iconImageView->clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The symbol is 36 by 36 in the 44 square, leaving 4 on each side. At a ratio of 2 that asks
    // for up to 72 by 72 device pixels.
    QPixmap pixmap = m_icon->pixmap(QSize(iconSide - 8, iconSide - 8), ratio);
    if (m_iconColor) {
        // The symbol takes the row's colour where it is drawn.
        QPainter painter(&pixmap);
        // SourceIn keeps the pixmap's transparency and replaces only its colour, so the fill takes
        // the symbol's shape. The painter's scope ends before the pixmap is handed to the label.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(pixmap.rect(), *m_iconColor);
    }
    m_iconImageView->setPixmap(pixmap);
}

} // namespace shelvara
