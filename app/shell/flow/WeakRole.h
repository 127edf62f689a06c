#pragma once
// The base of a flow's weak forwarder: the role of a coordinator as its presenters hold it. Each call
// reaches the coordinator while it exists and does nothing after (a call with an answer gives the fallback),
// so that the screens a flow made, which own the presenters, never keep the flow alive. A role's forwarder
// (WeakListing, WeakSetting, ...) derives from WeakRole<Role> and forwards each method of the role.

#include <memory>
#include <utility>

namespace shelvara {

template <class Role> class WeakRole : public Role {
public:
    explicit WeakRole(std::weak_ptr<Role> target) : m_target(std::move(target)) {}

protected:
    template <class... Params, class... Args> void forward(void (Role::*method)(Params...), Args&&... args) {
        if (auto target = m_target.lock())
            ((*target).*method)(std::forward<Args>(args)...);
    }
    template <class Result, class... Params, class... Args>
    Result forwardOr(Result fallback, Result (Role::*method)(Params...), Args&&... args) {
        if (auto target = m_target.lock())
            return ((*target).*method)(std::forward<Args>(args)...);
        return fallback;
    }

private:
    std::weak_ptr<Role> m_target;
};

} // namespace shelvara
