/*
 * Drives the tag, series, author and category pickers through their coordinators, screens and
 * repositories in a shown window, and checks what reaches the delegate, what is stored and whether
 * the flow leaves its opener. The fixture gives each test a new folder, factory and opener, and a
 * recording delegate. Further tests reach the same lists from the library, the settings and a
 * book's details. Much of the work finishes later, so the tests drain the main queue or poll with
 * a time-limited wait before they look at a result.
 */
#include "TaxonomyFixture.h"

#include "app/details/DetailCoordinator.h"
#include "app/details/DetailsViewController.h"
#include "app/details/NewBookDetailsPresenter.h"
#include "app/lists/ListCoordinator.h"
#include "app/lists/NavigateCoordinator.h"
#include "app/settings/SettingCoordinator.h"
#include "app/shell/books/BookListPresenterBase.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/startup/AppRepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "app/taxonomy/AuthorAddingCoordinator.h"
#include "app/taxonomy/AuthorListViewController.h"
#include "app/taxonomy/CategoryAddingCoordinator.h"
#include "app/taxonomy/InsertListViewController.h"
#include "app/taxonomy/InsertTableViewCell.h"
#include "app/taxonomy/SeriesAddingCoordinator.h"
#include "app/taxonomy/TagListPresenter.h"
#include "app/taxonomy/TagListViewController.h"
#include "app/taxonomy/TaggingCoordinator.h"
#include "platform/core/Localized.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace taxonomytest;
using platform::ViewController;

namespace {

// The flow that opens the pickers: a screen in a navigation controller shown in a window.
class OpenerCoordinator : public BaseCoordinator {
public:
    using BaseCoordinator::BaseCoordinator;
    // The weak pointer handed over as delegate exists once a shared pointer owns the object, so
    // this can't move into the constructor.
    void start() override {
        navigationController()->setDelegate(weak_from_this());
        navigationController()->pushViewController(ViewController::make<ViewController>(), false);
    }
};

// Records each result in order of arrival, one vector per kind. A result delivered twice shows up
// as two entries, and an empty selection can be told from no result at all.
class Delegates : public TaggingCoordinatorDelegate,
                  public SeriesAddingCoordinatorDelegate,
                  public AuthorAddingCoordinatorDelegate,
                  public CategoryAddingCoordinatorDelegate {
public:
    std::vector<QList<Tag>> tags;
    // An entry without a value means that a picker ended with no series chosen; an empty vector
    // means that no series was reported.
    std::vector<std::optional<Series>> series;
    std::vector<QList<Author>> authors;
    std::vector<QList<Category>> categories;
    void didSelectTags(const QList<Tag>& value) override { tags.push_back(value); }
    void didSelectSeries(const std::optional<Series>& value) override { series.push_back(value); }
    void didSelectAuthors(const QList<Author>& value) override { authors.push_back(value); }
    void didSelectCategories(const QList<Category>& value) override { categories.push_back(value); }
    // Counts deliveries, not selected items: one empty list handed over makes this 1.
    size_t results() const { return tags.size() + series.size() + authors.size() + categories.size(); }
};

// A factory whose tag repository can be made to fail.
class Factory : public AppRepositoryFactory {
public:
    using AppRepositoryFactory::AppRepositoryFactory;
    // Looked up on each call, so setting it halfway through a test changes what later calls get
    // and leaves repositories already handed out alone.
    std::shared_ptr<LocalTagRepository> tagsStandIn;
    std::shared_ptr<LocalTagRepository> localTagRepository() override {
        return tagsStandIn ? tagsStandIn : AppRepositoryFactory::localTagRepository();
    }
};

class PickerFlows : public ::testing::Test {
protected:
    // The group folder and the defaults file both lie in a folder made for this test, and both are
    // set up before the factory is built with them. The opener is started before the window takes
    // its navigation controller, so the window opens on a screen.
    void SetUp() override {
        const QString folder = testsupport::makeTempDir();
        qputenv("SHELVARA_GROUP_CONTAINER", (folder + QStringLiteral("/group")).toUtf8());
        defaults = std::make_unique<platform::UserDefaults>(folder + QStringLiteral("/defaults.json"));
        AppRepositoryFactory::Environment environment;
        environment.userDefaults = defaults.get();
        factory = std::make_shared<Factory>(environment);
        opener = std::make_shared<OpenerCoordinator>(ViewController::make<MainNavigationController>());
        opener->start();
        window.setRootViewController(opener->navigationController());
        window.resize(800, 600);
        window.show();
    }
    // Runs before the members are destroyed, so work still waiting in the main queue finds the
    // factory and the opener alive.
    void TearDown() override {
        window.hide();
        testsupport::drainMainQueue();
    }

    // The list screen on top of the picker's navigation controller, once it shows its rows.
    template <class Screen> std::shared_ptr<Screen> listOf(const std::shared_ptr<Coordinator>& picker) {
        // The cast gives null when another kind of screen is on top; that is recorded as a failure
        // and null is returned. The result of the wait for rows is not checked, so a list that
        // stays empty costs the full waiting time. Tests that expect an empty list cast the top
        // screen themselves.
        auto screen = std::dynamic_pointer_cast<Screen>(picker->navigationController()->topViewController());
        EXPECT_TRUE(screen);
        testsupport::waitUntil([&] { return screen && !screen->shownItems().isEmpty(); });
        testsupport::drainMainQueue();
        return screen;
    }
    // Turns an asynchronous store call into a blocking step: the caller's function starts the
    // write with the completion it is given, and the wait ends once that completion has set the
    // flag. The flag is atomic so that the completion may run on another thread. A failed ASSERT
    // here leaves this helper, not the test that called it.
    template <class T>
    void insert(const std::function<void(std::function<void(platform::Result<bool>)>)>& write) {
        std::atomic<bool> done{false};
        write([&](platform::Result<bool> result) {
            EXPECT_TRUE(result);
            done = true;
        });
        ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
    }
    void addTags(const QList<Tag>& tags) {
        insert<bool>([&](auto done) { factory->localTagRepository()->insert(tags, done); });
    }
    // A flow counts as closed when three things hold at once: the opener has no child
    // coordinators, its stack of child view controllers is empty, and the picker's sheet is no
    // longer presented. Gives false when the time runs out first.
    bool closed(const std::shared_ptr<Coordinator>& picker) {
        return testsupport::waitUntil([&] {
            return opener->childCoordinators().empty() && opener->childViewControllerStack().empty() &&
                   !picker->navigationController()->isPresented();
        });
    }

    // Members are destroyed from the last to the first: the window goes before the opener and the
    // factory, and the defaults go last, because the factory's environment was given a plain
    // pointer to them.
    std::unique_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<Factory> factory;
    std::shared_ptr<OpenerCoordinator> opener;
    std::shared_ptr<Delegates> delegates = std::make_shared<Delegates>();
    platform::Window window;
};

// The id T1 is repeated as text in the rename tests below, so it has to change there too.
const Tag fantasy(u"T1"_qs, u"Fantasy"_qs, QColor(40, 90, 200), 0);
const Tag crime(u"T2"_qs, u"Crime"_qs, QColor(200, 40, 40), 0);

} // namespace

TEST_F(PickerFlows, SaveHandsTheTagsToTheDelegateThenClosesTheSheet) {
    // Two tags are stored but one is preselected, so a picker that handed back the whole list
    // instead of the selection would be noticed.
    addTags({fantasy, crime});
    auto picker = TaggingCoordinator::startPicker(*opener, factory, {fantasy}, delegates);
    ASSERT_TRUE(testsupport::waitUntil([&] { return opener->childViewControllerStack().size() == 1; }));
    EXPECT_EQ(opener->childCoordinators().size(), 1u);
    EXPECT_TRUE(picker->navigationController()->isPresented());
    auto list = listOf<TagListViewController>(picker);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->saveBarButtonItem());
    list->saveDidTap();
    // Read without a wait: the delegate has to be called before the tap on Save returns, while the
    // sheet may close later.
    ASSERT_EQ(delegates->tags.size(), 1u);
    EXPECT_EQ(delegates->tags[0], QList<Tag>{fantasy}); // unchanged when nothing was touched
    EXPECT_TRUE(closed(picker));
    testsupport::drainMainQueue(); // the screen goes once the tap on Save has returned
    EXPECT_FALSE(list->presenter); // the screen let go of its presenter, and so of the flow
}

TEST_F(PickerFlows, ClosingTheSheetOrAStoreFailureEndsTheFlowWithoutAResult) {
    addTags({fantasy});
    auto picker = TaggingCoordinator::startPicker(*opener, factory, {}, delegates);
    ASSERT_TRUE(testsupport::waitUntil([&] { return opener->childViewControllerStack().size() == 1; }));
    auto list = listOf<TagListViewController>(picker);
    list->editDidTap();
    list->addDidTap(); // a name typed but never stored: the sheet goes before editing ends
    QCloseEvent close;
    // Delivers the close event before returning, the way a user closing the sheet's window would
    // trigger it.
    QCoreApplication::sendEvent(picker->navigationController()->sheetWindow(), &close);
    EXPECT_TRUE(closed(picker));

    // Answers this fetch with an error and inherits the rest. The second using line keeps the
    // other fetch overloads visible, which the override would otherwise hide.
    class FailingTags : public CoreDataTagRepository {
    public:
        using CoreDataTagRepository::CoreDataTagRepository;
        using CoreDataTagRepository::fetch;
        void fetch(Predicates, SortDescriptors, Filter, Sort, std::optional<int>, std::optional<int>,
                   Completion<QList<Tag>> completion) override {
            // The error arrives before fetch has returned, so the flow may end while it is still
            // being started. That is why the test below waits for the closed state and not for a
            // sheet to appear first.
            completion(platform::fail(platform::Error::generic(QStringLiteral("gone"))));
        }
    };
    // Set after the first picker has closed, so that one worked on the real repository.
    factory->tagsStandIn = std::make_shared<FailingTags>(std::make_shared<DataPersistorService>());
    auto failing = TaggingCoordinator::startPicker(*opener, factory, {fantasy}, delegates);
    EXPECT_TRUE(closed(failing));
    // Covers both pickers of this test: neither the closed sheet nor the failed fetch may deliver
    // so much as an empty list.
    EXPECT_EQ(delegates->results(), 0u);
    // Stays without a value until the fetch answers, which is what the wait looks for. A failed
    // fetch gives an empty list, and the comparison then fails.
    std::optional<QStringList> stored;
    factory->AppRepositoryFactory::localTagRepository()->fetch(
        std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
        [&](platform::Result<QList<Tag>> result) { stored = result ? names(*result) : QStringList(); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored.has_value(); }));
    EXPECT_EQ(*stored, QStringList{u"Fantasy"_qs}); // the row added in editing mode was never stored
}

TEST_F(PickerFlows, EachPickerHandsItsSelectionOn) {
    // Series: nothing chosen is a result too.
    auto series = SeriesAddingCoordinator::startPicker(*opener, factory, std::nullopt, delegates);
    // No series is stored, so waiting for rows would run to its limit; the screen is taken
    // directly.
    auto seriesList = std::dynamic_pointer_cast<InsertListViewController>(
        series->navigationController()->topViewController());
    ASSERT_TRUE(seriesList);
    testsupport::drainMainQueue();
    seriesList->saveDidTap();
    ASSERT_EQ(delegates->series.size(), 1u);
    EXPECT_FALSE(delegates->series[0]);
    EXPECT_TRUE(closed(series));

    // Categories: the book's two categories come back with their names.
    const QList<Category> bookCategories{Category(u"C1"_qs, u"Poetry"_qs), Category(u"C2"_qs, u"Travel"_qs)};
    // The test stores no categories, so the two rows come from the selection passed in.
    auto categories = CategoryAddingCoordinator::startPicker(*opener, factory, bookCategories, delegates);
    auto categoryList = listOf<InsertListViewController>(categories);
    EXPECT_EQ(names(categoryList->shownItems()), (QStringList{u"Poetry"_qs, u"Travel"_qs}));
    EXPECT_TRUE(categoryList->isShownSelected(categoryList->shownItems()[0]));
    categoryList->saveDidTap();
    ASSERT_EQ(delegates->categories.size(), 1u);
    EXPECT_EQ(names(delegates->categories[0]), (QStringList{u"Poetry"_qs, u"Travel"_qs}));
    EXPECT_TRUE(closed(categories));

    // Authors: Save stores the list first.
    const Author author(u"A1"_qs, u"Ursula"_qs, u"Le Guin"_qs);
    auto authors = AuthorAddingCoordinator::startPicker(*opener, factory, {author}, delegates);
    auto authorList = listOf<AuthorListViewController>(authors);
    authorList->saveDidTap();
    // Unlike the other three pickers this result needs a wait, because it follows the write to the
    // store.
    ASSERT_TRUE(testsupport::waitUntil([&] { return delegates->authors.size() == 1; }));
    EXPECT_EQ(delegates->authors[0], QList<Author>{author});
    EXPECT_TRUE(closed(authors));
    std::atomic<bool> stored{false};
    // The author was not in the store before, so finding it now shows that Save wrote it. A failed
    // fetch leaves the flag false and the wait below runs out.
    factory->localAuthorRepository()->fetch(
        std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
        [&](platform::Result<QList<Author>> result) { stored = result && result->contains(author); });
    EXPECT_TRUE(testsupport::waitUntil([&] { return stored.load(); }));
}

TEST_F(PickerFlows, LeavingTheListByBackEndsTheFlowOnceAndAPushOnTopDoesNot) {
    // The picker works on the opener's own navigation controller, under a screen already there.
    auto navigation = opener->navigationController();
    auto picker = std::make_shared<CategoryAddingCoordinator>(navigation, factory, QList<Category>(), true);
    // The test links both directions by hand: the picker needs its parent to report its end, and
    // the opener's child list is what the expectations below count.
    picker->setParentCoordinator(opener);
    opener->childCoordinators().push_back(picker);
    picker->start();
    testsupport::drainMainQueue();
    auto list = std::dynamic_pointer_cast<InsertListViewController>(navigation->topViewController());
    ASSERT_TRUE(list);
    // The stack is now the opener's screen, the list and one more screen. The first pop shows the
    // list again and the flow must go on; the second removes the list itself, and that ends the
    // flow.
    navigation->pushViewController(ViewController::make<ViewController>(), false);
    testsupport::drainMainQueue();
    EXPECT_EQ(opener->childCoordinators().size(), 1u);
    navigation->popViewController(false);
    testsupport::drainMainQueue();
    EXPECT_EQ(opener->childCoordinators().size(), 1u);
    navigation->popViewController(false);
    testsupport::drainMainQueue();
    EXPECT_TRUE(opener->childCoordinators().empty());
    // Were the ended picker still the delegate, later moves on the opener's navigation controller
    // would go to a flow that is over.
    EXPECT_FALSE(navigation->delegate().get() == picker.get());
    EXPECT_FALSE(list->presenter);
}

// No parent is set, so there is no child list to leave. The finish call after the result must add
// no second one, hence the exact count of 1.
TEST_F(PickerFlows, WithoutAParentTheResultStillReachesTheDelegate) {
    auto picker = std::make_shared<TaggingCoordinator>(ViewController::make<MainNavigationController>(),
                                                       factory, QList<Tag>{crime}, true);
    picker->setDelegate(delegates);
    picker->start();
    picker->tagListDidFinish({crime});
    picker->finish();
    ASSERT_EQ(delegates->tags.size(), 1u);
    EXPECT_EQ(delegates->tags[0], QList<Tag>{crime});
}

// The road of a bulk action: the library list opens the tag picker for three chosen books; the tag chosen
// there goes onto the three books; renaming the tag in the manager renames it on the books.
TEST_F(PickerFlows, TaggingThreeBooksFromTheLibraryThenRenamingTheTag) {
    addTags({fantasy});
    QList<Book> chosen;
    // B0, B1 and B2 are chosen; B3 is stored but left out, to show that the tag stays off other
    // books.
    for (int index = 0; index < 4; ++index) {
        Book book(std::optional<QString>(QStringLiteral("B%1").arg(index)), nullptr);
        book.title = QStringLiteral("Book %1").arg(index);
        book.state = BookState::library;
        insert<bool>([&](auto done) { factory->localBookRepository()->insert(book, true, done); });
        if (index < 3)
            chosen.append(book);
    }
    // The library has a navigation controller of its own, which replaces the opener's in the
    // window.
    auto library = std::make_shared<NavigateCoordinator>(ViewController::make<MainNavigationController>(),
                                                         factory, BookState::library, AppLinks::standard());
    library->start();
    window.setRootViewController(library->navigationController());
    testsupport::drainMainQueue();
    auto presenter = std::dynamic_pointer_cast<BookListPresenterBase>(library->rootScreen()->presenter);
    ASSERT_TRUE(presenter);
    // A first start may have opened the onboarding beside it: the picker is found by its kind.
    const auto openPicker = [&]() -> std::shared_ptr<TaggingCoordinator> {
        for (const auto& child : library->childCoordinators())
            if (auto tagging = std::dynamic_pointer_cast<TaggingCoordinator>(child))
                return tagging;
        return nullptr;
    };
    presenter->perform(EditAction::tags, chosen);
    auto picker = openPicker();
    ASSERT_TRUE(picker);
    auto list = listOf<TagListViewController>(picker);
    // One tag is stored, so the first row is Fantasy. The tap selects it, as nothing was
    // preselected.
    list->didTapRow(platform::IndexPath{0, 0});
    list->saveDidTap();
    // Reads a book's tags afresh from the store, so it can be polled. A missing book or a failed
    // fetch gives "(no book)", which can't pass for the empty list expected of B3.
    const auto tagsOf = [&](const QString& id) {
        std::optional<QStringList> tagNames;
        std::atomic<bool> done{false};
        factory->localBookRepository()->fetch(BookListRequest(BookListRequest::Books::withIds({id})),
                                              [&](platform::Result<QList<Book>> result) {
                                                  if (result && !result->isEmpty())
                                                      tagNames = names(result->first().tagList);
                                                  done = true;
                                              });
        testsupport::waitUntil([&] { return done.load(); });
        return tagNames.value_or(QStringList{u"(no book)"_qs});
    };
    // Polls the last of the three books, since the tags are written after Save; B0 and B3 are then
    // read once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return tagsOf(u"B2"_qs) == QStringList{u"Fantasy"_qs}; }));
    EXPECT_EQ(tagsOf(u"B0"_qs), QStringList{u"Fantasy"_qs});
    EXPECT_EQ(tagsOf(u"B3"_qs), QStringList());
    EXPECT_FALSE(openPicker());

    // The tag manager, as the settings build it: not selectable, no delegate.
    class Manager : public Tagging {
    public:
        void finish() override {}
    };
    auto manager =
        std::make_shared<TagListPresenter>(QList<Tag>(), false, factory->localTagRepository(),
                                           factory->feedbackService(), std::make_shared<Manager>());
    auto view = std::make_shared<FakeTagListView>();
    manager->attach(view);
    // The list has to be loaded before editing starts, so that T1 is there to be updated.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !view->reloads.empty(); }));
    manager->editingDidChange(true);
    // Keeping the id T1 makes this a rename and not a new tag. It is made between the two editing
    // calls, so leaving the editing mode is part of the path under test.
    manager->update(Tag(u"T1"_qs, u"Epic Fantasy"_qs, fantasy.color(), 0));
    manager->editingDidChange(false);
    // Checks the first and the last tagged book together, as the new name may reach them at
    // different moments.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return tagsOf(u"B0"_qs) == QStringList{u"Epic Fantasy"_qs} &&
               tagsOf(u"B2"_qs) == QStringList{u"Epic Fantasy"_qs};
    }));
    // The library was never made a child of the opener, so its screen is ended here by hand.
    library->rootScreen()->tearDown();
}

// The settings show the same lists as managers: no Save, nothing handed on, edits stored.
TEST_F(PickerFlows, TheSettingsShowTheListsAsManagers) {
    addTags({fantasy});
    auto settings =
        std::make_shared<SettingCoordinator>(ViewController::make<MainNavigationController>(), factory, false,
                                             AppLinks::standard(), defaults.get());
    settings->start();
    window.setRootViewController(settings->flowViewController());
    testsupport::drainMainQueue();

    // Each call replaces the detail screen, so it is checked before the next one. Series and
    // categories share a controller class, so the cast can't tell these two apart.
    settings->showSeries(false);
    EXPECT_TRUE(std::dynamic_pointer_cast<InsertListViewController>(settings->detailScreen()));
    settings->showAuthors(false);
    EXPECT_TRUE(std::dynamic_pointer_cast<AuthorListViewController>(settings->detailScreen()));
    settings->showCategories(false);
    EXPECT_TRUE(std::dynamic_pointer_cast<InsertListViewController>(settings->detailScreen()));
    settings->showTags(false);
    auto tags = std::dynamic_pointer_cast<TagListViewController>(settings->detailScreen());
    ASSERT_TRUE(tags);
    ASSERT_TRUE(testsupport::waitUntil([&] { return tags->shownItems().size() == 1; }));
    // The missing Save button is what sets the manager apart from the same screen opened as a
    // picker.
    EXPECT_FALSE(tags->saveBarButtonItem());
    window.resize(900, 560);
    testsupport::drainMainQueue();
    // Keeps a picture of the screen for a person to look at; whether it could be saved has no
    // effect on the test.
    window.grab().toImage().save(QDir(testsupport::outputDir()).filePath(u"taxonomy-settings-tags.png"_qs));
    tags->editDidTap();
    ASSERT_TRUE(tags->beginEditing(u"T1"_qs));
    // Selecting the old text first makes the insert replace it; otherwise "Epic" would be added to
    // "Fantasy".
    tags->liveCell()->insertTextField()->selectAll();
    tags->liveCell()->insertTextField()->insert(u"Epic"_qs);
    // The second tap on Edit leaves the editing mode and so takes over the typed text.
    tags->editDidTap();
    std::optional<QStringList> stored;
    // Each round starts a new fetch and waits for its answer, so the poll ends once the store
    // itself holds the new name. The inner wait also keeps the flag alive until the completion has
    // set it.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::atomic<bool> done{false};
        factory->localTagRepository()->fetch(std::nullopt, std::nullopt, {}, {}, std::nullopt, std::nullopt,
                                             [&](platform::Result<QList<Tag>> result) {
                                                 stored = result ? names(*result) : QStringList();
                                                 done = true;
                                             });
        testsupport::waitUntil([&] { return done.load(); });
        return stored == QStringList{u"Epic"_qs};
    }));
    settings->flowDidEnd();
    testsupport::drainMainQueue();
    EXPECT_FALSE(tags->presenter); // the manager let go of its presenter with the settings
}

// A book's details open the series picker for that book; a series made and chosen there is the book's once
// the details are saved.
TEST_F(PickerFlows, PuttingABookInANewSeriesFromItsDetails) {
    Book book(std::optional<QString>(u"B1"_qs), nullptr);
    book.title = u"The Fifth Season"_qs;
    book.state = BookState::library;
    insert<bool>([&](auto done) { factory->localBookRepository()->insert(book, true, done); });
    auto details = std::make_shared<DetailCoordinator>(ViewController::make<MainNavigationController>(),
                                                       factory, book, true);
    // Starting as a child of the opener presents the details; the screen and its presenter may
    // come later, so both are waited for before use.
    opener->startPresentedChild(details);
    ASSERT_TRUE(testsupport::waitUntil([&] { return details->screen() && details->screen()->presenter; }));
    auto presenter = std::dynamic_pointer_cast<NewBookDetailsPresenter>(details->screen()->presenter);
    ASSERT_TRUE(presenter);
    presenter->showSeries();
    ASSERT_EQ(details->childCoordinators().size(), 1u);
    auto picker = std::dynamic_pointer_cast<SeriesAddingCoordinator>(details->childCoordinators().front());
    ASSERT_TRUE(picker);
    // The store has no series yet, so the list is empty and is taken without waiting for rows.
    auto list = std::dynamic_pointer_cast<InsertListViewController>(
        picker->navigationController()->topViewController());
    ASSERT_TRUE(list);
    testsupport::drainMainQueue();
    list->addDidTap();
    // The new row's cell may be made later than the tap, and the text field can be used once that
    // cell exists.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->liveCell() != nullptr; }));
    list->liveCell()->insertTextField()->insert(u"The Broken Earth"_qs);
    list->editDidTap(); // the new series is stored
    ASSERT_EQ(list->shownItems().size(), 1);
    // Editing is over by now, so the tap selects the new series instead of opening it for a
    // rename.
    list->didTapRow({0, 0});
    list->saveDidTap();
    // The picker has to be gone from the details as soon as the tap on Save returns; no wait is
    // given here.
    EXPECT_TRUE(details->childCoordinators().empty());
    // At this point the series is in the presenter's edited copy of the book. Storing it takes the
    // dismiss action below.
    ASSERT_TRUE(presenter->updatedBook().series);
    EXPECT_EQ(presenter->updatedBook().series->name(), u"The Broken Earth"_qs);
    presenter->dismissAction(); // the changed book makes it a Save button
    EXPECT_TRUE(testsupport::waitUntil([&] {
        std::optional<QString> stored;
        std::atomic<bool> done{false};
        factory->localBookRepository()->fetch(BookListRequest(BookListRequest::Books::withIds({u"B1"_qs})),
                                              [&](platform::Result<QList<Book>> result) {
                                                  // A book without a series leaves the value unset, so
                                                  // the poll goes on until the saved book carries the
                                                  // name.
                                                  if (result && !result->isEmpty() && result->first().series)
                                                      stored = result->first().series->name();
                                                  done = true;
                                              });
        testsupport::waitUntil([&] { return done.load(); });
        return stored == u"The Broken Earth"_qs;
    }));
}

// Renaming an author or a category to a name another one has is refused, and the feedback service's error
// notice says so; the two entries stay as they were.
TEST_F(PickerFlows, ARenameToATakenNameIsRefusedWithTheErrorNotice) {
    QStringList notices;
    // Text and detail are joined by " | ", so one string per notice lets the checks below tell the
    // fixed text from the names.
    factory->setFeedbackNoticePresenter(
        [&notices](const QString& text, const QString& detail) { notices << text + u" | " + detail; });
    insert<bool>([&](auto done) {
        factory->localAuthorRepository()->insert(Author(u"A1"_qs, u"Ursula"_qs, u"Le Guin"_qs), done);
    });
    insert<bool>([&](auto done) {
        factory->localAuthorRepository()->insert(Author(u"A2"_qs, u"Octavia"_qs, u"Butler"_qs), done);
    });
    insert<bool>([&](auto done) {
        factory->localCategoryRepository()->insert(Category(u"C1"_qs, u"Poetry"_qs), done);
    });
    insert<bool>([&](auto done) {
        factory->localCategoryRepository()->insert(Category(u"C2"_qs, u"Prose"_qs), done);
    });
    // Looked up and not written out, so the checks hold in whatever language the strings are
    // loaded.
    const QString failure = platform::Localized::string(u"FeedbackFailureNotice"_qs);

    auto authors = AuthorAddingCoordinator::startPicker(*opener, factory, {}, delegates);
    auto authorList = listOf<AuthorListViewController>(authors);
    // The list puts the last name first and sorts by that: Butler leads although A2 was stored
    // second. The row tapped below depends on this order.
    ASSERT_EQ(names(authorList->shownItems()), (QStringList{u"Butler Octavia"_qs, u"Le Guin Ursula"_qs}));
    authorList->editDidTap();
    // In editing mode a tap opens a dialog for the author instead of selecting the row. Row 0 is
    // Octavia Butler.
    authorList->didTapRow({0, 0});
    auto edit = std::dynamic_pointer_cast<platform::AlertController>(authorList->presentedViewController());
    ASSERT_TRUE(edit);
    // The first field takes the first name and the second the last name; together they make the
    // name A1 already has.
    edit->textFields()[0]->setText(u"Ursula"_qs);
    edit->textFields()[1]->setText(u"Le Guin"_qs);
    edit->chooseAction(0);
    testsupport::drainMainQueue();
    // Stops the test if the notice is missing, since the next lines index into the list.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(failure + u" | ")) << notices[0].toStdString();
    // The notice writes the first name first, while the list shows the same author as "Le Guin
    // Ursula".
    EXPECT_TRUE(notices[0].contains(u"Ursula Le Guin"_qs)) << notices[0].toStdString();
    EXPECT_EQ(names(authorList->shownItems()), (QStringList{u"Butler Octavia"_qs, u"Le Guin Ursula"_qs}));

    // The author picker is still open; this one is a second child of the same opener, and its rows
    // are taken from its own navigation controller.
    auto categories = CategoryAddingCoordinator::startPicker(*opener, factory, {}, delegates);
    auto categoryList = listOf<InsertListViewController>(categories);
    ASSERT_EQ(names(categoryList->shownItems()), (QStringList{u"Poetry"_qs, u"Prose"_qs}));
    categoryList->editDidTap();
    // C2 is Prose; it is about to get the name of C1.
    ASSERT_TRUE(categoryList->beginEditing(u"C2"_qs));
    categoryList->liveCell()->insertTextField()->selectAll();
    categoryList->liveCell()->insertTextField()->insert(u"Poetry"_qs);
    categoryList->editDidTap();
    testsupport::drainMainQueue();
    // The list still holds the author's notice, so the refused category has to bring the count to
    // exactly 2.
    ASSERT_EQ(notices.size(), 2);
    EXPECT_TRUE(notices[1].startsWith(failure + u" | ")) << notices[1].toStdString();
    // This notice has to name both the category being renamed and the one that holds the name.
    EXPECT_TRUE(notices[1].contains(u"Poetry"_qs) && notices[1].contains(u"Prose"_qs))
        << notices[1].toStdString();
    // The refused text must also leave the screen: the row shows Prose again, not what was typed.
    EXPECT_EQ(names(categoryList->shownItems()), (QStringList{u"Poetry"_qs, u"Prose"_qs}));
}
