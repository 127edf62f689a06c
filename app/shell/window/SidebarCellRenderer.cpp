/*
 * Paints one sidebar entry at a time and turns a click at the right end of a header into a toggle
 * of its section. Selection and expansion are not kept here: paint asks the callbacks each time,
 * so the picture follows their owner's state. Headers and rows take separate paths through paint,
 * and click uses the same disclosure width that paint leaves free beside the title.
 */
#include "app/shell/window/SidebarCellRenderer.h"

#include "kit/model/Colors.h"
#include "kit/model/Icons.h"

#include <QFontMetrics>
#include <QPainterPath>

namespace shelvara {

SidebarCellRenderer::SidebarCellRenderer(Callbacks callbacks)
    : m_callbacks(std::move(callbacks)), m_tint(Colors::defaultTintColor()) {}

// The width plays no part because titles are elided to one line and never wrap.
int SidebarCellRenderer::heightForWidth(int, const SidebarItem& item) const {
    return item.type == SidebarItemType::header ? headerHeight : rowHeight;
}

void SidebarCellRenderer::paint(QPainter& painter, const platform::CellContext& cell,
                                const SidebarItem& item) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect rect = cell.rect;
    const QColor text = cell.palette.color(QPalette::WindowText);

    if (item.type == SidebarItemType::header) {
        QFont font = painter.font();
        font.setBold(true);
        // A QFont has its size in points or in pixels, and the unset one reads -1, so only the
        // valid one is scaled. In pixels 13 becomes 11, while 10 would give 8 and is held at 9.
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * 0.85);
        else if (font.pixelSize() > 0)
            font.setPixelSize(std::max(9, font.pixelSize() * 85 / 100));
        painter.setFont(font);
        QColor secondary = text;
        secondary.setAlphaF(0.55f);
        painter.setPen(secondary);
        const QRect titleRect = rect.adjusted(18, 0, -disclosureWidth, 0);
        painter.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                         QFontMetrics(font).elidedText(item.title, Qt::ElideRight, titleRect.width()));
        // Without an isExpanded callback the section is drawn as open.
        const bool expanded = !m_callbacks.isExpanded || m_callbacks.isExpanded(cell.indexPath.section);
        const QImage chevron =
            Icons::image(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                         QSize(24, 24), secondary);
        const QRect chevronRect(rect.right() - disclosureWidth + 10, rect.center().y() - 6, 12, 12);
        painter.drawImage(chevronRect, chevron);
        painter.restore();
        return;
    }

    const QRectF background = QRectF(rect).adjusted(8, 1, -8, -1);
    const bool selected = m_callbacks.isSelected && m_callbacks.isSelected(cell.indexPath.section, item);
    QPainterPath shape;
    shape.addRoundedRect(background, 6, 6);
    // Selection wins over hover, so a chosen row does not change under the pointer.
    if (selected) {
        QColor fill = m_tint;
        fill.setAlphaF(0.22f);
        painter.fillPath(shape, fill);
    } else if (cell.hovered || cell.highlighted) {
        QColor fill = text;
        fill.setAlphaF(0.07f);
        painter.fillPath(shape, fill);
    }
    // Drawn over either fill above, so a chosen row still shows that it is the drop target.
    if (cell.dropTarget) {
        QColor fill = m_tint;
        fill.setAlphaF(0.15f);
        painter.fillPath(shape, fill);
        painter.setPen(QPen(m_tint, 2));
        painter.drawPath(shape);
    }

    int x = rect.left() + 18;
    if (item.image && !item.image->isNull()) {
        const QRect iconRect(x, rect.center().y() - 9, 18, 18);
        painter.drawImage(iconRect, *item.image);
        x += 28;
    }
    painter.setPen(text);
    // The title starts after the picture, if there is one: in a cell 240 wide at left 0, x is 46
    // and the width 239 - 12 - 46 = 181.
    const QRect titleRect(x, rect.top(), rect.right() - 12 - x, rect.height());
    QFont font = painter.font();
    if (selected)
        font.setWeight(QFont::DemiBold);
    // Set before the title is measured, since the heavier weight of a chosen row is wider and must
    // be elided by its own metrics.
    painter.setFont(font);
    painter.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     QFontMetrics(font).elidedText(item.title, Qt::ElideRight, titleRect.width()));
    painter.restore();
}

bool SidebarCellRenderer::click(const platform::CellContext& cell, const QPoint& position,
                                const SidebarItem& item) {
    if (item.type != SidebarItemType::header || !m_callbacks.toggleExpanded)
        return false;
    // The position counts from the cell's left edge: in a cell 240 wide, x from 208 on toggles the
    // section.
    if (position.x() < cell.rect.width() - disclosureWidth)
        return false;
    m_callbacks.toggleExpanded(cell.indexPath.section);
    return true;
}

QString SidebarCellRenderer::accessibleText(const SidebarItem& item) const {
    return item.title;
}

} // namespace shelvara
