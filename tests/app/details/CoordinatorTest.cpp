// The details flow: its sheet with the screen and presenter, the flows it opens as further sheets, outside
// addresses, its end; and the places that open a book: the library list, a book list of the sidebar and a
// book link. A change saved in the details shows in the list behind it.

#include "DetailsFixture.h"
#include "app/details/DetailCoordinator.h"
#include "app/details/DetailsViewController.h"
#include "app/details/EditProgressView.h"
#include "app/insert/BookInsertPresenter.h"
#include "app/insert/BookInsertViewController.h"
#include "app/insert/InsertCoordinator.h"
#include "app/lending/SelectContactCoordinator.h"
#include "app/lending/SelectContactPresenter.h"
#include "app/lists/ListCoordinator.h"
#include "app/lists/ListScreenProviders.h"
#include "app/lists/NavigateCoordinator.h"
#include "app/quotes/QuoteCoordinator.h"
#include "app/search/SearchCoordinator.h"
#include "app/shell/PickListTyping.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/controls/Animations.h"
#include "app/shell/controls/CustomSlider.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/controls/TagListView.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/window/MainNavigationController.h"
#include "app/taxonomy/EditableListViewController.h"
#include "app/taxonomy/SeriesAddingCoordinator.h"
#include "app/taxonomy/TaggingCoordinator.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/LocalContactRepository.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace detailstest;

namespace {

// A flow with one empty screen, to open the details from.
class Opener : public BaseCoordinator {
public:
    using BaseCoordinator::BaseCoordinator;
    // Pushes a bare controller, so the window has something on screen that the presented sheets
    // can stand over. SetUp calls this before it hands the navigation controller to the window.
    void start() override {
        navigationController()->pushViewController(platform::ViewController::make<platform::ViewController>(),
                                                   false);
    }
};

// Each test gets its own library, window and opener. Most tests present their flow as a child of
// the opener, whose list of children and stack of sheets then tell whether the flow is running or
// has ended. Tests that start from a list or a link put another navigation controller into the
// window and give the opener's back at the end.
class DetailsFlow : public ::testing::Test {
protected:
    // Animations are switched off through a static call, so the setting outlives the test and
    // TearDown has to turn it back on. With them off, a settle is enough for a sheet to count as
    // presented or gone.
    void SetUp() override {
        Animations::setEnabled(false);
        Preferences().setIsFirstLaunch(false); // the first start's onboarding sheet is not part of these flows
        opener->start();
        window.setRootViewController(opener->navigationController());
        window.resize(1000, 800);
        window.show();
        testsupport::drainMainQueue();
    }
    void TearDown() override {
        // The loop ends because childDidFinish takes the child off the list; the front is read
        // afresh on every pass. Flows that a test left open, such as the catalogue search, are
        // ended here.
        while (!opener->childCoordinators().empty())
            opener->childDidFinish(opener->childCoordinators().front());
        window.hide();
        // Work still queued by the ended flows runs here, while the library and the window they
        // refer to exist. The members are destroyed only after TearDown returns.
        settle();
        Animations::setEnabled(true);
    }

    // Presents the details on a navigation controller of their own, as a child of the opener, and
    // returns once the sheet has settled. The caller's pointer keeps the coordinator and its
    // controller alive after the flow has ended, so a test can still ask whether the sheet is
    // presented.
    std::shared_ptr<DetailCoordinator> openDetails(const Book& book) {
        auto details = std::make_shared<DetailCoordinator>(
            platform::ViewController::make<MainNavigationController>(), library.factory, book, true);
        // Addresses are recorded in place of being handed to a browser, and the answer true
        // reports them as opened. The opener is set before the flow starts, so no address can get
        // past it.
        details->setUrlOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
        opener->startPresentedChild(details);
        settle();
        return details;
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // opener with its flows goes before the window, and the window before the library whose
    // factory the flows were given.
    DetailsLibrary library;
    platform::Window window;
    std::shared_ptr<Opener> opener =
        std::make_shared<Opener>(platform::ViewController::make<MainNavigationController>());
    std::vector<QUrl> opened;
};

// Makes a book in the library state without storing it; tests that need a stored record pass it to
// addBook. The ISBN-13 is a fixed run of eleven digits plus the last two characters of the id, so
// "B01" ends in 01. Ids must therefore differ in their last two characters, or two books share one
// ISBN.
Book libraryBook(const QString& id, const QString& title) {
    Book book(id, nullptr);
    book.title = title;
    book.state = BookState::library;
    book.isbn13 = QStringLiteral("97800000000") + id.right(2);
    return book;
}

// The cast is to a reference, so a presenter of another type throws rather than giving null. The
// screen and its presenter must both exist: the screen lets go of the presenter when the flow
// ends, so this can't be called after that.
NewBookDetailsPresenter& presenterOf(const DetailCoordinator& details) {
    return dynamic_cast<NewBookDetailsPresenter&>(*details.screen()->presenter);
}

} // namespace

TEST_F(DetailsFlow, TheScreenOpensInASheetOfItsOwn) {
    auto details = openDetails(libraryBook(QStringLiteral("B01"), QStringLiteral("Dune")));
    // Held in a pointer of its own, so the screen can still be examined after the flow has ended
    // and its presenter is expected to be gone.
    auto screen = details->screen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(details->navigationController()->viewControllers().front(), screen);
    EXPECT_TRUE(details->navigationController()->isPresented());
    ASSERT_EQ(opener->childViewControllerStack().size(), 1u);
    EXPECT_EQ(opener->childViewControllerStack()[0], details->navigationController());
    ASSERT_TRUE(screen->presenter);
    EXPECT_EQ(screen->titleTextView()->text(), QStringLiteral("Dune"));
    EXPECT_TRUE(presenterOf(*details).showDismiss());

    // Closing (the mode of an unchanged book) ends the flow and takes the sheet down.
    presenterOf(*details).dismissAction();
    settle();
    EXPECT_TRUE(opener->childCoordinators().empty());
    EXPECT_FALSE(details->navigationController()->isPresented());
    EXPECT_FALSE(screen->presenter) << "the screen let go of its presenter";
}

// A change is made but not saved, then the sheet's window is closed the way the window system
// would do it. The flow has to end as it does with the close button, and the stored book has to
// stay as it was.
TEST_F(DetailsFlow, ClosingTheSheetDropsTheEdits) {
    Book book = libraryBook(QStringLiteral("B01"), QStringLiteral("Dune"));
    // The book is stored first, so there is a record to compare with at the end; the last check
    // dereferences it.
    library.addBook(book);
    auto details = openDetails(book);
    presenterOf(*details).personalCommentDidChange(QStringLiteral("never stored"));
    QCloseEvent close;
    // sendEvent delivers the close event before it returns, so the event can live on the stack.
    // The settle that follows runs whatever the closing has queued.
    QCoreApplication::sendEvent(details->navigationController()->sheetWindow(), &close);
    settle();
    EXPECT_TRUE(opener->childCoordinators().empty());
    EXPECT_FALSE(library.stored(QStringLiteral("B01"))->personalComment);
}

// An address needs a web scheme and a host to be passed on. QUrl turns the scheme to lower case
// when it parses, so the row in capitals counts as a web address. The row with a scheme and
// nothing after it has no host, and the empty row has neither part; both must be dropped without a
// call.
TEST_F(DetailsFlow, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool opened;
    };
    auto details = openDetails(libraryBook(QStringLiteral("B01"), QStringLiteral("Dune")));
    for (const Case& test : std::vector<Case>{{"https://books.google.com/books?id=1", true},
                                              {"http://www.goodreads.com/book/show/1", true},
                                              {"HTTPS://example.org/", true},
                                              {"file:///etc/passwd", false},
                                              {"javascript:alert(1)", false},
                                              {"shelvara://book?id=1", false},
                                              {"https://", false},
                                              {"", false}}) {
        SCOPED_TRACE(test.url);
        // Emptied for each row, so the count of 1 or 0 below belongs to this address alone.
        opened.clear();
        details->open(QUrl(QString::fromLatin1(test.url)));
        EXPECT_EQ(opened.size(), test.opened ? 1u : 0u);
    }
}

// One details flow opens four other flows in turn and then a second details flow. Each must be its
// only child while open and be gone before the next one starts.
TEST_F(DetailsFlow, FlowsOpenAsSheetsOverTheDetails) {
    Book book = libraryBook(QStringLiteral("B01"), QStringLiteral("Dune"));
    Book other = libraryBook(QStringLiteral("B02"), QStringLiteral("Dune Messiah"));
    auto details = openDetails(book);
    auto presenter = std::dynamic_pointer_cast<NewBookDetailsPresenter>(details->screen()->presenter);

    // The book form, the tag and series pickers and the quote editor open as sheets; closing returns here.
    using Flow = std::shared_ptr<Coordinator>;
    // Each pair holds the call that opens a flow and a check of the coordinator's type. The first
    // set of lambdas captures by reference, so the book, the details and the presenter have to
    // outlive the loop.
    const std::vector<std::pair<std::function<void()>, std::function<bool(const Flow&)>>> openers = {
        {[&] { details->edit(book, presenter); },
         [](const Flow& flow) { return bool(std::dynamic_pointer_cast<InsertCoordinator>(flow)); }},
        {[&] { details->showTags({}, presenter); },
         [](const Flow& flow) { return bool(std::dynamic_pointer_cast<TaggingCoordinator>(flow)); }},
        {[&] { details->showSeries(std::nullopt, presenter); },
         [](const Flow& flow) { return bool(std::dynamic_pointer_cast<SeriesAddingCoordinator>(flow)); }},
        {[&] { details->showQuote(std::nullopt, presenter); },
         [](const Flow& flow) { return bool(std::dynamic_pointer_cast<QuoteCoordinator>(flow)); }},
    };
    for (const auto& [open, isExpected] : openers) {
        open();
        settle();
        ASSERT_EQ(details->childCoordinators().size(), 1u);
        // A copy of the pointer, since childDidFinish below takes the child off the list that
        // front() refers to.
        auto child = details->childCoordinators().front();
        ASSERT_TRUE(isExpected(child));
        EXPECT_TRUE(child->navigationController()->isPresented());
        ASSERT_EQ(details->childViewControllerStack().size(), 1u);
        // Taking down the sheet and ending the flow are two steps. This one empties the stack of
        // sheets; the coordinator is dropped by childDidFinish after it. Without the second step
        // the next round would find two children where it asserts one.
        details->dismissLastPresented();
        EXPECT_TRUE(details->childViewControllerStack().empty());
        details->childDidFinish(child);
    }

    // Another book of the series opens its own details flow; ending it returns to the first screen.
    details->showBook(other);
    settle();
    ASSERT_EQ(details->childCoordinators().size(), 1u);
    auto second = std::dynamic_pointer_cast<DetailCoordinator>(details->childCoordinators().front());
    ASSERT_TRUE(second);
    // The second book was not added to the library in this test, so its details have to open on
    // the book that was handed over.
    EXPECT_EQ(second->screen()->titleTextView()->text(), QStringLiteral("Dune Messiah"));
    // The second flow ends itself here, in contrast to the loop above, where the test told the
    // parent. The parent must drop it and keep its own sheet and title.
    second->finish();
    settle();
    EXPECT_TRUE(details->childCoordinators().empty());
    EXPECT_TRUE(details->navigationController()->isPresented());
    EXPECT_EQ(details->screen()->titleTextView()->text(), QStringLiteral("Dune"));
}

TEST_F(DetailsFlow, ABookOfTheSeriesStripOpensAsStored) {
    // The strip's books carry only what their covers show; the details open on the whole stored book.
    Book other = libraryBook(QStringLiteral("B02"), QStringLiteral("Dune Messiah"));
    other.authorList = {Author(QStringLiteral("A1"), QStringLiteral("Frank"), QStringLiteral("Herbert"))};
    other.publisher = QStringLiteral("Putnam");
    library.addBook(other);
    auto details = openDetails(libraryBook(QStringLiteral("B01"), QStringLiteral("Dune")));

    // The cover carries an id and a title and leaves its other values empty. The id is what leads
    // to the stored record.
    details->showBook(Book::cover(QStringLiteral("B02"), QStringLiteral("Dune Messiah"), std::nullopt,
                                  std::nullopt, nullptr));
    settle();
    ASSERT_EQ(details->childCoordinators().size(), 1u);
    auto second = std::dynamic_pointer_cast<DetailCoordinator>(details->childCoordinators().front());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->screen()->titleTextView()->text(), QStringLiteral("Dune Messiah"));
    // The cover names no author, so "Herbert" can appear here only if the book was read from the
    // library. The title alone would prove nothing, as both books have the same one.
    EXPECT_TRUE(second->screen()->authorsTextView()->text().contains(QStringLiteral("Herbert")));
}

// A contact is stored, the loan button opens the picker, and a choice there goes back to the
// details as an unsaved change. The steps wait for one another because both storing and loading
// the contacts report back later.
TEST_F(DetailsFlow, LendingPicksTheContactAndTheScreenShowsTheLoan) {
    auto contacts = library.factory->localContactRepository();
    // Atomic, so the result may arrive on another thread than the one that waits. The callback
    // refers to this local, and the wait below keeps the function from going on before it has run.
    std::atomic<bool> stored{false};
    contacts->insert(Contact(QStringLiteral("k1"), QStringLiteral("Ada"), QStringLiteral("Lovelace"), 0),
                     [&](platform::Result<bool> result) { stored = result.has_value(); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored.load(); }));
    Book book = libraryBook(QStringLiteral("B01"), QStringLiteral("Dune"));
    library.addBook(book);
    auto details = openDetails(book);

    details->screen()->loanDidTap();
    settle();
    ASSERT_EQ(details->childCoordinators().size(), 1u);
    auto picker = std::dynamic_pointer_cast<SelectContactCoordinator>(details->childCoordinators().front());
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->navigationController()->isPresented());
    auto pickerPresenter = std::dynamic_pointer_cast<SelectContactPresenter>(picker->rootScreen()->presenter);
    ASSERT_TRUE(pickerPresenter);
    // The picker loads its contacts after it opens, so an entry can be taken from it only once the
    // list is no longer empty.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !pickerPresenter->allContacts().isEmpty(); }));
    const Contact ada = pickerPresenter->allContacts().front();
    // Builds the entry as a row of the list would hand it over: the id and the name to show, and
    // the contact itself as the last value.
    pickerPresenter->didSelect(SelectableItem{ada.id(), ada.completeName(), std::nullopt, std::nullopt, ada});
    settle();
    // The picker closed; the loan shows and waits for the save.
    EXPECT_TRUE(details->childCoordinators().empty());
    EXPECT_FALSE(picker->navigationController()->isPresented());
    // Only the first line of the label is compared. With "Ada Lovelace" followed by a line break
    // and more text, section gives "Ada Lovelace", so the rest of the label can change without
    // breaking the test.
    EXPECT_EQ(details->screen()->lendLabel()->text().section(QLatin1Char('\n'), 0, 0),
              QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(presenterOf(*details).dismissButtonMode(), DetailsDismissButtonMode::save);
    // The stored book still has no loan, which together with the save mode above shows that the
    // choice lives in the presenter until the user saves.
    EXPECT_FALSE(library.stored(QStringLiteral("B01"))->loaned);
}

// The library tab opens a book's details; a change saved there shows in the list without a restart.
TEST_F(DetailsFlow, TheLibraryOpensDetailsAndFollowsTheirChanges) {
    library.addBook(libraryBook(QStringLiteral("B01"), QStringLiteral("Dune")));
    library.addBook(libraryBook(QStringLiteral("B02"), QStringLiteral("Emma")));
    // This flow runs on its own navigation controller, not on the opener's. It becomes the
    // window's root for the test, and the opener's is put back on the last line, before the local
    // one goes out of scope.
    auto navigation = platform::ViewController::make<MainNavigationController>();
    auto libraryFlow =
        std::make_shared<NavigateCoordinator>(navigation, library.factory, BookState::library, AppLinks());
    libraryFlow->start();
    window.setRootViewController(navigation);
    settle();
    auto list = libraryFlow->rootScreen();
    // The list fills after the flow has started. Without the wait, front() below could be called
    // on an empty list.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->shownBooks().size() == 2; }));

    list->presenter->didSelect(list->shownBooks().front());
    settle();
    ASSERT_EQ(libraryFlow->childCoordinators().size(), 1u);
    auto details = std::dynamic_pointer_cast<DetailCoordinator>(libraryFlow->childCoordinators().front());
    ASSERT_TRUE(details);
    EXPECT_EQ(details->book().id, QStringLiteral("B01"));

    // Moved to the wishlist and saved: the sheet closes and the library no longer lists the book.
    auto& presenter = presenterOf(*details);
    // The change turns the dismiss action from closing into saving. The first test calls the same
    // dismissAction on an unchanged book, where it just closes.
    presenter.toggleWishlist();
    settle();
    presenter.dismissAction();
    // Saving finishes later, so the end of the flow is waited for, not merely settled. The
    // presenter above is a plain reference and the screen drops its presenter when the flow ends,
    // so it must not be used from here on.
    ASSERT_TRUE(testsupport::waitUntil([&] { return libraryFlow->childCoordinators().empty(); }));
    // Dune left the library state, so of the two books one remains. The list has to find this out
    // by itself, as nothing here reloads it.
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->shownBooks().size() == 1; }));
    EXPECT_EQ(list->shownBooks().front().id, QStringLiteral("B02"));
    EXPECT_EQ(library.stored(QStringLiteral("B01"))->state, BookState::wishlist);
    window.setRootViewController(opener->navigationController());
}

// The reported path: a book opened from the library, a click on the window behind the sheet, Esc. The
// window behind is blocked while the sheet is up, so the sheet takes the keyboard back; Esc ends the flow
// as the close button does, and the same book opens again.
TEST_F(DetailsFlow, EscapeAfterAClickOnTheWindowBehindEndsTheFlowAndTheBookOpensAgain) {
    library.addBook(libraryBook(QStringLiteral("B01"), QStringLiteral("Dune")));
    auto navigation = platform::ViewController::make<MainNavigationController>();
    auto libraryFlow =
        std::make_shared<NavigateCoordinator>(navigation, library.factory, BookState::library, AppLinks());
    libraryFlow->start();
    window.setRootViewController(navigation);
    settle();
    auto list = libraryFlow->rootScreen();
    ASSERT_TRUE(testsupport::waitUntil([&] { return list->shownBooks().size() == 1; }));

    // Two rounds with the same book: the second shows that the first left no child or sheet behind
    // that would keep the book from opening again.
    for (int round = 0; round < 2; ++round) {
        list->presenter->didSelect(list->shownBooks().front());
        settle();
        ASSERT_EQ(libraryFlow->childCoordinators().size(), 1u) << round;
        auto details = std::dynamic_pointer_cast<DetailCoordinator>(libraryFlow->childCoordinators().front());
        ASSERT_TRUE(details);
        QWidget* sheet = details->navigationController()->sheetWindow();
        ASSERT_TRUE(sheet);

        // Stands for the click on the window behind. The sheet has to become the active window
        // again without help from the test, which is what the wait below checks.
        window.activateWindow();
        settle();
        ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::activeWindow() == sheet; })) << round;
        // Keys go to the widget with the focus, as they would from a keyboard; if nothing has it,
        // the sheet itself gets the key. Qt passes a key press that a widget ignores on to its
        // parent, so Esc can reach the sheet from a field inside it.
        QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : sheet;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(focused, &escape);
        settle();
        EXPECT_TRUE(libraryFlow->childCoordinators().empty()) << round;
        // The list of children and the stack of sheets are checked separately, since a flow can be
        // dropped while its sheet stays, or the other way round.
        EXPECT_TRUE(libraryFlow->childViewControllerStack().empty()) << round;
        EXPECT_FALSE(details->navigationController()->isPresented()) << round;
    }
    window.setRootViewController(opener->navigationController());
}

// showDetail is called directly with the stored book, so the test does not depend on what the
// to-read list contains. What matters is that this coordinator, too, presents the details as its
// child and drops it when it finishes.
TEST_F(DetailsFlow, ListsOfTheSidebarOpenDetails) {
    library.addBook(libraryBook(QStringLiteral("B01"), QStringLiteral("Dune")));
    auto navigation = platform::ViewController::make<MainNavigationController>();
    auto list = std::make_shared<ListCoordinator>(false, BookListType::toRead(), AppLinks(), library.factory,
                                                  navigation);
    list->start();
    window.setRootViewController(navigation);
    settle();
    list->showDetail(*library.stored(QStringLiteral("B01")));
    settle();
    ASSERT_EQ(list->childCoordinators().size(), 1u);
    auto details = std::dynamic_pointer_cast<DetailCoordinator>(list->childCoordinators().front());
    ASSERT_TRUE(details);
    EXPECT_TRUE(details->navigationController()->isPresented());
    details->finish();
    settle();
    EXPECT_TRUE(list->childCoordinators().empty());
    window.setRootViewController(opener->navigationController());
}

// The book found is not in the library. Its details still open, and since nothing has been changed
// the button offers to close rather than to save. Both sheets are left up; TearDown ends the
// search flow.
TEST_F(DetailsFlow, CatalogueResultsOpenDetails) {
    auto search = std::make_shared<SearchCoordinator>(
        platform::ViewController::make<MainNavigationController>(), library.factory, std::nullopt);
    opener->startPresentedChild(search);
    settle();
    // The id of this result is itself a 13-digit number, unlike the short ids of the stored books.
    Book found(QStringLiteral("9780000000009"), nullptr);
    found.title = QStringLiteral("Found Online");
    search->showDetail(found);
    settle();
    ASSERT_EQ(search->childCoordinators().size(), 1u);
    auto details = std::dynamic_pointer_cast<DetailCoordinator>(search->childCoordinators().front());
    ASSERT_TRUE(details);
    EXPECT_EQ(presenterOf(*details).dismissButtonMode(), DetailsDismissButtonMode::close);
    EXPECT_TRUE(details->navigationController()->isPresented());
}

TEST_F(DetailsFlow, BookLinksOpenTheirBook) {
    library.addBook(libraryBook(QStringLiteral("B01"), QStringLiteral("Dune")));
    ScreenProviders providers;
    // Fills in the providers that the lines below call, so it has to come before the first use of
    // library and openBook.
    installListProviders(providers);
    auto navigation = platform::ViewController::make<MainNavigationController>();
    auto libraryFlow = providers.library(navigation, library.factory, AppLinks());
    libraryFlow->start();
    window.setRootViewController(navigation);
    settle();

    // A link that names no book opens nothing; the ISBN-13 of a stored book opens its details.
    providers.openBook(libraryFlow, library.factory, QStringLiteral("9999999999999"));
    // Nothing is expected to happen, so there is no condition to wait for; settling gives a
    // wrongly opened flow the chance to show up.
    settle();
    EXPECT_TRUE(libraryFlow->childCoordinators().empty());
    // This is the number libraryBook builds for "B01": the eleven fixed digits followed by 01. The
    // book is looked up before its details open, hence the wait for the first child.
    providers.openBook(libraryFlow, library.factory, QStringLiteral("9780000000001"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !libraryFlow->childCoordinators().empty(); }));
    auto details = std::dynamic_pointer_cast<DetailCoordinator>(libraryFlow->childCoordinators().front());
    ASSERT_TRUE(details);
    EXPECT_EQ(details->book().id, QStringLiteral("B01"));
    settle();
    EXPECT_TRUE(details->navigationController()->isPresented());
    details->finish();
    settle();
    window.setRootViewController(opener->navigationController());
}

// The reported path: with the reading progress open, the wheel over the page slider while scrolling the
// sheet scrolls it and changes neither the page nor the status; once the slider has the focus, the wheel
// moves it.
TEST_F(DetailsFlow, TheWheelOverTheProgressSliderScrollsTheSheetUntilTheSliderHasTheFocus) {
    Book book = libraryBook(QStringLiteral("B01"), QStringLiteral("Dune"));
    // The book is read to its last page, 412 of 412, so both the page and the status would show a
    // stray turn of the wheel.
    book.pageCount = 412;
    book.readStatus = ReadStatus::read;
    // The description has to be long enough for the sheet to scroll. Swapping runs of x for words
    // with spaces gives the text places to wrap; the check of the scroll bar's maximum below
    // confirms that there is something to scroll.
    book.description =
        QString(4000, QLatin1Char('x')).replace(QStringLiteral("xxxxxxxxx"), QStringLiteral("lorem ipsum "));
    library.addBook(book);
    auto details = openDetails(book);
    auto screen = details->screen();
    ASSERT_TRUE(screen);
    QWidget* sheet = details->navigationController()->sheetWindow();
    ASSERT_TRUE(sheet);
    // A widget gets the keyboard focus only in the active window, and the second half of the test
    // needs the slider to have it.
    QApplication::setActiveWindow(sheet);
    EditProgressView* progress = screen->editProgressView();
    progress->setValue(412, 412);
    // The progress view may already be showing; the tap is made only if it is hidden, so that it
    // is open in either case.
    if (progress->isHidden())
        screen->progressDidTap();
    settle();
    ASSERT_FALSE(progress->isHidden());
    QScrollBar* scroll = screen->scrollArea()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    // Turns the wheel one notch down over the middle of a widget: Qt counts 120 units for a notch,
    // negative towards the user. A wheel event the widget ignores goes on to its parents, which is
    // how the scroll area can get one that was sent to the slider.
    const auto roll = [](QWidget* over) {
        const QPointF centre(over->width() / 2.0, over->height() / 2.0);
        QWheelEvent wheel(centre, over->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(over, &wheel);
    };
    // Starts halfway down, because from the bottom a turn downwards could not move the sheet and
    // the check below would fail for the wrong reason.
    scroll->setValue(scroll->maximum() / 2);
    const int scrolled = scroll->value();
    roll(progress->progressSlider());
    settle();
    EXPECT_EQ(progress->value(), 412);
    EXPECT_EQ(progress->readStatus(), ReadStatus::read);
    EXPECT_GT(scroll->value(), scrolled);

    // From here the same turn must have the opposite effect. The slider stands at its upper end,
    // and a turn downwards is the one that can move it from there.
    progress->progressSlider()->setFocus();
    ASSERT_TRUE(progress->progressSlider()->hasFocus());
    // Read again after the first turn has scrolled the sheet, so the last check compares with the
    // place where the sheet stands now.
    const int held = scroll->value();
    roll(progress->progressSlider());
    settle();
    EXPECT_NE(progress->value(), 412);
    EXPECT_EQ(scroll->value(), held);
    details->finish();
    settle();
}

namespace {

// Joins the names of a list for comparison, so tags "Crime" and "Classic" become "Crime, Classic".
// An empty list gives an empty string, which is what rows that choose nothing expect.
template <class T, class Name> QString namesOf(const QList<T>& values, Name name) {
    QStringList names;
    for (const T& value : values)
        names << name(value);
    return names.join(u", "_qs);
}

// The navigation controller presented last over the root (the sheet of the pick list).
std::shared_ptr<platform::NavigationController> topSheet(const platform::ViewController& root) {
    // Follows the chain of presented controllers to its end. With the details, the book form and a
    // pick list open over the root, the pick list's sheet is returned. The result is null if
    // nothing is presented, or if the last one is not a navigation controller; the root itself is
    // not a candidate.
    std::shared_ptr<platform::ViewController> top;
    for (auto next = root.presentedViewController(); next; next = next->presentedViewController())
        top = next;
    return std::dynamic_pointer_cast<platform::NavigationController>(top);
}

} // namespace

// Keys typed into each searchable pick list a book's details open (its tags, its series, the contact of a
// loan, and in the book form its authors, categories and language), on the list or in its search field,
// where the keyboard starts: letters and spaces only search, the arrows move the current entry and Return
// chooses it. The author list shows surname first and searches so: "Harper Lee" finds nobody and stays a
// search, where the keys on the list once jumped to entries and a space chose one.
TEST_F(DetailsFlow, KeysTypedIntoThePickListsSearchAndOnlyReturnChooses) {
    // The language list is searched by name, and the row that types "japanese" needs those names
    // in English whatever the machine is set to. The default applies to the whole process, so the
    // system's is put back at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The books are chosen so that "Lee" is a surname twice and a first name once. A search by
    // first name, by surname or by the name as listed therefore gives different results.
    Book mockingbird = libraryBook(u"B01"_qs, u"To Kill a Mockingbird"_qs);
    mockingbird.authorList = {Author(u"A1"_qs, u"Harper"_qs, u"Lee"_qs)};
    mockingbird.categoryList = {Category(u"C1"_qs, u"Fiction"_qs)};
    mockingbird.tagList = {Tag(u"T1"_qs, u"Classic"_qs, 0), Tag(u"T2"_qs, u"Southern Gothic"_qs, 0)};
    Book floor = libraryBook(u"B02"_qs, u"Killing Floor"_qs);
    floor.authorList = {Author(u"A2"_qs, u"Lee"_qs, u"Child"_qs)};
    floor.categoryList = {Category(u"C2"_qs, u"Thriller"_qs)};
    floor.tagList = {Tag(u"T3"_qs, u"Crime"_qs, 0)};
    floor.series = Series(u"S1"_qs, u"Jack Reacher"_qs);
    Book star = libraryBook(u"B03"_qs, u"Every Falling Star"_qs);
    star.authorList = {Author(u"A3"_qs, u"Sungju"_qs, u"Lee"_qs)};
    star.categoryList = {Category(u"C3"_qs, u"Memoir"_qs)};
    // The book whose details each row opens. It has no authors, categories, tags or series, so
    // whatever is read from it afterwards came from the pick list.
    const Book untitled = libraryBook(u"B04"_qs, u"Untitled"_qs);
    for (const Book& book : {mockingbird, floor, star, untitled})
        library.addBook(book);
    auto contacts = library.factory->localContactRepository();
    // Counts the inserts that succeeded: has_value adds 1 or 0. A failed insert keeps the count
    // below 3 and the wait below reports it.
    std::atomic<int> stored{0};
    for (const Contact& contact :
         {Contact(u"K1"_qs, u"Ada"_qs, u"Lovelace"_qs, 0), Contact(u"K2"_qs, u"Lee"_qs, u"Smith"_qs, 0),
          Contact(u"K3"_qs, u"Nelle"_qs, u"Harper"_qs, 0)})
        contacts->insert(contact, [&](platform::Result<bool> result) { stored += result.has_value(); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return stored.load() == 3; }));

    std::shared_ptr<DetailCoordinator> details;
    std::shared_ptr<InsertCoordinator> form;
    // Looked up on each call, since every row opens new details and with them a new presenter. The
    // lambdas below share the variables above and so follow the current row.
    const auto presenter = [&] {
        return std::dynamic_pointer_cast<NewBookDetailsPresenter>(details->screen()->presenter);
    };
    // Opens the book form over the details and presses the first tag of the view that the member
    // pointer names, which brings up that view's pick list. The view must hold at least one tag
    // even for a book without authors or categories, or front() has nothing to return.
    const auto openForm = [&](TagListView* (BookInsertViewController::*cloud)() const) {
        details->edit(untitled, presenter());
        settle();
        form = std::dynamic_pointer_cast<InsertCoordinator>(details->childCoordinators().front());
        TagListView* view = (*form->rootScreen().*cloud)();
        view->tagPressed(view->tagViews().front());
    };
    const auto formBook = [&] {
        return static_cast<BookInsertPresenter&>(*form->rootScreen()->presenter).newBook();
    };
    // The book with the changes made so far, taken from the presenter and not from the library, as
    // nothing is saved in this test.
    const auto book = [&] { return presenter()->updatedBook(); };
    // How to open one of the lists, and how to read what the book got from it. The reading goes to
    // the form's book for authors, categories and language, and to the details' book for tags,
    // series and contact.
    struct Picker {
        std::function<void()> open;
        // What the book got from the list.
        std::function<QString()> chosen;
    };
    const std::map<std::string, Picker> pickers = {
        {"authors",
         {[&] { openForm(&BookInsertViewController::authorListView); },
          [&] {
              // Gives the first name first, while the list shows the surname first: the entry "Lee
              // Harper" comes back as "Harper Lee".
              return namesOf(formBook().authorList, [](const Author& a) { return a.completeNameSurname(); });
          }}},
        {"categories",
         {[&] { openForm(&BookInsertViewController::categoryListView); },
          [&] { return namesOf(formBook().categoryList, [](const Category& c) { return c.name(); }); }}},
        {"language",
         {[&] { openForm(&BookInsertViewController::languageView); },
          [&] { return formBook().language.value_or(QString()); }}},
        {"tags",
         {[&] { details->showTags({}, presenter()); },
          [&] { return namesOf(book().tagList, [](const Tag& t) { return t.name(); }); }}},
        {"series",
         {[&] { details->showSeries(std::nullopt, presenter()); },
          [&] { return book().series ? book().series->name() : QString(); }}},
        {"contact",
         {[&] { details->screen()->loanDidTap(); },
          [&] { return book().loaned ? book().loaned->completeName() : QString(); }}},
    };
    struct Row {
        const char* picker;
        // The rows rest on which entry is current. After a search it is the first match: "lee "
        // leaves "Lee Harper" and "Lee Sungju", so one Down and Return choose Sungju Lee. In the
        // empty field no entry is current yet, so Down, Down, Up goes to the first, the second and
        // back to the first, and Enter chooses Lee Child. Matches ignore case and may start inside
        // a name, as "reach" finds "Jack Reacher".
        testsupport::PickListKeys keys;
    };
    // Authors are listed as "Child Lee", "Lee Harper", "Lee Sungju".
    const std::vector<Row> rows = {
        {"authors",
         {"the name typed on the list stays a search", true, u"Harper Lee"_qs, u"Harper Lee"_qs, 0,
          u"{Return}"_qs, u""_qs}},
        {"authors",
         {"the name as listed, then Return", false, u"Lee Harper"_qs, u"Lee Harper"_qs, 1, u"{Return}"_qs,
          u"Harper Lee"_qs}},
        {"authors",
         {"a space typed on the list, then an arrow", true, u"lee "_qs, u"lee "_qs, 2, u"{Down}{Return}"_qs,
          u"Sungju Lee"_qs}},
        {"authors",
         {"arrows in the empty field", false, u""_qs, u""_qs, 3, u"{Down}{Down}{Up}{Enter}"_qs,
          u"Lee Child"_qs}},
        {"categories",
         {"typed on the list, then Return", true, u"thr"_qs, u"thr"_qs, 1, u"{Return}"_qs, u"Thriller"_qs}},
        {"language",
         {"a space typed on the list chooses nothing", true, u" "_qs, u" "_qs, -1, u""_qs, u""_qs}},
        {"language",
         {"typed, then Return", false, u"japanese"_qs, u"japanese"_qs, 1, u"{Return}"_qs, u"ja"_qs}},
        {"tags",
         {"a name with a space typed on the list", true, u"Southern G"_qs, u"Southern G"_qs, 1,
          u"{Return}"_qs, u"Southern Gothic"_qs}},
        {"series",
         {"typed, then Return", false, u"reach"_qs, u"reach"_qs, 1, u"{Return}"_qs, u"Jack Reacher"_qs}},
        {"contact",
         {"a name typed on the list chooses nobody", true, u"Nelle H"_qs, u"Nelle H"_qs, 1, u""_qs, u""_qs}},
        {"contact",
         {"typed, then Return", false, u"smith"_qs, u"smith"_qs, 1, u"{Return}"_qs, u"Lee Smith"_qs}},
        {"contact",
         {"Esc in the empty field closes the list", false, u"{Esc}"_qs, u""_qs, -1, u""_qs, u""_qs}},
    };
    // Numbers the rows, so that each gets a name of its own even where rows share a list: the
    // second is details-pick-authors-2, the fifth details-pick-categories-5.
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.picker) + ": " + row.keys.name);
        // Each row starts from new details on the same unchanged book, so a choice made in one row
        // can't show up in the next.
        details = openDetails(untitled);
        const Picker& picker = pickers.at(row.picker);
        picker.open();
        settle();
        // The search starts at the opener's controller, so it finds the list whether it stands
        // directly over the details or over the book form.
        auto sheet = topSheet(*opener->navigationController());
        ASSERT_TRUE(sheet);
        const auto top = sheet->topViewController();
        ASSERT_TRUE(top);
        auto* list = testsupport::pickList(*top);
        ASSERT_TRUE(list);
        // The entries arrive after the list has opened. Keys typed earlier would search an empty
        // list, and the expected number of matches would be wrong.
        ASSERT_TRUE(testsupport::waitUntil([&] { return list->totalItemCount() > 0; }));
        // Checked before any key is sent, since typing on the list or in the field may move the
        // focus.
        EXPECT_TRUE(testsupport::keyboardStartsInSearchField(*sheet));
        testsupport::typeInto(*list, row.keys,
                              u"details-pick-%1-%2"_qs.arg(QLatin1String(row.picker)).arg(++number));
        // The list is done with: one that waits for Save is saved, one still open is closed.
        if (sheet->isPresented()) {
            // The type of the screen decides: an editable list hands over its choice on Save, so
            // closing it would lose what was chosen. Rows whose last key already closed the list
            // do not come here.
            if (auto editable = std::dynamic_pointer_cast<EditableListViewController>(top))
                editable->saveDidTap();
            else
                sheet->requestUserDismissal();
            settle();
        }
        EXPECT_FALSE(sheet->isPresented());
        // Has to be read before the flows are ended below, because the presenters it asks are
        // dropped with them.
        EXPECT_EQ(picker.chosen().toStdString(), row.keys.chosen.toStdString());
        // The form is a child of the details, so it is ended first, while its parent is still
        // running.
        if (form)
            details->childDidFinish(form);
        // Cleared for the next row: one whose list opens straight from the details sets no form,
        // and would otherwise try to end this one again.
        form.reset();
        opener->childDidFinish(details);
        settle();
    }
    QLocale::setDefault(QLocale::system());
}
