#pragma once
// The SeriesAdding role as presenters hold it: a weak forwarder to the coordinator (see WeakRole).

#include "app/shell/flow/WeakRole.h"
#include "app/taxonomy/SeriesAdding.h"

namespace shelvara {

class WeakSeriesAdding : public WeakRole<SeriesAdding> {
public:
    using WeakRole::WeakRole;

    void finish() override { forward(&SeriesAdding::finish); }
};

} // namespace shelvara
