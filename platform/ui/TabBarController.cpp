/*
 * Shows one of several child controllers at a time, above a bar with a tab for each. m_selected
 * ties the controller list, the tabs and the shown page together, and is -1 once an empty list is
 * set. A click arrives through the bar's currentChanged signal and a choice by code through
 * setSelectedIndex; both run through select, which tells the delegate only of the former. Lists
 * and selections set before the view is loaded are kept, and installChildViews then fills the bar
 * and the page from them.
 */
#include "platform/ui/TabBarController.h"

#include "platform/ui/ContainerPages.h"

#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

namespace platform {

TabBarController::~TabBarController() {
    for (const auto& controller : m_controllers)
        releaseChild(controller);
}

QWidget* TabBarController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pages = new ContainerPages(view);
    m_tabBar = new QTabBar(view);
    m_tabBar->setVisible(!m_tabBarHidden);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_tabBar);
    // Each change of the current tab that gets through here counts as the user's, so code that
    // moves the tab itself has to block the bar's signals.
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) { select(index, true); });
    return view;
}

void TabBarController::installChildViews() {
    rebuildTabs();
    if (auto selected = selectedViewController())
        m_pages->show(selected->view());
}

QTabBar* TabBarController::tabBar() {
    loadViewIfNeeded();
    return m_tabBar;
}

void TabBarController::setTabBarHidden(bool hidden) {
    m_tabBarHidden = hidden;
    if (m_tabBar)
        m_tabBar->setVisible(!hidden);
}

void TabBarController::rebuildTabs() {
    if (!m_tabBar)
        return;
    // Removing and adding tabs changes the current one; unblocked, that would run select and
    // report a choice the user never made.
    QSignalBlocker blocker(m_tabBar);
    while (m_tabBar->count() > 0)
        m_tabBar->removeTab(0);
    for (const auto& controller : m_controllers) {
        const auto& item = controller->tabBarItem();
        QString title = item.title.isEmpty() ? controller->title() : item.title;
        // QTabBar takes a single & as a mnemonic mark, so "Cut & Paste" is passed as "Cut &&
        // Paste" to show as written.
        m_tabBar->addTab(item.image, title.replace(QLatin1Char('&'), QStringLiteral("&&")));
    }
    if (m_selected >= 0)
        m_tabBar->setCurrentIndex(m_selected);
}

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers) {
    const bool visible = appearance() == Appearance::appeared;
    auto old = selectedViewController();
    // The old list is released in full before the new one is adopted, so a controller in both ends
    // up adopted. Only views of controllers that leave the list are taken out of the pages.
    for (const auto& controller : m_controllers)
        releaseChild(controller);
    if (m_pages)
        for (const auto& controller : m_controllers)
            if (std::find(controllers.begin(), controllers.end(), controller) == controllers.end() &&
                controller->isViewLoaded())
                m_pages->release(controller->view());
    m_controllers = std::move(controllers);
    for (const auto& controller : m_controllers)
        adoptChild(controller);
    m_selected = m_controllers.empty() ? -1 : 0;
    rebuildTabs();
    auto now = selectedViewController();
    // If the first new controller was already the selected one, it stays on show and gets no
    // appearance calls.
    if (visible && old != now) {
        if (old)
            old->beginAppearanceTransition(false, false);
        if (now)
            now->beginAppearanceTransition(true, false);
    }
    if (m_pages && now)
        m_pages->show(now->view());
    if (visible && old != now) {
        if (old)
            old->endAppearanceTransition();
        if (now)
            now->endAppearanceTransition();
    }
}

void TabBarController::setSelectedIndex(int index) {
    select(index, false);
}

void TabBarController::select(int index, bool byUser) {
    if (index < 0 || index >= static_cast<int>(m_controllers.size()))
        return;
    auto old = selectedViewController();
    // A copy, so the controller outlives the delegate call below even if the delegate sets another
    // list.
    auto now = m_controllers[index];
    m_selected = index;
    if (m_tabBar && m_tabBar->currentIndex() != index) {
        QSignalBlocker blocker(m_tabBar);
        m_tabBar->setCurrentIndex(index);
    }
    if (old != now) {
        const bool visible = appearance() == Appearance::appeared;
        if (visible && old)
            old->beginAppearanceTransition(false, false);
        if (visible)
            now->beginAppearanceTransition(true, false);
        if (m_pages)
            m_pages->show(now->view());
        if (visible && old)
            old->endAppearanceTransition();
        if (visible)
            now->endAppearanceTransition();
    }
    if (byUser)
        if (auto delegate = m_delegate.lock())
            delegate->tabBarControllerDidSelect(*this, *now);
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
    if (m_selected < 0 || m_selected >= static_cast<int>(m_controllers.size()))
        return nullptr;
    return m_controllers[m_selected];
}

std::vector<std::shared_ptr<ViewController>> TabBarController::visibleChildren() const {
    if (auto selected = selectedViewController())
        return {selected};
    return {};
}

} // namespace platform
