// Loading and paging of the book lists over a real library: the first page, further pages and their
// offsets, the reload of everything loaded after a change (visible or hidden screen), and the answers that
// arrive late: superseded fetches, pages overtaken by a reload or a new search, and failures.

#include "ListsFixture.h"
#include "platform/core/Localized.h"

#include <gtest/gtest.h>

using namespace liststest;

namespace {

std::vector<std::pair<std::optional<int>, std::optional<int>>>
offsets(const RecordingBookRepository& repository) {
    std::vector<std::pair<std::optional<int>, std::optional<int>>> result;
    for (const auto& fetch : repository.fetches())
        result.emplace_back(fetch.limit, fetch.skip);
    return result;
}

using Offsets = std::vector<std::pair<std::optional<int>, std::optional<int>>>;

} // namespace

TEST(Paging, AnEmptyLibraryShowsItsEmptyStateAndAsksForTheFirstHundredAndAllTags) {
    PresenterFixture fixture;
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    EXPECT_EQ(offsets(*fixture.store.recording), (Offsets{{100, 0}}));
    ASSERT_EQ(fixture.view->reloads.size(), 1u);
    EXPECT_TRUE(fixture.view->reloads[0].books.isEmpty());
    EXPECT_TRUE(fixture.view->reloads[0].showPlaceholderIfEmpty);
    ASSERT_FALSE(fixture.view->additionalActions.empty());
    EXPECT_TRUE(fixture.view->additionalActions.back().hidden);
    EXPECT_EQ(fixture.view->placeholderMessage, platform::Localized::string(u"AddBookPlaceholder"_qs));
    EXPECT_TRUE(fixture.view->placeholderImage && !fixture.view->placeholderImage->isNull());
    EXPECT_GE(fixture.view->showLoadingCalls, 1);
    EXPECT_EQ(fixture.view->hideLoadingCalls, fixture.view->showLoadingCalls);
}

TEST(Paging, PagesFollowEachOtherAndAnEmptyPageRollsTheOffsetBack) {
    PresenterFixture fixture;
    fixture.store.writeLibrary(250);
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    EXPECT_EQ(fixture.view->shown().size(), 100);

    presenter->fetchNextPage();
    presenter->fetchNextPage(); // while the first request runs: nothing
    ASSERT_TRUE(fixture.waitForAppends(1));
    EXPECT_EQ(presenter->skip(), 100);
    presenter->fetchNextPage();
    ASSERT_TRUE(fixture.waitForAppends(2));
    EXPECT_EQ(fixture.view->shown().size(), 250);
    EXPECT_EQ(fixture.view->shownIds().first(), u"B000"_qs);
    EXPECT_EQ(fixture.view->shownIds().last(), u"B249"_qs);
    EXPECT_EQ(presenter->skip(), 200);

    // The end: an empty page leaves the offset where it was, so the same offset is asked again.
    presenter->fetchNextPage();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !presenter->isFetchingNext(); }));
    testsupport::drainMainQueue();
    EXPECT_EQ(presenter->skip(), 200);
    presenter->fetchNextPage();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !presenter->isFetchingNext(); }));
    testsupport::drainMainQueue();
    EXPECT_EQ(offsets(*fixture.store.recording),
              (Offsets{{100, 0}, {100, 100}, {100, 200}, {100, 300}, {100, 300}}));
    EXPECT_EQ(fixture.view->appends.size(), 2u);
}

// After each answer the list hears whether more books may follow: a full page (or a full reload) may have
// more after it, a shorter one, an empty one or a failure ends the list.
TEST(Paging, EachAnswerTellsTheListWhetherMoreBooksMayFollow) {
    struct Case {
        const char* name;
        int books;
        std::vector<bool> told; // after the first page and each next page asked for until the list ends
    };
    const std::vector<Case> cases = {
        {"two and a half pages", 250, {true, true, false, false}},
        {"two full pages", 200, {true, true, false}},
        {"less than a page", 40, {false, false}},
        {"none", 0, {false, false}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PresenterFixture fixture;
        fixture.store.writeLibrary(test.books);
        auto presenter = fixture.navigable();
        presenter->attach(fixture.view);
        ASSERT_TRUE(fixture.waitForReloads(1));
        for (std::size_t asked = 1; asked < test.told.size(); ++asked) {
            presenter->fetchNextPage();
            ASSERT_TRUE(testsupport::waitUntil([&] { return !presenter->isFetchingNext(); }));
            testsupport::drainMainQueue();
        }
        EXPECT_EQ(fixture.view->moreBooksComing, test.told);
    }
    // A reload of all that is loaded is full when more may follow; a failed page ends the list for now.
    PresenterFixture fixture;
    fixture.store.writeLibrary(250);
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    presenter->fetchNextPage();
    ASSERT_TRUE(fixture.waitForAppends(1));
    fixture.postBooksDidUpdate();
    ASSERT_TRUE(fixture.waitForReloads(2));
    EXPECT_EQ(fixture.view->moreBooksComing, (std::vector<bool>{true, true, true}));
    fixture.store.recording->failFetches(true);
    presenter->fetchNextPage();
    ASSERT_TRUE(fixture.waitForFeedback(1));
    EXPECT_EQ(fixture.view->moreBooksComing.back(), false);
}

// Another program wrote books ahead of the next page, which then holds books the list shows already. A full
// page of them asks for the one after it at once, whether or not the list follows its end (the user at the
// bottom of the list would see no new book to scroll to); one shorter than a page ends the list as an empty
// page does, and its offset is asked for again, once, the next time the end comes into view.
TEST(Paging, APageOfBooksShownAlreadyAsksForTheNextUnlessItEndsTheList) {
    struct Case {
        const char* name;
        int stored;
        int writtenAhead;
        Offsets asked;
        int shown; // the books B000.. in order, each once
        bool moreComing;
        int skip;
        int askedNext; // the offset of the next page the list asks for
    };
    const std::vector<Case> cases = {
        {"a full page of them", 300, 100, {{100, 0}, {100, 100}, {100, 200}}, 200, true, 200, 300},
        {"a shorter one", 100, 50, {{100, 0}, {100, 100}}, 100, false, 0, 100},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PresenterFixture fixture;
        fixture.store.writeLibrary(test.stored);
        auto presenter = fixture.navigable();
        presenter->attach(fixture.view);
        ASSERT_TRUE(fixture.waitForReloads(1));
        std::vector<StoredBook> ahead;
        for (int index = 0; index < test.writtenAhead; ++index)
            ahead.push_back({u"N%1"_qs.arg(index), u"Anew %1"_qs.arg(index, 3, 10, QLatin1Char('0'))});
        fixture.store.sibling().write({}, {}, ahead);

        presenter->fetchNextPage();
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return fixture.store.recording->fetches().size() >= test.asked.size() &&
                   !presenter->isFetchingNext();
        }));
        ASSERT_TRUE(testsupport::settle());
        EXPECT_EQ(offsets(*fixture.store.recording), test.asked);
        QStringList expected;
        for (int index = 0; index < test.shown; ++index)
            expected << u"B%1"_qs.arg(index, 3, 10, QLatin1Char('0'));
        EXPECT_EQ(fixture.view->shownIds(), expected);
        EXPECT_EQ(fixture.view->moreBooksComing.back(), test.moreComing);
        EXPECT_EQ(presenter->skip(), test.skip);

        presenter->fetchNextPage();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !presenter->isFetchingNext(); }));
        ASSERT_TRUE(testsupport::settle());
        ASSERT_EQ(fixture.store.recording->fetches().size(), test.asked.size() + 1);
        EXPECT_EQ(fixture.store.recording->fetches().back().skip, std::optional<int>(test.askedNext));
    }
}

// A new query (search, filter, sort) lets go of the end the user held before its first page is asked for;
// a reload after a change, or a query asked for again unchanged, keeps it.
TEST(Paging, ANewQueryLetsGoOfTheEndAndAReloadKeepsIt) {
    PresenterFixture fixture;
    fixture.store.writeLibrary(150);
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    fixture.postBooksDidUpdate();
    ASSERT_TRUE(fixture.waitForReloads(2));
    EXPECT_EQ(fixture.view->endStops, 0);

    struct Step {
        const char* name;
        std::function<void()> change;
        int stops;
    };
    Filter reading;
    reading.readStatus = ReadFilter::reading;
    const std::vector<Step> steps = {
        {"a search", [&] { presenter->search(u"Book 1"_qs); }, 1},
        {"the same search", [&] { presenter->search(u"book 1"_qs); }, 1},
        {"the search cancelled", [&] { presenter->cancelSearch(); }, 2},
        {"another sort",
         [&] { presenter->didApplySort({Sort(SortType::byRating, Sort::orderedDescending)}); }, 3},
        {"the same sort",
         [&] { presenter->didApplySort({Sort(SortType::byRating, Sort::orderedDescending)}); }, 3},
        {"a filter", [&] { presenter->didApplyFilter(reading); }, 4},
        {"the filter reset", [&] { presenter->resetDidTap(); }, 5},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto fetches = fixture.store.recording->fetches().size();
        step.change();
        EXPECT_EQ(fixture.view->endStops, step.stops);
        if (fixture.store.recording->fetches().size() > fetches) {
            EXPECT_EQ(fixture.store.recording->fetches().back().skip, std::optional<int>(0));
        }
        testsupport::settle();
    }
}

TEST(Paging, AChangeReloadsEverythingLoadedWhenVisibleAndOnTheNextAppearanceWhenHidden) {
    PresenterFixture fixture;
    fixture.store.writeLibrary(320);
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    for (std::size_t page = 1; page <= 2; ++page) {
        presenter->fetchNextPage();
        ASSERT_TRUE(fixture.waitForAppends(page));
    }
    ASSERT_EQ(presenter->skip(), 200);

    fixture.postBooksDidUpdate();
    ASSERT_TRUE(fixture.waitForFetches(4));
    ASSERT_TRUE(fixture.waitForReloads(2));
    EXPECT_EQ(fixture.view->shown().size(), 300);
    EXPECT_EQ(offsets(*fixture.store.recording).back(),
              std::make_pair(std::optional<int>(300), std::optional<int>(0)));
    EXPECT_EQ(presenter->skip(), 200);

    // Hidden: nothing now, one reload on the next appearance.
    fixture.view->visible = false;
    fixture.postBooksDidUpdate();
    fixture.postBooksDidUpdate();
    testsupport::drainMainQueue();
    EXPECT_TRUE(presenter->toReload());
    const auto before = fixture.store.recording->fetches().size();
    fixture.view->visible = true;
    presenter->viewDidAppear();
    EXPECT_FALSE(presenter->toReload());
    EXPECT_EQ(fixture.store.recording->fetches().size(), before + 1);
    presenter->viewDidAppear();
    EXPECT_EQ(fixture.store.recording->fetches().size(), before + 1);
}

TEST(Paging, AnOlderFetchThatAnswersLastIsDropped) {
    PresenterFixture fixture;
    fixture.store.write(
        {}, {}, {{u"A"_qs, u"Apple pie"_qs}, {u"B"_qs, u"Banana split"_qs}, {u"C"_qs, u"Cherry tart"_qs}});
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));

    fixture.store.recording->hold(true);
    presenter->search(u"apple"_qs);
    presenter->search(u"cherry"_qs);
    ASSERT_TRUE(fixture.store.recording->release(1)); // the newer answer first
    ASSERT_TRUE(fixture.waitForReloads(2));
    ASSERT_TRUE(fixture.store.recording->release(0)); // then the superseded one
    testsupport::drainMainQueue();
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(fixture.view->reloads.size(), 2u);
    EXPECT_EQ(fixture.view->shownIds(), QStringList{u"C"_qs});
}

TEST(Paging, APageOvertakenByAReloadOrANewSearchIsDiscarded) {
    PresenterFixture fixture;
    fixture.store.writeLibrary(230);
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));

    // A page on its way, then the store changes: the reload covers the page's range; the page is dropped.
    fixture.store.recording->hold(true);
    presenter->fetchNextPage();
    fixture.postBooksDidUpdate();
    testsupport::drainMainQueue();
    ASSERT_TRUE(fixture.store.recording->release(1)); // the reload of 200 books
    ASSERT_TRUE(fixture.waitForReloads(2));
    ASSERT_TRUE(fixture.store.recording->release(0)); // the late page
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(fixture.view->appends.empty());
    EXPECT_EQ(fixture.view->shown().size(), 200);
    const QStringList ids = fixture.view->shownIds();
    EXPECT_EQ(ids.size(), QSet<QString>(ids.begin(), ids.end()).size());
    EXPECT_EQ(presenter->skip(), 100);
    EXPECT_FALSE(presenter->isFetchingNext());

    // A page on its way, then a new search: the page is dropped and the offset starts over, never below 0.
    presenter->fetchNextPage();
    presenter->search(u"book 01"_qs);
    ASSERT_TRUE(fixture.store.recording->release(3)); // the search
    ASSERT_TRUE(fixture.waitForReloads(3));
    ASSERT_TRUE(fixture.store.recording->release(2)); // the late page
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_TRUE(fixture.view->appends.empty());
    EXPECT_EQ(presenter->skip(), 0);
    EXPECT_EQ(fixture.view->shown().size(), 10); // "Book 010" to "Book 019"
}

TEST(Paging, ANextPageAskedForWhileTheListIsReplacedWaitsForTheNewList) {
    PresenterFixture fixture;
    fixture.store.writeLibrary(150);
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));
    fixture.store.recording->hold(true);
    presenter->search(u"book"_qs);
    presenter->fetchNextPage(); // the old list's end: not asked now
    EXPECT_EQ(fixture.store.recording->fetches().size(), 2u);
    ASSERT_TRUE(fixture.store.recording->release(0));
    ASSERT_TRUE(fixture.waitForReloads(2));
    // The new list is full, so its next page is asked for now, from offset 100.
    ASSERT_TRUE(fixture.waitForFetches(3));
    EXPECT_EQ(offsets(*fixture.store.recording).back(),
              std::make_pair(std::optional<int>(100), std::optional<int>(100)));
    ASSERT_TRUE(fixture.store.recording->release(1));
    ASSERT_TRUE(fixture.waitForAppends(1));
    EXPECT_EQ(fixture.view->shown().size(), 150);
}

TEST(Paging, AFailedFetchHidesTheLoadingIndicatorAndShowsTheFailure) {
    PresenterFixture fixture;
    fixture.store.writeLibrary(120);
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(fixture.waitForReloads(1));

    fixture.store.recording->failFetches(true);
    presenter->fetchNextPage();
    ASSERT_TRUE(fixture.waitForFeedback(1));
    EXPECT_EQ(fixture.feedback->events().last().kind, FeedbackEvent::Kind::error);
    ASSERT_EQ(fixture.notices.size(), 1);
    EXPECT_TRUE(fixture.notices.first().contains(u"the store is gone"_qs));
    EXPECT_EQ(presenter->skip(), 0);
    EXPECT_FALSE(presenter->isFetchingNext());
    EXPECT_EQ(fixture.view->hideLoadingCalls, fixture.view->showLoadingCalls);

    presenter->search(u"book"_qs);
    ASSERT_TRUE(fixture.waitForFeedback(2));
    EXPECT_EQ(fixture.notices.size(), 2);
    EXPECT_EQ(fixture.view->hideLoadingCalls, fixture.view->showLoadingCalls);
    EXPECT_EQ(fixture.view->reloads.size(), 1u); // the list stays as it was
}

TEST(Paging, TopTagsComeByBookCountKeepingTheStoredOrderAmongEqualCounts) {
    PresenterFixture fixture;
    std::vector<StoredBook> books;
    auto tagged = [&](const QString& tag, int count) {
        for (int index = 0; index < count; ++index)
            books.push_back({tag + QString::number(index),
                             u"Book "_qs + tag + QString::number(index),
                             BookState::library,
                             ReadStatus::toRead,
                             {tag}});
    };
    tagged(u"T1"_qs, 3);
    tagged(u"T2"_qs, 7);
    tagged(u"T3"_qs, 7);
    tagged(u"T4"_qs, 1);
    fixture.store.write(
        {{u"T1"_qs, u"one"_qs}, {u"T2"_qs, u"two"_qs}, {u"T3"_qs, u"three"_qs}, {u"T4"_qs, u"four"_qs}}, {},
        books);
    auto presenter = fixture.navigable();
    presenter->attach(fixture.view);
    ASSERT_TRUE(testsupport::waitUntil([&] { return fixture.view->tags.size() == 4; }));
    QList<qint64> counts;
    for (const Tag& tag : fixture.view->tags)
        counts << tag.associatedBooksCount();
    EXPECT_EQ(counts, (QList<qint64>{7, 7, 3, 1}));
    EXPECT_EQ(fixture.view->tags[0].id(), u"T2"_qs);
    EXPECT_EQ(fixture.view->tags[1].id(), u"T3"_qs);
}

TEST(Paging, APresenterOfNoListOnlyKeepsItsScreen) {
    PresenterFixture fixture;
    auto presenter = fixture.navigable(BookState::none);
    presenter->attach(fixture.view);
    testsupport::drainMainQueue();
    EXPECT_EQ(presenter->view(), fixture.view);
    EXPECT_TRUE(fixture.store.recording->fetches().empty());
    EXPECT_TRUE(fixture.view->shownButtons.empty());
    EXPECT_FALSE(fixture.view->placeholderMessage.has_value());
}
