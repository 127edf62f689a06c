#pragma once
// What the details screen shares of a book: a text and, when the book has one, its cover.

#include <QImage>
#include <QString>
#include <optional>

namespace shelvara {

struct ShareItems {
    QString text;
    std::optional<QImage> image;
};

} // namespace shelvara
