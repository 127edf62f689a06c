#pragma once
// The Tagging role as presenters hold it: a weak forwarder to the coordinator (see WeakRole).

#include "app/shell/flow/WeakRole.h"
#include "app/taxonomy/Tagging.h"

namespace shelvara {

class WeakTagging : public WeakRole<Tagging> {
public:
    using WeakRole::WeakRole;

    void finish() override { forward(&Tagging::finish); }
};

} // namespace shelvara
