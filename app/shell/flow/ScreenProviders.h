#pragma once
// How the shell obtains the flows of the other screen areas without linking them: one factory per
// top-level flow (library, wishlist, statistics, quotes, settings), one for the book list of a reading
// status, series or tag chosen in the sidebar, and the opening of a book by its identifier (the book
// link). The program installs the real ones at start-up; a member left empty falls back to an empty
// placeholder screen (or, for the book link, a lookup that logs the book found).

#include "app/shell/flow/Coordinator.h"
#include "app/shell/startup/AppLinks.h"
#include "kit/model/BookListType.h"

#include <QString>
#include <functional>
#include <memory>

namespace shelvara {

class RepositoryFactory;

struct ScreenProviders {
    using Navigation = std::shared_ptr<platform::NavigationController>;
    using Factory = std::shared_ptr<RepositoryFactory>;

    // A top-level flow in the given navigation controller. It is not started here: the tab bar controller
    // starts it when its view loads, and start() gives the navigation controller its tab item.
    using TopLevel = std::function<std::shared_ptr<Coordinator>(Navigation, Factory, const AppLinks&)>;
    // The settings flow; showDismiss: presented with a close button (true) or shown as a tab (false). Its
    // flowViewController() is what is presented or shown as the tab. When the user closes it, it reports
    // childDidFinish to its parent coordinator.
    using Settings =
        std::function<std::shared_ptr<Coordinator>(Navigation, Factory, bool showDismiss, const AppLinks&)>;
    // The list of a reading status, a series or a tag (BookListType toRead, reading, read, series, tag), in
    // the given navigation controller; not started (the caller starts it).
    using BookList = std::function<std::shared_ptr<Coordinator>(
        bool showDismiss, const BookListType& listType, const AppLinks&, Factory, Navigation)>;
    // Opens the stored book whose store identifier, ISBN-10, ISBN-13, Google Books or Goodreads identifier
    // is the text, over the library flow (the library coordinator made by `library`).
    using OpenBook = std::function<void(const std::shared_ptr<Coordinator>& libraryCoordinator,
                                        const Factory& repositoryFactory, const QString& identifier)>;

    TopLevel library;
    TopLevel wishlist;
    TopLevel statistics;
    TopLevel quotes;
    Settings settings;
    BookList bookList;
    OpenBook openBook;

    // Every member set to its placeholder.
    static ScreenProviders placeholders();
    // A copy with each empty member set to its placeholder.
    ScreenProviders completed() const;

    // The placeholder of the book link: looks the book up and prints what it found.
    static void logBookLookup(const Factory& repositoryFactory, const QString& identifier);
};

} // namespace shelvara
