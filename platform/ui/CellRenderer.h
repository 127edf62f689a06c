#pragma once
// Draws the cells of one kind for items of type I (a book card, a list row). One renderer serves every
// item of its kind, so a list of any length needs no widget per item. A data source's cell provider picks
// the renderer for each item.

#include "platform/ui/CellContext.h"

#include <QPainter>

namespace platform {

template <class I> class CellRenderer {
public:
    virtual ~CellRenderer() = default;
    virtual void paint(QPainter& painter, const CellContext& cell, const I& item) const = 0;
    // The height the item needs at this width; -1 keeps the layout's height.
    virtual int heightForWidth(int width, const I& item) const {
        (void)width;
        (void)item;
        return -1;
    }
    // A click at a position relative to the cell; true when the cell handled it itself.
    virtual bool click(const CellContext& cell, const QPoint& position, const I& item) {
        (void)cell;
        (void)position;
        (void)item;
        return false;
    }
    virtual QString accessibleText(const I& item) const {
        (void)item;
        return {};
    }
};

} // namespace platform
