#pragma once
// Draws a row of the grouped reorderable list as a card: rounded corners of 16 points with a light shadow,
// the title above the description, and a round delete button at the right that tells the delegate which
// row it belongs to.

#include "app/search/GroupedItem.h"
#include "platform/ui/CellRenderer.h"

#include <memory>

namespace shelvara {

class GroupedItemCollectionViewCellDelegate {
public:
    virtual ~GroupedItemCollectionViewCellDelegate() = default;
    virtual void didTapDelete(const GroupedItem& item) = 0;
};

class GroupedItemCollectionViewCell : public platform::CellRenderer<GroupedItem> {
public:
    static constexpr int estimatedHeight = 82;
    static constexpr int deleteButtonSide = 28;

    void setDelegate(std::weak_ptr<GroupedItemCollectionViewCellDelegate> delegate) {
        m_delegate = std::move(delegate);
    }
    // The delete button's rectangle in a card of the given rectangle.
    static QRect deleteButtonRect(const QRect& card);

    void paint(QPainter& painter, const platform::CellContext& cell, const GroupedItem& item) const override;
    int heightForWidth(int width, const GroupedItem& item) const override;
    bool click(const platform::CellContext& cell, const QPoint& position, const GroupedItem& item) override;
    QString accessibleText(const GroupedItem& item) const override { return item.title; }

private:
    std::weak_ptr<GroupedItemCollectionViewCellDelegate> m_delegate;
};

} // namespace shelvara
