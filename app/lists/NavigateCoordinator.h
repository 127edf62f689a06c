#pragma once
// The coordinator of the Library tab or the Wishlist tab: puts the book collection screen with its
// presenter at the root of the tab's navigation controller, gives the tab its item, opens the flows the
// list starts, and opens a book named by a link.

#include "app/lists/BookListCoordinator.h"
#include "app/lists/Navigating.h"
#include "app/shell/startup/AppLinks.h"
#include "kit/model/BookState.h"

#include <QString>
#include <memory>

namespace shelvara {

class RepositoryFactory;
class SearchableBookListCollectionViewController;

class NavigateCoordinator : public BookListCoordinator<Navigating> {
public:
    NavigateCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                        std::shared_ptr<RepositoryFactory> repositoryFactory, BookState bookState,
                        AppLinks links);

    BookState bookState() const { return m_bookState; }
    const AppLinks& links() const { return m_links; }
    // The list screen at the root of the tab, once started.
    std::shared_ptr<SearchableBookListCollectionViewController> rootScreen() const { return m_screen.lock(); }

    void start() override;
    // Opens the stored book one of whose identifiers (store, ISBN-10, ISBN-13, Google Books, Goodreads) is
    // the text; a text that names no book opens nothing.
    void showBook(const QString& id);

    // Navigating (the details, the pickers and the sort and filter flows come from BookListCoordinator)
    void search(const std::optional<QString>& text) override;
    void scan() override;
    void insert() override;
    void showOnboarding() override;
    void showSettings() override;

private:
    BookState m_bookState;
    AppLinks m_links;
    std::weak_ptr<SearchableBookListCollectionViewController> m_screen;
    // The settings sheet while it is open.
    std::weak_ptr<Coordinator> m_settings;
};

} // namespace shelvara
