/*
 * Splits the two looks between two widgets: a child container carries the grey and the skeleton,
 * while this widget paints the image itself. Qt paints children over their parent, so the
 * container must stop filling its background once there is an image. All state changes pass
 * through setImage, which resizing calls as well.
 */
#include "app/shell/controls/LoadingImageView.h"

#include "app/shell/controls/ViewHelpers.h"

#include <QPainter>
#include <QPainterPath>

namespace shelvara {

LoadingImageView::LoadingImageView(QWidget* parent) : QWidget(parent) {
    m_container = new QWidget(this);
    m_container->setObjectName(QStringLiteral("loadingImageContainer"));
    m_container->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_container->setGeometry(rect());
    m_container->lower();
    setImage(std::nullopt);
}

void LoadingImageView::setImage(const std::optional<QImage>& image) {
    // A null image counts as absent, so m_image, when set, always holds something to draw.
    m_image = image && !image->isNull() ? image : std::nullopt;
    QPalette palette = m_container->palette();
    palette.setColor(QPalette::Window, m_image ? QColor(Qt::transparent) : QColor(142, 142, 147));
    m_container->setPalette(palette);
    m_container->setAutoFillBackground(!m_image);
    if (m_image)
        ViewHelpers::hideSkeleton(m_container);
    else
        ViewHelpers::showSkeleton(m_container);
    update();
}

QRectF LoadingImageView::imageRect() const {
    if (!m_image)
        return {};
    // The size is taken in points, not pixels. A 200 by 300 image at ratio 2 is 100 by 150; in a
    // view 50 by 150 it becomes 50 by 75, placed at y = 37.5.
    QSizeF size = QSizeF(m_image->size()) / m_image->devicePixelRatio();
    if (size.isEmpty())
        return {};
    size.scale(QSizeF(width(), height()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

void LoadingImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_container->setGeometry(rect());
    // A layout pass asks for the current look again; the skeleton stays a single one.
    setImage(m_image);
}

void LoadingImageView::paintEvent(QPaintEvent*) {
    if (!m_image)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target = imageRect();
    QPainterPath rounded;
    rounded.addRoundedRect(target, 4, 4);
    // The clip follows the fitted image, not the widget, so the image's own corners are rounded
    // even with empty space around it.
    painter.setClipPath(rounded);
    painter.drawImage(target, *m_image);
}

} // namespace shelvara
