/*
 * Reads the field when the delayed run starts, not when the change came, so the latest text
 * counts.
 */
#include "app/shell/controls/DebouncedSearch.h"

#include "platform/ui/SearchBar.h"

namespace shelvara {

DebouncedSearch::DebouncedSearch(std::chrono::milliseconds delay, Handlers handlers)
    : m_debouncer(delay), m_handlers(std::move(handlers)) {}

void DebouncedSearch::textDidChange() {
    m_debouncer.schedule([this] { run(); });
}

void DebouncedSearch::run() {
    auto* bar = m_handlers.field();
    // Without a field the text is empty, which leads to cancel.
    const QString text = bar ? bar->trimmedText() : QString();
    if (text.isEmpty())
        m_handlers.cancel();
    else
        m_handlers.search(text);
}

} // namespace shelvara
