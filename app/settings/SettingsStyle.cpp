#include "app/settings/SettingsStyle.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

#include <QWidget>

namespace shelvara {

QWidget* makeGroupedBackgroundView() {
    auto* view = new QWidget;
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, settingsGroupedBackground());
    view->setPalette(palette);
    return view;
}

void sizeNavigationBarToFitLater(platform::ViewController& screen) {
    std::weak_ptr<platform::ViewController> weakScreen = screen.weak_from_this();
    platform::DispatchQueue::main().async([weakScreen] {
        if (auto screen = weakScreen.lock())
            if (auto navigation = screen->navigationController())
                navigation->navigationBar()->sizeToFit();
    });
}

} // namespace shelvara
