#pragma once
// Draws the sidebar's entries: section headers (a small title and a disclosure chevron that expands or
// collapses the section) and rows (picture and title), with the chosen entry, the hovered entry and the
// drop target highlighted. Titles are drawn as plain text, elided when too long.

#include "app/shell/window/SidebarItem.h"
#include "platform/ui/CellRenderer.h"

#include <QColor>
#include <functional>

namespace shelvara {

class SidebarCellRenderer : public platform::CellRenderer<SidebarItem> {
public:
    static constexpr int headerHeight = 30;
    static constexpr int rowHeight = 32;
    // The area at the right of a header that expands or collapses its section.
    static constexpr int disclosureWidth = 32;

    struct Callbacks {
        // Whether the entry at this section is the chosen one.
        std::function<bool(int section, const SidebarItem& item)> isSelected;
        std::function<bool(int section)> isExpanded;
        std::function<void(int section)> toggleExpanded;
    };

    explicit SidebarCellRenderer(Callbacks callbacks);

    void setTintColor(const QColor& color) { m_tint = color; }

    void paint(QPainter& painter, const platform::CellContext& cell, const SidebarItem& item) const override;
    int heightForWidth(int width, const SidebarItem& item) const override;
    bool click(const platform::CellContext& cell, const QPoint& position, const SidebarItem& item) override;
    QString accessibleText(const SidebarItem& item) const override;

private:
    Callbacks m_callbacks;
    QColor m_tint;
};

} // namespace shelvara
