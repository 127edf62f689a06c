#pragma once
// The coordinator of one book list (a reading status, a series, a tag) opened from the sidebar or, as a
// sheet with a dismiss button, from the statistics: puts the book collection screen with its presenter at
// the root of its navigation controller and opens the flows the list starts. It ends itself by reporting
// to its parent, when it has one.

#include "app/lists/BookListCoordinator.h"
#include "app/lists/Listing.h"
#include "app/shell/startup/AppLinks.h"
#include "kit/model/BookListType.h"

#include <memory>

namespace shelvara {

class RepositoryFactory;
class SearchableBookListCollectionViewController;

class ListCoordinator : public BookListCoordinator<Listing> {
public:
    ListCoordinator(bool showDismiss, BookListType bookListType, AppLinks links,
                    std::shared_ptr<RepositoryFactory> repositoryFactory,
                    std::shared_ptr<platform::NavigationController> navigationController);

    bool showDismiss() const { return m_showDismiss; }
    const BookListType& bookListType() const { return m_bookListType; }
    std::shared_ptr<SearchableBookListCollectionViewController> rootScreen() const { return m_screen.lock(); }

    void start() override;

    // Listing (the flows a list opens come from BookListCoordinator)
    void dismiss() override;

private:
    bool m_showDismiss;
    BookListType m_bookListType;
    AppLinks m_links;
    std::weak_ptr<SearchableBookListCollectionViewController> m_screen;
};

} // namespace shelvara
