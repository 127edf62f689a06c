#pragma once
// What a collection view asks of its content, independent of the item type: the counts, and drawing,
// measuring and clicking one item, and drawing a section's header. DiffableDataSource<S, I> is the implementation screens use.

#include "platform/ui/CellContext.h"

#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;

namespace platform {

class CollectionDataSource {
public:
    virtual ~CollectionDataSource() = default;
    virtual int numberOfSections() const = 0;
    virtual int numberOfItems(int section) const = 0;
    virtual void paintItem(QPainter& painter, const CellContext& cell) const = 0;
    // The height the item needs at this width; -1 keeps the layout's height.
    virtual int heightForItem(const IndexPath& path, int width) const {
        (void)path;
        (void)width;
        return -1;
    }
    // A click inside the item at a position relative to the cell; true when the cell handled it itself
    // (a switch, a button), so that it does not count as choosing the item.
    virtual bool clickItem(const CellContext& cell, const QPoint& position) {
        (void)cell;
        (void)position;
        return false;
    }
    // Draws the header of the section into the rectangle (sections whose layout gives them a header).
    virtual void paintHeader(QPainter& painter, int section, const QRect& rect, const QPalette& palette) const {
        (void)painter;
        (void)section;
        (void)rect;
        (void)palette;
    }
    virtual QString accessibleText(const IndexPath& path) const {
        (void)path;
        return {};
    }
};

} // namespace platform
