#pragma once
// What a handler does after each successful write: tell the other programs of the group (the running
// application, the widgets) that the store changed, with this program's save name on the session bus.
// Handlers take the announcement as a function, so that tests can count it.

#include <functional>

namespace shelvara {

class IntentSaveAnnouncement {
public:
    using Announce = std::function<void()>;

    // Posts "com.quandrel.shelvara.extension-did-save" (the save name of an extension).
    static void post();
};

} // namespace shelvara
