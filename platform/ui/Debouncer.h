#pragma once
// A delayed, cancellable call on the main queue that a newer request replaces: schedule() cancels the
// pending call and plans the new one after the delay. Destroying the debouncer cancels what is pending.

#include "platform/dispatch/DispatchWorkItem.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class Debouncer {
public:
    explicit Debouncer(std::chrono::milliseconds delay) : m_delay(delay) {}
    ~Debouncer() { cancel(); }
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    void schedule(std::function<void()> work);
    void schedule(std::chrono::milliseconds delay, std::function<void()> work);
    void cancel();
    bool isPending() const;
    std::chrono::milliseconds delay() const { return m_delay; }

private:
    std::chrono::milliseconds m_delay;
    std::optional<DispatchWorkItem> m_pending;
    std::shared_ptr<bool> m_done;
};

} // namespace platform
