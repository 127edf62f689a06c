/*
 * Turns the flows it is given into tabs and routes book links to a callback. Nothing is started in
 * the constructor: loading the view starts each flow that is present and takes its controller, in
 * a fixed order that decides the tab indexes. A link passes from URL to text to book id, and the
 * id goes to the opener set from outside.
 */
#include "app/shell/window/MainTabBarController.h"

#include "kit/model/BookLink.h"
#include "kit/model/Colors.h"

#include <QDebug>
#include <QPalette>
#include <QTabBar>

namespace shelvara {

MainTabBarController::MainTabBarController(std::shared_ptr<Coordinator> libraryCoordinator,
                                           std::shared_ptr<Coordinator> wishlistCoordinator,
                                           std::shared_ptr<Coordinator> statisticsCoordinator,
                                           std::shared_ptr<Coordinator> quoteListCoordinator,
                                           std::shared_ptr<Coordinator> profileCoordinator)
    : m_libraryCoordinator(std::move(libraryCoordinator)),
      m_wishlistCoordinator(std::move(wishlistCoordinator)),
      m_statisticsCoordinator(std::move(statisticsCoordinator)),
      m_quoteListCoordinator(std::move(quoteListCoordinator)),
      m_profileCoordinator(std::move(profileCoordinator)) {}

void MainTabBarController::viewDidLoad() {
    platform::TabBarController::viewDidLoad();
    QPalette palette = tabBar()->palette();
    palette.setColor(QPalette::Highlight, Colors::defaultTintColor());
    tabBar()->setPalette(palette);

    std::vector<std::shared_ptr<platform::ViewController>> controllers;
    for (const auto& coordinator :
         {m_libraryCoordinator, m_wishlistCoordinator, m_statisticsCoordinator, m_quoteListCoordinator}) {
        // A missing flow leaves no gap, so later tabs move down: without the wishlist, statistics
        // gets index 1 instead of 2. Callers that select by index depend on this order.
        if (!coordinator)
            continue;
        coordinator->start();
        controllers.push_back(coordinator->navigationController());
    }
    // Added last, so leaving it out does not change the indexes of the other tabs.
    if (m_profileCoordinator) {
        m_profileCoordinator->start();
        controllers.push_back(m_profileCoordinator->flowViewController());
    }
    setViewControllers(std::move(controllers));
}

std::shared_ptr<platform::ViewController> MainTabBarController::viewController() {
    return shared_from_this();
}

std::shared_ptr<MainTabBarController> MainTabBarController::mainTabBarController() const {
    // In a const method shared_from_this() gives a pointer to a const base, hence the downcast
    // followed by the removal of const.
    return std::const_pointer_cast<MainTabBarController>(
        std::static_pointer_cast<const MainTabBarController>(shared_from_this()));
}

void MainTabBarController::open(const QUrl& url) {
    open(url.toString(QUrl::FullyEncoded));
}

void MainTabBarController::open(const QString& link) {
    auto id = BookLink::bookId(link);
    if (!id) {
        qWarning().noquote() << "Shelvara: ignored the link" << link.left(200) << "-" << id.error().message();
        return;
    }
    // Without an opener a valid link is dropped silently.
    if (m_bookOpener)
        m_bookOpener(*id);
}

} // namespace shelvara
