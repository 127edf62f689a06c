/*
 * Builds an unparented widget coloured through its palette; the caller takes it over.
 */
#include "app/settings/SettingsStyle.h"

#include <QWidget>

namespace shelvara {

QWidget* makeGroupedBackgroundView() {
    auto* view = new QWidget;
    // Without this a plain child widget does not paint its Window colour.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, settingsGroupedBackground());
    view->setPalette(palette);
    return view;
}

} // namespace shelvara
