#pragma once
// Told by a navigation controller after it showed a new top screen: which screen is shown, which was on top
// before, and which screens left the stack with this change (popped by the user's back button or in code).

#include <memory>
#include <vector>

namespace platform {

class NavigationController;
class ViewController;

struct NavigationTransition {
    std::shared_ptr<ViewController> shown;
    // The screen that was on top before; it may still be on the stack (after a push).
    std::shared_ptr<ViewController> from;
    // Screens taken off the stack by this change, top first.
    std::vector<std::shared_ptr<ViewController>> popped;
    bool animated = false;
};

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    virtual void navigationControllerWillShow(NavigationController& navigationController,
                                              const NavigationTransition& transition) {
        (void)navigationController;
        (void)transition;
    }
    virtual void navigationControllerDidShow(NavigationController& navigationController,
                                             const NavigationTransition& transition) {
        (void)navigationController;
        (void)transition;
    }
};

} // namespace platform
