#include "app/settings/SettingsIconCell.h"

namespace shelvara {

void SettingsIconCell::paint(QPainter& painter, const platform::CellContext& cell,
                             const IconCellItem& item) const {
    platform::CellContext row = cell;
    if (isChosen && isChosen(item))
        row.highlighted = true;
    IconTableViewCell::paint(painter, row, item);
}

} // namespace shelvara
