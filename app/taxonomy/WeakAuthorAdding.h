#pragma once
// The AuthorAdding role as presenters hold it: a weak forwarder to the coordinator (see WeakRole).

#include "app/shell/flow/WeakRole.h"
#include "app/taxonomy/AuthorAdding.h"

namespace shelvara {

class WeakAuthorAdding : public WeakRole<AuthorAdding> {
public:
    using WeakRole::WeakRole;

    void finish() override { forward(&AuthorAdding::finish); }
};

} // namespace shelvara
