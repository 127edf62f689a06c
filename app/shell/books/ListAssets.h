#pragma once
// The pictures of the lists' empty states and no-result panel ("book-read", "book-stack",
// "book-search"), from the kit's icon set where it has them, else drawn from the lists' own drawings.

#include <QImage>
#include <QSize>
#include <QString>

namespace shelvara {

class ListAssets {
public:
    static constexpr int defaultSide = 160;
    // A picture of that name at the size (pixels); a null image for a name nobody draws.
    static QImage image(const QString& name, QSize size = QSize(defaultSide, defaultSide));
};

} // namespace shelvara
