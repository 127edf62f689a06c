// The statistics presenter over a real store, with its clock pinned to 15 March 2026 in Berlin: the five
// counts, the year chart's window and heights, the month chart of the selected year with the locale's
// month names, the year arrows, reloading after a change (at once or when the screen appears again),
// failed and overtaken fetches, and the card presses.

#include "app/statistics/StatisticsPresenter.h"
#include "StatisticsFixture.h"
#include "kit/persistence/NotificationCenterName.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace statisticstest;

namespace {

// A presenter with all it talks to. It listens to the host's own notification center, while the
// store's change notices go to the default one. Writing books therefore does not make it reload by
// itself; a test decides when it hears of a change by calling postBooksDidUpdate().
struct PresenterHost {
    StatisticsLibrary library;
    platform::NotificationCenter center;
    std::shared_ptr<FakeStatisticsFlow> flow = std::make_shared<FakeStatisticsFlow>();
    std::shared_ptr<FakeStatisticsView> view = std::make_shared<FakeStatisticsView>();
    std::shared_ptr<StatisticsPresenter> presenter;

    explicit PresenterHost(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates)) {
        presenter = std::make_shared<StatisticsPresenter>(library.books, library.feedback(), center, flow,
                                                          calendar(locale));
    }
    // Attaches the view and waits for the figures of the store (the empty ones come first, at once).
    bool attach(int year = 2026) {
        // Two redraws are expected in total, so this fits only the first attachment of a fresh
        // host whose fetches are not held back.
        presenter->attach(view, year);
        return waitForCounts(2);
    }
    // The count is the total since the host was made, not the number of new redraws: after
    // attach() the next reload is awaited with 3. The result is false if the wait ran out.
    bool waitForCounts(std::size_t count) {
        // Counts are the last of the three calls of a redraw, so once they have arrived, both
        // charts of the same redraw are there too.
        const bool reached = testsupport::waitUntil([&] { return view->counts.size() >= count; });
        testsupport::drainMainQueue();
        return reached;
    }
    void postBooksDidUpdate() {
        postNotification(center, NotificationCenterName::booksDidUpdate);
        testsupport::drainMainQueue();
    }
};

// Both ends are included: 2015 to 2026 gives twelve titles.
QStringList yearTitles(int from, int to) {
    QStringList result;
    for (int year = from; year <= to; ++year)
        result << QString::number(year);
    return result;
}

QStringList repeated(const QString& text, qsizetype count) {
    QStringList result;
    for (qsizetype index = 0; index < count; ++index)
        result << text;
    return result;
}

// Builds a tally without a store. All books of a year go into June, index 5, because the year
// chart needs only the sum of the months. A year listed twice would keep its last count.
StatisticsTally finishedIn(const std::vector<std::pair<int, qsizetype>>& years) {
    StatisticsTally tally;
    for (const auto& [year, count] : years) {
        StatisticsTally::MonthCounts months{};
        months[5] = count;
        tally.finished[year] = months;
    }
    return tally;
}

} // namespace

TEST(StatisticsPresenter, AnEmptyStoreShowsZerosAndTwelveEmptyBarsInEachChart) {
    PresenterHost host;
    ASSERT_TRUE(host.attach());
    // Empty figures at once, then the store's, which are empty too.
    EXPECT_EQ(host.view->calls,
              (QStringList{u"year"_qs, u"month"_qs, u"counts"_qs, u"year"_qs, u"month"_qs, u"counts"_qs}));
    EXPECT_EQ(host.view->counts.back(), (FakeStatisticsView::Counts{0, 0, 0, 0, 0}));
    const auto& years = host.view->yearCharts.back();
    // With nothing read the window ends with the pinned year: 2026 and the eleven years before it.
    EXPECT_EQ(titles(years), yearTitles(2015, 2026));
    EXPECT_EQ(values(years), repeated(u"0"_qs, 12));
    // The busiest bar counts 0 here, so the heights must come out as 0 and not as the result of
    // dividing by it.
    EXPECT_EQ(heights(years), std::vector<float>(12, 0.0f));
    const auto& months = host.view->monthCharts.back();
    EXPECT_EQ(titles(months),
              (QStringList{u"Jan"_qs, u"Feb"_qs, u"Mar"_qs, u"Apr"_qs, u"May"_qs, u"Jun"_qs, u"Jul"_qs,
                           u"Aug"_qs, u"Sep"_qs, u"Oct"_qs, u"Nov"_qs, u"Dec"_qs}));
    EXPECT_EQ(values(months), repeated(u"0"_qs, 12));
    EXPECT_EQ(heights(months), std::vector<float>(12, 0.0f));
    // The first, empty figures are drawn without asking the store.
    EXPECT_EQ(host.library.books->statisticsRequests(), 1);
}

TEST(StatisticsPresenter, CardsCountTheLibraryAndTheWishlistByStateAndByReadStatus) {
    PresenterHost host;
    host.library.write({
        {u"L1"_qs, BookState::library, ReadStatus::toRead, std::nullopt},
        {u"L2"_qs, BookState::library, ReadStatus::reading, std::nullopt},
        {u"L3"_qs, BookState::library, ReadStatus::read, finishedOn(2025, 4)},
        // Read without an end date: on the read card, in no chart.
        {u"L4"_qs, BookState::library, ReadStatus::read, std::nullopt},
        // A wishlist book being read counts on the wishlist and the reading card.
        {u"W1"_qs, BookState::wishlist, ReadStatus::reading, std::nullopt},
        {u"W2"_qs, BookState::wishlist, ReadStatus::toRead, std::nullopt},
        // In neither list: on no card.
        {u"N1"_qs, BookState::none, ReadStatus::read, finishedOn(2025, 4)},
    });
    ASSERT_TRUE(host.attach(2025));
    // Library L1 to L4, wishlist W1 and W2, to read L1 and W2, reading L2 and W1, read L3 and L4.
    // State and read status are counted independently, so a book adds to two cards.
    EXPECT_EQ(host.view->counts.back(), (FakeStatisticsView::Counts{4, 2, 2, 2, 2}));
    // L3 alone: L4 has no end date, and N1 is in neither list although it has the same date.
    EXPECT_EQ(host.presenter->tally().finishedIn(2025), 1);
    EXPECT_EQ(values(host.view->monthCharts.back())[3], u"1"_qs);
}

TEST(StatisticsPresenter, TheYearChartShowsTwelveYearsOrMoreEndingWithTheLatestOrTheCurrentYear) {
    PresenterHost host;
    struct Case {
        const char* name;
        std::vector<std::pair<int, qsizetype>> finished;
        int first;
        int last;
    };
    // With at most one year of finished books the window ends in 2026, even if that year lies
    // outside it. With two or more it ends with the latest year and reaches back to the earliest,
    // but covers at least twelve years (2021 back to 2010) and at most a hundred (2024 back to
    // 1925).
    const Case cases[] = {
        {"nothing read", {}, 2015, 2026},
        {"one year inside the window", {{2019, 3}}, 2015, 2026},
        {"one year before the window", {{2001, 3}}, 2015, 2026},
        {"two years close together", {{2019, 2}, {2021, 4}}, 2010, 2021},
        {"exactly twelve years", {{2010, 1}, {2021, 1}}, 2010, 2021},
        {"more than twelve years", {{2001, 1}, {2021, 1}}, 2001, 2021},
        {"a date centuries off", {{1066, 1}, {2024, 1}}, 1925, 2024},
    };
    for (const Case& entry : cases) {
        // The entries are computed from the given tally alone, so neither a view nor a fetch is
        // needed.
        const auto entries = host.presenter->yearChartEntries(finishedIn(entry.finished));
        EXPECT_EQ(titles(entries), yearTitles(entry.first, entry.last)) << entry.name;
    }

    // Heights are relative to the busiest year, shown or not.
    const auto entries = host.presenter->yearChartEntries(finishedIn({{2019, 2}, {2021, 4}}));
    // The window is 2010 to 2021, so index 9 is 2019 with 2 of the 4 books of the busiest year.
    EXPECT_FLOAT_EQ(entries[9].height(), 0.5f);  // 2019
    EXPECT_FLOAT_EQ(entries[11].height(), 1.0f); // 2021
    EXPECT_EQ(entries[11].textValue(), u"4"_qs);
    // The eight books of 2001 lie before the window of 2015 to 2026, so no bar counts them.
    const auto offWindow = host.presenter->yearChartEntries(finishedIn({{2001, 8}}));
    EXPECT_EQ(values(offWindow), repeated(u"0"_qs, 12));
    // 1066 has no bar, yet its 9 books set the scale: 2024 reaches 3 / 9.
    const auto centuries = host.presenter->yearChartEntries(finishedIn({{1066, 9}, {2024, 3}}));
    EXPECT_FLOAT_EQ(centuries.back().height(), 1.0f / 3.0f);
}

TEST(StatisticsPresenter, BooksFinishedInSeveralYearsAreChartedInTheReadersTimeZone) {
    PresenterHost host;
    std::vector<ShelvedBook> shelved = {
        {u"A"_qs, BookState::library, ReadStatus::read, finishedOn(2019, 6)},
        {u"B"_qs, BookState::library, ReadStatus::read, finishedOn(2021, 2)},
        {u"C"_qs, BookState::wishlist, ReadStatus::read, finishedOn(2021, 2)},
        // 31 December 2023, 23:30 UTC is New Year's Day 2024 in Berlin.
        {u"D"_qs, BookState::library, ReadStatus::read,
         QDateTime(QDate(2023, 12, 31), QTime(23, 30), QTimeZone::utc())},
        // Finished dates of books not (yet) read are no finished books.
        {u"E"_qs, BookState::library, ReadStatus::reading, finishedOn(2022, 5)},
    };
    host.library.write(shelved);
    ASSERT_TRUE(host.attach(2024));
    const auto& years = host.view->yearCharts.back();
    EXPECT_EQ(titles(years), yearTitles(2013, 2024));
    // Index 6 is 2019, as the chart starts in 2013. The values run to 2024: A, none, B and C,
    // none, none, D. The 0 for 2022 is E, which is still being read.
    EXPECT_EQ(values(years).mid(6), (QStringList{u"1"_qs, u"0"_qs, u"2"_qs, u"0"_qs, u"0"_qs, u"1"_qs}));
    EXPECT_FLOAT_EQ(years[8].height(), 1.0f); // 2021, the busiest
    // 2024 has one book against the two of 2021.
    EXPECT_FLOAT_EQ(years[11].height(), 0.5f);
    const auto& months = host.view->monthCharts.back();
    // January 2024 holds D, which in UTC would have counted for December 2023.
    EXPECT_EQ(values(months).first(), u"1"_qs);
    // A, B, C and D; a wishlist book that has been read counts here as well.
    EXPECT_EQ(host.view->counts.back().read, 4);
}

TEST(StatisticsPresenter, TheMonthChartShowsTheSelectedYearWithTheLocalesMonthNames) {
    struct Case {
        QLocale locale;
        QStringList first;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), {u"Jan"_qs, u"Feb"_qs, u"Mar"_qs}},
        {QLocale(QLocale::German, QLocale::Germany), {u"Jan."_qs, u"Feb."_qs, u"März"_qs}},
        {QLocale(QLocale::French, QLocale::France), {u"janv."_qs, u"févr."_qs, u"mars"_qs}},
    };
    for (const Case& entry : cases) {
        // The locale goes into the calendar when the presenter is built, so each case needs a host
        // of its own.
        PresenterHost host(entry.locale);
        const auto months = host.presenter->monthChartEntries(StatisticsTally(), 2026);
        ASSERT_EQ(months.size(), 12);
        EXPECT_EQ(titles(months).mid(0, 3), entry.first) << entry.locale.name().toStdString();
    }

    PresenterHost host;
    host.library.writeMany(u"M"_qs, 4, BookState::library, ReadStatus::read, finishedOn(2022, 3));
    host.library.writeMany(u"S"_qs, 1, BookState::library, ReadStatus::read, finishedOn(2022, 9));
    host.library.writeMany(u"O"_qs, 5, BookState::library, ReadStatus::read, finishedOn(2023, 1));
    ASSERT_TRUE(host.attach(2022));
    const auto& months = host.view->monthCharts.back();
    EXPECT_EQ(values(months), (QStringList{u"0"_qs, u"0"_qs, u"4"_qs, u"0"_qs, u"0"_qs, u"0"_qs, u"0"_qs,
                                           u"0"_qs, u"1"_qs, u"0"_qs, u"0"_qs, u"0"_qs}));
    // The scale is that of the selected year: March has 4 of 4 and September 1 of 4. Had the five
    // books of January 2023 counted, March would reach only 0.8.
    EXPECT_FLOAT_EQ(months[2].height(), 1.0f); // the busiest month of the year
    EXPECT_FLOAT_EQ(months[8].height(), 0.25f);
    EXPECT_FLOAT_EQ(months[0].height(), 0.0f);
}

TEST(StatisticsPresenter, AYearArrowGivesTapFeedbackAndRedrawsOnlyTheMonthChart) {
    PresenterHost host;
    host.library.writeMany(u"R"_qs, 2, BookState::library, ReadStatus::read, finishedOn(2024, 7));
    ASSERT_TRUE(host.attach(2026));
    // Forgets the redraws of attaching, so that the list shows only what the arrow causes.
    host.view->calls.clear();
    const auto eventsBefore = host.library.feedback()->events().size();

    // The month chart is drawn from the tally already held; the two July books appear at index 6
    // without a new request.
    host.presenter->select(2024);
    EXPECT_EQ(host.view->calls, QStringList{u"month"_qs});
    EXPECT_EQ(values(host.view->monthCharts.back())[6], u"2"_qs);
    EXPECT_EQ(host.presenter->selectedYear(), 2024);
    host.presenter->select(1999); // before any read book: twelve empty months
    EXPECT_EQ(values(host.view->monthCharts.back()), repeated(u"0"_qs, 12));
    // One event for each of the two selections, the one of a year without books included.
    EXPECT_EQ(host.library.feedback()->events().size(), eventsBefore + 2);
    EXPECT_EQ(host.library.feedback()->events().back().kind, FeedbackEvent::Kind::selectionChanged);
    testsupport::drainMainQueue();
    EXPECT_EQ(host.library.books->statisticsRequests(), 1); // nothing fetched
}

TEST(StatisticsPresenter, AChangeReloadsAtOnceWhileVisibleAndOnceWhenTheScreenAppearsAgain) {
    PresenterHost host;
    ASSERT_TRUE(host.attach());
    EXPECT_EQ(host.library.books->statisticsRequests(), 1);

    host.library.writeMany(u"A"_qs, 3, BookState::library, ReadStatus::toRead);
    // The save's own notice went to the default center, so the presenter hears of the change only
    // now.
    host.postBooksDidUpdate();
    ASSERT_TRUE(host.waitForCounts(3));
    EXPECT_EQ(host.library.books->statisticsRequests(), 2);
    EXPECT_EQ(host.view->counts.back().library, 3);

    // Hidden: changes only mark the presenter.
    host.view->visible = false;
    host.library.writeMany(u"B"_qs, 2, BookState::wishlist, ReadStatus::toRead);
    // Two changes while hidden leave one mark, and so lead to one reload later.
    host.postBooksDidUpdate();
    host.postBooksDidUpdate();
    EXPECT_TRUE(host.presenter->toReload());
    EXPECT_EQ(host.library.books->statisticsRequests(), 2);

    host.view->visible = true;
    host.presenter->viewDidAppear();
    // The mark is cleared when the fetch starts, not when its answer arrives.
    EXPECT_FALSE(host.presenter->toReload());
    ASSERT_TRUE(host.waitForCounts(4));
    // Three library and two wishlist books, all five unread.
    EXPECT_EQ(host.view->counts.back(), (FakeStatisticsView::Counts{3, 2, 5, 0, 0}));
    host.presenter->viewDidAppear(); // nothing pending
    testsupport::drainMainQueue();
    // One request for attaching, one for the visible change and one for the reappearance; the
    // second appearance added none.
    EXPECT_EQ(host.library.books->statisticsRequests(), 3);

    // Without a screen a change waits as well.
    host.presenter->detachView();
    host.postBooksDidUpdate();
    EXPECT_TRUE(host.presenter->toReload());
    EXPECT_EQ(host.library.books->statisticsRequests(), 3);
}

TEST(StatisticsPresenter, AFailedFetchShowsAnEmptyLibrary) {
    PresenterHost host;
    host.library.writeMany(u"A"_qs, 2, BookState::library, ReadStatus::read, finishedOn(2026, 1));
    ASSERT_TRUE(host.attach());
    EXPECT_EQ(host.view->counts.back().library, 2);

    // Switched on only after a good fetch, so the test shows that the old figures are replaced by
    // zeros and not kept.
    host.library.books->failStatistics(true);
    host.presenter->fetchBooks(2026);
    ASSERT_TRUE(host.waitForCounts(3));
    EXPECT_EQ(host.view->counts.back(), (FakeStatisticsView::Counts{0, 0, 0, 0, 0}));
    EXPECT_EQ(values(host.view->monthCharts.back()), repeated(u"0"_qs, 12));
    // With the tally emptied, the year window falls back to the one of an empty library.
    EXPECT_EQ(titles(host.view->yearCharts.back()), yearTitles(2015, 2026));
}

TEST(StatisticsPresenter, AnOvertakenFetchIsDroppedAndTheMonthChartFollowsTheYearSelectedMeanwhile) {
    PresenterHost host;
    // Has to come before attach(), whose fetch would otherwise go straight to the store.
    host.library.books->holdStatistics(true);
    host.presenter->attach(host.view, 2026);
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.library.books->heldStatistics() == 1; }));
    // Saved while the first fetch is parked. A held request reads the store only on release, so
    // both fetches would find these two books.
    host.library.writeMany(u"A"_qs, 2, BookState::library, ReadStatus::read, finishedOn(2025, 5));
    host.presenter->fetchBooks(2026);
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.library.books->heldStatistics() == 2; }));
    host.presenter->select(2025);

    // The newer fetch is answered first. It makes the second redraw, after the empty one of
    // attaching.
    host.library.books->releaseStatistics(1);
    ASSERT_TRUE(host.waitForCounts(2));
    EXPECT_EQ(host.view->counts.back().library, 2);
    // The answer arrived after the arrow chose 2025: its month chart is 2025's.
    EXPECT_EQ(values(host.view->monthCharts.back())[4], u"2"_qs);

    // The first fetch, answered last, is stale.
    host.library.books->releaseStatistics(0);
    // A dropped answer gives nothing to wait for, so the queues are run dry before checking that
    // nothing was drawn.
    host.library.settle();
    // Both answers carry the same figures, so only the number of redraws can tell whether the
    // stale one was dropped.
    EXPECT_EQ(host.view->counts.size(), 2u);
}

TEST(StatisticsPresenter, CardPressesGiveFeedbackAndOpenTheirList) {
    PresenterHost host;
    auto feedback = host.library.feedback();
    host.presenter->didBeginCardPress();
    // Beginning the press readies a generator, which the selection then uses up.
    ASSERT_TRUE(feedback->selectionFeedbackGenerator().has_value());
    host.presenter->didSelectCard(BookListType::wishlist());
    EXPECT_FALSE(feedback->selectionFeedbackGenerator().has_value()); // the press's generator ticked
    EXPECT_EQ(feedback->events().size(), 2);
    // A card selected without a press begun before it opens its list all the same.
    host.presenter->didSelectCard(BookListType::read());
    EXPECT_EQ(host.flow->opened, (std::vector{BookListType::Kind::wishlist, BookListType::Kind::read}));
}

TEST(StatisticsPresenter, AnAnswerForAPresenterThatIsGoneIsDropped) {
    StatisticsLibrary library;
    platform::NotificationCenter center;
    auto view = std::make_shared<FakeStatisticsView>();
    library.books->holdStatistics(true);
    auto presenter = std::make_shared<StatisticsPresenter>(
        library.books, library.feedback(), center, std::make_shared<FakeStatisticsFlow>(), calendar());
    presenter->attach(view, 2026);
    ASSERT_TRUE(testsupport::waitUntil([&] { return library.books->heldStatistics() == 1; }));
    // Gives up the test's only reference while the request is still parked in the repository. The
    // parked completion must neither keep the presenter alive nor touch it once it is gone.
    presenter.reset();
    library.books->releaseStatistics(0);
    library.settle();
    // A change notice after the presenter's end must find no observer that still acts on it.
    postNotification(center, NotificationCenterName::booksDidUpdate);
    testsupport::drainMainQueue();
    EXPECT_EQ(view->counts.size(), 1u); // only the empty figures shown on attaching
}
