/*
 * Holds the drawing shared by the book cells: covers, symbols, fonts and colours. The background
 * and secondary text colours ask for the appearance at each call, so a repaint is enough to follow
 * a change. Symbols and fonts are kept in static hashes without a lock, which ties their functions
 * to one thread. Boxes arrive in logical units and are turned into device pixels for the images,
 * which then carry the pixel ratio so that they are drawn at the intended size.
 */
#include "app/shell/books/BookCellProtocol.h"

#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/ViewHelpers.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace shelvara {

QString BookCellProtocol::accessibleText(const Book& book) const {
    // A missing title or author list is left out together with its comma.
    QStringList parts;
    if (book.title)
        parts << *book.title;
    if (const auto authors = book.authors())
        parts << *authors;
    return parts.join(QStringLiteral(", "));
}

bool BookCellProtocol::isDarkAppearance() {
    return Colors::currentAppearance() == Colors::Appearance::dark;
}

QColor BookCellProtocol::groupedBackground() {
    return isDarkAppearance() ? QColor(0, 0, 0) : QColor(242, 242, 247);
}

QColor BookCellProtocol::secondaryGroupedBackground() {
    return isDarkAppearance() ? QColor(28, 28, 30) : QColor(255, 255, 255);
}

QColor BookCellProtocol::primaryText() {
    return Colors::label();
}

QColor BookCellProtocol::secondaryText() {
    return isDarkAppearance() ? QColor(152, 152, 159) : QColor(110, 110, 115);
}

QColor BookCellProtocol::tint() {
    return Colors::defaultTintColor();
}

QRectF BookCellProtocol::paintCover(QPainter& painter, BookCoverCache* covers, const Book& book,
                                    const QRectF& box, const QSize& requestSize, bool withShadow) {
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The cover is wanted in device pixels: a box of 120 by 180 at a ratio of 2 asks for 240 by
    // 360.
    const QSize boxPixels = (box.size() * ratio).toSize();
    std::optional<QImage> cover = covers ? covers->fittedCover(book, requestSize, boxPixels) : std::nullopt;
    if (!cover) {
        // The clip is set between save() and restore(), as it would otherwise cut off what the
        // caller draws next.
        painter.save();
        QPainterPath clip;
        clip.addRoundedRect(box, 4, 4);
        painter.setClipPath(clip);
        ViewHelpers::paintSkeleton(painter, box, 0.5);
        painter.restore();
        return box;
    }
    // Fitted already: drawn pixel for pixel.
    cover->setDevicePixelRatio(ratio);
    const QSizeF pictureSize = cover->deviceIndependentSize();
    // The cover is centred in the box and its corner rounded to whole units: in a box 120 wide
    // from 0, a picture 110 wide starts at 5. The caller gets this rectangle and not the box, so
    // that a frame can follow the picture.
    const QRectF target(std::round(box.center().x() - pictureSize.width() / 2),
                        std::round(box.center().y() - pictureSize.height() / 2), pictureSize.width(),
                        pictureSize.height());
    if (withShadow)
        ViewHelpers::paintShadow(painter, target, 0, 0.1f, 4, 1);
    painter.drawImage(target.topLeft(), *cover);
    return target;
}

void BookCellProtocol::paintIcon(QPainter& painter, const QString& name, const QRectF& box,
                                 const QColor& tint) {
    // Symbols are drawn from their vector source once per size and colour (GUI thread only).
    static QHash<QString, QImage> drawn;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (box.size() * ratio).toSize();
    const QString key = name + QLatin1Char('|') + QString::number(pixels.width()) + QLatin1Char('x') +
                        QString::number(pixels.height()) + QLatin1Char('|') + tint.name(QColor::HexArgb);
    auto found = drawn.find(key);
    if (found == drawn.end()) {
        // The hash is emptied as a whole once it has passed 256 entries, which bounds its memory
        // without tracking use.
        if (drawn.size() > 256)
            drawn.clear();
        QImage image = Icons::image(name, pixels, tint);
        image.setDevicePixelRatio(ratio);
        found = drawn.insert(key, image);
    }
    painter.drawImage(box.topLeft(), *found);
}

const QFont& BookCellProtocol::font(double points, QFont::Weight weight) {
    static QHash<QString, QFont> made;
    static double scale = -1;
    const double current = ScaledFont::textScale();
    // Kept fonts are already scaled, so a new text scale makes them stale. The starting -1 stands
    // for no scale seen yet.
    if (current != scale) {
        made.clear();
        scale = current;
    }
    const QString key = QString::number(points) + QLatin1Char('/') + QString::number(int(weight));
    auto found = made.find(key);
    if (found == made.end())
        found = made.insert(key, ScaledFont::system(points, weight));
    return *found;
}

void BookCellProtocol::paintSelectionMark(QPainter& painter, const QRectF& box, bool selected) {
    paintIcon(painter, selected ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"), box,
              selected ? tint() : secondaryText());
}

} // namespace shelvara
