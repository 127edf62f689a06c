// The book collection screen offscreen: each of the five layouts rendered over a small library (pictures
// saved to the test output folder), reloads and appended pages, selection mode and its bar, the bar items,
// the context menu of a book, key commands, the debounced search, the loading indicator and the two
// panels, and each list taken to its end page by page. A recording presenter stands in where the screen's
// own behaviour is under test.

#include "ListsFixture.h"
#include "app/shell/books/BookCollectionViewCell.h"
#include "app/shell/books/SavingBookCell.h"
#include "app/shell/books/SearchableBookListCollectionViewController.h"
#include "app/shell/controls/LongDateFormat.h"
#include "app/shell/controls/PlaceholderView.h"
#include "app/shell/controls/SpinnerView.h"
#include "app/shell/flow/PendingBookWrites.h"
#include "app/shell/window/MainNavigationController.h"
#include "platform/core/Localized.h"
#include "platform/ui/LocalDragData.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/SearchBar.h"
#include "support/ScrollBarGestures.h"

#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace liststest;
using platform::Localized;
using Screen = SearchableBookListCollectionViewController;

namespace {

// Stands in for the presenter and writes each command down as text, with its argument after a
// colon, so that tests can compare the last calls or filter by name. It fetches nothing, so the
// screen shows only the books a test gives it.
class RecordingPresenter : public SearchableBookListPresenterProtocol {
public:
    QStringList calls;
    // Save, delete and edit are in the list on purpose: the key command test expects the screen to
    // leave them out and to keep the order of the rest.
    std::vector<KeyAction> actions = {KeyAction::search,     KeyAction::save,   KeyAction::sort,
                                      KeyAction::deleteItem, KeyAction::select, KeyAction::edit,
                                      KeyAction::dismiss};
    // Held weakly, because the screen owns its presenter and a strong pointer back would keep both
    // alive.
    std::weak_ptr<SearchableBookListViewProtocol> view;

    std::shared_ptr<platform::Menu> editActionsMenu() override { return platform::Menu::group({}); }
    std::shared_ptr<platform::Menu> addMenu() override { return nullptr; }
    std::shared_ptr<platform::Menu> actionMenu() override { return std::make_shared<platform::Menu>(); }
    std::vector<KeyAction> keyActions() const override { return actions; }
    void attach(const std::shared_ptr<SearchableBookListViewProtocol>& shown) override {
        view = shown;
        calls << u"attach"_qs;
    }
    void detachView() override { calls << u"detach"_qs; }
    void viewDidAppear() override { calls << u"appear"_qs; }
    void search(const QString& text) override { calls << u"search:"_qs + text; }
    void cancelSearch() override { calls << u"cancel"_qs; }
    void searchButtonDidTap(const QString& text) override { calls << u"searchButton:"_qs + text; }
    void didSelect(const Book& book) override { calls << u"select:"_qs + book.id; }
    void dismissDidTap() override { calls << u"dismiss"_qs; }
    void addDidTap() override { calls << u"add"_qs; }
    void sortDidTap() override { calls << u"sort"_qs; }
    void filterDidTap() override { calls << u"filter"_qs; }
    void resetDidTap() override { calls << u"reset"_qs; }
    void additionalActionDidTap() override { calls << u"additional"_qs; }
    void advancedSearchDidTap() override { calls << u"advanced"_qs; }
    void moveToLibrary(const Book& book) override { calls << u"toLibrary:"_qs + book.id; }
    void moveToWishlist(const Book& book) override { calls << u"toWishlist:"_qs + book.id; }
    void remove(const Book& book) override { calls << u"remove:"_qs + book.id; }
    void set(const Book& book, ReadStatus status) override {
        calls << u"status:"_qs + book.id + u"="_qs + rawValue(status);
    }
    void add(const Tag& tag, const Book& to) override { calls << u"tag:"_qs + tag.id() + u">"_qs + to.id; }
    void actionDidTap() override { calls << u"actions"_qs; }
    void searchOnlineCommand() override { calls << u"searchOnline"_qs; }
    void insertCommand() override { calls << u"insert"_qs; }
    void settingsCommand() override { calls << u"settings"_qs; }
    void fetchNextPage() override { calls << u"next"_qs; }
};

// Everything in the book follows from the arguments, so two calls with the same arguments give
// equal books. The tests of equal reloads and of dragging depend on this, and shownList recognises
// a changed title by building the usual book again.
Book book(const QString& id, BookState state = BookState::library, ReadStatus status = ReadStatus::toRead,
          const QList<Tag>& tags = {}) {
    Book value(std::optional<QString>(id), nullptr);
    value.title = u"Title "_qs + id;
    value.state = state;
    value.readStatus = status;
    value.tagList = tags;
    return value;
}

// The identifiers are "0" to "count - 1", the same as the positions, so the item {0, 2} of a
// freshly loaded list is the book "2".
QList<Book> books(int count) {
    QList<Book> list;
    for (int index = 0; index < count; ++index)
        list << book(QString::number(index));
    return list;
}

// A screen with the recording presenter in a navigation controller shown in a window of the given width.
struct ScreenHost {
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<Screen> screen = platform::ViewController::make<Screen>();
    std::shared_ptr<MainNavigationController> navigation =
        platform::ViewController::make<MainNavigationController>();
    QWidget window;

    // Brings the screen up as it would be in use. A presenter passed as custom takes the place of
    // the recording one, which then records nothing. The default width of 900 puts the search
    // field in the navigation bar.
    explicit ScreenHost(int width = 900,
                        std::shared_ptr<SearchableBookListPresenterProtocol> custom = nullptr) {
        screen->presenter =
            custom ? custom : std::static_pointer_cast<SearchableBookListPresenterProtocol>(presenter);
        // The presenter has to be set before this push and the steps after it, since they load the
        // view and let it appear, which is when the screen starts to talk to its presenter.
        navigation->pushViewController(screen, false);
        window.resize(width, 640);
        navigation->view()->setParent(&window);
        navigation->view()->resize(window.size());
        window.show();
        // The navigation view is placed in a plain widget, with no parent controller to announce
        // its appearance, so the two halves of the transition are called by hand.
        navigation->beginAppearanceTransition(true, false);
        navigation->endAppearanceTransition();
        testsupport::drainMainQueue();
        // The place of the search field depends on the width, so it is settled only after the
        // views have their size and the queue has been drained.
        screen->configureSearchBar(screen->searchBarPlaceholder());
    }
    // The body runs before the members are destroyed, so the screen lets go while its presenter
    // and its window still exist. One test tears the screen down itself, so a second call must do
    // no harm.
    ~ScreenHost() { screen->tearDown(); }

    // Names the items by identity and not by title, in the order the navigation item holds them.
    // An item the screen does not expose here becomes "other" and makes the comparison fail
    // instead of being passed over.
    QStringList rightTitles() {
        QStringList titles;
        for (const auto& item : screen->navigationItem().rightBarButtonItems())
            titles << (item == screen->addBarButtonItem()           ? u"add"_qs
                       : item == screen->sortBarButtonItem()        ? u"sort"_qs
                       : item == screen->filterBarButtonItem()      ? u"filter"_qs
                       : item == screen->resetFilterBarButtonItem() ? u"reset"_qs
                       : item == screen->editBarButtonItem()        ? u"edit"_qs
                       : item == screen->actionBarButtonItem()      ? u"action"_qs
                       : item == screen->editActionBarButtonItem()  ? u"editAction"_qs
                       : item == screen->doneBarButtonItem()        ? u"done"_qs
                                                                    : u"other"_qs);
        return titles;
    }
};

// The condition is never met, so the wait lasts its full time. It is for checks that something has
// not happened, or has not happened yet, where there is no state to wait for.
void pause(int milliseconds) {
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(milliseconds));
}

// Flattens the groups of the menu into one list of identifiers, so a comparison covers both the
// entries and the order of the groups.
QStringList actionIds(const platform::Menu& menu) {
    QStringList ids;
    for (const auto* action : menu.allActions())
        ids << action->identifier;
    return ids;
}

} // namespace

// Real presenter, real store and real cells: the check is that every layout draws something
// varied, not that it matches a stored picture. The books differ in status, tags and series so
// that the optional parts of a cell get drawn too.
TEST(Screen, EachLayoutRendersTheLibrary) {
    PresenterFixture fixture;
    fixture.store.write(
        {{u"T1"_qs, u"Favourites"_qs}, {u"T2"_qs, u"Summer"_qs}, {u"T3"_qs, u"Classics"_qs}},
        {{u"S1"_qs, u"The Long Saga"_qs}},
        {{u"A"_qs,
          u"A Garden of Silent Letters"_qs,
          BookState::library,
          ReadStatus::read,
          {u"T1"_qs, u"T2"_qs},
          u"S1"_qs},
         {u"B"_qs, u"Winter Orchard"_qs, BookState::library, ReadStatus::reading, {u"T3"_qs}},
         {u"C"_qs, u"The Paper Crown"_qs, BookState::library, ReadStatus::toRead, {}, u"S1"_qs},
         {u"D"_qs, u"Ocean of Glass"_qs, BookState::library, ReadStatus::read},
         {u"E"_qs,
          u"Mountain Empire"_qs,
          BookState::library,
          ReadStatus::toRead,
          {u"T1"_qs, u"T2"_qs, u"T3"_qs}},
         {u"F"_qs, u"Night City"_qs, BookState::library, ReadStatus::reading},
         {u"G"_qs, u"Stone River"_qs, BookState::library, ReadStatus::toRead},
         {u"H"_qs, u"Shadow Letters"_qs, BookState::library, ReadStatus::read, {u"T2"_qs}}});
    auto presenter = fixture.navigable();
    ScreenHost host(1000, presenter);
    // The first page comes asynchronously, and drawing before all eight books are there would
    // record a half-filled screen.
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.screen->shownBooks().size() == 8; }));
    for (BookCell cell : allBookCells) {
        presenter->setLayout(cell);
        auto grabbed = [&] {
            testsupport::drainMainQueue();
            return host.window.grab().toImage();
        };
        // The result is thrown away: painting the cells is what asks for the covers, so without
        // this first draw there might be no load to wait for.
        grabbed();
        // The covers load off the GUI thread; draw again once they are there (and the fades are over).
        testsupport::waitUntil([&] { return host.screen->coverCache()->pendingLoads() == 0; });
        pause(300);
        const QImage image = grabbed();
        const QString name = u"lists-layout-"_qs + localizedStringKey(cell) + u".png"_qs;
        image.save(QDir(testsupport::outputDir()).filePath(name));
        // Every third pixel in each direction is sampled, which is enough to tell a drawn library
        // from a blank or nearly uniform window. The limit is low, so fonts and themes can differ
        // without breaking the test.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        EXPECT_GT(colours.size(), 40) << name.toStdString();
        EXPECT_EQ(host.screen->shownBooks().size(), 8u);
        // The list layout is left out of the cover check. For the others the bound is one cached
        // cover for each of the eight books, and more are allowed.
        if (cell != BookCell::list) {
            EXPECT_GE(host.screen->coverCache()->cachedCount(), 8) << name.toStdString();
        }
    }
}

// The widths are measured from the text itself instead of being fixed, so the cases hold in any
// language and with any font: one point more or less than the whole text, or than the date,
// decides between one line, two lines and an ellipsis.
TEST(Screen, TheLoanLabelWrapsBeforeTheDateWhereItHasASecondLine) {
    using Cell = BookCollectionViewCell;
    const QDateTime lent(QDate(2023, 4, 19), QTime(10, 0));
    const QString text = Cell::loanText(lent);
    // The long date style of the other loan texts: no weekday.
    const QString day = LongDateFormat::format(lent);
    EXPECT_FALSE(day.contains(QLocale().dayName(lent.date().dayOfWeek()))) << day.toStdString();
    // The lead keeps its dash when the text is split and only the space between lead and date
    // disappears, so the two lines are not simply the text cut at some width.
    const QString lead = Localized::string(u"LoanStart"_qs) + u" -"_qs;
    ASSERT_EQ(text, lead + u' ' + day);
    // Measures with the font the cell protocol gives for size 12. With another font, the one-point
    // margins below would say nothing about where the text breaks.
    const QFontMetricsF metrics(BookCellProtocol::font(12));
    const qreal whole = metrics.horizontalAdvance(text);
    const qreal date = metrics.horizontalAdvance(day);
    const QString ellipsis(QChar(0x2026));
    // A width, the number of lines allowed and the lines expected. An empty list stands for
    // "shortened": the exact cut is not compared, only the number of lines and the ellipsis.
    struct Case {
        qreal width;
        int maxLines;
        QStringList lines; // empty: elided lines, checked below
    };
    const Case cases[] = {
        {whole + 1, 2, {text}},      // fits: one line whatever the room
        {whole - 1, 2, {lead, day}}, // too long for one line: the date on its own
        {date + 1, 3, {lead, day}},  // never more than two lines
        {whole - 1, 1, {}},          // room for one line only: elided as before
        {date - 1, 2, {}},           // not even the date fits: the second line is elided
    };
    for (const Case& shown : cases) {
        const QStringList lines = Cell::loanLines(lent, shown.width, shown.maxLines);
        SCOPED_TRACE(lines.join(u'|').toStdString());
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), shown.width);
        if (!shown.lines.isEmpty()) {
            EXPECT_EQ(lines, shown.lines);
        } else {
            // At most two lines are used even if more are allowed. A limit of 1 gives one
            // shortened line; a limit of 2 with a date that does not fit gives two, the second one
            // shortened.
            ASSERT_EQ(lines.size(), std::min(shown.maxLines, 2));
            EXPECT_TRUE(lines.last().endsWith(ellipsis));
        }
    }
}

// A reload does two separate things: it applies the books if they differ, and it takes over the
// flags in any case. A reload that returned early on equal books would leave the old flags in
// force.
TEST(Screen, AnEqualReloadAppliesNothingButKeepsItsFlagsAndPagesSkipShownBooks) {
    ScreenHost host;
    host.screen->updateLayout(); // before any reload: nothing
    EXPECT_FALSE(host.screen->isCollectionViewSetted());
    host.screen->appendBooks(books(2)); // no data source yet: nothing
    host.screen->reloadBooks(books(3), true, true, false, true, true, false);
    auto* source = host.screen->dataSource();
    ASSERT_TRUE(source);
    // The count is taken after the first reload. Equal books must leave it unchanged, which shows
    // that the data source received no new snapshot.
    const int applied = source->appliedChangeCount();
    // The same three books, with each flag after the first the opposite of the one given before,
    // so a flag that was not taken over shows up below.
    host.screen->reloadBooks(books(3), true, false, true, false, false, true);
    EXPECT_EQ(source->appliedChangeCount(), applied);
    EXPECT_FALSE(host.screen->showPlaceholderIfEmpty());
    EXPECT_TRUE(host.screen->showCategory());
    EXPECT_TRUE(host.screen->showLoan());
    EXPECT_TRUE(host.screen->cellRenderer().showCategory);

    // A page holding a book already shown (another version of it) and a repeat: only the new one is added.
    Book changed = book(u"1"_qs);
    changed.title = u"Changed"_qs;
    // The page is compared by identifier, both with the books shown and within itself. Of "1", "7"
    // and "7" only one "7" is added to "0,1,2"; the data source needs each identifier once.
    host.screen->appendBooks({changed, book(u"7"_qs), book(u"7"_qs)});
    QStringList ids;
    for (const Book& shown : host.screen->shownBooks())
        ids << shown.id;
    EXPECT_EQ(ids, (QStringList{u"0"_qs, u"1"_qs, u"2"_qs, u"7"_qs}));
}

// Selection mode borrows the right side of the bar: the items are put aside on entry and put back
// on leaving. While it lasts, a click marks a book and does not open it, so the presenter must not
// hear of any selection.
TEST(Screen, SelectionModeSavesTheBarTogglesBooksAndRestoresTheBar) {
    ScreenHost host;
    host.screen->reloadBooks(books(3), false, true, false, true, true, false);
    // Gives the bar an item to put aside; with an empty bar, restoring it could not be told from
    // clearing it.
    host.screen->showSortButton(true);
    const auto saved = host.screen->navigationItem().rightBarButtonItems();
    host.screen->editDidTap();
    EXPECT_EQ(host.rightTitles(), (QStringList{u"editAction"_qs, u"done"_qs}));
    EXPECT_FALSE(host.screen->editActionBarButtonItem()->isEnabled());
    host.screen->didSelectItem({0, 1});
    EXPECT_TRUE(host.screen->editActionBarButtonItem()->isEnabled());
    EXPECT_TRUE(host.screen->cellRenderer().select(book(u"1"_qs)));
    // The second click on the same book takes it out again. With nothing chosen, the action item
    // has to be disabled.
    host.screen->didSelectItem({0, 1});
    EXPECT_TRUE(host.screen->selectedBooks().isEmpty());
    EXPECT_FALSE(host.screen->editActionBarButtonItem()->isEnabled());
    // One book stays chosen on purpose, so that leaving the mode has a choice to clear.
    host.screen->didSelectItem({0, 2});
    EXPECT_TRUE(host.presenter->calls.filter(u"select:"_qs).isEmpty());
    EXPECT_FALSE(host.screen->contextMenu({0, 0})); // no context menu in selection mode
    host.screen->actionDidTapAction();
    EXPECT_EQ(host.presenter->calls.last(), u"actions"_qs);

    host.screen->doneBarButtonItem()->trigger();
    EXPECT_FALSE(host.screen->isSelectionEnabled());
    EXPECT_TRUE(host.screen->selectedBooks().isEmpty());
    EXPECT_EQ(host.screen->navigationItem().rightBarButtonItems(), saved);
    EXPECT_FALSE(host.screen->cellRenderer().isSelectionEnabled);
    // Leaving a selection mode that never began leaves the bar alone.
    host.screen->setSelectionEnabled(false);
    host.screen->updateSelectionMode();
    EXPECT_EQ(host.screen->navigationItem().rightBarButtonItems(), saved);

    host.screen->didSelectItem({0, 2});
    EXPECT_EQ(host.presenter->calls.last(), u"select:2"_qs);
    // The next page is asked for when the last item comes into view. With three books, item 1 asks
    // for nothing and item 2 does.
    host.screen->willDisplayItem({0, 1});
    EXPECT_NE(host.presenter->calls.last(), u"next"_qs);
    host.screen->willDisplayItem({0, 2});
    EXPECT_EQ(host.presenter->calls.last(), u"next"_qs);
}

// Each show call may come again with the same or another value, so it must find its item in the
// bar and not add a second one. The order is part of the contract: action in front, reset directly
// before the filter.
TEST(Screen, BarItemsAreNeverDuplicatedAndResetSitsBeforeTheFilter) {
    ScreenHost host;
    // Reset is shown here with no filter item to stand before, and must still appear.
    host.screen->showResetFilterButton(true);
    EXPECT_EQ(host.rightTitles(), QStringList{u"reset"_qs});
    host.screen->showResetFilterButton(false);
    host.screen->showSortButton(true);
    host.screen->showSortButton(true);
    host.screen->showFilterButton(true, false);
    // Keeps the item itself, to show that turning the filter's state on changes the existing item
    // and does not replace it with a new one.
    const auto filter = host.screen->filterBarButtonItem();
    host.screen->showFilterButton(true, true);
    EXPECT_EQ(host.screen->filterBarButtonItem(), filter);
    host.screen->showResetFilterButton(true);
    host.screen->showEditButton(false); // not shown: nothing changes
    EXPECT_EQ(host.rightTitles(), (QStringList{u"sort"_qs, u"reset"_qs, u"filter"_qs}));
    host.screen->showActionButton(true);
    host.screen->showActionButton(true);
    EXPECT_EQ(host.rightTitles(), (QStringList{u"action"_qs, u"sort"_qs, u"reset"_qs, u"filter"_qs}));
    host.screen->showDismissButton(true);
    ASSERT_FALSE(host.screen->navigationItem().leftBarButtonItems().empty());
    EXPECT_EQ(host.screen->navigationItem().leftBarButtonItems().front(),
              host.screen->dismissBarButtonItem());
    host.screen->dismissBarButtonItem()->trigger();
    host.screen->sortBarButtonItem()->trigger();
    host.screen->filterBarButtonItem()->trigger();
    host.screen->resetFilterBarButtonItem()->trigger();
    // The four triggers above are the last calls made, so the tail of the record gives both the
    // calls and their order, whatever was recorded while the screen appeared.
    EXPECT_EQ(host.presenter->calls.mid(host.presenter->calls.size() - 4),
              (QStringList{u"dismiss"_qs, u"sort"_qs, u"filter"_qs, u"reset"_qs}));
}

// The state group offers only moves that change something, the status group leaves out the book's
// own status, and the tag group leaves out tags the book has. A book that is in neither list gets
// no status entries at all.
TEST(Screen, TheBookMenuOffersTheStateReadStatusAndTopTagGroups) {
    ScreenHost host;
    QList<Tag> top;
    // Seven tags, "t0" to "t6", with falling counts from 10 to 4, so that their order by use is
    // the order of their numbers.
    for (int index = 0; index < 7; ++index)
        top << Tag(u"t"_qs + QString::number(index), u"Tag "_qs + QString::number(index), 10 - index);
    host.screen->setTopTags(top);

    struct Case {
        BookState state;
        ReadStatus status;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {BookState::wishlist,
         ReadStatus::toRead,
         {u"RemoveFromWishlist"_qs, u"AddToLibrary"_qs, u"read"_qs, u"reading"_qs}},
        {BookState::library,
         ReadStatus::reading,
         {u"RemoveFromLibrary"_qs, u"AddToWishlist"_qs, u"read"_qs, u"to-read"_qs}},
        {BookState::library,
         ReadStatus::read,
         {u"RemoveFromLibrary"_qs, u"AddToWishlist"_qs, u"reading"_qs, u"to-read"_qs}},
        {BookState::none, ReadStatus::read, {u"AddToLibrary"_qs, u"AddToWishlist"_qs}},
    };
    for (const Case& test : cases) {
        // The book carries two of the top tags (one of them under an older name).
        const QList<Tag> own = {Tag(u"t1"_qs, u"Old name"_qs, 0), Tag(u"t4"_qs, u"Tag 4"_qs, 0)};
        auto menu = host.screen->bookMenu(book(u"x"_qs, test.state, test.status, own));
        EXPECT_EQ(menu->title, Localized::string(u"ManageBook"_qs));
        // "t1" and "t4" drop out by identifier, although the book knows "t1" under an older name.
        // This happens before the limit of five is applied: otherwise "t5" and "t6" would be cut
        // off and only three tags would be left.
        const QStringList tags = {u"t0"_qs, u"t2"_qs, u"t3"_qs, u"t5"_qs, u"t6"_qs};
        EXPECT_EQ(actionIds(*menu), test.expected + tags);
    }
    // A book without tags could be offered all seven, and gets five, which is the limit. With no
    // top tags there is no menu at all, and the result is null.
    EXPECT_EQ(host.screen->tagMenu(book(u"y"_qs), top)->children.size(), 5u);
    EXPECT_FALSE(host.screen->tagMenu(book(u"y"_qs), {}));
    EXPECT_TRUE(host.screen->bookMenu(book(u"z"_qs))
                    ->findAction(Localized::string(u"RemoveFromLibrary"_qs))
                    ->destructive);

    // An action runs once the menu has closed, in the next turn of the main queue, so that the book shows
    // at once that it is being written.
    auto menu = host.screen->bookMenu(book(u"x"_qs, BookState::wishlist));
    menu->findAction(Localized::string(u"AddToLibrary"_qs))->handler();
    menu->findAction(u"Tag 0"_qs)->handler();
    // Nothing may have reached the presenter yet, since the handlers only queue their work. One
    // turn of the queue then runs both of them.
    EXPECT_TRUE(host.presenter->calls.filter(u"toLibrary"_qs).isEmpty());
    testsupport::drainMainQueue();
    EXPECT_FALSE(host.presenter->calls.filter(u"tag:"_qs).isEmpty());
    EXPECT_TRUE(host.presenter->calls.contains(u"toLibrary:x"_qs));
    EXPECT_TRUE(host.presenter->calls.contains(u"tag:t0>x"_qs));
}

// The handler has queued its work when the screen is destroyed at the end of the inner block. The
// work must not keep the screen alive or use it afterwards; it has to notice that the screen is
// gone and do nothing.
TEST(Screen, AMenuActionChosenJustBeforeTheScreenGoesDoesNothing) {
    auto presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<platform::Menu> menu;
    {
        auto screen = platform::ViewController::make<Screen>();
        screen->presenter = presenter;
        screen->loadViewIfNeeded();
        // The menu is declared outside the block, so it outlives the screen together with the
        // handlers it holds.
        menu = screen->bookMenu(book(u"x"_qs));
        menu->findAction(Localized::string(u"RemoveFromLibrary"_qs))->handler();
    }
    // The queued work gets ample time to run, so an empty record means that it did nothing and not
    // that it is still waiting.
    pause(1000);
    EXPECT_TRUE(presenter->calls.filter(u"remove"_qs).isEmpty());
}

// Seven actions are given and four commands come back, in the order of the presenter's list:
// search, sort, select, dismiss. The positions used below rely on that order.
TEST(Screen, KeyCommandsFollowThePresenterAndSkipSaveDeleteAndEdit) {
    ScreenHost host;
    const auto commands = host.screen->keyCommands();
    QStringList titles;
    for (const auto& command : commands)
        titles << command.title;
    const QStringList expected = {Localized::string(u"Search"_qs), Localized::string(u"SortTitle"_qs),
                                  Localized::string(u"Select"_qs), Localized::string(u"Dismiss"_qs)};
    EXPECT_EQ(titles, expected);
    commands[1].action();
    commands[3].action();
    EXPECT_EQ(host.presenter->calls.mid(host.presenter->calls.size() - 2),
              (QStringList{u"sort"_qs, u"dismiss"_qs}));
    // Select is handled by the screen itself and starts selection mode, unlike sort and dismiss,
    // which go on to the presenter.
    commands[2].action();
    EXPECT_TRUE(host.screen->isSelectionEnabled());
    // The presenter decides which commands exist, so without one there are none. The host's
    // destructor then tears down a screen that has no presenter.
    host.screen->presenter.reset();
    EXPECT_TRUE(host.screen->keyCommands().empty());
}

// Every change of the text starts the wait again, and only the text present when the wait runs out
// is sent, without the spaces around it. Blank text ends the search; it is not searched for.
TEST(Screen, SearchWaitsForAPauseTrimsAndCancelsForBlankText) {
    ScreenHost host;
    auto* bar = host.screen->searchBar();
    ASSERT_TRUE(bar);
    // Sets the field and reports the change itself, so that the moment of each change is known to
    // the test.
    auto type = [&](const QString& text) {
        bar->setText(text);
        host.screen->searchTextDidChange(text);
    };
    type(u"ga"_qs);
    pause(200);
    type(u"  garden\t"_qs);
    // By now 450 ms have passed since "ga" but only 250 ms since the second text. A wait that did
    // not start again would have sent something already.
    pause(250);
    EXPECT_TRUE(host.presenter->calls.filter(u"search:"_qs).isEmpty());
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !host.presenter->calls.filter(u"search:"_qs).isEmpty(); }));
    EXPECT_EQ(host.presenter->calls.filter(u"search:"_qs), QStringList{u"search:garden"_qs});
    type(u"   "_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.presenter->calls.last() == u"cancel"_qs; }));
    // The button neither waits nor trims: the three spaces go to the presenter as they stand in
    // the field.
    emit bar->searchButtonClicked();
    EXPECT_EQ(host.presenter->calls.last(), u"searchButton:   "_qs);
    // A text set from outside must look like a running search, so the field also shows its cancel
    // button.
    host.screen->setSearchText(u"orchard"_qs);
    EXPECT_EQ(bar->text(), u"orchard"_qs);
    EXPECT_TRUE(bar->showsCancelButton());
}

// The limit is exclusive: 500 points still put the field below the bar, and 501 put it inside. The
// two hosts stand on either side of that step.
TEST(Screen, TheSearchBarSitsInBarsWiderThan500PointsAndBelowNarrowerOnes) {
    ScreenHost narrow(500);
    ASSERT_TRUE(narrow.screen->searchBar());
    EXPECT_FALSE(narrow.screen->isSearchBarInNavigationBar());
    EXPECT_FALSE(narrow.screen->navigationItem().titleView());
    EXPECT_TRUE(narrow.screen->searchBar()->isVisible());
    EXPECT_TRUE(narrow.screen->view()->isAncestorOf(narrow.screen->searchBar()));

    ScreenHost wide(501);
    platform::SearchBar* bar = wide.screen->searchBar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(wide.screen->isSearchBarInNavigationBar());
    EXPECT_EQ(wide.screen->navigationItem().titleView(), bar);
    bar->setText(u"kept"_qs);
    // Laying out the same field again must not clear it; here no new placeholder text is given.
    wide.screen->configureSearchBar(std::nullopt);
    EXPECT_EQ(wide.screen->searchBar()->text(), u"kept"_qs);

    // Narrower, wider again: the same field, with its text, moves between the two places.
    for (int width : {480, 640, 320}) {
        wide.navigation->view()->resize(width, 600);
        testsupport::drainMainQueue();
        wide.screen->configureSearchBar(std::nullopt);
        // The pointer is compared because the field has to move and not be built anew: a new field
        // would lose its text and leave callers with a pointer to the old one.
        EXPECT_EQ(wide.screen->searchBar(), bar) << width;
        EXPECT_EQ(wide.screen->isSearchBarInNavigationBar(), width > 500) << width;
        EXPECT_TRUE(bar->isVisible()) << width;
        EXPECT_EQ(bar->text(), u"kept"_qs) << width;
    }
}

// Showing is delayed and hiding cancels it, so short loads cause no flicker. The completions do
// not wait for any of this; both have run as soon as the calls return.
TEST(Screen, TheLoadingIndicatorAppearsOnlyForLoadsLongerThanASecond) {
    ScreenHost host;
    int completions = 0;
    host.screen->showLoading([&] { ++completions; });
    pause(500);
    host.screen->hideLoading([&] { ++completions; });
    EXPECT_EQ(completions, 2);
    // 500 ms before the hide and 800 ms after it make 1300 ms since showLoading, past the
    // one-second delay. An appearance that had not been cancelled would have shown itself by now.
    pause(800);
    EXPECT_FALSE(host.screen->isLoadingShown());
    EXPECT_TRUE(host.screen->loadingView()->isHidden());

    host.screen->showLoading();
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.screen->isLoadingShown(); }));
    EXPECT_FALSE(host.screen->loadingView()->isHidden());
    EXPECT_TRUE(host.screen->spinnerView()->isAnimating());
    // The indicator was visible this time, so it takes a moment to leave and the test waits for it
    // to be hidden.
    host.screen->hideLoading();
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.screen->loadingView()->isHidden(); }));
}

// Both panels fade, so the tests wait for the end state: full opacity to be shown, and the hidden
// flag to be gone. Checking straight after the call would catch them halfway.
TEST(Screen, TheEmptyStateAndTheNoResultPanelFadeInAndOut) {
    ScreenHost host;
    host.screen->setPlaceholder(std::nullopt, u"Nothing here"_qs);
    host.screen->reloadBooks({}, true, true, false, true, true, false);
    auto* placeholder = host.screen->placeholderContainerView();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return Screen::alpha(placeholder) == 1 && !placeholder->isHidden(); }));

    host.screen->reloadBooks(books(2), true, true, false, true, true, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return placeholder->isHidden(); }));
    EXPECT_EQ(Screen::alpha(placeholder), 0);
    // Empty again but without the empty state (a search that found nothing): stays hidden.
    host.screen->reloadBooks({}, true, false, false, true, true, false);
    // Leaves time for a fade that should not begin; if the flag were ignored, the panel would no
    // longer be hidden.
    pause(300);
    EXPECT_TRUE(placeholder->isHidden());

    auto* panel = host.screen->additionalActionContainerView();
    host.screen->setAdditionalAction(false, u"Not found"_qs, u"Search online"_qs, std::nullopt);
    EXPECT_EQ(host.screen->additionalActionMessage()->text(), u"Not found"_qs);
    // Half of the 0.2 s delay: the panel has been asked for but must still be fully transparent.
    pause(100);
    EXPECT_EQ(Screen::alpha(panel), 0); // the fade in starts 0.2 s late
    ASSERT_TRUE(testsupport::waitUntil([&] { return Screen::alpha(panel) == 1; }));
    host.screen->setAdditionalAction(false, u"Other"_qs, u"Other"_qs, std::nullopt); // already shown: nothing
    EXPECT_EQ(host.screen->additionalActionMessage()->text(), u"Not found"_qs);
    host.screen->additionalActionButton()->click();
    EXPECT_EQ(host.presenter->calls.last(), u"additional"_qs);
    // Hiding needs no texts, so all the optional values are left out.
    host.screen->setAdditionalAction(true, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(testsupport::waitUntil([&] { return panel->isHidden(); }));
}

// An empty list and a search without a result hold the same books, none, so the content cannot
// tell the two panels apart. Only the flag and the additional action do, and neither panel may
// stay on when the other one comes.
TEST(Screen, AnEmptyListShowsOnePanelAtATimeWhileASearchFindsNothing) {
    ScreenHost host;
    auto* placeholder = host.screen->placeholderContainerView();
    auto* panel = host.screen->additionalActionContainerView();
    // Shown means fully faded in, and gone means hidden. In between, neither is true, so waiting
    // for the pair ends only when both fades are over.
    auto shown = [](QWidget* view) { return !view->isHidden() && Screen::alpha(view) == 1; };
    auto gone = [](QWidget* view) { return view->isHidden(); };
    host.screen->setPlaceholder(std::nullopt, u"Your library is empty"_qs);
    host.screen->reloadBooks({}, true, true, false, true, true, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown(placeholder); }));

    // The search finds nothing in the empty list: the same (empty) content, but the no-result panel now.
    for (int round = 0; round < 2; ++round) {
        // The order is the presenter's: first the panel, then the reload. Two rounds show that
        // each change also works from a state that was reached by a fade and not only from a new
        // screen.
        host.screen->setAdditionalAction(false, u"Not found"_qs, u"Search online"_qs, std::nullopt);
        host.screen->reloadBooks({}, true, false, false, true, true, false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return gone(placeholder) && shown(panel); })) << round;

        // The search is cleared: the empty state comes back alone.
        host.screen->setAdditionalAction(true, std::nullopt, std::nullopt, std::nullopt);
        host.screen->reloadBooks({}, true, true, false, true, true, false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return shown(placeholder) && gone(panel); })) << round;
    }
}

// The text serves any drop target that takes the identifier, and the local object gives the whole
// book to targets in the same process.
TEST(Screen, ADraggedBookCarriesItsIdentifierAndItsValue) {
    ScreenHost host;
    host.screen->reloadBooks(books(2), false, true, false, true, true, false);
    // dragData hands over a new object that the caller owns, so it goes straight into a
    // unique_ptr. The book read from it further down belongs to it and is valid only as long as it
    // lives.
    std::unique_ptr<QMimeData> data(host.screen->dragData({0, 1}));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->text(), u"1"_qs);
    const Book* carried = platform::LocalDragData::localObject<Book>(data.get());
    ASSERT_TRUE(carried);
    EXPECT_EQ(*carried, book(u"1"_qs));
}

// A book being written on the user's word, from whichever list (here none of this screen's own): its cell
// shows the waiting sign after its short delay, and the book is neither opened, chosen, dragged nor offered
// its menu; the other books are. Once the write ends, the book takes gestures again.
TEST(Screen, ABookBeingWrittenElsewhereShowsTheSignAndTakesNoGestureHere) {
    ScreenHost host;
    host.screen->reloadBooks(books(2), false, true, false, true, true, false);
    testsupport::drainMainQueue();
    // Draws only the rectangle of one item, after the pending work is done, so two pictures differ
    // only if that cell looks different.
    const auto cellImage = [&](int item) {
        testsupport::drainMainQueue();
        auto* view = host.screen->collectionView();
        return view->viewport()->grab(view->rectForItem({0, item})).toImage();
    };
    const QImage plain = cellImage(1);
    // The register of writes is shared by the whole process. begin() claims the book and refuses
    // while it is claimed, and each successful claim needs its end(), or the book stays blocked
    // for every screen.
    ASSERT_TRUE(PendingBookWrites::shared().begin({u"1"_qs}));
    ASSERT_FALSE(PendingBookWrites::shared().begin({u"1"_qs})) << "a second write of the book started";
    // The sign comes later than the claim, after its short delay. The test waits for the register
    // first and then for the cell, which is redrawn separately.
    ASSERT_TRUE(testsupport::waitUntil([] { return PendingBookWrites::shared().showsSign(u"1"_qs); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return cellImage(1) != plain; })) << "no sign on the cell";
    const QImage withSign = cellImage(1);
    EXPECT_TRUE(testsupport::saveScreenshot(host.screen->view()->window(), u"lists-book-being-written"_qs));

    host.screen->didSelectItem({0, 1});
    EXPECT_FALSE(host.screen->contextMenu({0, 1}));
    // No data is returned for a blocked book, so no drag can start. The unique_ptr would free the
    // object if there were one.
    std::unique_ptr<QMimeData> data(host.screen->dragData({0, 1}));
    EXPECT_FALSE(data);
    // An action that had merely been postponed would run in this turn of the queue, so the check
    // that follows covers late calls as well.
    testsupport::drainMainQueue();
    EXPECT_FALSE(host.presenter->calls.contains(u"select:1"_qs));
    // The other book is as always.
    EXPECT_TRUE(host.screen->contextMenu({0, 0}));
    host.screen->didSelectItem({0, 0});
    EXPECT_TRUE(host.presenter->calls.contains(u"select:0"_qs));

    // The end must reach the screen without a reload: no books are given here, and still the cell
    // loses its sign and takes gestures again.
    PendingBookWrites::shared().end({u"1"_qs});
    EXPECT_TRUE(testsupport::waitUntil([&] { return cellImage(1) != withSign; })) << "the sign stayed";
    EXPECT_TRUE(host.screen->contextMenu({0, 1}));
    host.screen->didSelectItem({0, 1});
    EXPECT_TRUE(host.presenter->calls.contains(u"select:1"_qs));
}

namespace {

// The books shown, as "id" or "id=title" for one whose title is not its usual one.
QString shownList(const Screen& screen) {
    // Gives the list as one line of text in order, so a failed comparison shows identifiers, order
    // and changed titles at once. For example, "0,1=Renamed,2" is three books, the second with a
    // title of its own.
    QStringList shown;
    for (const Book& each : screen.shownBooks())
        shown << (each.title == book(each.id).title ? each.id : each.id + u"="_qs + *each.title);
    return shown.join(u',');
}

// The books given, from "id" and "id=title" entries.
QList<Book> given(const QString& list) {
    // The reverse of shownList. The part before the first "=" is the identifier and everything
    // after it the title, so "1=Renamed" gives book "1" with the title "Renamed". An empty text
    // gives no books.
    QList<Book> result;
    for (const QString& entry : list.split(u',', Qt::SkipEmptyParts)) {
        Book value = book(entry.section(u'=', 0, 0));
        if (entry.contains(u'='))
            value.title = entry.section(u'=', 1);
        result << value;
    }
    return result;
}

} // namespace

// A book being written (here "1", and in one row "2" too) stays where and as the screen showed it, with its
// sign, whatever the presenter gives meanwhile (the book moved to another list, reordered, changed), while
// everything else given shows; once its write has answered, the books as last given show (a page appended
// meanwhile included), and a click where the card was reaches the book now there.
TEST(Screen, ABookBeingWrittenKeepsItsPlaceUntilItsWriteHasAnswered) {
    // Each row starts from the books 0 to 3. The expected texts show the two states: while the
    // write waits, and after the answer, when the list is exactly what was given last, with the
    // page added.
    struct Case {
        const char* name;
        QStringList writing;
        QString reload; // given while the write waits
        QString page;   // appended after it
        QString whileWaiting;
        QString afterwards; // once every write has answered
    };
    // A kept book holds its position and not its neighbours. In the second row the books 2 and 3
    // are given while 1 is being written; 1 was second and stays second, so the screen shows
    // "2,1,3" until the write ends and "2,3" after it.
    const Case cases[] = {
        {"moved to the other list", {u"1"_qs}, u"0,2,3,4"_qs, {}, u"0,1,2,3,4"_qs, u"0,2,3,4"_qs},
        {"moved and a neighbour gone", {u"1"_qs}, u"2,3"_qs, {}, u"2,1,3"_qs, u"2,3"_qs},
        {"reordered", {u"1"_qs}, u"0,2,3,1"_qs, {}, u"0,1,2,3"_qs, u"0,2,3,1"_qs},
        {"changed", {u"1"_qs}, u"0,1=Renamed,2,3"_qs, {}, u"0,1,2,3"_qs, u"0,1=Renamed,2,3"_qs},
        {"left with a page appended", {u"1"_qs}, u"0,2"_qs, u"3,5"_qs, u"0,1,2,3,5"_qs, u"0,2,3,5"_qs},
        {"the last one moved", {u"3"_qs}, u"0,1,2"_qs, {}, u"0,1,2,3"_qs, u"0,1,2"_qs},
        {"two moved", {u"1"_qs, u"2"_qs}, u"0,3"_qs, {}, u"0,1,2,3"_qs, u"0,3"_qs},
        {"given as shown", {u"1"_qs}, u"0,1,2,3"_qs, {}, u"0,1,2,3"_qs, u"0,1,2,3"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new screen for each row, so that nothing held or given in one row can reach the next.
        ScreenHost host;
        host.screen->reloadBooks(books(4), false, true, false, true, true, false);
        testsupport::drainMainQueue();
        for (const QString& id : c.writing)
            ASSERT_TRUE(PendingBookWrites::shared().begin({id}));
        host.screen->reloadBooks(given(c.reload), true, true, false, true, true, false);
        if (!c.page.isEmpty())
            host.screen->appendBooks(given(c.page));
        testsupport::drainMainQueue();
        EXPECT_EQ(shownList(*host.screen).toStdString(), c.whileWaiting.toStdString());
        // The card kept takes no gesture; its sign shows.
        const int kept = int(c.whileWaiting.split(u',').indexOf(c.writing.first()));
        host.screen->didSelectItem({0, kept});
        EXPECT_FALSE(host.screen->contextMenu({0, kept}));
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return PendingBookWrites::shared().showsSign(c.writing.first()); }));
        EXPECT_TRUE(SavingBookCell::showsSign(host.screen->shownBooks()[size_t(kept)]));

        // One write answers first: another still waiting stays.
        PendingBookWrites::shared().end({c.writing.first()});
        // With two writes, the first answer must free only its own book: in "two moved", 2 stays
        // although the list last given no longer has it.
        if (c.writing.size() > 1) {
            EXPECT_TRUE(shownList(*host.screen).contains(c.writing.last()));
            PendingBookWrites::shared().end({c.writing.last()});
        }
        testsupport::drainMainQueue();
        EXPECT_EQ(shownList(*host.screen).toStdString(), c.afterwards.toStdString());
        // Once all writes have answered, no book may remain held, or a later reload would bring
        // back a card that is gone.
        EXPECT_TRUE(host.screen->heldBooks().isEmpty());
        host.presenter->calls.clear();
        // In "the last one moved" the kept card was at position 3 and only three books remain, so
        // there is nothing to click. In the first row position 1 now holds "2", and the click must
        // open that book and not "1".
        if (kept < int(host.screen->shownBooks().size())) {
            host.screen->didSelectItem({0, kept});
            EXPECT_EQ(host.presenter->calls,
                      QStringList{u"select:"_qs + host.screen->shownBooks()[size_t(kept)].id});
        }
    }
}

// Taking a list to its end
// ------------------------------------------------------------------------------------------------

namespace {

// The lists that are walked to their end. The tag's list crosses both book states, while the other
// two hold one state each.
enum class EndList { library, wishlist, tag };

// A library of six pages: 340 books in the Library, 230 in the Wishlist, every other one tagged
// "Favourites" (285); titles not in the order the books were written.
void writeSixPages(const ListsStore& store) {
    // Multiplying by 7 modulo 570 gives each number from 0 to 569 once, as 7 and 570 share no
    // factor, so titles are unique and out of step with the identifiers: index 82 gives 574, and
    // so "Book 004". Padding with zeros makes the order of the texts the order of the numbers.
    std::vector<StoredBook> stored;
    for (int index = 0; index < 570; ++index)
        stored.push_back({QStringLiteral("B%1").arg(index, 3, 10, QLatin1Char('0')),
                          QStringLiteral("Book %1").arg(index * 7 % 570, 3, 10, QLatin1Char('0')),
                          index < 340 ? BookState::library : BookState::wishlist, ReadStatus::toRead,
                          index % 2 ? QStringList{u"T1"_qs} : QStringList{}});
    store.write({{u"T1"_qs, u"Favourites"_qs}}, {}, stored);
}

// The tag is handled after the switch, so that every path returns a value while the switch still
// names each list.
BookListType listType(EndList list) {
    switch (list) {
    case EndList::library:
        return BookListType::library();
    case EndList::wishlist:
        return BookListType::wishlist();
    case EndList::tag:
        break;
    }
    return BookListType::tag(u"T1"_qs, u"Favourites"_qs);
}

// The identifiers of the list's books as the store orders them.
QStringList storedList(const ListsStore& store, EndList list) {
    // Builds the request from the list type, an empty filter and the default rule, with no limit,
    // so the whole list comes in one answer. It asks the store's books directly, and this fetch
    // does not appear in the recording, whose pages the tests count.
    FilterService filters;
    std::optional<QStringList> ids;
    store.books->fetch(BookListRequest(filters.filter(listType(list)))
                           .narrowed(filters.filter(Filter(), std::nullopt))
                           .sorted(filters.sort({Sort()})),
                       [&](platform::Result<QList<Book>> books) {
                           QStringList found;
                           for (const Book& book : books.value_or(QList<Book>()))
                               found << book.id;
                           // The result is handed to the main queue before it is stored, so that
                           // ids is written and tested on one thread only, whichever thread the
                           // answer came on.
                           platform::DispatchQueue::main().async([&ids, found] { ids = found; });
                       });
    testsupport::waitUntil([&] { return ids.has_value(); });
    // A failed fetch, like one that does not answer in time, gives an empty list.
    return ids.value_or(QStringList());
}

QStringList shownIds(const Screen& screen) {
    QStringList ids;
    for (const Book& shown : screen.shownBooks())
        ids << shown.id;
    return ids;
}

// Part of the item in the viewport is enough; it need not be fully visible.
bool inView(const Screen& screen, int item) {
    const auto* view = screen.collectionView();
    return view->viewport()->rect().intersects(view->rectForItem({0, item}));
}

} // namespace

// The real screen and presenter over a library of several pages: End, the thumb dragged or the groove
// pressed at the bottom take the Library, the Wishlist and a tag's list to their last book in the store's
// order, the pages asked for 100 at a time as each brings the end into view, with the sign of more books at
// the end meanwhile and without it once the last book shows. Home goes back to the first.
TEST(ScreenEnd, EachListIsTakenToItsLastBookPageByPage) {
    // A list and the gesture that takes it to its end. The gesture gets the screen as a parameter
    // because each case builds its own.
    struct Case {
        const char* name;
        EndList list;
        std::function<void(Screen&)> gesture;
    };
    // Keyboard, thumb and groove reach the scroll bar in different ways, and each must make the
    // view follow the end, so that it goes on as pages arrive and does not stop at the end of the
    // first one.
    const std::vector<Case> cases = {
        {"the Library, End", EndList::library,
         [](Screen& screen) { QTest::keyClick(screen.collectionView(), Qt::Key_End); }},
        {"the Wishlist, the thumb dragged to the bottom", EndList::wishlist,
         [](Screen& screen) {
             testsupport::dragThumbToBottom(*screen.collectionView()->verticalScrollBar());
         }},
        {"a tag's list, the groove pressed at its bottom", EndList::tag,
         [](Screen& screen) {
             testsupport::clickGrooveBottom(*screen.collectionView()->verticalScrollBar());
         }},
        {"a tag's list, Ctrl+End", EndList::tag,
         [](Screen& screen) { QTest::keyClick(screen.collectionView(), Qt::Key_End, Qt::ControlModifier); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PresenterFixture fixture;
        writeSixPages(fixture.store);
        const QStringList expected = storedList(fixture.store, test.list);
        // More than 200 books means at least three pages with content; with fewer, the walk would
        // hardly be tested.
        ASSERT_GT(expected.size(), 200);
        std::shared_ptr<BookListPresenterBase> presenter;
        if (test.list == EndList::tag)
            presenter = fixture.list(listType(test.list));
        else
            presenter =
                fixture.navigable(test.list == EndList::library ? BookState::library : BookState::wishlist);
        ScreenHost host(900, presenter);
        Screen& screen = *host.screen;
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen.shownBooks().size() == 100; }));
        // There are more books at this point, but the row appears only once the user has gone to
        // the end.
        EXPECT_FALSE(screen.moreBooksRow()->isVisible());

        test.gesture(screen);
        EXPECT_TRUE(screen.collectionView()->isFollowingEnd());
        EXPECT_TRUE(screen.moreBooksRow()->isVisible());
        const int last = int(expected.size()) - 1;
        // The number of pages rounded up, and one more, since only an empty page tells that the
        // list is over. For the 340 books of the Library this is 439 / 100 = 4, plus 1: offsets 0
        // to 400, of which 300 brings 40 books and 400 none.
        const auto pages = std::size_t((expected.size() + 99) / 100 + 1); // the last one empty
        // All conditions must hold at the same moment. The books may be complete while the last,
        // empty page is still on its way, and then the row of more books is still there.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return screen.shownBooks().size() == std::size_t(expected.size()) && inView(screen, last) &&
                   fixture.store.recording->fetches().size() == pages && !presenter->isFetchingNext() &&
                   !screen.moreBooksRow()->isVisible();
        })) << shownIds(screen).size()
            << " books shown";
        EXPECT_EQ(shownIds(screen), expected);
        for (std::size_t page = 0; page < pages; ++page) {
            EXPECT_EQ(fixture.store.recording->fetches()[page].limit, std::optional<int>(100));
            // The offset grows by the page size and not by the number of books received, so each
            // page is asked for once and without gaps.
            EXPECT_EQ(fixture.store.recording->fetches()[page].skip, std::optional<int>(int(page) * 100));
        }

        QTest::keyClick(screen.collectionView(), Qt::Key_Home);
        // Going to the top lets go of the end; otherwise the next page would pull the view down
        // again.
        EXPECT_FALSE(screen.collectionView()->isFollowingEnd());
        EXPECT_TRUE(inView(screen, 0));
        EXPECT_FALSE(inView(screen, last));
    }
}

// Another program changes the Library ahead of the end the user holds while its pages come, and no change
// notice reaches the list: books written ahead move those shown down, so that the next pages hold only books
// shown already (or some of them), and books removed move the rest up. The walk goes on all the same, each
// offset asked for once, to the store's last book; the change notice that then comes shows the list whole.
TEST(ScreenEnd, TheWalkReachesTheLastBookWhileAnotherProgramChangesTheListAheadOfIt) {
    // The offsets follow from 600 books. With 250 written ahead there are 850, so offset 800
    // brings the last 50 and 900 is empty. With 120 removed there are 480, so 400 brings the last
    // 80 and 500 is empty.
    struct Case {
        const char* name;
        int written;    // books written ahead of every book shown
        int removed;    // books shown that are removed
        int lastOffset; // of the empty page that ends the walk
    };
    const std::vector<Case> cases = {
        {"100 written ahead: the next page holds only books shown", 100, 0, 700},
        {"250 written ahead: two pages of books shown, then one half shown", 250, 0, 900},
        {"120 removed: the list got shorter", 0, 120, 500},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PresenterFixture fixture;
        fixture.store.writeLibrary(600);
        auto presenter = fixture.navigable();
        auto& recording = *fixture.store.recording;
        // Holding has to begin before the screen exists, because its appearance already asks for
        // the first page, and the releases below count from that one.
        recording.hold(true);
        ScreenHost host(900, presenter);
        Screen& screen = *host.screen;
        ASSERT_TRUE(recording.release(0));
        ASSERT_TRUE(testsupport::waitUntil([&] { return screen.shownBooks().size() == 100; }));
        QTest::keyClick(screen.collectionView(), Qt::Key_End);
        ASSERT_TRUE(recording.release(1));
        // The page from 200 on was read; the other program writes before the list has it and asks for the
        // page after it.
        ASSERT_TRUE(testsupport::waitUntil([&] { return recording.heldCount() == 3; }));
        ASSERT_TRUE(testsupport::settle());
        // A second store on the same books writes without telling the list, as another program
        // would.
        const ListsStore other = fixture.store.sibling();
        std::vector<StoredBook> ahead;
        for (int index = 0; index < test.written; ++index)
            ahead.push_back({QStringLiteral("N%1").arg(index, 3, 10, QLatin1Char('0')),
                             QStringLiteral("Anew %1").arg(index, 3, 10, QLatin1Char('0'))});
        if (!ahead.empty())
            other.write({}, {}, ahead);
        QStringList removed;
        for (int index = 0; index < test.removed; ++index)
            removed << QStringLiteral("B%1").arg(index, 3, 10, QLatin1Char('0'));
        if (!removed.isEmpty())
            other.remove(removed);
        // Read after the changes, so it is the list as the store now has it and not as the walk
        // began.
        const QStringList expected = storedList(fixture.store, EndList::library);
        // Holding stops before the last release. The other way round, the page asked for next
        // could be held with nothing left to release it.
        recording.hold(false);
        ASSERT_TRUE(recording.release(2));

        // One page for each offset from 0 to the last: 700 gives eight pages, 900 ten and 500 six.
        const auto pages = std::size_t(test.lastOffset / 100 + 1);
        // The whole list is not compared yet, because it cannot match: the books written ahead lie
        // before the offsets still to come, and after 120 removals the page from 300 starts at
        // what was book 420, so 300 to 419 are passed over. Only the last book and the end of the
        // walk are certain.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return recording.fetches().size() == pages && !presenter->isFetchingNext() &&
                   !screen.moreBooksRow()->isVisible() && shownIds(screen).last() == expected.last() &&
                   inView(screen, int(screen.shownBooks().size()) - 1);
        })) << shownIds(screen).size()
            << " books shown, " << recording.fetches().size() << " pages asked for";
        // Gives a further request time to show itself, so the count that follows also proves that
        // the walk has stopped.
        testsupport::settle();
        EXPECT_EQ(recording.fetches().size(), pages);
        for (std::size_t page = 0; page < recording.fetches().size(); ++page)
            EXPECT_EQ(recording.fetches()[page].skip, std::optional<int>(int(page) * 100));
        const QStringList shown = shownIds(screen);
        // A set drops repeats, so equal sizes mean that no book shown already was added a second
        // time by the shifted pages.
        EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()).size(), shown.size());

        // Only now does the list hear of the change. It must fetch what the walk missed and still
        // keep the user at the end.
        fixture.postBooksDidUpdate();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return shownIds(screen) == expected && !presenter->isFetchingNext() &&
                   !screen.moreBooksRow()->isVisible();
        })) << shownIds(screen).size()
            << " books shown of " << expected.size();
        EXPECT_TRUE(inView(screen, int(expected.size()) - 1));
    }
}

// While pages come to the end the user holds, a new search lets go of it: the search's books show from their
// first, and no page of them is asked for until the user goes down again.
TEST(ScreenEnd, ASearchLetsGoOfTheEnd) {
    // The search is started while the view follows the end. If it kept following, each page of
    // results would ask for the next and the user would land at the bottom of a list just begun.
    PresenterFixture fixture;
    writeSixPages(fixture.store);
    auto presenter = fixture.navigable();
    ScreenHost host(900, presenter);
    Screen& screen = *host.screen;
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen.shownBooks().size() == 100; }));
    QTest::keyClick(screen.collectionView(), Qt::Key_End);
    ASSERT_TRUE(screen.collectionView()->isFollowingEnd());
    presenter->search(u"book 1"_qs);
    // Checked without waiting: the end must be let go in the call itself, before any page of the
    // new search can arrive.
    EXPECT_FALSE(screen.collectionView()->isFollowingEnd());
    EXPECT_FALSE(screen.moreBooksRow()->isVisible());
    // "Book 100" to "Book 199": fewer than a page of them in the Library.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        // The first page held 100 books, so fewer than 100 can only be the result of the search.
        // Titles have three digits, so "book 1" matches 100 to 199 only, and some of those are in
        // the Wishlist.
        return presenter->currentSearch() && !presenter->isFetchingNext() && screen.shownBooks().size() < 100;
    }));
    testsupport::settle();
    EXPECT_FALSE(screen.collectionView()->isFollowingEnd());
    // An offset still at 0 after everything has settled shows that no second page was asked for.
    EXPECT_EQ(presenter->skip(), 0);
}

TEST(Screen, TearingDownLetsGoOfThePresenterAndTheSearchBar) {
    ScreenHost host;
    // The screen gives up its own pointer in tearDown, so the test keeps one to read the record
    // afterwards.
    auto presenter = host.presenter;
    host.screen->tearDown();
    EXPECT_EQ(presenter->calls.last(), u"detach"_qs);
    EXPECT_FALSE(host.screen->presenter);
    EXPECT_FALSE(host.screen->navigationItem().titleView());
    EXPECT_TRUE(presenter->calls.contains(u"attach"_qs));
}

// The book picker
// ------------------------------------------------------------------------------------------------

#include "app/shell/books/SelectableBookListViewController.h"

namespace {

// Keeps the choice on the presenter's side: the picker reports each tap and asks isSelected() what
// to mark. Done and viewWillDisappear leave no record, so a test cannot rely on seeing them.
class PickerPresenter : public SelectableListPresenterProtocol {
public:
    QStringList calls;
    QSet<QString> chosen;
    bool multiple = true;

    // Sort is among the four actions although the picker has no command for it; the test expects
    // three commands back, in this order.
    std::optional<std::vector<KeyAction>> keyActions() const override {
        return std::vector<KeyAction>{KeyAction::dismiss, KeyAction::sort, KeyAction::search,
                                      KeyAction::save};
    }
    // The view learns here whether it can be searched and whether it allows several choices, so
    // multiple must be set before the picker loads its view.
    void attach(const std::shared_ptr<SelectableListViewProtocol>& view) override {
        calls << u"attach"_qs;
        view->setIsSearchable(true);
        view->setMultipleSelection(multiple);
    }
    void detachView() override { calls << u"detach"_qs; }
    void viewWillDisappear() override {}
    void search(const QString& text) override { calls << u"search:"_qs + text; }
    void cancelSearch() override { calls << u"cancel"_qs; }
    void didSelect(const SelectableItem& item) override {
        // In single selection the set is emptied first, so the toggle below always finds the item
        // absent and adds it: tapping the chosen item again keeps it chosen. With several choices
        // the second tap removes it.
        if (!multiple)
            chosen.clear();
        if (chosen.contains(item.id))
            chosen.remove(item.id);
        else
            chosen.insert(item.id);
    }
    void done() override {}
    void dismiss() override { calls << u"dismiss"_qs; }
    bool isSelected(const SelectableItem& item) const override { return chosen.contains(item.id); }
};

// The title is taken from the book without a check, which is sound because book() sets one each
// time.
SelectableItem pickItem(const QString& id) {
    const Book value = book(id);
    return SelectableItem{id, *value.title, std::nullopt, std::nullopt, value};
}

} // namespace

// The first tap marks "a"; the second marks "b" and must also take the mark off "a", an item that
// was not itself tapped.
TEST(Picker, ShowsEachBookOnceMarksTheChoiceAndClearsOthersInSingleSelection) {
    auto presenter = std::make_shared<PickerPresenter>();
    presenter->multiple = false;
    auto picker = platform::ViewController::make<SelectableBookListViewController>();
    picker->presenter = presenter;
    auto navigation = platform::ViewController::make<platform::NavigationController>();
    navigation->pushViewController(picker, false);
    QWidget window;
    window.resize(800, 500);
    navigation->view()->setParent(&window);
    navigation->view()->resize(window.size());
    window.show();
    testsupport::drainMainQueue();
    // The place of the search field depends on the width, so it is laid out once the window has
    // its size.
    picker->layoutSearchBar();
    EXPECT_TRUE(picker->searchBar());

    picker->reload(
        {{SelectableItemSection::section1, {pickItem(u"a"_qs), pickItem(u"b"_qs), pickItem(u"a"_qs)}}}, true);
    // Three items are given with "a" twice, and two remain, since the snapshot can hold an
    // identifier only once.
    EXPECT_EQ(picker->dataSource()->snapshot().numberOfItems(), 2);
    picker->didTapItem({0, 0});
    EXPECT_TRUE(picker->isMarked(pickItem(u"a"_qs)));
    picker->didTapItem({0, 1});
    EXPECT_FALSE(picker->isMarked(pickItem(u"a"_qs)));
    EXPECT_TRUE(picker->isMarked(pickItem(u"b"_qs)));

    const auto commands = picker->keyCommands();
    ASSERT_EQ(commands.size(), 3u); // dismiss, search, save
    commands[0].action();
    commands[2].action();
    // Two calls, from the dismiss command and from the save command: saving closes the picker too,
    // as each tap has already reached the presenter.
    EXPECT_EQ(presenter->calls.filter(u"dismiss"_qs).size(), 2);

    picker->searchBar()->setText(u"  abc "_qs);
    picker->searchTextDidChange(u"  abc "_qs);
    // The text is trimmed and sent after a wait, as on the book collection screen, so the test
    // waits for it and does not expect it at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return presenter->calls.contains(u"search:abc"_qs); }));
    testsupport::drainMainQueue();
    const QImage image = window.grab().toImage();
    image.save(QDir(testsupport::outputDir()).filePath(u"lists-book-picker.png"_qs));
    picker->tearDown();
    EXPECT_EQ(presenter->calls.last(), u"detach"_qs);
    EXPECT_FALSE(picker->searchBar());
}

// In a sheet narrower than 500 points the field leaves the navigation bar for a row above the books, so that
// the search stays within reach; the same field, with its text, moves back when the sheet widens.
TEST(Picker, TheSearchFieldSitsInBarsWiderThan500PointsAndAboveTheBooksInNarrowerOnes) {
    // The sheet starts narrow, so the field is first created above the books. Its pointer is kept
    // to show that it is the same field at every width.
    auto presenter = std::make_shared<PickerPresenter>();
    auto picker = platform::ViewController::make<SelectableBookListViewController>();
    picker->presenter = presenter;
    auto navigation = platform::ViewController::make<platform::NavigationController>();
    navigation->pushViewController(picker, false);
    QWidget window;
    window.resize(420, 560);
    navigation->view()->setParent(&window);
    navigation->view()->resize(window.size());
    window.show();
    testsupport::drainMainQueue();
    picker->layoutSearchBar();
    platform::SearchBar* bar = picker->searchBar();
    ASSERT_TRUE(bar);
    bar->setText(u"kept"_qs);

    // The widths cross the limit on every step, and 501 is the smallest one that puts the field in
    // the bar.
    for (int width : {420, 800, 480, 501}) {
        navigation->view()->resize(width, 560);
        testsupport::drainMainQueue();
        picker->layoutSearchBar();
        EXPECT_EQ(picker->searchBar(), bar) << width;
        EXPECT_EQ(picker->isSearchBarInNavigationBar(), width > 500) << width;
        // The bar must also give the field up: in a narrow sheet it may not remain the title view
        // while it is shown above the books.
        EXPECT_EQ(picker->navigationItem().titleView() == bar, width > 500) << width;
        EXPECT_TRUE(bar->isVisible()) << width;
        EXPECT_EQ(bar->text(), u"kept"_qs) << width;
    }
    navigation->view()->resize(400, 560);
    testsupport::drainMainQueue();
    picker->layoutSearchBar();
    EXPECT_TRUE(picker->view()->isAncestorOf(bar));
    EXPECT_TRUE(testsupport::saveScreenshot(&window, u"lists-book-picker-narrow"_qs));
    bar->setText(u"dune"_qs);
    // The search is tried with the field out of the bar, since the move must not cut its
    // connection to the presenter.
    picker->searchTextDidChange(u"dune"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return presenter->calls.contains(u"search:dune"_qs); }));

    picker->tearDown();
    EXPECT_FALSE(picker->searchBar());
}
