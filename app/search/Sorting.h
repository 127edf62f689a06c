#pragma once
// What the sort editor and the single-rule picker ask of the sort flow: open the picker, close the sheet
// shown last, and end the flow.

#include "kit/model/Sort.h"

#include <memory>
#include <optional>

namespace shelvara {

class SortPresenterDelegate;

class Sorting {
public:
    virtual ~Sorting() = default;
    // The picker starts at the preselection (by title, ascending when absent); the delegate is held weakly.
    virtual void showSortPicker(const std::optional<Sort>& selected,
                                const std::shared_ptr<SortPresenterDelegate>& delegate) = 0;
    virtual void dismissTopViewController() = 0;
    virtual void finish() = 0;
};

} // namespace shelvara
