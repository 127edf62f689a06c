// The lending screens offscreen: the lending list in one, two and three columns (pictures saved to the test
// output folder), its badge, empty state, unchanged reloads, delayed delete, search bar and key commands;
// and the books lent to a contact and the picker of lent books as they look.

#include "LendingFixture.h"
#include "app/lending/LendBookListPresenter.h"
#include "app/lending/LendBookListSelectPresenter.h"
#include "app/lending/LendListPresenter.h"
#include "app/lending/LendListViewController.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/books/SelectableBookListViewController.h"
#include "app/shell/controls/PlaceholderView.h"
#include "app/shell/window/MainNavigationController.h"
#include "platform/core/Localized.h"
#include "platform/ui/SearchBar.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace lendingtest;
using platform::ViewController;

namespace {

// Records what the screen asks and never answers, so in the tests using it the list changes only
// through their own reload() calls. An entry is the name of the call, followed by a colon and the
// id or text where there is one, as in "remove:A".
class RecordingListPresenter : public LendListPresenterProtocol {
public:
    QStringList calls;
    void attach(const std::shared_ptr<LendListViewProtocol>&) override { calls << u"attach"_qs; }
    void detachView() override { calls << u"detach"_qs; }
    void viewDidAppear() override { calls << u"appear"_qs; }
    void didSelect(const Contact& contact) override { calls << u"select:"_qs + contact.id(); }
    void addContact() override { calls << u"add"_qs; }
    void remove(const Contact& contact) override { calls << u"remove:"_qs + contact.id(); }
    void search(const QString& text) override { calls << u"search:"_qs + text; }
    void cancelSearch() override { calls << u"cancel"_qs; }
};

// A screen in a navigation controller in a window of the given width.
template <class Screen> struct Host {
    std::shared_ptr<Screen> screen = ViewController::make<Screen>();
    std::shared_ptr<MainNavigationController> navigation = ViewController::make<MainNavigationController>();
    QWidget window;

    // The parameter's type is taken from the screen's own presenter member, so one template serves
    // screens with different presenter protocols and accepts real and recording presenters alike.
    // The expression inside decltype is not evaluated, so no extra screen is made.
    Host(int width,
         std::shared_ptr<typename std::remove_reference_t<decltype(*Screen().presenter)>> presenter) {
        // Set before the screen is pushed and shown, so that it is there when the screen first
        // needs it.
        screen->presenter = std::move(presenter);
        navigation->pushViewController(screen, false);
        window.resize(width, 560);
        // The window is a plain QWidget that knows nothing of controllers: the view is parented
        // and sized by hand, and the appearance calls below are made by hand as well.
        navigation->view()->setParent(&window);
        navigation->view()->resize(window.size());
        window.show();
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        testsupport::drainMainQueue();
    }
    // Takes the presenter from the screen even if something else still holds the screen. One test
    // tears the screen down itself first, so tearDown() has to bear a second call.
    ~Host() { screen->tearDown(); }
    // No layout ties the view to the window, so both are resized; the drain lets the screen react
    // before the caller checks it.
    void resize(int width) {
        window.resize(width, window.height());
        navigation->view()->resize(window.size());
        testsupport::drainMainQueue();
    }
    void save(const QString& name) {
        testsupport::drainMainQueue();
        // The condition never holds, so this always runs the event loop for the full 300 ms.
        testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(300)); // fades and covers
        window.grab().toImage().save(QDir(testsupport::outputDir()).filePath(name));
    }
};

// The count is whatever the test passes and is not worked out from stored loans, so a changed
// count can be shown without a store.
Contact contact(const QString& id, const QString& name, qint64 count) {
    return Contact(id, name, u"Lindqvist"_qs, count);
}

} // namespace

TEST(LendingScreen, ColumnsFollowTheWidthAndTheSizeClass) {
    using platform::SizeClass;
    struct Case {
        double width;
        SizeClass sizeClass;
        int columns;
    };
    // The cases sit on both sides of each limit: 500 gives one column and 501 two, 1023 still two
    // and 1024 three. The compact size class overrides the width, so even 1200 gives one.
    const Case cases[] = {{500, SizeClass::regular, 1},
                          {501, SizeClass::regular, 2},
                          {1023, SizeClass::regular, 2},
                          {1024, SizeClass::regular, 3},
                          {1200, SizeClass::compact, 1}};
    for (const Case& entry : cases)
        EXPECT_EQ(LendListViewController::columnCount(entry.width, entry.sizeClass), entry.columns)
            << entry.width;
}

TEST(LendingScreen, TheListInOneTwoAndThreeColumns) {
    LendingLibrary library;
    // The names cover the awkward layouts: a very long one, a missing surname and an empty first
    // name. D gets no books below, so a row without loans is covered too.
    library.writeContacts({{u"A"_qs, u"Astrid"_qs, u"Lindqvist"_qs},
                           {u"B"_qs, u"Bartholomew Alexander"_qs, u"Featherstonehaugh-Montgomery"_qs},
                           {u"C"_qs, u"Chiara"_qs, std::nullopt},
                           {u"D"_qs, u""_qs, u"Okafor"_qs},
                           {u"E"_qs, u"Emil"_qs, u"Berg"_qs}});
    // Each contact has its own id prefix, A000 or B000 for example; with the default prefix the
    // four calls would all use the same ids starting at L000.
    library.writeLentBooks(u"A"_qs, 12, u"A"_qs);
    library.writeLentBooks(u"B"_qs, 250, u"B"_qs);
    library.writeLentBooks(u"C"_qs, 3, u"C"_qs);
    library.writeLentBooks(u"E"_qs, 1, u"E"_qs);
    auto flow = std::make_shared<FakeFlow>();
    auto presenter = std::make_shared<LendListPresenter>(
        library.books, library.contacts(), library.feedback(), std::make_shared<FilterService>(),
        platform::NotificationCenter::defaultCenter(), flow);
    Host<LendListViewController> host(480, presenter);
    // All five are listed, D included, although nothing is lent to D.
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.screen->lastLoadedItems().size() == 5; }));
    EXPECT_FALSE(host.screen->placeholderContainerView()->isVisible());

    const std::pair<int, int> sizes[] = {{480, 1}, {800, 2}, {1180, 3}};
    for (const auto& [width, columns] : sizes) {
        host.resize(width);
        EXPECT_EQ(host.screen->collectionView()->columnCount(0), columns) << width;
        // The bar follows the same 500 limit as the second column: absent at 480, present at 800
        // and 1180.
        EXPECT_EQ(host.screen->searchBar() != nullptr, width > 500) << width;
        host.save(QStringLiteral("lending-list-%1-column%2.png")
                      .arg(columns)
                      .arg(columns > 1 ? u"s"_qs : QString()));
    }

    // A tap opens the contact's books; the key commands are Add and Search.
    host.screen->collectionView()->tapItem(platform::IndexPath{0, 0});
    EXPECT_EQ(flow->calls, QStringList{u"lentBooks"_qs});
    // The first row is B, with 250 books the contact who has the most on loan, and not A, who was
    // written first.
    EXPECT_EQ(flow->contact->id(), u"B"_qs);
    const auto commands = host.screen->keyCommands();
    // The size is checked before the indexing; Add comes first and Search second.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].input, u"N"_qs);
    EXPECT_EQ(commands[1].input, u"F"_qs);
    commands[0].action();
    EXPECT_EQ(flow->calls.last(), u"addContact"_qs);
}

TEST(LendingScreen, TheBadgeCountsTheBooksAndIsLeftOutForNone) {
    const QRectF card(0, 0, 300, 64);
    // No books gives an empty rectangle, so nothing is drawn, not even a zero.
    EXPECT_TRUE(LoanCollectionViewCell::badgeRect(card, 0).isEmpty());
    const QRectF three = LoanCollectionViewCell::badgeRect(card, 3);
    const QRectF many = LoanCollectionViewCell::badgeRect(card, 250);
    EXPECT_DOUBLE_EQ(three.width(), three.height()); // a circle
    EXPECT_GT(many.width(), many.height());          // a capsule, the number fits
    EXPECT_LE(many.right(), card.right());
    // The wide badge for 250 has to stay inside the 300 by 64 card on every side.
    EXPECT_TRUE(card.contains(many));
}

TEST(LendingScreen, AnEmptyListFadesTheEmptyStateIn) {
    LendingLibrary library;
    auto presenter = std::make_shared<LendListPresenter>(
        library.books, library.contacts(), library.feedback(), std::make_shared<FilterService>(),
        platform::NotificationCenter::defaultCenter(), std::make_shared<FakeFlow>());
    Host<LendListViewController> host(700, presenter);
    // The empty state fades in, so its full opacity is awaited and not expected at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.screen->placeholderAlpha() == 1.0; }));
    EXPECT_TRUE(host.screen->placeholderContainerView()->isVisible());
    EXPECT_TRUE(host.screen->placeholderView()->image().has_value());
    host.save(u"lending-list-empty.png"_qs);

    // Handed straight to the screen past the presenter; the store stays empty.
    host.screen->reload({contact(u"A"_qs, u"Astrid"_qs, 0)}, true);
    // The container is hidden as well as transparent in the end, so both are checked.
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.screen->placeholderContainerView()->isHidden(); }));
    EXPECT_EQ(host.screen->placeholderAlpha(), 0.0);
}

TEST(LendingScreen, TheSameListTwiceChangesNothing) {
    auto presenter = std::make_shared<RecordingListPresenter>();
    Host<LendListViewController> host(700, presenter);
    const QList<Contact> contacts{contact(u"A"_qs, u"Astrid"_qs, 2), contact(u"B"_qs, u"Bo"_qs, 0)};
    host.screen->reload(contacts, true);
    // Taken after the first load, so only what the later reloads apply is counted.
    const int applied = host.screen->dataSource()->appliedChangeCount();
    host.screen->reload(contacts, true);
    EXPECT_EQ(host.screen->dataSource()->appliedChangeCount(), applied);
    // A changed count is another item.
    host.screen->reload({contact(u"A"_qs, u"Astrid"_qs, 3), contact(u"B"_qs, u"Bo"_qs, 0)}, true);
    EXPECT_EQ(host.screen->dataSource()->appliedChangeCount(), applied + 1);
}

TEST(LendingScreen, DeleteComesThreeQuartersOfASecondLaterAndNotOnceTheScreenWent) {
    auto presenter = std::make_shared<RecordingListPresenter>();
    {
        // The inner block ends the host while a delete is still waiting; the presenter is declared
        // outside so that its record can be read afterwards.
        Host<LendListViewController> host(700, presenter);
        host.screen->reload({contact(u"A"_qs, u"Astrid"_qs, 2)}, false);
        auto menu = host.screen->contextMenu(platform::IndexPath{0, 0});
        ASSERT_TRUE(menu);
        // Points into the menu, so the menu has to stay alive while the action is used.
        const auto* remove = menu->findAction(platform::Localized::string(u"Delete"_qs));
        ASSERT_TRUE(remove);
        EXPECT_TRUE(remove->destructive);
        // The list has a single row, and a position beyond it gives no menu.
        EXPECT_FALSE(host.screen->contextMenu(platform::IndexPath{0, 5}));
        remove->handler();
        // The handler only schedules the removal; the presenter hears of it after the delay.
        EXPECT_FALSE(presenter->calls.contains(u"remove:A"_qs));
        ASSERT_TRUE(testsupport::waitUntil([&] { return presenter->calls.contains(u"remove:A"_qs); }));

        // A second delete, left pending when the block ends.
        remove->handler();
    } // the screen lets its presenter go before the delay ends
    // Work queued after the second delete with the same delay runs after it.
    bool later = false;
    platform::DispatchQueue::main().asyncAfter(LendListViewController::menuActionDelay,
                                               [&] { later = true; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return later; }));
    // Only the first delete arrived. The exact count is what shows that the pending one was
    // dropped.
    EXPECT_EQ(presenter->calls.count(u"remove:A"_qs), 1);
}

TEST(LendingScreen, TheSearchBarNeedsMoreThanFiveHundredPoints) {
    auto presenter = std::make_shared<RecordingListPresenter>();
    Host<LendListViewController> host(800, presenter);
    ASSERT_TRUE(host.screen->searchBar());
    ASSERT_TRUE(host.screen->addBarButtonItem());
    host.screen->searchBar()->setText(u"As"_qs);
    // The signal is emitted by hand to play the part of typing.
    emit host.screen->searchBar()->textDidChange(u"As"_qs);
    emit host.screen->searchBar()->textDidChange(QString());
    // Only the last three entries are compared, since attaching and appearing were recorded before
    // them. Emptying the field reports the empty search first and then the cancel.
    EXPECT_EQ(presenter->calls.mid(presenter->calls.size() - 3),
              (QStringList{u"search:As"_qs, u"search:"_qs, u"cancel"_qs}));

    host.resize(400);
    EXPECT_FALSE(host.screen->searchBar());
    host.screen->searchCommand(); // no bar: nothing happens
    // The add button does not depend on the width; only the search bar goes in a narrow window.
    ASSERT_TRUE(host.screen->addBarButtonItem());
    host.screen->addBarButtonItem()->trigger();
    EXPECT_EQ(presenter->calls.last(), u"add"_qs);
    host.resize(800);
    // Growing past the limit again has to bring the bar back, not only keep an existing one.
    EXPECT_TRUE(host.screen->searchBar());

    host.screen->tearDown();
    EXPECT_FALSE(host.screen->presenter);
    EXPECT_FALSE(host.screen->searchBar());
    EXPECT_TRUE(presenter->calls.contains(u"detach"_qs));
}

TEST(LendingScreen, TheBooksLentToAContactAndThePicker) {
    LendingLibrary library;
    library.writeContacts({{u"C"_qs, u"Carla"_qs, u"Neri"_qs}});
    const QStringList titles{u"The Orchard Keeper"_qs, u"Salt and Saffron"_qs,     u"A Map of Lost Rivers"_qs,
                             u"Night Ferry"_qs,        u"Quiet Engines"_qs,        u"The Glass Meridian"_qs,
                             u"Winter Almanac"_qs,     u"Letters to a Stranger"_qs};
    std::vector<LentBook> books;
    // The first five of the eight books are lent to Carla and the other three have no contact. The
    // dates step by nine days, from storedLoanDate() for L0 to 36 days later for L4, so the loans
    // shown differ.
    for (int index = 0; index < titles.size(); ++index)
        books.push_back({u"L"_qs + QString::number(index), titles[index], BookState::library,
                         index < 5 ? std::optional<QString>(u"C"_qs) : std::nullopt,
                         storedLoanDate().addDays(index * 9)});
    library.writeBooks(books);
    // The count is written by hand to agree with the five loans stored above.
    const Contact carla(u"C"_qs, u"Carla"_qs, u"Neri"_qs, 5);
    auto flow = std::make_shared<FakeFlow>();

    auto list = std::make_shared<LendBookListPresenter>(
        library.books, library.factory->localTagRepository(), library.feedback(),
        std::make_shared<FilterService>(), carla, flow, platform::NotificationCenter::defaultCenter());
    Host<SearchableBookListCollectionViewController> sheet(760, list);
    ASSERT_TRUE(testsupport::waitUntil([&] { return sheet.screen->shownBooks().size() == 5; }));
    EXPECT_TRUE(sheet.screen->showLoan());
    EXPECT_FALSE(sheet.screen->showTagList());
    EXPECT_TRUE(sheet.screen->dismissBarButtonItem());
    EXPECT_TRUE(sheet.screen->addBarButtonItem());
    // The result is not checked, as the covers matter only for the pictures.
    testsupport::waitUntil([&] { return sheet.screen->coverCache()->pendingLoads() == 0; });
    sheet.save(u"lending-lent-books.png"_qs);
    sheet.resize(640); // the sheet's own width: two narrower columns
    sheet.save(u"lending-lent-books-640.png"_qs);

    // Takes the ids of the books already lent from the list's presenter, so the list must have
    // loaded its five first. There is no delegate because nothing is saved here.
    auto picker = std::make_shared<LendBookListSelectPresenter>(
        library.books, std::make_shared<FilterService>(), library.feedback(), flow, carla, list->bookIds(),
        std::shared_ptr<LendBookListSelectPresenterDelegate>());
    Host<SelectableBookListViewController> pickerHost(760, picker);
    // All eight are offered, the five lent to Carla and the three free ones.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return pickerHost.screen->dataSource()->snapshot().numberOfItems() == 8; }));
    EXPECT_TRUE(pickerHost.screen->searchBar());
    pickerHost.save(u"lending-picker.png"_qs);
}
