#pragma once
// The navigation controller of every tab and of every flow a coordinator presents: a plain navigation
// controller whose bar takes the application's tint colour.

#include "platform/ui/NavigationController.h"

namespace shelvara {

class MainNavigationController : public platform::NavigationController {
    Q_OBJECT
public:
    MainNavigationController() = default;

protected:
    void viewDidLoad() override;
};

} // namespace shelvara
