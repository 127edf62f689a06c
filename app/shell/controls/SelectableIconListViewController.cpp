/*
 * Specialises the pick list for rows with a picture: it supplies its own cell renderer and keeps
 * the select button hidden. The base class still loads the view, talks to the presenter and caches
 * the check marks, and the icon cell reads those through a callback. The title is stored in the
 * platform controller, not in the base's m_rawTitle, so both methods that place it are overridden
 * together.
 */
#include "app/shell/controls/SelectableIconListViewController.h"

#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "kit/model/Colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(SelectableIconListViewController, AppStoryboard::search)

namespace {
constexpr int iconSide = 40;
constexpr int iconListSideInset = 16;
} // namespace

// In a row 320 wide the title starts at 16 + 40 + 12 = 68 and is 320 - 68 - 36 - 8 = 208 wide. It
// ends at 276, clear of the check mark, which starts at 291.
QRect SelectableIconCell::titleRect(const QRect& row, const SelectableItem&) const {
    const int left = iconListSideInset + iconSide + 12;
    return QRect(row.left() + left, row.top() + 8, row.width() - left - 36 - iconListSideInset / 2,
                 row.height() - 16);
}

int SelectableIconCell::heightForWidth(int width, const SelectableItem& item) const {
    return std::max(iconSide + 16, SelectableTableViewCell::heightForWidth(width, item));
}

void SelectableIconCell::paint(QPainter& painter, const platform::CellContext& cell,
                               const SelectableItem& item) const {
    paintRowBackground(painter, cell);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(cell.rect.left() + iconListSideInset, cell.rect.center().y() - iconSide / 2.0 + 0.5, iconSide,
                     iconSide);
    if (item.image && !item.image->isNull()) {
        QSizeF size = QSizeF(item.image->size()) / item.image->devicePixelRatio();
        // The image is fitted to the box by its longer side, enlarged if need be: 80 by 40 becomes
        // 40 by 20, centred. The corners are rounded on this fitted rectangle, not on the square.
        size.scale(box.size(), Qt::KeepAspectRatio);
        const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                            size.width(), size.height());
        painter.save();
        QPainterPath rounded;
        rounded.addRoundedRect(target, 8, 8);
        painter.setClipPath(rounded);
        painter.drawImage(target, *item.image);
        // Without the restore, the clip to the picture would also cut off the title and the check
        // mark.
        painter.restore();
    }
    painter.setPen(cell.palette.color(QPalette::Text));
    painter.setFont(titleFont());
    painter.drawText(titleRect(cell.rect, item), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter,
                     item.title);
    if (checkmark && checkmark(item))
        paintCheckmark(painter, QRectF(cell.rect.right() - 28, cell.rect.center().y() - 8, 16, 16),
                       Colors::defaultTintColor());
}

SelectableIconListViewController::SelectableIconListViewController() {
    m_iconCell.checkmark = [this](const SelectableItem& item) { return checkmark(item); };
}

void SelectableIconListViewController::viewDidLoad() {
    SelectableListViewController::viewDidLoad();
    // Hidden after the base has attached the presenter. The empty setSelectButtonHidden below
    // keeps a presenter from showing it again.
    selectButtonContainerView()->hide();
}

void SelectableIconListViewController::setTitle(const QString& title) {
    platform::ViewController::setTitle(title);
    // The title shows at the left of the bar only; the bar would otherwise repeat the controller's title
    // in its middle.
    navigationItem().setTitle(QStringLiteral(" "));
    showLeftTitle(title);
}

void SelectableIconListViewController::setSelectButtonHidden(bool) {}

// The base's close and done buttons arrive here by virtual call. The title is applied after the
// items are replaced, and is read from the platform controller because m_rawTitle is never set by
// this class's setTitle.
void SelectableIconListViewController::setLeftBarButtonItems(
    const std::vector<std::shared_ptr<platform::BarButtonItem>>& items) {
    navigationItem().setLeftBarButtonItems(items);
    const QString title = platform::ViewController::title();
    if (!title.isEmpty())
        setLeftTitle(navigationItem(), title);
}

} // namespace shelvara
