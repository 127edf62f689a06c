/*
 * Builds the toolbar of the window and turns clicks on its switcher into tab changes. install()
 * walks the default identifiers, has a widget made for each and adds it to the toolbar. The
 * switcher's button ids double as tab indexes, so a click carries the index straight to the tab
 * bar controller. That controller is held weakly, and clicks do nothing once it is gone.
 */
#include "app/shell/window/MainToolbarDelegate.h"

#include "app/shell/window/MainTabBarController.h"
#include "platform/core/Localized.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>

namespace shelvara {

const QString MainToolbarDelegate::toolbarIdentifier = QStringLiteral("MainToolbar");
const QString MainToolbarDelegate::segmentedControlIdentifier =
    QStringLiteral("tolbaritem.identifier.segmentedControl");
const QString MainToolbarDelegate::addIdentifier = QStringLiteral("tolbaritem.identifier.add");
const QString MainToolbarDelegate::sortIdentifier = QStringLiteral("tolbaritem.identifier.sort");
const QString MainToolbarDelegate::filterIdentifier = QStringLiteral("tolbaritem.identifier.filter");
const QString MainToolbarDelegate::flexibleSpaceIdentifier =
    QStringLiteral("toolbaritem.identifier.flexibleSpace");

QStringList MainToolbarDelegate::defaultItemIdentifiers() const {
    // The space is listed twice on purpose: each mention yields its own expanding widget, and the
    // two share the spare width equally, which centres the switcher.
    return {flexibleSpaceIdentifier, segmentedControlIdentifier, flexibleSpaceIdentifier};
}

QStringList MainToolbarDelegate::allowedItemIdentifiers() const {
    return {flexibleSpaceIdentifier,    addIdentifier,          sortIdentifier, filterIdentifier,
            segmentedControlIdentifier, flexibleSpaceIdentifier};
}

QWidget* MainToolbarDelegate::itemForIdentifier(const QString& identifier, QWidget* parent) {
    if (identifier == segmentedControlIdentifier)
        return segmentedControlItem(parent);
    if (identifier == flexibleSpaceIdentifier) {
        auto* space = new QWidget(parent);
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return space;
    }
    // The add, sort and filter identifiers also end here although they are allowed; install()
    // skips an item without a widget.
    return nullptr;
}

QWidget* MainToolbarDelegate::segmentedControlItem(QWidget* parent) {
    auto* control = new QWidget(parent);
    control->setObjectName(segmentedControlIdentifier);
    auto* layout = new QHBoxLayout(control);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* group = new QButtonGroup(control);
    group->setObjectName(QStringLiteral("segmentedGroup"));
    group->setExclusive(true);
    // The order must match the tabs of the tab bar controller, since the position becomes the
    // index selected: "Library" is 0 and "Settings" is 4.
    const char* keys[] = {"Library", "Wishlist", "Statistics", "Quotes", "Settings"};
    int index = 0;
    for (const char* key : keys) {
        auto* button = new QToolButton(control);
        const QString title = platform::Localized::string(QLatin1String(key));
        button->setText(title);
        button->setAccessibleName(title);
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setMinimumWidth(84);
        group->addButton(button, index++);
        layout->addWidget(button);
    }
    // Checking a button from code does not emit idClicked, so building the switcher neither
    // changes the tab nor reports a screen as left.
    group->button(0)->setChecked(true);
    connect(group, &QButtonGroup::idClicked, this, &MainToolbarDelegate::groupSelectionChanged);
    return control;
}

void MainToolbarDelegate::groupSelectionChanged(int index) {
    auto tabBar = m_mainTabBarController.lock();
    if (!tabBar)
        return;
    // Compared before the selection changes, because afterwards the indexes would always agree.
    // Clicking the segment already shown also arrives here, and must not end the reads of a screen
    // that stays: with tab 2 shown, a click on 2 skips the callback and a click on 3 runs it.
    if (tabBar->selectedIndex() != index && m_screenLeft)
        m_screenLeft();
    tabBar->setSelectedIndex(index);
}

QToolBar* MainToolbarDelegate::install(QMainWindow& window) {
    auto* toolbar = new QToolBar(window.windowTitle(), &window);
    toolbar->setObjectName(toolbarIdentifier);
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    // With this action disabled and the context menu prevented below, the user has no menu entry
    // that hides the toolbar, and with it the switcher.
    toolbar->toggleViewAction()->setEnabled(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    for (const QString& identifier : defaultItemIdentifiers())
        if (QWidget* item = itemForIdentifier(identifier, toolbar))
            toolbar->addWidget(item);
    window.addToolBar(Qt::TopToolBarArea, toolbar);
    // The switcher is how the user moves between the screens: the window never gets too narrow to show it
    // whole (a toolbar would otherwise fold it away behind its overflow button).
    window.setMinimumWidth(std::max(window.minimumWidth(), toolbar->sizeHint().width()));
    return toolbar;
}

} // namespace shelvara
