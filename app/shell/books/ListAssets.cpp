/*
 * Finds a picture by its name, first in the kit's icon set and then among two drawings kept here
 * as SVG text. A drawing is parsed and painted anew on each call, at the size asked for.
 */
#include "app/shell/books/ListAssets.h"

#include "kit/model/Icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace shelvara {

namespace {

// Three books lying on each other.
const char* const bookStack =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)"
    R"(<rect x="8" y="46" width="48" height="9" rx="2" fill="#D4572A"/>)"
    R"(<rect x="12" y="36" width="42" height="9" rx="2" fill="#3FA7BC"/>)"
    R"(<rect x="10" y="26" width="44" height="9" rx="2" fill="#2E6B3A"/>)"
    R"(<rect x="14" y="16" width="38" height="9" rx="2" fill="#1F7A8C"/>)"
    R"(<line x1="12" y1="50.5" x2="52" y2="50.5" stroke="#FFFFFF" stroke-width="1.5"/>)"
    R"(<line x1="16" y1="20.5" x2="48" y2="20.5" stroke="#FFFFFF" stroke-width="1.5"/></svg>)";

// An open book under a magnifying glass.
const char* const bookSearch =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">)"
    R"(<path d="M6 18 Q18 13 30 18 L30 50 Q18 45 6 50 Z" fill="#3FA7BC"/>)"
    R"(<path d="M34 18 Q46 13 58 18 L58 50 Q46 45 34 50 Z" fill="#1F7A8C"/>)"
    R"(<circle cx="40" cy="36" r="11" fill="#FFFFFF" fill-opacity="0.85" stroke="#D4572A" stroke-width="4"/>)"
    R"(<line x1="48" y1="44" x2="57" y2="54" stroke="#D4572A" stroke-width="5" stroke-linecap="round"/>)"
    R"(</svg>)";

QImage render(const QByteArray& svg, QSize size) {
    QSvgRenderer renderer(svg);
    // Text that is no valid SVG gives a null image, the same answer as for an unknown name.
    if (!renderer.isValid())
        return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, which would show around the drawing without this
    // fill.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // With no target rectangle the drawing fills the whole image: at the default side of 160 the
    // 64-unit view box is scaled by 2.5.
    renderer.render(&painter);
    return image;
}

} // namespace

QImage ListAssets::image(const QString& name, QSize size) {
    if (Icons::contains(name))
        return Icons::image(name, size);
    if (name == u"book-stack")
        return render(bookStack, size);
    if (name == u"book-search")
        return render(bookSearch, size);
    return {};
}

} // namespace shelvara
