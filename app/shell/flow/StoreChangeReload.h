#pragma once
// How a screen's presenter follows changes of the library: when the book repository announces a change
// (booksDidUpdate), the presenter's content is fetched anew at once while its screen shows, and otherwise
// once, when the screen appears again. The presenter keeps one as its last member and calls
// reloadIfPending() when its screen appears.

#include "app/shell/flow/OnMain.h"
#include "kit/persistence/NotificationCenterName.h"
#include "platform/core/NotificationCenter.h"

#include <functional>
#include <memory>

namespace shelvara {

class StoreChangeReload {
public:
    using Visible = std::function<bool()>;
    using Reload = std::function<void()>;

    // Follows the centre's change notices for the owner (a presenter owned by a shared_ptr by the time a
    // notice arrives), whose screen is the view it holds weakly (a member of the owner). A notice arrives on
    // the thread that posted it; it reaches the presenter on the main queue, and not at all once the
    // presenter is gone. The view's visibility is read and reload runs there.
    template <class Owner, class View>
    void follow(platform::NotificationCenter& center, Owner& owner, const std::weak_ptr<View>& view,
                Reload reload) {
        follow(
            center, owner,
            [&view] {
                auto shown = view.lock();
                return shown && shown->isVisible();
            },
            std::move(reload));
    }
    // The same with the screen's visibility told by a function.
    template <class Owner>
    void follow(platform::NotificationCenter& center, Owner& owner, Visible visible, Reload reload) {
        m_visible = std::move(visible);
        m_reload = std::move(reload);
        m_observation = addObserver(center, NotificationCenterName::booksDidUpdate,
                                    [this, &owner](const platform::Notification&) {
                                        // The helper lives in the owner: alive as long as the owner is.
                                        onMain(owner.weak_from_this(), [this](auto&) { changed(); });
                                    });
    }

    // The library changed: reload now if the screen shows, else when it appears.
    void changed();
    // The screen appeared: runs the reload that a change while it was hidden asked for. Whether it did.
    bool reloadIfPending();
    // Whether a change waits for the screen to appear.
    bool pending() const { return m_pending; }

private:
    Visible m_visible;
    Reload m_reload;
    bool m_pending = false;
    // Last, so that it goes first: no notice reaches a helper being destroyed.
    platform::NotificationCenter::Token m_observation;
};

} // namespace shelvara
