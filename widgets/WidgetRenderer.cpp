/*
 * Paints an entry as a rounded tile, choosing the entry view by the type the variant holds.
 * render() prepares a picture and then goes through the same draw() that outside painters use. The
 * painter's state is saved and restored around the drawing, so the clip and hints do not reach the
 * caller.
 */
#include "widgets/WidgetRenderer.h"

#include "widgets/BookProgressWidgetEntryView.h"
#include "widgets/BookQuoteWidgetEntryView.h"
#include "widgets/WidgetColors.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace shelvara {

void WidgetRenderer::draw(QPainter& painter, const WidgetEntry& entry, WidgetFamily family,
                          const QRectF& tile) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath shape;
    shape.addRoundedRect(tile, cornerRadius, cornerRadius);
    painter.fillPath(shape, WidgetColors::background());
    // Intersecting keeps a clip the caller already set, while the view's drawing cannot spill over
    // the rounded corners.
    painter.setClipPath(shape, Qt::IntersectClip);
    if (const auto* progress = std::get_if<BookProgressEntry>(&entry))
        BookProgressWidgetEntryView{*progress, family}.draw(painter, tile);
    else
        BookQuoteWidgetEntryView{std::get<BookQuoteEntry>(entry), family}.draw(painter, tile);
    painter.restore();
}

QImage WidgetRenderer::render(const WidgetEntry& entry, WidgetFamily family, double scale) {
    const QSizeF points = WidgetFamilies::pointSize(family);
    // Rounded to whole pixels: a height of 170 points at scale 1.25 is 212.5 and gives 213.
    QImage image(int(std::lround(points.width() * scale)), int(std::lround(points.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    // Lets the painter below work in points while the image holds pixels.
    image.setDevicePixelRatio(scale);
    // A new QImage holds uninitialised pixels, and draw() leaves the corners unpainted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter, entry, family, QRectF(QPointF(0, 0), points));
    painter.end();
    return image;
}

} // namespace shelvara
