/*
 * Runs a stored task unless a flag shared by the item's copies was set first; the flag is atomic,
 * so one thread may cancel while another performs.
 */
#include "platform/dispatch/DispatchWorkItem.h"

#include <atomic>

namespace platform {

struct DispatchWorkItem::State {
    std::function<void()> task;
    std::atomic<bool> cancelled{false};
};

DispatchWorkItem::DispatchWorkItem(std::function<void()> task) : m_state(std::make_shared<State>()) {
    m_state->task = std::move(task);
}

void DispatchWorkItem::perform() const {
    // Read once, before the start: a later cancel() does not stop a running task.
    if (!m_state->cancelled.load() && m_state->task)
        m_state->task();
}

void DispatchWorkItem::cancel() const { m_state->cancelled.store(true); }

bool DispatchWorkItem::isCancelled() const { return m_state->cancelled.load(); }

} // namespace platform
