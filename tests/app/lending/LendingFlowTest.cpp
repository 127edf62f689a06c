// The lending flows on real screens over a real store, offscreen: the sheets of the lending flow and how
// they stack and go, adding a contact through the alert, lending and returning through the picker, and the
// contact picker of a loan started by another flow as its child.

#include "LendingFixture.h"
#include "app/lending/LendCoordinator.h"
#include "app/lending/LendListPresenter.h"
#include "app/lending/LendListViewController.h"
#include "app/lending/SelectContactCoordinator.h"
#include "app/shell/PickListTyping.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/books/SelectableBookListViewController.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/window/MainNavigationController.h"
#include "platform/core/Clock.h"
#include "platform/core/Localized.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Window.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace lendingtest;
using platform::ViewController;

namespace {

// The flow that starts the one under test: counts the ends its children report.
class OpenerCoordinator : public BaseCoordinator {
public:
    using BaseCoordinator::BaseCoordinator;
    // Counts ends of both kinds, a picker closed by the user and one that made a choice; it stays
    // 0 while the lending flow only opens and closes its own sheets.
    int finishedChildren = 0;
    // Gives the navigation controller a plain root for a child to be presented over. FlowHost
    // never calls this, because there the opener is only a parent and is not on screen.
    void start() override {
        navigationController()->pushViewController(ViewController::make<ViewController>(), false);
    }
    // The base call is what takes the child out of the coordinator's lists, so the override must
    // forward to it; the tests check both the count and the emptied lists.
    void childDidFinish(const std::shared_ptr<Coordinator>& child) override {
        ++finishedChildren;
        BaseCoordinator::childDidFinish(child);
    }
};

// Gives null when the controller is null or of another kind, which topScreen relies on.
std::shared_ptr<platform::NavigationController>
navigationOf(const std::shared_ptr<ViewController>& controller) {
    return std::dynamic_pointer_cast<platform::NavigationController>(controller);
}

// A sheet on the stack is a navigation controller, not the screen itself, so the screen is looked
// up as its top controller. A wrong sheet or a wrong screen type both give null, which callers
// turn into a failure with ASSERT_TRUE.
template <class Screen> std::shared_ptr<Screen> topScreen(const std::shared_ptr<ViewController>& controller) {
    auto navigation = navigationOf(controller);
    return navigation ? std::dynamic_pointer_cast<Screen>(navigation->topViewController()) : nullptr;
}

// Fills the alert on top of the controller and chooses Save.
void saveContactAlert(const std::shared_ptr<ViewController>& presenting, const QString& name,
                      const QString& surname) {
    // The alert must already be up when this is called, since nothing here waits for it. A failed
    // ASSERT leaves only this helper; the calling test goes on to its own checks.
    auto alert = std::dynamic_pointer_cast<platform::AlertController>(presenting->presentedViewController());
    ASSERT_TRUE(alert);
    const auto fields = alert->textFields();
    // Guards the indexing below: field 0 takes the name and field 1 the surname.
    ASSERT_EQ(fields.size(), 2u);
    fields[0]->setText(name);
    fields[1]->setText(surname);
    // The action is found by its localized title, so the lookup holds whatever language the
    // strings come in.
    ASSERT_TRUE(alert->chooseAction(platform::Localized::string(u"Save"_qs)));
}

// Member order matters: lending is built from library.factory, so library has to be declared
// first. Members are destroyed in reverse, so the store also outlives the window and both
// coordinators.
struct FlowHost {
    LendingLibrary library;
    platform::Window window;
    std::shared_ptr<OpenerCoordinator> opener =
        std::make_shared<OpenerCoordinator>(ViewController::make<MainNavigationController>());
    std::shared_ptr<LendCoordinator> lending =
        std::make_shared<LendCoordinator>(ViewController::make<MainNavigationController>(), library.factory);

    FlowHost() {
        // The flow is not started through startPresentedChild, so both directions are wired by
        // hand: the parent link lets the flow report its end, and the entry in the opener's
        // children lets the opener drop it.
        lending->setParentCoordinator(opener);
        opener->childCoordinators().push_back(lending);
        lending->start();
        window.setRootViewController(lending->navigationController());
        window.resize(900, 700);
        window.show();
        // Runs what start() and show() queued, so a test begins with a settled list screen.
        testsupport::drainMainQueue();
    }
    // The body runs before the members are destroyed, so work still queued on the main queue finds
    // the library and the coordinators alive.
    ~FlowHost() {
        window.hide();
        testsupport::drainMainQueue();
    }
    // A reference to the live stack, so a test sees sheets come and go without asking again. Index
    // 0 is the lowest sheet; a test that wants to examine a sheet after it has gone must keep its
    // own pointer first.
    Coordinator::ControllerStack& stack() { return lending->childViewControllerStack(); }
    // Carla, with one book lent to her ("L000") and one free ("F1"), and her list of lent books shown.
    std::shared_ptr<SearchableBookListCollectionViewController> showCarlasBooks() {
        library.writeContacts({{u"C"_qs, u"Carla"_qs, u"Neri"_qs}});
        library.writeLentBooks(u"C"_qs, 1);
        library.writeBooks({{u"F1"_qs, u"Free one"_qs}});
        // This function returns a value, so the fatal ASSERT macros cannot be used in it. It
        // records the failure and returns null, and the caller's ASSERT_TRUE ends the test.
        EXPECT_TRUE(testsupport::waitUntil([&] { return shownContacts().size() == 1; }));
        if (shownContacts().empty())
            return nullptr;
        lending->showLentBooks(shownContacts().front());
        testsupport::drainMainQueue();
        auto books = topScreen<SearchableBookListCollectionViewController>(stack()[0]);
        // Two books are stored but only L000 is lent, so one is expected; F1 must not show here.
        // The null check comes first because topScreen may have found nothing.
        EXPECT_TRUE(testsupport::waitUntil([&] { return books && books->shownBooks().size() == 1; }));
        return books;
    }
    std::vector<Contact> shownContacts() {
        // Without a data source the result is an empty list, so the function can be polled from
        // waitUntil at any moment.
        auto* source = lending->rootScreen()->dataSource();
        return source ? source->snapshot().itemIdentifiers() : std::vector<Contact>();
    }
};

} // namespace

TEST(LendingFlow, SheetsStackOverTheListAndGoOneByOne) {
    FlowHost host;
    host.library.writeContacts({{u"C"_qs, u"Carla"_qs, u"Neri"_qs}});
    host.library.writeLentBooks(u"C"_qs, 3);
    auto list = host.lending->rootScreen();
    ASSERT_TRUE(list);
    EXPECT_EQ(host.lending->navigationController()->viewControllers().front(), list);
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.shownContacts().size() == 1; }));

    const Contact carla = host.shownContacts().front();
    host.lending->showLentBooks(carla);
    testsupport::drainMainQueue();
    ASSERT_EQ(host.stack().size(), 1u);
    // Holding the screen here keeps it alive after its sheet has gone, which the check on its
    // presenter near the end needs.
    auto books = topScreen<SearchableBookListCollectionViewController>(host.stack()[0]);
    ASSERT_TRUE(books);
    ASSERT_TRUE(testsupport::waitUntil([&] { return books->shownBooks().size() == 3; }));
    EXPECT_TRUE(books->showLoan());
    EXPECT_FALSE(books->showSeries());

    // A book's details go over the lent books.
    host.lending->showDetails(books->shownBooks().front());
    testsupport::drainMainQueue();
    ASSERT_EQ(host.stack().size(), 2u);
    EXPECT_EQ(host.stack()[1]->presentingViewController(), host.stack()[0]);
    // The details run as a child coordinator while the lent books do not: with two sheets up there
    // is one child, and once the details go there is one sheet and no child.
    EXPECT_EQ(host.lending->childCoordinators().size(), 1u);

    host.lending->dismissPresented();
    // Checked without draining the queue: the stack and the child list shrink within the call
    // itself, and only the topmost sheet goes.
    EXPECT_EQ(host.stack().size(), 1u);
    EXPECT_TRUE(host.lending->childCoordinators().empty());
    // Copied because the stack drops its entry on dismissal and the sheet is asked afterwards
    // whether it is still presented.
    const auto sheet = host.stack()[0];
    host.lending->dismissPresented();
    testsupport::drainMainQueue();
    EXPECT_TRUE(host.stack().empty());
    EXPECT_FALSE(sheet->isPresented());
    EXPECT_EQ(books->presenter, nullptr); // torn down
    host.lending->dismissPresented();     // nothing up: nothing happens
    EXPECT_EQ(host.opener->finishedChildren, 0);
}

TEST(LendingFlow, ASheetTheUserClosesLeavesTheStackAndTheFlowGoesOn) {
    FlowHost host;
    // This contact is not in the store; the flow opens the sheet from the object it is handed.
    const Contact carla(u"C"_qs, u"Carla"_qs, u"Neri"_qs, 0);
    host.lending->showLentBooks(carla);
    testsupport::drainMainQueue();
    ASSERT_EQ(host.stack().size(), 1u);
    // The user's way of closing does not pass through dismissPresented(), so the flow has to
    // notice it and clean its stack, or the next sheet would be presented from one that has gone.
    EXPECT_TRUE(host.stack()[0]->requestUserDismissal());
    testsupport::drainMainQueue();
    EXPECT_TRUE(host.stack().empty());
    EXPECT_EQ(host.opener->finishedChildren, 0);

    host.lending->showLentBooks(carla);
    testsupport::drainMainQueue();
    ASSERT_EQ(host.stack().size(), 1u);
    // Proves that the new sheet hangs on the flow's own navigation controller and not on the
    // closed one.
    EXPECT_EQ(host.stack()[0]->presentingViewController(), host.lending->navigationController());

    // The parent dropping the flow takes its sheets down.
    const auto sheet = host.stack()[0];
    // Called straight on the opener, as if the flow had reported its end. The host still holds the
    // flow, so its stack can be read afterwards.
    host.opener->childDidFinish(host.lending);
    testsupport::drainMainQueue();
    EXPECT_FALSE(sheet->isPresented());
    EXPECT_TRUE(host.stack().empty());
}

TEST(LendingFlow, TheAddButtonStoresTheContactTypedIntoTheAlert) {
    FlowHost host;
    host.lending->rootScreen()->addDidTap();
    saveContactAlert(host.lending->navigationController(), u"Nina"_qs, QString());
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.shownContacts().size() == 1; }));
    EXPECT_EQ(host.shownContacts().front().name(), u"Nina"_qs);
    // A null QString equals an empty one in Qt, so this accepts either form of the surname left
    // blank in the alert.
    EXPECT_EQ(host.shownContacts().front().surname(), u""_qs);
}

TEST(LendingFlow, LendingAndReturningThroughThePicker) {
    // Fixed before the host exists and released after it, so a loan stored at any time in this
    // test is dated today().
    const auto clock = platform::Clock::Scope::fixed(today());
    FlowHost host;
    auto books = host.showCarlasBooks();
    ASSERT_TRUE(books);

    books->presenter->addDidTap();
    testsupport::drainMainQueue();
    ASSERT_EQ(host.stack().size(), 2u);
    EXPECT_EQ(host.stack()[1]->presentingViewController(), host.stack()[0]);
    auto picker = topScreen<SelectableBookListViewController>(host.stack()[1]);
    ASSERT_TRUE(picker);
    // The picker offers what is already lent to Carla as well as what is free: L000 and F1.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return picker->dataSource()->snapshot().numberOfItems() == 2; }));
    // A tap toggles a mark. L000 starts marked and F1 does not, so one tap on each swaps them.
    for (const SelectableItem& item : picker->dataSource()->snapshot().itemIdentifiers())
        picker->didTapItem(*picker->dataSource()->indexPath(item)); // lend F1, take L000 back
    auto save = picker->leadingButton();
    ASSERT_TRUE(save);
    EXPECT_EQ(save->title(), platform::Localized::string(u"Save"_qs));
    save->trigger();
    // The picker goes once the loans are stored (it stays with its choice when they could not be).
    EXPECT_TRUE(testsupport::waitUntil([&] { return host.stack().size() == 1u; }));

    // The number alone proves nothing, since one book was shown before too; the id tells that L000
    // has given way to F1.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return books->shownBooks().size() == 1 && books->shownBooks().front().id == u"F1"_qs; }));
    const auto lent = host.library.stored(u"F1"_qs);
    // Each optional is checked before it is dereferenced below.
    ASSERT_TRUE(lent && lent->loaned && lent->loanedDate);
    EXPECT_EQ(lent->loaned->id(), u"C"_qs);
    EXPECT_EQ(*lent->loanedDate, today());
    const auto returned = host.library.stored(u"L000"_qs);
    ASSERT_TRUE(returned);
    // A return clears the contact and the date together; a date left behind would belong to no
    // loan.
    EXPECT_FALSE(returned->loaned.has_value());
    EXPECT_FALSE(returned->loanedDate.has_value());
    // The list behind shows the count; it reloads when it is shown again.
    host.lending->dismissPresented();
    host.lending->rootScreen()->presenter->viewDidAppear();
    // One loan came and one went, so the count is 1 again.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return host.shownContacts().size() == 1 && host.shownContacts().front().associatedBooksCount() == 1;
    }));
}

// Keys typed into the picker of the books lent to a contact, on the books or in the search field where the
// keyboard starts: a title with a space only searches, Return toggles the current book, and Save lends what
// is marked.
TEST(LendingFlow, KeysTypedIntoTheBookPickerSearchAndOnlyReturnChooses) {
    const auto clock = platform::Clock::Scope::fixed(today());
    // The last value in a row lists the ids expected to be lent after Save. Without Return F1
    // stays unmarked and only L000 is lent; with Return F1 is toggled on and both are.
    const std::vector<testsupport::PickListKeys> rows = {
        {"a title typed on the books stays a search", true, u"Free one"_qs, u"Free one"_qs, 1, u""_qs,
         u"L000"_qs},
        {"typed, then Return", false, u"free"_qs, u"free"_qs, 1, u"{Return}"_qs, u"F1, L000"_qs},
    };
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new library for each row, so a loan saved by one row cannot show up in the next.
        FlowHost host;
        auto books = host.showCarlasBooks();
        ASSERT_TRUE(books);
        books->presenter->addDidTap();
        testsupport::drainMainQueue();
        auto picker = topScreen<SelectableBookListViewController>(host.stack()[1]);
        ASSERT_TRUE(picker);
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return picker->dataSource()->snapshot().numberOfItems() == 2; }));
        EXPECT_TRUE(testsupport::keyboardStartsInSearchField(*navigationOf(host.stack()[1])));
        testsupport::typeInto(*picker->collectionView(), row, u"lending-pick-books-%1"_qs.arg(++number));
        ASSERT_EQ(host.stack().size(), 2u) << "the picker stays until Save";
        picker->leadingButton()->trigger();
        // Reads the store and not the screen. The ids are tried in a fixed order, F1 then L000, so
        // the joined text can be compared with the row directly.
        const auto lent = [&] {
            QStringList ids;
            for (const QString& id : {u"F1"_qs, u"L000"_qs})
                if (const auto book = host.library.stored(id); book && book->loaned)
                    ids << id;
            return ids.join(u", "_qs);
        };
        EXPECT_TRUE(testsupport::waitUntil([&] { return lent() == row.chosen; })) << lent().toStdString();
    }
}

namespace {

// Stands in for the book details presenter: lends its book to the chosen contact, dated by its clock.
class DetailsStandIn : public SelectContactPresenterDelegate {
public:
    // Keeps its own copy of the book, which didSelectContact changes and writes back whole.
    DetailsStandIn(std::shared_ptr<LocalBookRepository> books, Book book)
        : m_books(std::move(books)), m_book(std::move(book)) {}
    QList<Contact> chosen;
    void didSelectContact(const Contact& contact) override {
        chosen << contact;
        m_book.loaned = contact;
        // Dated by the fixture's calendar, so the test can expect today() without fixing the
        // global clock.
        m_book.loanedDate = fixedCalendar().now();
        // The result is dropped; the test learns of the write by polling the store.
        m_books->update(m_book, [](platform::Result<bool>) {});
    }

private:
    std::shared_ptr<LocalBookRepository> m_books;
    Book m_book;
};

} // namespace

TEST(LendingFlow, TheContactPickerOfALoanLendsToANewContact) {
    LendingLibrary library;
    library.writeBooks({{u"B1"_qs, u"Borrowed"_qs}});
    auto details =
        std::make_shared<DetailsStandIn>(library.factory->localBookRepository(), *library.stored(u"B1"_qs));
    auto opener = std::make_shared<OpenerCoordinator>(ViewController::make<MainNavigationController>());
    opener->start();
    platform::Window window;
    window.setRootViewController(opener->navigationController());
    window.resize(900, 700);
    window.show();

    // Closed by the user: nobody is told of a contact.
    auto first = std::make_shared<SelectContactCoordinator>(ViewController::make<MainNavigationController>(),
                                                            library.factory);
    first->setDelegate(details);
    // Starts the child and enters it in both the opener's child list and its sheet stack, which
    // have to empty together when the child ends.
    opener->startPresentedChild(first);
    testsupport::drainMainQueue();
    ASSERT_EQ(opener->childViewControllerStack().size(), 1u);
    EXPECT_TRUE(first->navigationController()->requestUserDismissal());
    testsupport::drainMainQueue();
    EXPECT_TRUE(opener->childCoordinators().empty());
    EXPECT_TRUE(opener->childViewControllerStack().empty());

    // A new coordinator, because the first one ended when its sheet was closed.
    auto picker = std::make_shared<SelectContactCoordinator>(ViewController::make<MainNavigationController>(),
                                                             library.factory);
    picker->setDelegate(details);
    opener->startPresentedChild(picker);
    testsupport::drainMainQueue();
    auto screen = picker->rootScreen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->searchBar()); // the sheet is wide enough for it
    // A new contact, added over the picker.
    ASSERT_TRUE(screen->addButton());
    screen->addButton()->trigger();
    saveContactAlert(picker->navigationController(), u"Nina"_qs, u"Bassi"_qs);
    // The added contact reaches the picker through the store, so the row appears only after a
    // wait.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return screen->dataSource()->snapshot().numberOfItems() == 1; }));
    EXPECT_EQ(opener->childCoordinators().size(), 1u); // the alert closed, the picker stayed

    screen->didTapRow(platform::IndexPath{0, 0});
    // Checked without draining: the tap tells the delegate and ends the flow in the same call.
    // Exactly one contact also shows that closing the first picker reported none.
    ASSERT_EQ(details->chosen.size(), 1);
    EXPECT_EQ(details->chosen.first().completeName(), u"Nina Bassi"_qs);
    EXPECT_TRUE(opener->childCoordinators().empty());
    EXPECT_TRUE(opener->childViewControllerStack().empty());
    // One end for the picker the user closed and one for the picker that chose.
    EXPECT_EQ(opener->finishedChildren, 2);

    // The delegate's update finishes later than the tap, so the loan is awaited before its details
    // are read.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto stored = library.stored(u"B1"_qs);
        return stored && stored->loaned.has_value();
    }));
    const auto stored = library.stored(u"B1"_qs);
    EXPECT_EQ(stored->loaned->id(), details->chosen.first().id());
    EXPECT_EQ(stored->loanedDate, today());
    // The lending list counts the loan.
    const QList<Contact> contacts = library.storedContacts();
    ASSERT_EQ(contacts.size(), 1);
    EXPECT_EQ(contacts.first().associatedBooksCount(), 1);
    window.hide();
    testsupport::drainMainQueue();
}
