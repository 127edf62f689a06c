/*
 * Tints the navigation bar's highlight and link colours when the view loads.
 */
#include "app/shell/window/MainNavigationController.h"

#include "kit/model/Colors.h"
#include "platform/ui/NavigationBar.h"

#include <QPalette>

namespace shelvara {

void MainNavigationController::viewDidLoad() {
    platform::NavigationController::viewDidLoad();
    auto* bar = navigationBar();
    // Works on a copy of the bar's palette, so its other colours stay.
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Highlight, Colors::defaultTintColor());
    palette.setColor(QPalette::Link, Colors::defaultTintColor());
    bar->setPalette(palette);
}

} // namespace shelvara
