// The query of a list: search text (lower-cased, repeated texts ignored, the no-result panel), the sort menu
// and its stored rules, the filter, the layouts and their stored choice, and what a list adopts when it
// appears again.

#include "ListsFixture.h"
#include "app/shell/books/MenuSystem.h"
#include "kit/model/Preferences.h"
#include "platform/core/Localized.h"

#include <gtest/gtest.h>

using namespace liststest;
using platform::Localized;

namespace {

// The result is null when no entry has the title. The action belongs to the menu, so the menu must
// outlive every use of the pointer. Calling the handler in the same expression that builds the
// menu is enough, since the temporary lasts until that expression ends.
const platform::MenuAction* entry(const platform::Menu& menu, const QString& title) {
    return menu.findAction(title);
}

// Builds the list for a single rule, as the settings and the presenter hold it, so that one
// comparison covers the type, the direction and the number of rules.
QList<Sort> rules(SortType type, int order) {
    return {Sort(type, order)};
}

} // namespace

// The texts are compared after lower-casing, so "Silent" after "SILENT" is a repeat. The fetch
// counts are read right after each call, without waiting, because the presenter hands its fetch to
// the recording store before the call returns.
TEST(Query, SearchIsLowerCasedAndTheSameTextInAnotherCaseFetchesNothing) {
    PresenterFixture fixture;
    fixture.store.write({}, {}, {{u"A"_qs, u"The Silent Garden"_qs}, {u"B"_qs, u"Winter Letters"_qs}});
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));

    presenter->search(u"SILENT"_qs);
    ASSERT_TRUE(fixture.waitForReloads(2));
    EXPECT_EQ(presenter->currentSearch(), u"silent"_qs);
    EXPECT_EQ(fixture.view->shownIds(), QStringList{u"A"_qs});
    // The count is taken once the first search has been shown, so the numbers below include only
    // what the later calls add: nothing for the repeated text, one for each cancel and one for the
    // last search.
    const auto fetched = fixture.store.recording->fetches().size();
    presenter->search(u"Silent"_qs);
    EXPECT_EQ(fixture.store.recording->fetches().size(), fetched);

    presenter->cancelSearch();
    ASSERT_TRUE(fixture.waitForReloads(3));
    EXPECT_EQ(fixture.view->shown().size(), 2);
    presenter->cancelSearch(); // always fetches
    EXPECT_EQ(fixture.store.recording->fetches().size(), fetched + 2);
    // The same text fetches again here because the cancel cleared the current search, so there is
    // nothing left for it to equal.
    presenter->search(u"Silent"_qs);
    EXPECT_EQ(fixture.store.recording->fetches().size(), fetched + 3);
}

// An empty result has two possible explanations on screen, and only one may show: the panel's
// hidden flag and the reload's showPlaceholderIfEmpty have to change together, in both directions.
// Both lists are run because the message depends on the book state.
TEST(Query, ASearchWithoutResultShowsTheNoResultPanelInsteadOfTheEmptyState) {
    for (BookState state : {BookState::library, BookState::wishlist}) {
        PresenterFixture fixture;
        fixture.store.write({}, {}, {{u"A"_qs, u"Orchard"_qs, state}});
        auto presenter = fixture.navigable(state);
        presenter->attach(fixture.view);
        ASSERT_TRUE(fixture.waitForReloads(1));
        EXPECT_TRUE(fixture.view->additionalActions.back().hidden);

        presenter->search(u"Mountain Crown"_qs);
        ASSERT_TRUE(fixture.waitForReloads(2));
        // This refers to the last entry of the view's record, so it is read before any further
        // call to the presenter that could add another entry.
        const auto& panel = fixture.view->additionalActions.back();
        EXPECT_FALSE(panel.hidden);
        EXPECT_EQ(panel.message, Localized::string(state == BookState::library ? u"NotFoundInLibrary"_qs
                                                                               : u"NotFoundInWishList"_qs));
        EXPECT_EQ(panel.buttonTitle, Localized::string(u"SearchOnline"_qs));
        EXPECT_FALSE(fixture.view->reloads.back().showPlaceholderIfEmpty);

        presenter->additionalActionDidTap();
        EXPECT_EQ(fixture.coordinator->calls.last(), u"search"_qs);
        // The coordinator receives the lower-cased text the presenter keeps, not the text as it
        // was typed.
        EXPECT_EQ(fixture.coordinator->searchText, u"mountain crown"_qs);

        presenter->cancelSearch();
        ASSERT_TRUE(fixture.waitForReloads(3));
        EXPECT_TRUE(fixture.view->additionalActions.back().hidden);
        EXPECT_TRUE(fixture.view->reloads.back().showPlaceholderIfEmpty);
    }
}

// The list starts with titles ascending, so choosing Title gives descending, choosing it again
// gives ascending, and Rating then starts ascending whatever direction Title had.
TEST(Query, TheSortMenuFlipsTheActiveRuleStartsOthersAscendingAndStoresTheRules) {
    PresenterFixture fixture;
    fixture.store.writeLibrary(3);
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));

    // One choice in the menu and the rules that must be in force after it. The steps build on each
    // other, so their order matters.
    struct Step {
        QString entry;
        QList<Sort> expected;
    };
    const std::vector<Step> steps = {
        {Localized::string(u"Title"_qs), rules(SortType::byName, Sort::orderedDescending)},
        {Localized::string(u"Title"_qs), rules(SortType::byName, Sort::orderedAscending)},
        {Localized::string(u"Rating"_qs), rules(SortType::byRating, Sort::orderedAscending)},
    };
    for (const Step& step : steps) {
        const auto before = fixture.store.recording->fetches().size();
        // The menu is asked for again in every step, because which rule is active, and so what an
        // entry does, changes with the step before. The variable also keeps the action valid until
        // its handler has run.
        auto menu = presenter->sortMenu();
        const auto* action = entry(*menu, step.entry);
        ASSERT_TRUE(action) << step.entry.toStdString();
        action->handler();
        // Work that the handler leaves for a later turn of the main queue has to run before the
        // rules are compared.
        testsupport::drainMainQueue();
        EXPECT_EQ(presenter->sortRules(), step.expected);
        EXPECT_EQ(fixture.settings->sort(BookListType::library()), step.expected);
        ASSERT_EQ(fixture.store.recording->fetches().size(), before + 1);
        // A new order makes the pages already shown meaningless, so the fetch must start from the
        // first book again.
        EXPECT_EQ(fixture.store.recording->fetches().back().skip, 0);
    }
    // The active entry is on and shows its direction; the others are plain.
    auto menu = presenter->sortMenu();
    EXPECT_TRUE(entry(*menu, Localized::string(u"Rating"_qs))->checked);
    EXPECT_FALSE(entry(*menu, Localized::string(u"Rating"_qs))->image.isNull());
    EXPECT_FALSE(entry(*menu, Localized::string(u"Title"_qs))->checked);
    EXPECT_FALSE(entry(*menu, Localized::string(u"AdvancedSortTitle"_qs))->checked);
    // The Wishlist keeps its own rules.
    EXPECT_EQ(fixture.settings->sort(BookListType::wishlist()), QList<Sort>{Sort()});
}

// The menu entry and the key command differ for a single rule: the entry hands the editor an empty
// list, the command hands it the rule itself. With two rules the entry passes both on.
TEST(Query, TheAdvancedSortOpensEmptyForOneRuleAndWithAllRulesForSeveral) {
    PresenterFixture fixture;
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));

    entry(*presenter->sortMenu(), Localized::string(u"AdvancedSortTitle"_qs))->handler();
    testsupport::drainMainQueue();
    EXPECT_EQ(fixture.coordinator->calls.last(), u"sort"_qs);
    EXPECT_TRUE(fixture.coordinator->sortGiven.isEmpty());
    presenter->sortDidTap(); // the key command: the one rule as it is
    EXPECT_EQ(fixture.coordinator->sortGiven, QList<Sort>{Sort()});

    const QList<Sort> two = {Sort(SortType::byAuthor, Sort::orderedAscending),
                             Sort(SortType::byRating, Sort::orderedDescending)};
    // The coordinator holds the delegate weakly, so it is checked before lock() is dereferenced in
    // the next statement.
    ASSERT_FALSE(fixture.coordinator->sortDelegate.expired());
    fixture.coordinator->sortDelegate.lock()->didApplySort(two);
    EXPECT_EQ(presenter->sortRules(), two);
    auto menu = presenter->sortMenu();
    EXPECT_TRUE(entry(*menu, Localized::string(u"AdvancedSortTitle"_qs))->checked);
    // With several rules in force no single type is the active one, so each plain entry loses both
    // its check mark and its direction image, and only the advanced entry is checked.
    for (SortType type : allSortTypes) {
        const auto* action = entry(*menu, localizedString(type));
        EXPECT_FALSE(action->checked);
        EXPECT_TRUE(action->image.isNull());
    }
    entry(*menu, Localized::string(u"AdvancedSortTitle"_qs))->handler();
    testsupport::drainMainQueue();
    EXPECT_EQ(fixture.coordinator->sortGiven, two);

    // The editor returning no rules gives the default rule.
    presenter->didApplySort({});
    // The presenter puts the default in place of an empty list before storing it, so the settings
    // hold the default rule too and not an empty list.
    EXPECT_EQ(presenter->sortRules(), QList<Sort>{Sort()});
    EXPECT_EQ(fixture.settings->sort(BookListType::library()), QList<Sort>{Sort()});
}

// Filters are compared by value: a fresh Filter() equals the one in force at the start and costs
// no fetch.
TEST(Query, AnEqualFilterFetchesNothingAndResetOffersItselfOnlyWhileAFilterIsApplied) {
    PresenterFixture fixture;
    fixture.store.write({}, {},
                        {{u"A"_qs, u"Read one"_qs, BookState::library, ReadStatus::read},
                         {u"B"_qs, u"Unread one"_qs, BookState::library, ReadStatus::toRead}});
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    // Asks for a new menu on each call, since the reset entry is present or absent according to
    // the filter at the moment the menu is built.
    auto hasReset = [&] {
        return presenter->actionMenu()->findAction(Localized::string(u"ResetFilter"_qs)) != nullptr;
    };
    EXPECT_FALSE(hasReset());

    const auto before = fixture.store.recording->fetches().size();
    presenter->didApplyFilter(Filter());
    EXPECT_EQ(fixture.store.recording->fetches().size(), before);

    Filter readOnly;
    readOnly.readStatus = ReadFilter::read;
    presenter->didApplyFilter(readOnly);
    ASSERT_TRUE(fixture.waitForReloads(2));
    EXPECT_EQ(fixture.view->shownIds(), QStringList{u"A"_qs});
    EXPECT_TRUE(hasReset());

    // The reset goes through the handler of the menu entry, as a user would do it. The temporary
    // menu lives until the handler has returned.
    presenter->actionMenu()->findAction(Localized::string(u"ResetFilter"_qs))->handler();
    ASSERT_TRUE(fixture.waitForReloads(3));
    EXPECT_EQ(fixture.view->shown().size(), 2);
    EXPECT_FALSE(hasReset());
    EXPECT_EQ(presenter->filter(), Filter());
}

// Each choice must reach four places: the presenter, the view, the stored settings and the check
// mark of the next menu. The counters show that it reaches the view exactly once.
TEST(Query, EveryLayoutIsShownAndStoredAndTheCurrentOneIsStoredAgain) {
    PresenterFixture fixture;
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    for (BookCell cell : allBookCells) {
        const int updates = fixture.view->layoutUpdates;
        const int refreshes = fixture.view->actionButtonShows;
        const auto menu = presenter->layoutMenu();
        const auto* action = menu->findAction(localizedString(cell));
        ASSERT_TRUE(action);
        action->handler();
        testsupport::drainMainQueue();
        EXPECT_EQ(presenter->bookCellType(), cell);
        EXPECT_EQ(fixture.view->type, cell);
        EXPECT_EQ(fixture.view->layoutUpdates, updates + 1);
        // The action button is shown again after each change of layout, once per choice.
        EXPECT_EQ(fixture.view->actionButtonShows, refreshes + 1);
        EXPECT_EQ(fixture.settings->cellLayout(BookListType::library()), cell);
        EXPECT_TRUE(presenter->layoutMenu()->findAction(localizedString(cell))->checked);
    }
    // The current layout again: stored and applied again all the same.
    const int updates = fixture.view->layoutUpdates;
    // With the stored value gone, the settings would answer with the standard layout. Reading back
    // the list layout afterwards therefore proves that it was written again.
    fixture.defaults->remove(QString(Preferences::libraryLayoutKey));
    presenter->setLayout(BookCell::list);
    EXPECT_EQ(fixture.view->layoutUpdates, updates + 1);
    EXPECT_EQ(fixture.settings->cellLayout(BookListType::library()), BookCell::list);
}

// A hidden list takes in stored changes only when it appears. The Wishlist layout is changed as
// well, to show that the Library reads its own kind and not the latest choice of any list.
TEST(Query, ALayoutAndSortStoredElsewhereAreAdoptedOnTheNextAppearance) {
    PresenterFixture fixture;
    auto library = fixture.navigable(BookState::library);
    library->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));

    // Another list of the same kind stores its choice while the Library is hidden.
    fixture.settings->setCellLayout(BookCell::bigCard, BookListType::library());
    fixture.settings->setSort(rules(SortType::byAuthor, Sort::orderedDescending), BookListType::library());
    fixture.settings->setCellLayout(BookCell::compact, BookListType::wishlist());
    const auto before = fixture.store.recording->fetches().size();
    library->viewDidAppear();
    EXPECT_EQ(library->bookCellType(), BookCell::bigCard);
    EXPECT_EQ(fixture.view->type, BookCell::bigCard);
    EXPECT_EQ(library->sortRules(), rules(SortType::byAuthor, Sort::orderedDescending));
    // Layout and sort both changed, yet one fetch is enough. The second appearance finds nothing
    // new in the settings and fetches nothing.
    EXPECT_EQ(fixture.store.recording->fetches().size(), before + 1);
    library->viewDidAppear();
    EXPECT_EQ(fixture.store.recording->fetches().size(), before + 1);
}

// The settings are kept by kind of list, not by list: tag "t2" reads what was stored for tag "t1".
// Layout and sort are separate values, so storing a sort for series leaves their layout at the
// standard one.
TEST(Query, ListSettingsAreSharedByKindAndReadBadValuesAsTheDefaults) {
    PresenterFixture fixture;
    LocalAppSettingsManager& settings = *fixture.settings;
    EXPECT_EQ(settings.cellLayout(BookListType::toRead()), BookCell::standard);
    EXPECT_EQ(settings.sort(BookListType::read()), QList<Sort>{Sort()});

    settings.setCellLayout(BookCell::list, BookListType::tag(u"t1"_qs, u"One"_qs));
    EXPECT_EQ(settings.cellLayout(BookListType::tag(u"t2"_qs, u"Two"_qs)), BookCell::list);
    settings.setSort(rules(SortType::bySeries, Sort::orderedAscending),
                     BookListType::series(u"s1"_qs, u"A"_qs));
    EXPECT_EQ(settings.sort(BookListType::series(u"s2"_qs, u"B"_qs)),
              rules(SortType::bySeries, Sort::orderedAscending));
    EXPECT_EQ(settings.cellLayout(BookListType::series(u"s1"_qs, u"A"_qs)), BookCell::standard);

    // Three kinds of bad value follow: a number that is no layout, a text where a number belongs,
    // and bytes that are not JSON. Each reads as the default instead of failing.
    fixture.defaults->set(QString(Preferences::readingLayoutKey), qint64(7));
    EXPECT_EQ(settings.cellLayout(BookListType::reading()), BookCell::standard);
    fixture.defaults->set(QString(Preferences::readLayoutKey), u"bigCard"_qs);
    EXPECT_EQ(settings.cellLayout(BookListType::read()), BookCell::standard);
    fixture.defaults->set(QString(Preferences::toReadSortKey), QByteArray("{not json"));
    EXPECT_EQ(settings.sort(BookListType::toRead()), QList<Sort>{Sort()});
    // Reading a bad value does not repair it: the stored bytes stay as they were until something
    // new is set.
    EXPECT_EQ(fixture.defaults->data(QString(Preferences::toReadSortKey)), QByteArray("{not json"));
    // An empty list is a valid stored value and comes back empty. It is the presenter that
    // replaces it with the default rule, not the settings.
    settings.setSort({}, BookListType::reading());
    EXPECT_TRUE(settings.sort(BookListType::reading()).isEmpty());
}

// Beta is in the Wishlist and still belongs to the read list and to the series, so these lists go
// by status, tag or series and not by book state. The to-read list is empty and must still have
// its title and its message.
TEST(Query, TheReadingStatusSeriesAndTagListsShowTheirOwnBooksTitlesAndEmptyStates) {
    PresenterFixture fixture;
    fixture.store.write({{u"T1"_qs, u"Favourites"_qs}}, {{u"S1"_qs, u"Saga"_qs}},
                        {{u"A"_qs, u"Alpha"_qs, BookState::library, ReadStatus::reading, {u"T1"_qs}},
                         {u"B"_qs, u"Beta"_qs, BookState::wishlist, ReadStatus::read, {}, u"S1"_qs},
                         {u"C"_qs, u"Gamma"_qs, BookState::library, ReadStatus::read, {u"T1"_qs}, u"S1"_qs}});
    struct Case {
        BookListType type;
        QString title;
        QStringList ids;
    };
    const std::vector<Case> cases = {
        {BookListType::reading(), Localized::string(u"reading"_qs), {u"A"_qs}},
        {BookListType::read(), Localized::string(u"read"_qs), {u"B"_qs, u"C"_qs}},
        {BookListType::toRead(), Localized::string(u"to-read"_qs), {}},
        {BookListType::tag(u"T1"_qs, u"Favourites"_qs), u"Favourites"_qs, {u"A"_qs, u"C"_qs}},
        {BookListType::series(u"S1"_qs, u"Saga"_qs), u"Saga"_qs, {u"B"_qs, u"C"_qs}},
    };
    for (const Case& test : cases) {
        // A new view for each case starts the reload count and the recorded flags from nothing;
        // with the old view, the wait for one reload would already be satisfied.
        fixture.view = std::make_shared<FakeBookListView>();
        auto presenter = fixture.list(test.type, true);
        EXPECT_EQ(presenter->title(), test.title);
        presenter->attach(fixture.view);
        ASSERT_TRUE(fixture.waitForReloads(1));
        EXPECT_EQ(fixture.view->shownIds(), test.ids) << test.title.toStdString();
        EXPECT_EQ(fixture.view->placeholderMessage, Localized::string(u"NoBooksInSection"_qs));
        EXPECT_EQ(fixture.view->dismissShown, true);
        EXPECT_TRUE(fixture.view->additionalActions.empty());
        EXPECT_EQ(presenter->keyActions(),
                  (std::vector<KeyAction>{KeyAction::search, KeyAction::sort, KeyAction::filter,
                                          KeyAction::select, KeyAction::settings}));
    }
    auto presenter = fixture.list(BookListType::toRead());
    presenter->dismissDidTap();
    EXPECT_EQ(fixture.coordinator->calls.last(), u"dismiss"_qs);
}
