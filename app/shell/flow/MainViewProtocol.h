#pragma once
// What every screen offers its presenter: whether it is on screen, its farewell when it leaves for good,
// a loading indicator, the sign of a save in progress and alerts. A class that adopts it is also a
// platform::ViewController; the defaults work through that controller.

#include "platform/ui/AlertAction.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace platform {
class ViewController;
}

namespace shelvara {

class MainViewProtocol {
public:
    virtual ~MainViewProtocol() = default;

    // True exactly when the view is loaded and shown in a window.
    virtual bool isVisible() const;
    // Lets go of the presenter and whatever else the screen holds; the screen is not shown again after it.
    virtual void tearDown() = 0;
    // Presents a new loading alert, then runs the completion.
    virtual void showLoading(std::function<void()> completion = {});
    // Dismisses what the screen presented, then runs the completion.
    virtual void hideLoading(std::function<void()> completion = {});
    // While a save waits on the library: the screen shows that it saves and takes no edit, no second Save
    // and no Close until setSaving(false) gives it back as it was.
    virtual void setSaving(bool saving);
    // An alert or action sheet with the buttons in the given order; a button runs its action when chosen.
    virtual void showAlert(const std::optional<QString>& title, const std::optional<QString>& message,
                           const std::vector<platform::AlertAction>& actions, platform::AlertStyle style);

protected:
    platform::ViewController* screenController() const;
};

} // namespace shelvara
