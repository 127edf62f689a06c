#pragma once
// A block of work that can be cancelled before it runs, for delayed calls that a later event makes moot
// (a search typed further, a screen closed). Copies share one cancellation state.

#include <functional>
#include <memory>

namespace platform {

class DispatchWorkItem {
public:
    explicit DispatchWorkItem(std::function<void()> task);

    // Runs the task unless the item was cancelled.
    void perform() const;
    void cancel() const;
    bool isCancelled() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform
