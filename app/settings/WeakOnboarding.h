#pragma once
// The Onboarding role as presenters hold it: a weak forwarder to the coordinator (see WeakRole).

#include "app/settings/Onboarding.h"
#include "app/shell/flow/WeakRole.h"

namespace shelvara {

class WeakOnboarding : public WeakRole<Onboarding> {
public:
    using WeakRole::WeakRole;

    void finish() override { forward(&Onboarding::finish); }
};

} // namespace shelvara
