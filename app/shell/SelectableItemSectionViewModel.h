#pragma once
// One section of a pick list as a presenter hands it to the screen: which section, and its rows in order.

#include "app/shell/SelectableItem.h"

#include <vector>

namespace shelvara {

struct SelectableItemSectionViewModel {
    SelectableItemSection section = SelectableItemSection::section1;
    std::vector<SelectableItem> items;
};

} // namespace shelvara
