#pragma once
// The CategoryAdding role as presenters hold it: a weak forwarder to the coordinator (see WeakRole).

#include "app/shell/flow/WeakRole.h"
#include "app/taxonomy/CategoryAdding.h"

namespace shelvara {

class WeakCategoryAdding : public WeakRole<CategoryAdding> {
public:
    using WeakRole::WeakRole;

    void finish() override { forward(&CategoryAdding::finish); }
};

} // namespace shelvara
