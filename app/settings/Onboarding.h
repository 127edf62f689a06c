#pragma once
// The onboarding sheet's role as its presenter sees it: the user is done with it.

namespace shelvara {

class Onboarding {
public:
    virtual ~Onboarding() = default;
    virtual void finish() = 0;
};

} // namespace shelvara
