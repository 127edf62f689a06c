/*
 * Runs the search, filter and sort screens with real view controllers in a window, over a stored
 * library and a local HTTP server that answers as the catalogue. App supplies the repository
 * factory and Host the navigation controller that a flow's coordinator works on. A test usually
 * stores books and routes answers first, then starts the coordinator and shows the host, and waits
 * for results, which arrive later. Flows are also checked from their parent's side: a finished
 * flow must have left its list of child coordinators. Along the way the tests save pictures of the
 * screens to the output directory.
 */
#include "SearchFixture.h"
#include "app/lists/NavigateCoordinator.h"
#include "app/search/AdvancedSearchPresenter.h"
#include "app/search/AdvancedSearchViewController.h"
#include "app/search/FilterPresenter.h"
#include "app/search/FilterViewController.h"
#include "app/search/FilteringCoordinator.h"
#include "app/search/GroupedAddListViewController.h"
#include "app/search/SearchCoordinator.h"
#include "app/search/SortCoordinator.h"
#include "app/shell/PickListTyping.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/controls/PlaceholderView.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/startup/AppRepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "kit/model/Preferences.h"
#include "kit/remote/RemoteSettings.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"

#include "app/shell/controls/PrimaryButton.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace searchtest;

namespace {

// The application's factory over the test library, its catalogue at the stand-in server.
struct App {
    Library library;
    // The factory's environment holds a plain pointer to these defaults, so they are declared
    // before the factory and destroyed after it.
    std::unique_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<AppRepositoryFactory> factory;

    // session: the network session of the catalogues (the program's own when none).
    explicit App(std::shared_ptr<platform::UrlSession> session = nullptr) {
        // The settings go to a file in a temporary directory, so the address set below does not
        // end up in the user's own settings.
        defaults =
            std::make_unique<platform::UserDefaults>(testsupport::makeTempDir() + u"/defaults.json"_qs);
        // Sends the catalogue's requests to the local server, where a test has routed the answers.
        defaults->set(RemoteSettings::googleBooksAddressKey, library.server.baseAddress());
        AppRepositoryFactory::Environment environment;
        environment.userDefaults = defaults.get();
        environment.dataPersistorService = library.service;
        environment.urlSession = std::move(session);
        factory = std::make_shared<AppRepositoryFactory>(environment);
    }
};

// A flow's navigation controller shown in a window of its own.
struct Host {
    // Declared before the navigation controller and so destroyed after it. A QWidget deletes its
    // children, and in the other order the navigation view would go while its controller may still
    // hold it.
    QWidget window;
    std::shared_ptr<platform::NavigationController> navigation =
        platform::ViewController::make<MainNavigationController>();

    explicit Host(QSize size = QSize(820, 600)) {
        window.resize(size);
        navigation->view()->setParent(&window);
        navigation->view()->resize(size);
    }
    // Begins and ends an appearance transition by hand, in that order, then empties the main queue
    // so that the work this queued has run before a test looks at the screen.
    void show() {
        window.show();
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        testsupport::drainMainQueue();
    }
    void save(const QString& name) {
        // Pending updates run first, so that the picture shows the current state. Only an empty
        // grab fails the test; the picture itself is for a person to look at.
        testsupport::drainMainQueue();
        const QImage image = window.grab().toImage();
        EXPECT_FALSE(image.isNull());
        image.save(QDir(testsupport::outputDir()).filePath(name));
    }
};

// Ends up with the children of a parent, as a tab's coordinator would.
class Parent : public BaseCoordinator {
public:
    // Has a navigation controller of its own, apart from the host's. Starting does nothing,
    // because the tests only use its list of children.
    Parent() : BaseCoordinator(platform::ViewController::make<MainNavigationController>()) {}
    void start() override {}
};

} // namespace

// The search text is given to the coordinator, so the results come without any typing. The first
// result is a book the library already holds and must end up marked as such.
TEST(SearchScreens, OnlineResults) {
    App app;
    Book stored = makeBook(u"S-1"_qs, u"Sea Glass"_qs, BookState::library);
    // The same number as result g1, while the identifiers S-1 and g1 differ, so the identifier
    // cannot be what links the two.
    stored.isbn13 = u"9780000000001"_qs;
    stored.authorList = {Author(u"W"_qs, u"Mara"_qs, u"Vell"_qs)};
    app.library.store({stored});
    // Routed before the flow starts, since the search goes out without a further step. The third
    // result has an empty ISBN and must be listed all the same.
    app.library.server.route("/books/v1/volumes", testsupport::StubResponse::json(volumes({
                                                      {u"g1"_qs, u"Sea Glass"_qs, u"9780000000001"_qs},
                                                      {u"g2"_qs, u"The Moor House"_qs, u"9780000000002"_qs},
                                                      {u"g3"_qs, u"Salt and Glass"_qs, u""_qs},
                                                  })));
    Host host;
    auto coordinator = std::make_shared<SearchCoordinator>(host.navigation, app.factory, u"glass"_qs);
    coordinator->start();
    host.show();
    auto screen = coordinator->rootScreen();
    ASSERT_TRUE(screen);
    // The results show first; the library's answer about which of them it holds follows.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The size is tested first, so front() is never called on an empty list.
        return screen->shownBooks().size() == 3 && screen->shownBooks().front().state == BookState::library;
    })) <<
        [&] {
            // Runs only when the wait has failed. The titles and state numbers tell missing
            // results from results that were never marked as held.
            std::string shown = std::to_string(screen->shownBooks().size()) + " shown:";
            for (const Book& book : screen->shownBooks())
                shown += " " + book.title.value_or(QString()).toStdString() + " (" +
                         std::to_string(int(book.state)) + ")";
            return shown;
        }();
    EXPECT_TRUE(screen->dismissBarButtonItem());
    EXPECT_TRUE(screen->advancedSearchBarButtonItem());
    host.save(u"search-results.png"_qs);
    screen->tearDown();
}

// Tests the form alone, with a fake coordinator and no library. It opens with a title and a
// language filled in and no author.
TEST(SearchScreens, AdvancedSearchForm) {
    auto coordinator = std::make_shared<FakeSearching>();
    auto screen = platform::ViewController::make<AdvancedSearchViewController>();
    // The weak delegate is empty, so a tapped search has no receiver here and only the
    // coordinator's calls can be checked.
    screen->presenter = std::make_shared<AdvancedSearchPresenter>(
        coordinator, std::make_shared<HapticFeedbackService>(true),
        AdvancedSearch{u"Sea Glass"_qs, std::nullopt, Language(u"en"_qs)},
        std::weak_ptr<AdvancedSearchPresenterDelegate>());
    Host host(QSize(520, 480));
    host.navigation->pushViewController(screen, false);
    host.show();
    EXPECT_EQ(screen->titleTextField()->text(), u"Sea Glass"_qs);
    EXPECT_FALSE(screen->languageTextField()->text().isEmpty());
    EXPECT_TRUE(host.navigation->isNavigationBarHidden());
    host.save(u"search-advanced.png"_qs);

    // The button follows the fields; the language field opens the picker instead of taking text.
    screen->showTitle(std::nullopt);
    screen->showLanguage(std::nullopt);
    // The author was empty from the start, so now all three fields are, and there is nothing to
    // search for.
    EXPECT_FALSE(screen->searchButton()->isEnabled());
    // A single space is enough to enable the button: this check does not trim the text.
    screen->showAuthor(u" "_qs);
    EXPECT_TRUE(screen->searchButton()->isEnabled());
    screen->languageFieldTouched();
    // The exact list shows that changing the fields above made no navigation call.
    EXPECT_EQ(coordinator->calls, QStringList{u"language"_qs});
    screen->searchDidTap();
    EXPECT_EQ(coordinator->calls.last(), u"dismissPresented"_qs);
    screen->tearDown();
}

// Runs the filter flow under a parent coordinator, from opening it to a reset that ends it.
TEST(SearchScreens, FilterScreenAndItsFlow) {
    App app;
    Book a = makeBook(u"A"_qs, u"Alpha"_qs);
    a.tagList = {Tag(u"T1"_qs, u"Summer"_qs, 0)};
    a.readStatus = ReadStatus::read;
    Book b = makeBook(u"B"_qs, u"Beta"_qs);
    app.library.store({a, b});
    Filter inForce;
    // With a tag already in force there is a count to show, which the wait for the info label
    // relies on.
    inForce.tagList = {Tag(u"T1"_qs, u"Summer"_qs, 0)};
    auto parent = std::make_shared<Parent>();
    Host host(QSize(480, 520));
    auto coordinator = std::make_shared<FilteringCoordinator>(host.navigation, app.factory, inForce,
                                                              BookListType::library());
    struct Delegate : FilteringCoordinatorDelegate {
        std::vector<Filter> applied;
        void didApplyFilter(const Filter& filter) override { applied.push_back(filter); }
    };
    auto delegate = std::make_shared<Delegate>();
    coordinator->delegate = delegate;
    coordinator->setParentCoordinator(parent);
    // The parent has to list the flow before it starts; otherwise the empty list checked at the
    // end would prove nothing.
    parent->childCoordinators().push_back(coordinator);
    coordinator->start();
    host.show();
    auto screen = coordinator->rootScreen();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !screen->infoLabel()->text().isEmpty(); }));
    // One row per criterion: tags, categories, authors, series and read status.
    EXPECT_EQ(screen->dataSource()->snapshot().numberOfItems(), 5);
    ASSERT_TRUE(screen->dismissBarButtonItem());
    EXPECT_EQ(screen->dismissBarButtonItem()->systemItem(), platform::BarButtonItem::SystemItem::close);
    EXPECT_FALSE(screen->resetBarButtonItem());
    // Choosing a read status shows Save and the reset button.
    screen->setSaveEnabled(true);
    screen->setResetVisible(true);
    host.save(u"search-filter.png"_qs);
    screen->setSaveEnabled(false);
    EXPECT_EQ(screen->dismissBarButtonItem()->systemItem(), platform::BarButtonItem::SystemItem::close);
    screen->setResetVisible(false);
    // Called twice on purpose: hiding a button that is already hidden must change nothing.
    screen->setResetVisible(false);
    EXPECT_FALSE(screen->resetBarButtonItem());

    // Reset reaches the list first, then the flow ends.
    screen->resetDidTap();
    // An empty filter arrives although a tag was in force. The delegate gets it before the flow
    // has left its parent.
    ASSERT_EQ(delegate->applied.size(), 1u);
    EXPECT_EQ(delegate->applied[0], Filter());
    EXPECT_TRUE(parent->childCoordinators().empty());
}

// Runs the sort editor as a flow under a parent: its rows, its columns, dragging within the list
// and closing the sheet.
TEST(SearchScreens, SortEditorAndItsFlow) {
    auto parent = std::make_shared<Parent>();
    Host host(QSize(820, 520));
    auto coordinator = std::make_shared<SortCoordinator>(
        host.navigation, QList<Sort>{Sort(SortType::byAuthor, Sort::orderedAscending), Sort(),
                                     Sort(SortType::byRating, Sort::orderedDescending)});
    coordinator->setParentCoordinator(parent);
    parent->childCoordinators().push_back(coordinator);
    coordinator->start();
    host.show();
    auto screen = coordinator->rootScreen();
    ASSERT_TRUE(screen);
    // A default Sort() is a rule like the others, so there are three rows.
    EXPECT_EQ(screen->dataSource()->snapshot().numberOfItems(), 3);
    // The host is 820 wide, which falls in the two-column range checked below.
    EXPECT_EQ(screen->collectionView()->columnCount(0), 2);
    EXPECT_TRUE(screen->saveButton());
    host.save(u"search-sort.png"_qs);

    // Columns by width and size class.
    using platform::SizeClass;
    // Checks both sides of the limit: 560 still gives one column, 561 gives two. The compact size
    // class gives one even at 1400.
    EXPECT_EQ(GroupedAddListViewController::columns(560, SizeClass::regular), 1);
    EXPECT_EQ(GroupedAddListViewController::columns(561, SizeClass::regular), 2);
    EXPECT_EQ(GroupedAddListViewController::columns(1400, SizeClass::regular), 3);
    EXPECT_EQ(GroupedAddListViewController::columns(1400, SizeClass::compact), 1);

    // Drops: rows of this list move; anything else is refused; below the last row means last.
    auto* data = screen->dragData({0, 0});
    ASSERT_TRUE(data);
    EXPECT_TRUE(screen->canHandleDrop(data));
    QMimeData foreign;
    foreign.setText(u"x"_qs);
    EXPECT_FALSE(screen->canHandleDrop(&foreign));
    EXPECT_EQ(screen->dropProposal(&foreign, std::nullopt), platform::DropOperation::forbidden);
    // The data stands for row 0, the author rule. With no target row it goes to the end: author,
    // default, rating becomes default, rating, author, which puts it at index 2.
    screen->performDrop(data, std::nullopt, platform::DropOperation::move);
    const auto* last = screen->dataSource()->itemIdentifier({0, 2});
    ASSERT_TRUE(last);
    EXPECT_EQ(last->description, Sort(SortType::byAuthor, Sort::orderedAscending).localizedString());
    delete data;

    // The reader closes the editor's sheet: the parent drops the flow.
    coordinator->presentationDidDismiss(*host.navigation);
    EXPECT_TRUE(parent->childCoordinators().empty());
}

// Takes one library screen through the search, filter and sort flows in turn. After each, the flow
// must have left the child list and the library must show the outcome without being reopened.
TEST(SearchScreens, TheLibraryOpensSearchFilterAndSortAndFollowsThem) {
    App app;
    // Titles run against identifiers (A is Beta, B is Alpha), so an order by title cannot be
    // mistaken for an order by identifier.
    Book a = makeBook(u"A"_qs, u"Beta"_qs);
    a.authorList = {Author(u"W1"_qs, u"Ann"_qs, u"Zed"_qs)};
    a.tagList = {Tag(u"T1"_qs, u"Summer"_qs, 0)};
    a.readStatus = ReadStatus::read;
    Book b = makeBook(u"B"_qs, u"Alpha"_qs);
    b.authorList = {Author(u"W1"_qs, u"Ann"_qs, u"Zed"_qs)};
    Book c = makeBook(u"C"_qs, u"Gamma"_qs);
    c.authorList = {Author(u"W2"_qs, u"Bo"_qs, u"Abel"_qs)};
    // Gamma shares Beta's tag but is not marked read, so the filter below must apply both
    // conditions to leave Beta alone.
    c.tagList = {Tag(u"T1"_qs, u"Summer"_qs, 0)};
    app.library.store({a, b, c});
    app.library.server.route("/books/v1/volumes", testsupport::StubResponse::json(volumes(
                                                      {{u"g9"_qs, u"Delta"_qs, u"9780000000009"_qs}})));

    Host host(QSize(900, 600));
    Preferences().setIsFirstLaunch(false); // the first start's onboarding sheet is not part of this flow
    auto library = std::make_shared<NavigateCoordinator>(host.navigation, app.factory, BookState::library,
                                                         AppLinks::standard());
    library->start();
    host.show();
    auto list = library->rootScreen();
    ASSERT_TRUE(list);
    // Reads the rows afresh at each call, so the wait conditions below see later changes.
    const auto titles = [&] {
        QStringList shown;
        for (const Book& book : list->shownBooks())
            shown << book.title.value_or(QString());
        return shown;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return titles().size() == 3; }));

    // Search online: a flow of its own, whose result goes into the library from its context menu.
    library->search(u"delta"_qs);
    ASSERT_EQ(library->childCoordinators().size(), 1u);
    // Child coordinators are kept as their base type; the cast gives null if some other flow was
    // opened.
    auto search = std::dynamic_pointer_cast<SearchCoordinator>(library->childCoordinators().front());
    ASSERT_TRUE(search);
    auto results = search->rootScreen();
    ASSERT_TRUE(results);
    // The test loads the view and reports its appearance itself, in that order, and does not rely
    // on the sheet having done so.
    results->loadViewIfNeeded();
    results->presenter->viewDidAppear();
    ASSERT_TRUE(testsupport::waitUntil([&] { return results->shownBooks().size() == 1; }));
    results->presenter->moveToLibrary(results->shownBooks().front());
    // Three stored books and the one just moved give 4. The library list picks up the change by
    // itself.
    ASSERT_TRUE(testsupport::waitUntil([&] { return titles().size() == 4; }));
    results->presenter->dismissDidTap();
    EXPECT_TRUE(library->childCoordinators().empty());

    // Filter by a tag and a read status through the filter flow.
    list->presenter->filterDidTap();
    ASSERT_EQ(library->childCoordinators().size(), 1u);
    auto filtering = std::dynamic_pointer_cast<FilteringCoordinator>(library->childCoordinators().front());
    ASSERT_TRUE(filtering);
    Filter filter;
    filter.tagList = {Tag(u"T1"_qs, u"Summer"_qs, 0)};
    filter.readStatus = ReadFilter::read;
    // Calls what the filter screen would call with its result. The flow leaves its parent within
    // the call, while the list narrows some time later and is waited for.
    filtering->didApply(filter);
    EXPECT_TRUE(library->childCoordinators().empty());
    // Beta and Gamma carry the tag, but only Beta was given the read status.
    ASSERT_TRUE(testsupport::waitUntil([&] { return titles() == QStringList{u"Beta"_qs}; }));
    // This reset belongs to the library list and opens no flow. All four books return, including
    // the one added from the search.
    list->presenter->resetDidTap();
    ASSERT_TRUE(testsupport::waitUntil([&] { return titles().size() == 4; }));

    // Sort by author, then title, through the sort flow.
    library->showSort({}, std::dynamic_pointer_cast<SortingCoordinatorDelegate>(list->presenter));
    // The filter flow has gone, so the first child is the sort flow. Its delegate is the list's
    // own presenter, passed in above, which is how the chosen sort gets back to the list.
    auto sorting = std::dynamic_pointer_cast<SortCoordinator>(library->childCoordinators().front());
    ASSERT_TRUE(sorting);
    sorting->didApply({Sort(SortType::byAuthor, Sort::orderedAscending), Sort()});
    EXPECT_TRUE(library->childCoordinators().empty());
    // Abel, then Zed's books by title, then the catalogue book's author (Mara Vell).
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The first rule puts Abel's Gamma first, then the catalogue's Delta, then the two books
        // by Zed. Those tie on the author, and the title rule puts Alpha before Beta.
        return titles() == QStringList{u"Gamma"_qs, u"Delta"_qs, u"Alpha"_qs, u"Beta"_qs};
    })) << titles().join(u", "_qs).toStdString();
    list->tearDown();
}

namespace {

// The search field of the pick list on top of the navigation controller, once the sheet is on screen; the
// sheet keeps its first size, and the keyboard starts in the field. Then keys typed on the list go to the
// field and narrow the rows (none chosen), Return chooses the first (where asked), and Esc empties the
// field and shows them all.
void expectSearchableAtFirstSize(platform::NavigationController& navigation, const QString& typed,
                                 qsizetype all, std::optional<qsizetype> matching, const QString& picture,
                                 bool returnChooses = true) {
    // Puts the picture's name on each failure, as the helper runs for several lists. A fatal
    // assertion here leaves only the helper; the calling test goes on.
    SCOPED_TRACE(picture.toStdString());
    // Lets queued presentation work run before the top screen and its sheet are looked up.
    testsupport::drainMainQueue();
    auto list = std::dynamic_pointer_cast<SelectableListViewController>(navigation.topViewController());
    ASSERT_TRUE(list);
    QWidget* sheet = navigation.sheetWindow();
    ASSERT_TRUE(sheet && sheet->isVisible());
    // The sheet has not been resized, so its first width must already exceed what the search field
    // needs.
    EXPECT_GT(navigation.navigationBar()->width(), SelectableListViewController::searchBarMinimumWidth);
    platform::SearchBar* bar = list->searchBar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    const auto rows = [&] { return qsizetype(list->dataSource()->snapshot().numberOfItems()); };
    EXPECT_EQ(rows(), all);
    QImage image = sheet->grab().toImage();
    image.save(QDir(testsupport::outputDir()).filePath(picture));
    // Has to come before the focus is moved to the table below, or the starting focus would be
    // lost.
    EXPECT_TRUE(testsupport::keyboardStartsInSearchField(navigation));

    // Counts the selected rows among those the list shows now, so rows hidden by a search are left
    // out.
    const auto chosen = [&] {
        qsizetype count = 0;
        for (const SelectableItem& item : list->dataSource()->snapshot().itemIdentifiers())
            count += list->presenter->isSelected(item);
        return count;
    };
    // Takes the focus away from the field, so that the typed text can only get there by being
    // passed on from the list.
    list->tableView()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(testsupport::typeKeys(typed));
    EXPECT_EQ(bar->text(), typed);
    EXPECT_TRUE(bar->textField()->hasFocus());
    // Without an exact number it is enough that the search leaves some rows and drops others.
    if (matching)
        EXPECT_EQ(rows(), *matching);
    else
        EXPECT_TRUE(rows() > 0 && rows() < all) << rows();
    EXPECT_EQ(chosen(), 0);
    QImage typing = sheet->grab().toImage();
    // Works on a copy, since replace changes the string in place: search-pick-tags.png becomes
    // search-pick-tags-typed.png.
    typing.save(
        QDir(testsupport::outputDir()).filePath(QString(picture).replace(u".png"_qs, u"-typed.png"_qs)));
    if (returnChooses) {
        ASSERT_TRUE(testsupport::typeKeys(u"{Return}"_qs));
        // Exactly one row is selected, although nothing was before Return.
        EXPECT_EQ(chosen(), 1);
    }
    ASSERT_TRUE(testsupport::typeKeys(u"{Esc}"_qs));
    EXPECT_TRUE(bar->text().isEmpty());
    EXPECT_EQ(rows(), all);
    EXPECT_TRUE(sheet->isVisible()); // Esc in the field gives up the search, not the sheet
}

} // namespace

// Opens each choice list of the filter flow, then the language picker of the advanced search, and
// puts them all through the same keyboard check.
TEST(SearchScreens, EveryPickListOpensWithItsSearchFieldAndEscEmptiesIt) {
    App app;
    Book a = makeBook(u"A"_qs, u"Alpha"_qs);
    a.authorList = {Author(u"W1"_qs, u"Ann"_qs, u"Zed"_qs), Author(u"W2"_qs, u"Bo"_qs, u"Abel"_qs)};
    a.tagList = {Tag(u"T1"_qs, u"Summer"_qs, 0), Tag(u"T2"_qs, u"Winter"_qs, 0)};
    a.categoryList = {Category(u"C1"_qs, u"Poetry"_qs), Category(u"C2"_qs, u"Travel"_qs)};
    app.library.store({a});
    Host host(QSize(900, 700));
    Preferences().setIsFirstLaunch(false);
    auto library = std::make_shared<NavigateCoordinator>(host.navigation, app.factory, BookState::library,
                                                         AppLinks::standard());
    library->start();
    host.show();
    auto list = library->rootScreen();
    ASSERT_TRUE(list);
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->shownBooks().size() == 1; }));

    // The filter's choice lists open in the filter's sheet.
    list->presenter->filterDidTap();
    ASSERT_EQ(library->childCoordinators().size(), 1u);
    auto filtering = std::dynamic_pointer_cast<FilteringCoordinator>(library->childCoordinators().front());
    ASSERT_TRUE(filtering && filtering->rootScreen());
    auto filter = std::dynamic_pointer_cast<FilterPresenter>(filtering->rootScreen()->presenter);
    ASSERT_TRUE(filter);
    // The choice lists open in the filter flow's own navigation controller, so the helper has to
    // look there and not at the host's.
    auto& navigation = *filtering->navigationController();
    // The values are passed in directly instead of being collected from the book. The empty second
    // list means nothing is ticked, which the helper's count of 0 relies on.
    filtering->showTagFilter({Tag(u"T1"_qs, u"Summer"_qs, 0), Tag(u"T2"_qs, u"Winter"_qs, 0)}, {}, filter);
    expectSearchableAtFirstSize(navigation, u"sum"_qs, 2, 1, u"search-pick-tags.png"_qs);
    // Leaves this list before the next one opens, so the next starts again from the filter screen.
    filtering->back();
    filtering->showCategoryFilter({Category(u"C1"_qs, u"Poetry"_qs), Category(u"C2"_qs, u"Travel"_qs)}, {},
                                  filter);
    expectSearchableAtFirstSize(navigation, u"trav"_qs, 2, 1, u"search-pick-categories.png"_qs);
    filtering->back();
    filtering->showAuthorFilter(
        {Author(u"W1"_qs, u"Ann"_qs, u"Zed"_qs), Author(u"W2"_qs, u"Bo"_qs, u"Abel"_qs)}, {}, filter);
    expectSearchableAtFirstSize(navigation, u"zed"_qs, 2, 1, u"search-pick-authors.png"_qs);
    filtering->back();
    filtering->showSeriesFilter({Series(u"S1"_qs, u"Dune"_qs), Series(u"S2"_qs, u"Earthsea"_qs)}, {}, filter);
    expectSearchableAtFirstSize(navigation, u"earth"_qs, 2, 1, u"search-pick-series.png"_qs);
    // Ends the flow while the series list is still open, and the parent must let go of it all the
    // same.
    filtering->didApply(Filter());
    EXPECT_TRUE(library->childCoordinators().empty());

    // The advanced search's language picker, a sheet over the form.
    library->search(std::nullopt);
    auto search = std::dynamic_pointer_cast<SearchCoordinator>(library->childCoordinators().front());
    ASSERT_TRUE(search);
    // Opens the form with nothing filled in and no delegate, as only its language field is of
    // interest here.
    search->showAdvancedSearch(std::nullopt, nullptr);
    testsupport::drainMainQueue();
    // The last entry of the stack is the controller presented last: the form here, and the
    // picker's navigation controller after the language field is touched.
    auto form =
        std::dynamic_pointer_cast<AdvancedSearchViewController>(search->childViewControllerStack().back());
    ASSERT_TRUE(form);
    form->languageFieldTouched();
    testsupport::drainMainQueue();
    auto languages =
        std::dynamic_pointer_cast<platform::NavigationController>(search->childViewControllerStack().back());
    ASSERT_TRUE(languages);
    auto picker = std::dynamic_pointer_cast<SelectableListViewController>(languages->topViewController());
    ASSERT_TRUE(picker);
    // The number of languages is read from the list rather than fixed in the test. Having more
    // than 10 makes sure that a search has something to narrow.
    const qsizetype offered = qsizetype(picker->dataSource()->snapshot().numberOfItems());
    ASSERT_GT(offered, 10);
    // (Return would choose the language and close the list.)
    expectSearchableAtFirstSize(*languages, u"Japan"_qs, offered, std::nullopt,
                                u"search-pick-language.png"_qs, false);
    // Two sheets lie on top of each other: the first call closes the picker, the second the form.
    search->dismissPresented();
    search->dismissPresented();
    search->rootScreen()->tearDown();
    list->tearDown();
}

// What the online search shows when the catalogue found nothing (its invitation to search) and when its
// request failed: refused, timed out or answered with an error status (that it cannot be reached, and why).
TEST(SearchScreens, AnUnreachableCatalogueIsNotReportedAsNothingFound) {
    using testsupport::StubResponse;
    using namespace std::chrono_literals;
    // One way a search can end without results. arrange prepares a new App before the flow starts,
    // and reason selects which message is expected.
    struct Case {
        const char* name;
        std::function<void(App&)> arrange;
        // Empty: the invitation to search stays; else a part of the reason in the unreachable message.
        QString reason;
    };
    const std::vector<Case> cases = {
        {"nothing-found",
         [](App& app) {
             // A valid answer that lists no books: the request succeeds, so no failure may be
             // reported.
             app.library.server.route("/books/v1/volumes",
                                      StubResponse::json(R"({"kind": "books#volumes", "totalItems": 0})"));
         },
         QString()},
        {"refused",
         [](App& app) {
             // Replaces the address App has set. This still takes effect, as the search flow
             // starts only afterwards.
             app.defaults->set(RemoteSettings::googleBooksAddressKey,
                               testsupport::StubHttpServer::refusingAddress());
         },
         u"refused"_qs},
        {"timed-out",
         [](App& app) {
             StubResponse slow = StubResponse::json("{}");
             // Far longer than the two seconds the session below allows, so the wait ends with the
             // session's timeout and not with an answer.
             slow.delay = 10min; // never answers while the test runs
             app.library.server.route("/books/v1/volumes", slow);
         },
         platform::Localized::string(u"CatalogueTimedOut"_qs)},
        {"error-status",
         [](App& app) { app.library.server.route("/books/v1/volumes", StubResponse::text(503)); }, u"503"_qs},
    };
    // Short enough to keep the test quick, long enough that any other answer comes first on a busy machine.
    platform::UrlSessionConfiguration impatient;
    impatient.maximumTimeout = 2s;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case has its own library, server, settings and session, so one case's address or
        // route cannot affect the next.
        App app(std::make_shared<platform::UrlSession>(impatient));
        test.arrange(app);
        Host host;
        auto coordinator = std::make_shared<SearchCoordinator>(host.navigation, app.factory, u"glass"_qs);
        coordinator->start();
        host.show();
        auto screen = coordinator->rootScreen();
        ASSERT_TRUE(screen);
        // Both conditions are needed: while a load is only scheduled its indicator is not shown
        // yet, and checking the indicator alone could end the wait too early.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return !screen->isLoadingScheduled() && !screen->isLoadingShown(); }));
        testsupport::drainMainQueue();
        // The placeholder fades in.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            // Visible is true from the start of the fade. Waiting for full opacity as well keeps a
            // half-faded placeholder out of the picture.
            return screen->placeholderContainerView()->isVisible() &&
                   SearchableBookListCollectionViewController::alpha(screen->placeholderContainerView()) == 1;
        }));
        EXPECT_TRUE(screen->shownBooks().empty());
        const QString shown = screen->placeholderView()->message().value_or(QString());
        if (test.reason.isEmpty()) {
            EXPECT_EQ(shown, platform::Localized::string(u"SearchBookPlaceholder"_qs));
        } else {
            // The message has a placeholder for the reason, so only the text before its % sign is
            // compared. With no % in the string, indexOf gives -1 and left(-1) returns the whole
            // text.
            const QString unreachable = platform::Localized::string(u"CatalogueUnreachable"_qs);
            EXPECT_TRUE(shown.startsWith(unreachable.left(unreachable.indexOf(u'%')))) << shown.toStdString();
            // Letter case is ignored, because the test only cares that the reason's wording
            // appears somewhere in the message.
            EXPECT_TRUE(shown.contains(test.reason, Qt::CaseInsensitive)) << shown.toStdString();
        }
        // One picture per case, for example search-outcome-refused.png.
        host.save(u"search-outcome-%1.png"_qs.arg(QLatin1String(test.name)));
        screen->tearDown();
    }
}
