// Selection, bulk actions and actions on one book, written to a real library: what each offers, what it
// writes (and what it leaves alone), that writes start from the books as stored so that changes made
// meanwhile survive, and that failures reach the user as a notice. Also the add menu, the key actions,
// the bar buttons and the flows the presenters open.

#include "ListsFixture.h"
#include "app/shell/books/MenuSystem.h"
#include "kit/model/Preferences.h"
#include "platform/core/Localized.h"

#include <gtest/gtest.h>

using namespace liststest;
using platform::Localized;

namespace {

// Titles are collected in menu order, so comparing them with a list checks the order of the
// actions as well as their presence.
QStringList titles(const platform::Menu& menu) {
    QStringList result;
    for (const auto* action : menu.allActions())
        result << action->title;
    return result;
}

QStringList titles(const std::vector<platform::AlertAction>& actions) {
    QStringList result;
    for (const auto& action : actions)
        result << action.title;
    return result;
}

// Expected titles go through the same lookup as the presenters' own, so the comparisons hold
// whatever language the strings resolve to.
QStringList localized(const QStringList& keys) {
    QStringList result;
    for (const QString& key : keys)
        result << Localized::string(key);
    return result;
}

QStringList tagIds(const Book& book) {
    QStringList ids;
    for (const Tag& tag : book.tagList)
        ids << tag.id();
    return ids;
}

// The switch is global to the process, so it has to be put back even when a failed assertion
// leaves the test early. The destructor sets true and not the earlier value, so an inner scope
// would end the effect of an outer one.
struct MenuSystemScope {
    explicit MenuSystemScope(bool available) { MenuSystem::setBarItemMenusAvailable(available); }
    ~MenuSystemScope() { MenuSystem::setBarItemMenusAvailable(true); }
};

} // namespace

TEST(Actions, TheLibraryAndTheWishlistOfferTheBulkActionsOfTheOtherList) {
    PresenterFixture fixture;
    auto library = fixture.navigable(BookState::library);
    auto wishlist = fixture.navigable(BookState::wishlist);
    auto tagList = fixture.list(BookListType::tag(u"t"_qs, u"T"_qs));
    // A list of one state offers only the move to the other state. A tag can be on books of both
    // states, so its list offers both moves.
    EXPECT_EQ(titles(*library->editActionsMenu()),
              localized({u"AddSeries"_qs, u"AddTags"_qs, u"MoveToWishlist"_qs}));
    EXPECT_EQ(titles(*wishlist->editActionsMenu()),
              localized({u"AddSeries"_qs, u"AddTags"_qs, u"MoveToLibrary"_qs}));
    EXPECT_EQ(titles(*tagList->editActionsMenu()),
              localized({u"AddSeries"_qs, u"AddTags"_qs, u"MoveToWishlist"_qs, u"MoveToLibrary"_qs}));

    // The menus above were read without a view; the alert is shown on one, so the presenter is
    // attached first. The alert repeats the menu's actions in order and adds Cancel as the last
    // entry.
    library->attach(fixture.view);
    library->actionDidTap();
    EXPECT_EQ(titles(fixture.view->alertActions),
              localized({u"AddSeries"_qs, u"AddTags"_qs, u"MoveToWishlist"_qs, u"Cancel"_qs}));
    EXPECT_EQ(fixture.view->alertActions.back().style, platform::AlertAction::Style::cancel);
}

TEST(Actions, MovingSelectedBooksWritesThemOnceEndsSelectionAtOnceAndKeepsChangesMadeMeanwhile) {
    PresenterFixture fixture;
    fixture.store.write(
        {}, {},
        {{u"A"_qs, u"Alpha"_qs}, {u"B"_qs, u"Beta"_qs}, {u"C"_qs, u"Gamma"_qs}, {u"D"_qs, u"Delta"_qs}});
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    // Removing C leaves A, B and D selected, so C can show that the move touches only the
    // selection. These are copies from the load, taken before the comment below is written.
    QList<Book> shown = fixture.view->shown();
    shown.removeIf([](const Book& book) { return book.id == u"C"_qs; });
    fixture.view->selecting = true;
    fixture.view->selection = shown;

    // Someone else writes a comment on one of them after the list was loaded.
    Book changed = *fixture.store.stored(u"A"_qs);
    changed.personalComment = u"written meanwhile"_qs;
    // The change goes to the wrapped repository and not through the recording one, so it isn't
    // counted among the presenter's updates.
    fixture.store.books->update(changed, [](auto) {});
    // The move must start after the comment is in the store, or the test wouldn't tell a fresh
    // read from a stale copy.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return fixture.store.stored(u"A"_qs)->personalComment.has_value(); }));

    const int updates = fixture.store.recording->updateCalls();
    presenter->editActionsMenu()->findAction(Localized::string(u"MoveToWishlist"_qs))->handler();
    // No wait stands between the handler and these checks: selection mode has to end at once,
    // while the three books still count as running until the write has answered.
    EXPECT_FALSE(fixture.view->selecting);
    EXPECT_GE(fixture.view->selectionModeUpdates, 1);
    EXPECT_EQ(presenter->runningBulkBooks().size(), 3);
    ASSERT_TRUE(fixture.waitForFeedback(1));
    EXPECT_EQ(fixture.feedback->events().last().kind, FeedbackEvent::Kind::success);
    // Three books are moved by a single update call; one call for each book would raise the count
    // by 3.
    EXPECT_EQ(fixture.store.recording->updateCalls(), updates + 1);
    EXPECT_TRUE(presenter->runningBulkBooks().isEmpty());
    for (const QString& id : {u"A"_qs, u"B"_qs, u"D"_qs})
        EXPECT_EQ(fixture.store.stored(id)->state, BookState::wishlist) << id.toStdString();
    EXPECT_EQ(fixture.store.stored(u"C"_qs)->state, BookState::library);
    // The selected copy of A has no comment, so writing that copy back would have erased the one
    // stored meanwhile.
    EXPECT_EQ(fixture.store.stored(u"A"_qs)->personalComment, u"written meanwhile"_qs);
}

TEST(Actions, ChosenTagsAreAddedByIdentifierOnceAndNoSeriesClearsTheSeries) {
    PresenterFixture fixture;
    // A starts with tag T and series S, while B and C start with neither. This lets one tagging
    // cover both a tag already there and a new one.
    fixture.store.write({{u"T"_qs, u"Favourites"_qs}, {u"U"_qs, u"Later"_qs}}, {{u"S"_qs, u"Saga"_qs}},
                        {{u"A"_qs, u"Alpha"_qs, BookState::library, ReadStatus::toRead, {u"T"_qs}, u"S"_qs},
                         {u"B"_qs, u"Beta"_qs},
                         {u"C"_qs, u"Gamma"_qs}});
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    const QList<Book> shown = fixture.view->shown();

    // The positions rely on the list showing A, B, C in that order, so these two are A and B, and
    // C stays out of the tagging.
    fixture.view->selection = {shown[0], shown[1]};
    presenter->editActionsMenu()->findAction(Localized::string(u"AddTags"_qs))->handler();
    EXPECT_EQ(fixture.coordinator->calls.last(), u"tagging"_qs);
    // The tag as the picker knows it now: renamed and recoloured, still the same tag.
    const Tag renamed(u"T"_qs, u"Renamed"_qs, QColor(Qt::red), 1);
    const Tag later(u"U"_qs, u"Later"_qs, QColor(40, 90, 200), 0);
    // T comes back with another name, colour and count, and U comes twice. A already holds T, so
    // comparing whole tags would add it a second time; matching by identifier leaves A and B with
    // exactly T and U.
    fixture.coordinator->taggingDelegate.lock()->didSelectTags({renamed, later, later});
    ASSERT_TRUE(fixture.waitForFeedback(1));
    // The identifiers are sorted because the order in which tags are stored isn't part of what is
    // checked.
    auto sortedTagIds = [&](const QString& id) {
        QStringList ids = tagIds(*fixture.store.stored(id));
        ids.sort();
        return ids;
    };
    EXPECT_EQ(sortedTagIds(u"A"_qs), (QStringList{u"T"_qs, u"U"_qs}));
    EXPECT_EQ(sortedTagIds(u"B"_qs), (QStringList{u"T"_qs, u"U"_qs}));
    EXPECT_TRUE(fixture.store.stored(u"C"_qs)->tagList.isEmpty());

    fixture.view->selection = {shown[0], shown[1], shown[2]};
    // Calling perform directly takes the same path as a menu entry, with the books passed in. The
    // empty optional given to the delegate below means no series, which has to clear S from A and
    // also succeed for B and C, which have none.
    presenter->perform(EditAction::series, fixture.view->selection);
    EXPECT_EQ(fixture.coordinator->calls.last(), u"series"_qs);
    fixture.coordinator->seriesDelegate.lock()->didSelectSeries(std::nullopt);
    ASSERT_TRUE(fixture.waitForFeedback(2));
    EXPECT_EQ(fixture.feedback->events().last().kind, FeedbackEvent::Kind::success);
    for (const QString& id : {u"A"_qs, u"B"_qs, u"C"_qs})
        EXPECT_FALSE(fixture.store.stored(id)->series.has_value()) << id.toStdString();
    // Clearing the series must leave the tags of the earlier step in place: A still has T and U.
    EXPECT_EQ(fixture.store.stored(u"A"_qs)->tagList.size(), 2);
}

TEST(Actions, ActionsOnOneBookWriteOnlyWhatChangesAndRemoveDeletesFromTheStore) {
    PresenterFixture fixture;
    fixture.store.write({{u"T"_qs, u"Favourites"_qs}}, {},
                        {{u"A"_qs, u"Alpha"_qs, BookState::library, ReadStatus::reading, {u"T"_qs}},
                         {u"B"_qs, u"Beta"_qs, BookState::wishlist}});
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    const Book alpha = *fixture.store.stored(u"A"_qs);
    const Book beta = *fixture.store.stored(u"B"_qs);
    const int updates = fixture.store.recording->updateCalls();

    // None of these three calls changes anything: alpha is already in the library, already being
    // read, and already has tag T, which is recognised by its identifier although the name
    // differs.
    presenter->moveToLibrary(alpha);
    presenter->set(alpha, ReadStatus::reading);
    presenter->add(Tag(u"T"_qs, u"Another name"_qs, 0), alpha);
    // The condition is never true, so this is a plain pause of 100 milliseconds that gives an
    // unwanted write or notice time to appear before the checks for none.
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(fixture.store.recording->updateCalls(), updates);
    EXPECT_TRUE(fixture.feedback->events().isEmpty());

    presenter->set(alpha, ReadStatus::read);
    ASSERT_TRUE(fixture.waitForFeedback(1));
    const Book read = *fixture.store.stored(u"A"_qs);
    EXPECT_EQ(read.readStatus, ReadStatus::read);
    // Marking the book as read also sets the end date, and the tag from before is still there.
    EXPECT_TRUE(read.endReadingDate.has_value());
    EXPECT_EQ(tagIds(read), QStringList{u"T"_qs});

    presenter->moveToLibrary(beta);
    ASSERT_TRUE(fixture.waitForFeedback(2));
    EXPECT_EQ(fixture.store.stored(u"B"_qs)->state, BookState::library);

    // This copy of alpha dates from before it was marked as read; the removal still has to delete
    // the stored record.
    presenter->remove(alpha);
    ASSERT_TRUE(fixture.waitForFeedback(3));
    EXPECT_FALSE(fixture.store.stored(u"A"_qs).has_value());
    EXPECT_TRUE(fixture.notices.isEmpty());

    // A book gone meanwhile: nothing is written and the user is told, with the book and what was not done.
    Book gone(std::optional<QString>(u"gone"_qs), nullptr);
    gone.title = u"Gone"_qs;
    presenter->add(Tag(u"T"_qs, u"Favourites"_qs, 0), gone);
    ASSERT_TRUE(fixture.waitForFeedback(4));
    EXPECT_EQ(fixture.feedback->events().last().kind, FeedbackEvent::Kind::error);
    ASSERT_EQ(fixture.notices.size(), 1);
    // The fixture joins the text and the detail of a notice into one string, so the sentence is
    // looked for inside it.
    EXPECT_TRUE(fixture.notices.first().contains(u"The tag “Favourites” was not added to “Gone”."_qs))
        << fixture.notices.first().toStdString();
    EXPECT_FALSE(fixture.store.stored(u"gone"_qs).has_value());
}

TEST(Actions, AWriteStartsFromTheStoredBookSoThatOtherChangesSurvive) {
    PresenterFixture fixture;
    fixture.store.write({{u"T"_qs, u"Favourites"_qs}}, {}, {{u"A"_qs, u"Alpha"_qs}});
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    // Both actions below are given this copy, loaded before the comment and the reading status
    // were changed.
    const Book shown = fixture.view->shown().first();

    Book changed = *fixture.store.stored(u"A"_qs);
    changed.personalComment = u"kept"_qs;
    changed.readStatus = ReadStatus::reading;
    fixture.store.books->update(changed, [](auto) {});
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return fixture.store.stored(u"A"_qs)->personalComment.has_value(); }));

    presenter->add(Tag(u"T"_qs, u"Favourites"_qs, 0), shown);
    ASSERT_TRUE(fixture.waitForFeedback(1));
    // The copy passed here doesn't have the tag added a moment ago. The tag survives only if this
    // second write again starts from the stored book, just as the first had to for the comment and
    // the status.
    presenter->moveToWishlist(shown);
    ASSERT_TRUE(fixture.waitForFeedback(2));
    const Book stored = *fixture.store.stored(u"A"_qs);
    EXPECT_EQ(stored.personalComment, u"kept"_qs);
    EXPECT_EQ(stored.readStatus, ReadStatus::reading);
    EXPECT_EQ(tagIds(stored), QStringList{u"T"_qs});
    EXPECT_EQ(stored.state, BookState::wishlist);
}

TEST(Actions, AWriteMakesTheVisibleListReloadThroughTheChangeNotification) {
    PresenterFixture fixture;
    fixture.store.write({}, {}, {{u"A"_qs, u"Alpha"_qs}, {u"B"_qs, u"Beta"_qs}});
    // The presenter is built by hand to give it the default notification center, the one the
    // store's book repository is created with. Its reload then comes from the real write and not
    // from a notice posted by the test.
    auto presenter = std::make_shared<NavigableBookListPresenter>(
        fixture.store.recording, fixture.store.tags, fixture.feedback, std::make_shared<FilterService>(),
        fixture.settings, fixture.coordinator, BookState::library,
        platform::NotificationCenter::defaultCenter());
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    // The first book shown is A, so once the move has gone through only B is left in the library
    // list.
    fixture.view->selection = {fixture.view->shown().first()};
    presenter->editActionsMenu()->findAction(Localized::string(u"MoveToWishlist"_qs))->handler();
    // The store's own notice of the first write may still cause a reload of its own, so wait for the
    // list to show the change rather than counting reloads.
    EXPECT_TRUE(testsupport::waitUntil([&] { return fixture.view->shownIds() == QStringList{u"B"_qs}; }))
        << fixture.view->shownIds().join(u',').toStdString();
}

TEST(Actions, TheAddMenuOffersTheScannerAndEveryEntryOpensItsFlow) {
    PresenterFixture fixture;
    auto presenter = fixture.navigable();
    EXPECT_EQ(titles(*presenter->addMenu()), localized({u"SearchOnline"_qs, u"Scan"_qs, u"Insert"_qs}));
    // The menu is held for the whole loop, since the actions are reached through plain pointers.
    const auto menu = presenter->addMenu();
    for (const auto* action : menu->allActions())
        action->handler();
    EXPECT_TRUE(fixture.coordinator->calls.isEmpty()); // after the current main-queue work
    // The handlers only queue their work. Draining the queue runs it in the order queued, which is
    // why the calls come out in menu order.
    testsupport::drainMainQueue();
    EXPECT_EQ(fixture.coordinator->calls, (QStringList{u"search"_qs, u"scan"_qs, u"insert"_qs}));
    // Opened from the menu, the online search starts without a text.
    EXPECT_FALSE(fixture.coordinator->searchText.has_value());

    presenter->attach(fixture.view);
    presenter->addDidTap();
    EXPECT_EQ(fixture.view->alertTitle, Localized::string(u"InsertOrSearchTitle"_qs));
    EXPECT_EQ(titles(fixture.view->alertActions),
              localized({u"SearchOnline"_qs, u"Scan"_qs, u"Insert"_qs, u"Cancel"_qs}));
}

TEST(Actions, KeyActionsAndCommandsOpenTheMainFlows) {
    PresenterFixture fixture;
    auto presenter = fixture.navigable();
    EXPECT_EQ(
        presenter->keyActions(),
        (std::vector<KeyAction>{KeyAction::search, KeyAction::searchOnline, KeyAction::insertNew,
                                KeyAction::sort, KeyAction::filter, KeyAction::select, KeyAction::settings}));
    // The commands are called on a presenter that was never attached, so opening a flow must not
    // depend on a view.
    presenter->searchOnlineCommand();
    presenter->insertCommand();
    presenter->settingsCommand();
    presenter->filterDidTap();
    presenter->didSelect(Book(std::optional<QString>(u"x"_qs), nullptr));
    presenter->additionalActionDidTap(); // no search: nothing
    // Five calls are expected from six actions, because the last one does nothing without a
    // search. The equality would also catch an unwanted extra call.
    EXPECT_EQ(fixture.coordinator->calls,
              (QStringList{u"search"_qs, u"insert"_qs, u"settings"_qs, u"filter"_qs, u"detail"_qs}));
    EXPECT_EQ(fixture.coordinator->detail->id, u"x"_qs);
    // The filter flow keeps only a weak reference to its delegate, which is valid here because the
    // test still holds the presenter.
    EXPECT_FALSE(fixture.coordinator->filterDelegate.expired());
}

TEST(Actions, TheBarShowsAddAndActionWithMenusAndSeparateButtonsWithout) {
    {
        PresenterFixture fixture;
        auto presenter = fixture.navigable();
        presenter->attach(fixture.view);
        // With menus, the separate sort, filter and edit items go: their commands are in the action menu.
        EXPECT_EQ(fixture.view->shownButtons,
                  (std::vector<QString>{u"-edit"_qs, u"+action"_qs, u"-sort"_qs, u"-filter"_qs, u"-reset"_qs,
                                        u"+add"_qs}));
        EXPECT_EQ(fixture.view->leftTitle, platform::Localized::string(u"Library"_qs));
        EXPECT_EQ(fixture.view->placeholder, platform::Localized::string(u"SearchInLibraryPlaceholder"_qs));
    }
    {
        // The scope is declared before the presenter, so the switch is already off when the
        // buttons are chosen and stays off until the presenter and the fixture are gone.
        MenuSystemScope older(false);
        PresenterFixture fixture;
        auto presenter = fixture.navigable();
        presenter->attach(fixture.view);
        EXPECT_EQ(fixture.view->shownButtons,
                  (std::vector<QString>{u"+add"_qs, u"+edit"_qs, u"+sort"_qs, u"+filter"_qs, u"-reset"_qs}));
        Filter applied;
        applied.readStatus = ReadFilter::reading;
        // Applying a filter adds further entries to the record: the filter button comes again with
        // the mark for an active filter, followed by the reset button. They are therefore read
        // from the end.
        presenter->didApplyFilter(applied);
        EXPECT_EQ(fixture.view->shownButtons.back(), u"+reset"_qs);
        EXPECT_EQ(fixture.view->shownButtons[fixture.view->shownButtons.size() - 2], u"+filter*"_qs);
    }
}

// A list asks for the welcome sheet once, on a start before the user has gone through it (the sheet, not the
// list, records that; one sheet shows however many lists ask).
TEST(Actions, TheFirstLaunchOpensTheOnboardingOnce) {
    PresenterFixture fixture;
    // The fixture's constructor stores false under this key, so it has to be removed after the
    // fixture is built; an absent value counts as a first launch.
    platform::UserDefaults::standard().remove(u"com.quandrel.shelvara.firstlaunchkey"_qs);
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    EXPECT_EQ(fixture.coordinator->calls.count(u"onboarding"_qs), 1);
    EXPECT_TRUE(Preferences().isFirstLaunch());
    // Attaching the same presenter to another view doesn't ask again, so the count stays at 1. The
    // new presenter below does ask and raises it to 2, because the preference still says first
    // launch.
    presenter->attach(std::make_shared<FakeBookListView>());
    EXPECT_EQ(fixture.coordinator->calls.count(u"onboarding"_qs), 1);
    fixture.navigable()->attach(std::make_shared<FakeBookListView>());
    EXPECT_EQ(fixture.coordinator->calls.count(u"onboarding"_qs), 2);
    Preferences().setIsFirstLaunch(false);
    // With the preference now false, even a fresh presenter doesn't ask.
    fixture.navigable()->attach(std::make_shared<FakeBookListView>());
    EXPECT_EQ(fixture.coordinator->calls.count(u"onboarding"_qs), 2);
}
