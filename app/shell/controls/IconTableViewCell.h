#pragma once
// Draws the rows of the settings and filter lists: the icon in a 40-point square, the title wrapping over
// as many lines as it needs, and at the right nothing, a chevron or a red count badge, or a switch. A click
// on the switch flips it and tells the delegate; the row's item is not changed.

#include "app/shell/controls/IconCellItem.h"
#include "platform/ui/CellRenderer.h"

#include <QFont>
#include <memory>
#include <unordered_map>

namespace shelvara {

class IconTableViewCell;

class IconTableViewCellDelegate {
public:
    virtual ~IconTableViewCellDelegate() = default;
    virtual void switchDidChange(IconTableViewCell& cell, const IconCellItem& item, bool isOn) = 0;
};

class IconTableViewCell : public platform::CellRenderer<IconCellItem> {
public:
    static constexpr int iconSide = 40;

    void setDelegate(std::weak_ptr<IconTableViewCellDelegate> delegate) { m_delegate = std::move(delegate); }

    // The badge for a count: the fitted text made 5 points higher, as wide as high (a circle) up to 9, else
    // 14 points wider than the text. Empty below 1.
    static QSize countBadgeSize(int count, const QFont& font);
    static QFont badgeFont();
    // Whether the switch of a switch row is on, as drawn.
    bool isSwitchOn(const IconCellItem& item) const;
    // The switch's rectangle in a row of the given rectangle.
    static QRect switchRect(const QRect& row);

    void paint(QPainter& painter, const platform::CellContext& cell, const IconCellItem& item) const override;
    int heightForWidth(int width, const IconCellItem& item) const override;
    bool click(const platform::CellContext& cell, const QPoint& position, const IconCellItem& item) override;
    QString accessibleText(const IconCellItem& item) const override { return item.title; }

private:
    static constexpr int sideInset = 16;
    static constexpr int accessoryWidth = 64;
    static QRect titleArea(const QRect& row);

    std::weak_ptr<IconTableViewCellDelegate> m_delegate;
    // Switches flipped by the user since their rows were configured.
    std::unordered_map<IconCellItem, bool> m_flipped;
};

} // namespace shelvara
