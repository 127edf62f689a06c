/*
 * Keeps the latest frame handed to setFrame and paints it scaled over a dark ground.
 */
#include "app/insert/capture/CameraPreviewView.h"

#include <QPainter>

namespace shelvara {

CameraPreviewView::CameraPreviewView(QWidget* parent) : QWidget(parent) {
    // Qt no longer clears the background, so paintEvent must cover every pixel, which its first
    // fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 120);
}

void CameraPreviewView::setFrame(const QImage& frame) {
    m_frame = frame;
    update();
}

void CameraPreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(28, 28, 30));
    if (m_frame.isNull() || m_frame.width() < 1 || m_frame.height() < 1)
        return;
    // Aspect fill: the frame covers the whole view, centred.
    const QSizeF target = QSizeF(m_frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // The overhang gives a negative origin: a 640x480 frame in a 300x300 view grows to 400x300 and
    // starts at x = -50.
    const QRectF area(QPointF((width() - target.width()) / 2, (height() - target.height()) / 2), target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, m_frame);
}

} // namespace shelvara
