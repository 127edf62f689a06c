#pragma once
// The row of a pick list: a colour dot of 22 points when the item has a colour, the title (plain text,
// wrapping over as many lines as it needs) and a check mark at the right when the row is chosen. One
// renderer draws every row; the screen tells it which rows carry a check mark.

#include "app/shell/controls/SelectableItem.h"
#include "platform/ui/CellRenderer.h"

#include <functional>

namespace shelvara {

class SelectableTableViewCell : public platform::CellRenderer<SelectableItem> {
public:
    static constexpr int circleDiameter = 22;

    // Whether the row of an item shows the check mark.
    std::function<bool(const SelectableItem&)> checkmark;

    void paint(QPainter& painter, const platform::CellContext& cell,
               const SelectableItem& item) const override;
    int heightForWidth(int width, const SelectableItem& item) const override;
    QString accessibleText(const SelectableItem& item) const override { return item.title; }

    // Shared pieces of the list rows.
    static void paintRowBackground(QPainter& painter, const platform::CellContext& cell);
    static void paintCheckmark(QPainter& painter, const QRectF& box, const QColor& color);
    static QFont titleFont();

protected:
    // Where the title goes in a row of the given rectangle.
    virtual QRect titleRect(const QRect& row, const SelectableItem& item) const;

private:
    static constexpr int sideInset = 16;
    static constexpr int accessoryWidth = 36;
    static constexpr int verticalInset = 11;
};

} // namespace shelvara
