#pragma once
// The row of the settings list: the shared icon row, drawn highlighted while it is the row whose screen
// shows beside the list.

#include "app/shell/controls/IconTableViewCell.h"

#include <functional>

namespace shelvara {

class SettingsIconCell : public IconTableViewCell {
public:
    // Whether the row of the item is the chosen one.
    std::function<bool(const IconCellItem&)> isChosen;

    void paint(QPainter& painter, const platform::CellContext& cell, const IconCellItem& item) const override;
    // Rows a little lower than the shared ones, so that the whole list fits a sheet of usual height.
    int heightForWidth(int width, const IconCellItem& item) const override;
};

} // namespace shelvara
