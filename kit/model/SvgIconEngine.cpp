/*
 * Draws an SVG as an icon by rendering it afresh for each request. Both paint and pixmap go
 * through scaledPixmap, which calls the static render and records the scale on the result. Inside
 * render the order matters: the drawing comes first, then the template recolouring, then the
 * fading for disabled icons, which therefore applies to the tinted pixels.
 */
#include "kit/model/SvgIconEngine.h"

#include "kit/model/Colors.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QtMath>

namespace shelvara {

SvgIconEngine::SvgIconEngine(QByteArray svg, bool isTemplate, QColor tint)
    : m_svg(std::move(svg)), m_isTemplate(isTemplate), m_tint(tint) {}

QImage SvgIconEngine::render(const QByteArray& svg, const QSize& size, bool isTemplate, const QColor& tint,
                             QIcon::Mode mode) {
    // An empty size gives a null image, whereas an unreadable drawing gives a fully transparent
    // image of the requested size.
    if (size.isEmpty())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid())
        return image;
    {
        // The inner block ends this painter before the image is converted and its pixels are
        // accessed directly.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Keep the drawing's proportions, centred in the image.
        QSizeF drawn = renderer.defaultSize().scaled(size, Qt::KeepAspectRatio);
        // A 24 by 12 drawing in a 48 by 48 image is scaled to 48 by 24 and starts 12 pixels down.
        renderer.render(
            &painter,
            QRectF(QPointF((size.width() - drawn.width()) / 2, (size.height() - drawn.height()) / 2), drawn));
    }
    if (isTemplate) {
        // Darkness becomes coverage: black parts take the tint, white parts (cut-outs) vanish.
        const QColor colour = tint.isValid() ? tint : Colors::label();
        // The pixels must not be premultiplied here, or half-transparent white would read as mid
        // grey and wrongly take some tint.
        image = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = line[x];
                // Opaque grey 128 gives 255 * (255 - 128) / 255 = 127, about half coverage. The
                // tint's own alpha then scales that further.
                const int coverage = qAlpha(pixel) * (255 - qGray(pixel)) / 255;
                line[x] = qRgba(colour.red(), colour.green(), colour.blue(), coverage * colour.alpha() / 255);
            }
        }
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    if (mode == QIcon::Disabled) {
        QPainter painter(&image);
        // DestinationIn keeps the image's colours and multiplies their alpha by that of the fill,
        // 100 of 255, or about 39 percent.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(image.rect(), QColor(0, 0, 0, 100));
    }
    return image;
}

void SvgIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Rounding up avoids a pixmap smaller than its target: 15 units at scale 1.25 are 18.75 pixels
    // and become 19.
    const QSize pixels(qCeil(rect.width() * scale), qCeil(rect.height() * scale));
    painter->drawPixmap(rect, scaledPixmap(pixels, mode, state, scale));
}

QPixmap SvgIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    return scaledPixmap(size, mode, state, 1.0);
}

// QIcon hands over the size already in device pixels, with the scale to record on the pixmap.
QPixmap SvgIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) {
    QPixmap pixmap = QPixmap::fromImage(render(m_svg, size, m_isTemplate, m_tint, mode));
    pixmap.setDevicePixelRatio(scale > 0 ? scale : 1.0);
    return pixmap;
}

QSize SvgIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State) {
    return size;
}

QIconEngine* SvgIconEngine::clone() const {
    return new SvgIconEngine(m_svg, m_isTemplate, m_tint);
}

QString SvgIconEngine::key() const {
    return QStringLiteral("shelvara-svg");
}

bool SvgIconEngine::isNull() {
    // Only missing bytes count as null; bytes that do not parse as SVG still make a non-null
    // engine that paints nothing.
    return m_svg.isEmpty();
}

} // namespace shelvara
