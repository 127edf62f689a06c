#include "app/settings/SettingsIconCell.h"

namespace shelvara {

void SettingsIconCell::paint(QPainter& painter, const platform::CellContext& cell,
                             const IconCellItem& item) const {
    platform::CellContext row = cell;
    if (isChosen && isChosen(item))
        row.highlighted = true;
    IconTableViewCell::paint(painter, row, item);
}

int SettingsIconCell::heightForWidth(int width, const IconCellItem& item) const {
    // The shared row adds 16 points to the 40-point icon; 8 keep the icon clear of the separators.
    return IconTableViewCell::heightForWidth(width, item) - 8;
}

} // namespace shelvara
