#include "widgets/StatusSymbol.h"

#include "kit/model/Icons.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace shelvara {

void StatusSymbol::draw(QPainter& painter, const QRectF& box) const {
    // Drawn at the device's pixel density, so that it stays sharp in a picture rendered at twice the size.
    const double scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double length = std::min(box.width(), box.height());
    const int pixels = std::max(1, int(std::lround(length * scale)));
    QImage image = Icons::image(name, QSize(pixels, pixels), color);
    image.setDevicePixelRatio(scale);
    const QRectF target(box.center().x() - length / 2, box.center().y() - length / 2, length, length);
    painter.drawImage(target, image);
}

} // namespace shelvara
