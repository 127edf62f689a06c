#pragma once
// A status symbol of the widget views: a symbol of the icon set, drawn in a colour, fitted with its aspect
// ratio into a 16 × 16 point box.

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace shelvara {

struct StatusSymbol {
    static constexpr double side = 16;

    QString name;
    QColor color;

    bool operator==(const StatusSymbol&) const = default;

    // Draws the symbol centred in the box.
    void draw(QPainter& painter, const QRectF& box) const;
};

} // namespace shelvara
