#pragma once
// The search of a list screen that waits for the typing to pause: each change of the text plans one run
// (a newer change replaces it), which hands the field's trimmed text on as a search, or as a cancel when it
// is empty. Destroying it drops what is planned.

#include "platform/ui/Debouncer.h"

#include <QString>
#include <chrono>
#include <functional>

namespace platform {
class SearchBar;
}

namespace shelvara {

class DebouncedSearch {
public:
    struct Handlers {
        // The screen's search field, when it has one.
        std::function<platform::SearchBar*()> field;
        std::function<void(const QString& text)> search;
        std::function<void()> cancel;
    };

    DebouncedSearch(std::chrono::milliseconds delay, Handlers handlers);
    // The handlers of a screen with searchBar() and a presenter (which may be gone) that searches.
    template <class Screen> static Handlers handlersOf(Screen* screen) {
        return {[screen] { return screen->searchBar(); },
                [screen](const QString& text) {
                    if (screen->presenter)
                        screen->presenter->search(text);
                },
                [screen] {
                    if (screen->presenter)
                        screen->presenter->cancelSearch();
                }};
    }

    void textDidChange();
    // Runs at once.
    void run();
    // Drops the planned run.
    void cancel() { m_debouncer.cancel(); }

private:
    platform::Debouncer m_debouncer;
    Handlers m_handlers;
};

} // namespace shelvara
