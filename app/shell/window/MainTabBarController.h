#pragma once
// Holds the top-level flows (library, wishlist, statistics, quotes and, in the tab-bar arrangement, the
// settings) and shows one of them at a time; its tab bar stays hidden, the sidebar or the toolbar
// chooses. It starts the flows once, when its view first loads, and opens the book of a book link through
// the library flow.

#include "app/shell/flow/Coordinator.h"
#include "app/shell/flow/RootViewProtocol.h"
#include "platform/ui/TabBarController.h"

#include <QString>
#include <functional>

namespace shelvara {

class MainTabBarController : public platform::TabBarController, public RootViewProtocol {
    Q_OBJECT
public:
    // Opens a book by the identifier of a link.
    using BookOpener = std::function<void(const QString& bookId)>;

    MainTabBarController(std::shared_ptr<Coordinator> libraryCoordinator,
                         std::shared_ptr<Coordinator> wishlistCoordinator,
                         std::shared_ptr<Coordinator> statisticsCoordinator,
                         std::shared_ptr<Coordinator> quoteListCoordinator,
                         std::shared_ptr<Coordinator> profileCoordinator);

    const std::shared_ptr<Coordinator>& libraryCoordinator() const { return m_libraryCoordinator; }
    const std::shared_ptr<Coordinator>& wishlistCoordinator() const { return m_wishlistCoordinator; }
    const std::shared_ptr<Coordinator>& statisticsCoordinator() const { return m_statisticsCoordinator; }
    const std::shared_ptr<Coordinator>& quoteListCoordinator() const { return m_quoteListCoordinator; }
    const std::shared_ptr<Coordinator>& profileCoordinator() const { return m_profileCoordinator; }

    void setBookOpener(BookOpener opener) { m_bookOpener = std::move(opener); }

    // RootViewProtocol
    std::shared_ptr<platform::ViewController> viewController() override;
    std::shared_ptr<MainTabBarController> mainTabBarController() const override;
    void open(const QUrl& url) override;
    // The same for the link as text (the host is compared as written).
    void open(const QString& link);

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<Coordinator> m_libraryCoordinator;
    std::shared_ptr<Coordinator> m_wishlistCoordinator;
    std::shared_ptr<Coordinator> m_statisticsCoordinator;
    std::shared_ptr<Coordinator> m_quoteListCoordinator;
    std::shared_ptr<Coordinator> m_profileCoordinator;
    BookOpener m_bookOpener;
};

} // namespace shelvara
