#pragma once
// The Sorting role as presenters hold it: a weak forwarder to the coordinator (see WeakRole).

#include "app/search/Sorting.h"
#include "app/shell/flow/WeakRole.h"

namespace shelvara {

class WeakSorting : public WeakRole<Sorting> {
public:
    using WeakRole::WeakRole;

    void showSortPicker(const std::optional<Sort>& selected,
                        const std::shared_ptr<SortPresenterDelegate>& delegate) override {
        forward(&Sorting::showSortPicker, selected, delegate);
    }
    void dismissTopViewController() override { forward(&Sorting::dismissTopViewController); }
    void finish() override { forward(&Sorting::finish); }
};

} // namespace shelvara
