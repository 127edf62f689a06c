#pragma once
// How the shell, and each screen area, obtains the flows of the other screen areas without linking them:
// one factory per top-level flow (library, wishlist, statistics, quotes, settings), one for the book list
// of a reading status, series or tag chosen in the sidebar, the opening of a book by its identifier (the
// book link), and one per flow an area opens over its own (the details of a book, the book form, the
// pickers, ...). Each area installs its own factories (install<Area>Providers); the program installs
// every area's at start-up (install()), and a coordinator reaches them through installed(). A top-level
// member left empty falls back to an empty placeholder screen (or, for the book link, a lookup that logs
// the book found); an inner flow left empty opens nothing and says so in the log.

#include "app/shell/flow/Coordinator.h"
#include "app/shell/startup/AppLinks.h"
#include "kit/model/Book.h"
#include "kit/model/BookListType.h"
#include "kit/model/Filter.h"
#include "kit/model/Quote.h"
#include "kit/model/Sort.h"

#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace shelvara {

class AuthorAddingCoordinatorDelegate;
class CategoryAddingCoordinatorDelegate;
class FilteringCoordinatorDelegate;
class ImageEditingCoordinatorDelegate;
class ImageRecognizingCoordinatorDelegate;
class InsertCoordinatorDelegate;
class QuoteCoordinatorDelegate;
class RepositoryFactory;
class SelectContactPresenterDelegate;
class SeriesAddingCoordinatorDelegate;
class SortingCoordinatorDelegate;
class TaggingCoordinatorDelegate;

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

    // The flows an area opens over its own. Each answers the flow in a navigation controller of its own,
    // not started: the opener starts it (usually with Coordinator::startPresentedChild). A delegate is held
    // weakly by the flow it is handed to.
    using Flow = std::shared_ptr<Coordinator>;
    // The details of a book (showDismiss: with a close button).
    using Details = std::function<Flow(Factory, const Book& book, bool showDismiss)>;
    // The book form: a new book, or the book to modify (stored: whether it is in the store, else it is a
    // catalogue's book that the form stores new); the delegate hears of the saved book, or of the stored book
    // found deleted when the form saved.
    using BookForm = std::function<Flow(Factory, const std::optional<Book>& bookToModify, bool stored,
                                        std::weak_ptr<InsertCoordinatorDelegate> delegate)>;
    // The online search, with an optional initial text.
    using Search = std::function<Flow(Factory, const std::optional<QString>& text)>;
    // Adding books by their barcode.
    using Scan = std::function<Flow(Factory)>;
    // The sort rules of a list.
    using SortRules = std::function<Flow(const QList<Sort>& selectedSort,
                                         std::weak_ptr<SortingCoordinatorDelegate> delegate)>;
    // The filter of a list of the given type.
    using FilterFlow =
        std::function<Flow(Factory, const Filter& selectedFilter, const BookListType& bookListType,
                           std::weak_ptr<FilteringCoordinatorDelegate> delegate)>;
    // The pickers of a book's tags, series, authors and categories (selectable).
    using TagPicker = std::function<Flow(Factory, const QList<Tag>& selectedTags,
                                         std::weak_ptr<TaggingCoordinatorDelegate> delegate)>;
    using SeriesPicker = std::function<Flow(Factory, const std::optional<Series>& selectedSeries,
                                            std::weak_ptr<SeriesAddingCoordinatorDelegate> delegate)>;
    using AuthorPicker = std::function<Flow(Factory, const QList<Author>& selectedAuthors,
                                            std::weak_ptr<AuthorAddingCoordinatorDelegate> delegate)>;
    using CategoryPicker = std::function<Flow(Factory, const QList<Category>& selectedCategories,
                                              std::weak_ptr<CategoryAddingCoordinatorDelegate> delegate)>;
    // The quote editor for the quote, or for a new quote of the book (none: of no book yet).
    using QuoteEditor =
        std::function<Flow(Factory, const std::optional<Quote>& quote, const std::optional<Book>& book,
                           std::weak_ptr<QuoteCoordinatorDelegate> delegate)>;
    // The contact picker of a loan.
    using ContactPicker =
        std::function<Flow(Factory, std::weak_ptr<SelectContactPresenterDelegate> delegate)>;
    // Text recognition from a picture.
    using TextRecognition =
        std::function<Flow(Factory, std::weak_ptr<ImageRecognizingCoordinatorDelegate> delegate)>;
    // The cover editor on the picture; without one it asks for a picture first.
    using CoverEditor = std::function<Flow(const std::optional<QImage>& image,
                                           std::weak_ptr<ImageEditingCoordinatorDelegate> delegate)>;
    // The welcome sheet of a first start.
    using Welcome = std::function<Flow()>;
    // The managers of the settings: the name list of the kind with its presenter (selectable or not);
    // finish: what the manager calls when it gives up.
    enum class ManagerKind { tags, series, authors, categories };
    using Manager = std::function<std::shared_ptr<platform::ViewController>(
        ManagerKind kind, bool selectable, Factory, std::function<void()> finish)>;

    TopLevel library;
    TopLevel wishlist;
    TopLevel statistics;
    TopLevel quotes;
    Settings settings;
    BookList bookList;
    OpenBook openBook;

    Details details;
    BookForm bookForm;
    Search search;
    Scan scan;
    SortRules sort;
    FilterFlow filter;
    TagPicker tagPicker;
    SeriesPicker seriesPicker;
    AuthorPicker authorPicker;
    CategoryPicker categoryPicker;
    QuoteEditor quoteEditor;
    ContactPicker contactPicker;
    TextRecognition textRecognition;
    CoverEditor coverEditor;
    Welcome onboarding;
    // The lending flow, in the given navigation controller (the settings show it beside their list).
    TopLevel lending;
    Manager manager;

    // Every top-level member set to its placeholder; every inner flow to one that opens nothing.
    static ScreenProviders placeholders();
    // A copy with each empty member set to its placeholder.
    ScreenProviders completed() const;

    // The factories every coordinator opens other areas' flows through: what install() was last given,
    // completed; placeholders() until then. Main thread only.
    static const ScreenProviders& installed();
    static void install(const ScreenProviders& providers);

    // The placeholder of the book link: looks the book up and prints what it found.
    static void logBookLookup(const Factory& repositoryFactory, const QString& identifier);
};

} // namespace shelvara
