#pragma once
// What the window's root controller answers, whichever arrangement was chosen at start-up: the controller
// to install in the window, the tab bar controller of the top-level screens, and the handling of a link
// that opened the application.

#include <QUrl>
#include <memory>

namespace platform {
class ViewController;
}

namespace shelvara {

class MainTabBarController;

class RootViewProtocol {
public:
    virtual ~RootViewProtocol() = default;

    virtual std::shared_ptr<platform::ViewController> viewController() = 0;
    virtual std::shared_ptr<MainTabBarController> mainTabBarController() const = 0;
    // Opens the book of a book link; any other link is ignored with a message.
    virtual void open(const QUrl& url) = 0;
};

} // namespace shelvara
