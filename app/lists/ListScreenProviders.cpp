/*
 * Fills four slots of the screen providers with functions that make or drive the coordinators of
 * the book lists. Nothing is made at installation: the functions capture nothing and get the
 * navigation controller, factory and links when called. The two tabs share one coordinator class
 * and differ by the BookState passed, while bookList makes a ListCoordinator. The coordinators are
 * returned without being started.
 */
#include "app/lists/ListScreenProviders.h"

#include "app/lists/ListCoordinator.h"
#include "app/lists/NavigateCoordinator.h"
#include "app/shell/flow/ScreenProviders.h"

namespace shelvara {

void installListProviders(ScreenProviders& providers) {
    providers.library = [](ScreenProviders::Navigation navigation, ScreenProviders::Factory factory,
                           const AppLinks& links) -> std::shared_ptr<Coordinator> {
        return std::make_shared<NavigateCoordinator>(std::move(navigation), std::move(factory),
                                                     BookState::library, links);
    };
    providers.wishlist = [](ScreenProviders::Navigation navigation, ScreenProviders::Factory factory,
                            const AppLinks& links) -> std::shared_ptr<Coordinator> {
        return std::make_shared<NavigateCoordinator>(std::move(navigation), std::move(factory),
                                                     BookState::wishlist, links);
    };
    providers.bookList = [](bool showDismiss, const BookListType& listType, const AppLinks& links,
                            ScreenProviders::Factory factory,
                            ScreenProviders::Navigation navigation) -> std::shared_ptr<Coordinator> {
        return std::make_shared<ListCoordinator>(showDismiss, listType, links, std::move(factory),
                                                 std::move(navigation));
    };
    providers.openBook = [](const std::shared_ptr<Coordinator>& libraryCoordinator,
                            const ScreenProviders::Factory&, const QString& identifier) {
        // A null pointer or a coordinator of another class fails the cast, and the identifier is
        // then dropped silently. The wishlist tab's coordinator would pass, so the caller must
        // hand in the library's.
        if (auto library = std::dynamic_pointer_cast<NavigateCoordinator>(libraryCoordinator))
            library->showBook(identifier);
    };
}

} // namespace shelvara
