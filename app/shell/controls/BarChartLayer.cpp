/*
 * Keeps a list of sublayers and paints them in the order they were added, so later ones lie on
 * top. One progress value and one animation serve the whole list: each tick stores the progress
 * and asks for a repaint, and painting works out every frame from it. The stored frames are not
 * touched by the animation.
 */
#include "app/shell/controls/BarChartLayer.h"

#include "app/shell/controls/Animations.h"

#include <QPainter>
#include <QVariantAnimation>

namespace shelvara {

BarChartLayer::BarChartLayer(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void BarChartLayer::add(Sublayer sublayer, bool animated, const std::optional<QRectF>& oldFrame) {
    if (animated && oldFrame) {
        sublayer.animatedFrom = oldFrame;
        // The first animated sublayer starts the animation and those added while it runs share it,
        // so a whole chart moves in step. With animations switched off the progress is left alone,
        // and at 1 the sublayers are drawn in their final place.
        if (!m_animation && Animations::enabled()) {
            m_progress = 0;
            m_animation = Animations::run(this, animationMilliseconds, Animations::easeInEaseOut(),
                                          [this](double progress) {
                                              m_progress = progress;
                                              update();
                                          });
        }
    }
    m_sublayers.push_back(std::move(sublayer));
    update();
}

void BarChartLayer::addRectangleLayer(const QRectF& frame, const QColor& color, bool animated,
                                      const std::optional<QRectF>& oldFrame) {
    Sublayer sublayer;
    sublayer.kind = Sublayer::Kind::rectangle;
    sublayer.frame = frame;
    sublayer.color = color;
    sublayer.cornerRadius = frame.width() / 2;
    add(std::move(sublayer), animated, oldFrame);
}

void BarChartLayer::addTextLayer(const QRectF& frame, const QColor& color, const QFont& font, double fontSize,
                                 const QString& text, bool animated, const std::optional<QRectF>& oldFrame) {
    Sublayer sublayer;
    sublayer.kind = Sublayer::Kind::text;
    sublayer.frame = frame;
    sublayer.color = color;
    sublayer.font = font;
    // Qt accepts only pixel sizes above 0, hence the lower bound; fractions are cut off, so 14.8
    // becomes 14.
    sublayer.font.setPixelSize(std::max(1, int(fontSize)));
    sublayer.text = text;
    add(std::move(sublayer), animated, oldFrame);
}

void BarChartLayer::removeAllSublayers() {
    if (m_animation)
        m_animation->stop(); // deletes itself when stopped
    // The stopped animation is deleted later, not at once, so the pointer is cleared by hand;
    // otherwise the next add would take the old animation for a running one and start none.
    m_animation = nullptr;
    m_progress = 1;
    m_sublayers.clear();
    update();
}

QRectF BarChartLayer::presentationFrame(const Sublayer& sublayer) const {
    if (!sublayer.animatedFrom || m_progress >= 1)
        return sublayer.frame;
    const QRectF& from = *sublayer.animatedFrom;
    const double t = m_progress;
    // Moving the centre and size together keeps a bar on its base line. A bar going from top 200,
    // height 40 to top 160, height 80 has its centre at 210 and height 60 at t = 0.5, so it spans
    // 180 to 240 and its foot stays at 240.
    const QPointF centre = from.center() + (sublayer.frame.center() - from.center()) * t;
    // A text only moves; a rectangle also takes its size from the old frame to the new.
    QSizeF size = sublayer.frame.size();
    if (sublayer.kind == Sublayer::Kind::rectangle)
        size = from.size() + (sublayer.frame.size() - from.size()) * t;
    return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
}

void BarChartLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Sublayer& sublayer : m_sublayers) {
        const QRectF frame = presentationFrame(sublayer);
        if (sublayer.kind == Sublayer::Kind::rectangle) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(sublayer.color);
            // The radius may not exceed half the shorter side: a bar 32 wide asks for 16, but at a
            // height of 10 it gets 5.
            const double radius =
                std::min(sublayer.cornerRadius, std::min(frame.width(), frame.height()) / 2);
            painter.drawRoundedRect(frame, radius, radius);
        } else {
            painter.setPen(sublayer.color);
            painter.setFont(sublayer.font);
            painter.drawText(frame, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine,
                             sublayer.text);
        }
    }
}

} // namespace shelvara
