// The statistics screen offscreen, over a real store and presenter with the clock pinned to 15 March 2026:
// pictures of an empty and a filled library, narrow and wide (saved to the test output folder), the chart
// height and background by width, the year chart scrolled to its newest year, the year arrows, a card press
// that opens its list, a change while the screen is away fetched once when it comes back, and the year
// chart's bar heights by a table of counts.

#include "StatisticsFixture.h"
#include "app/shell/controls/Animations.h"
#include "app/shell/controls/BarChartLayer.h"
#include "app/shell/controls/BarChartScrollView.h"
#include "app/shell/controls/BasicBarChart.h"
#include "app/shell/window/MainNavigationController.h"
#include "app/statistics/InfoCardView.h"
#include "app/statistics/StatisticsPresenter.h"
#include "app/statistics/StatisticsViewController.h"
#include "platform/core/Clock.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <gtest/gtest.h>
#include <map>

using namespace statisticstest;
using platform::ViewController;

namespace {

// The screen with its presenter in a navigation controller in a window of the given width.
struct ScreenHost {
    // The clock comes first among the members, so time is already pinned while the library and
    // screen are built, and it is released only after the members below it are destroyed.
    platform::Clock::Scope clock = platform::Clock::Scope::fixed(now(), zone());
    StatisticsLibrary library;
    std::shared_ptr<FakeStatisticsFlow> flow = std::make_shared<FakeStatisticsFlow>();
    std::shared_ptr<StatisticsViewController> screen = ViewController::make<StatisticsViewController>();
    std::shared_ptr<MainNavigationController> navigation = ViewController::make<MainNavigationController>();
    platform::Window window;

    // Writes the books before the presenter exists, so no statistics can be asked for ahead of
    // them. The presenter is set before the screen is pushed and shown, and the constructor waits
    // for the first request, so a test starts with one fetch behind it.
    explicit ScreenHost(int width, const std::function<void(StatisticsLibrary&)>& fill = {}) {
        // The default is an empty std::function, and calling one throws std::bad_function_call.
        // Skipping it leaves the library without books.
        if (fill)
            fill(library);
        screen->presenter = std::make_shared<StatisticsPresenter>(
            library.books, library.feedback(), platform::NotificationCenter::defaultCenter(), flow,
            calendar());
        navigation->pushViewController(screen, false);
        window.setRootViewController(navigation);
        // The height depends on the starting width alone. resize() keeps it, so a host that later
        // crosses the compact limit does not switch between 960 and 760.
        window.resize(width, width < StatisticsViewController::compactWidthLimit ? 960 : 760);
        window.show();
        library.settle();
        waitForFetch();
    }
    // The destructor body runs before any member is destroyed, so work that hiding the window
    // queues still finds the library, presenter and screen alive.
    ~ScreenHost() {
        window.hide();
        testsupport::drainMainQueue();
    }
    // The cast holds because the constructor stores a StatisticsPresenter in the screen; a test
    // that puts another presenter there must not call this.
    StatisticsPresenter& presenter() { return static_cast<StatisticsPresenter&>(*screen->presenter); }
    // Serves the first fetch only: the request count does not go back to zero, so a later call
    // passes the wait at once. Tests that expect a second fetch wait on the presenter's tally
    // instead.
    void waitForFetch() {
        testsupport::waitUntil([&] { return library.books->statisticsRequests() > 0; });
        library.settle();
    }
    void resize(int width) {
        window.resize(width, window.height());
        // Whatever the resize queued on the main queue has to run before a caller measures bars or
        // scroll offsets.
        testsupport::drainMainQueue();
    }
    void save(const QString& name) {
        testsupport::drainMainQueue();
        EXPECT_TRUE(testsupport::saveScreenshot(&window, name));
    }
    QStringList monthValues() const {
        // Values come in month order, so index 1 is February.
        return values(screen->monthChartContainerView()->presenter().dataEntries);
    }
};

// Builds a library whose totals are known by heart in the tests below: changing a number here
// changes the expected card counts, and changing 2024 also changes the sum checked after the year
// arrows.
void fillLibrary(StatisticsLibrary& library) {
    std::vector<ShelvedBook> shelved;
    // Appends count books with identifiers made of the prefix and a running number, such as T0 to
    // T22. Prefixes must therefore differ between calls, or two books would share an identifier.
    const auto add = [&](const QString& prefix, int count, BookState state, ReadStatus readStatus,
                         std::optional<QDateTime> endReadingDate = std::nullopt) {
        for (int index = 0; index < count; ++index)
            shelved.push_back({prefix + QString::number(index), state, readStatus, endReadingDate});
    };
    add(u"T"_qs, 23, BookState::library, ReadStatus::toRead);
    add(u"R"_qs, 3, BookState::library, ReadStatus::reading);
    add(u"W"_qs, 12, BookState::wishlist, ReadStatus::toRead);
    add(u"X"_qs, 1, BookState::wishlist, ReadStatus::reading);
    const std::pair<int, int> perYear[] = {{2017, 4}, {2019, 9},  {2020, 14}, {2021, 11},
                                           {2023, 7}, {2024, 16}, {2025, 12}};
    // Steps of five months visit all twelve before repeating, because 5 and 12 share no factor.
    // For 2024 the first book falls in month 1 + 2024 % 12 = 9 and the second in month 1 + (5 +
    // 2024) % 12 = 2. The day is 1 + book, at most 16 here, so it exists in every month; a year of
    // more than 28 books could run past the end of February.
    for (const auto& [year, count] : perYear)
        for (int book = 0; book < count; ++book)
            add(u"F%1-%2-"_qs.arg(year).arg(book), 1, BookState::library, ReadStatus::read,
                finishedOn(year, 1 + (book * 5 + year) % 12, 1 + book));
    // February lies before the pinned date, so these two count as finished in the current year.
    add(u"N"_qs, 2, BookState::library, ReadStatus::read, finishedOn(2026, 2));
    // These raise the read card to 80, though the books with an end date number only 75.
    add(u"U"_qs, 5, BookState::library, ReadStatus::read); // no end date
    library.write(shelved);
}

// Where the right end of the newest year's bar stands, less the gap after it: the chart's right edge when
// the chart is scrolled to its end.
double newestBarEnd(const BasicBarChart& chart) {
    // The chart must hold at least one bar, since back() on an empty list is undefined; the first
    // caller asserts this.
    const QRectF lastBar = chart.barEntries().back().barFrame();
    // Bar frames are in content coordinates, so the scroll offset is taken off to get the position
    // in the visible part. For instance, a bar ending at 980 in content scrolled by 600, with a
    // space of 20, gives 400, which is the right edge of a view 400 wide.
    return lastBar.right() - chart.scrollView()->contentOffset().x() + chart.presenter().space;
}

const char* sizeName(int width) {
    return width < StatisticsViewController::compactWidthLimit ? "narrow" : "wide";
}

} // namespace

// Checks the two width rules without building a window. The widths 599 and 600 hold the boundary
// between the size classes in place.
TEST(StatisticsScreen, ChartsFollowTheWidth) {
    using platform::SizeClass;
    struct Case {
        double width;
        SizeClass sizeClass;
        double chartHeight;
    };
    // The compact heights fit two thirds of the width less 32, held between 0 and 280: 300 gives
    // 268 * 2 / 3 = 178.67, 200 gives 168 * 2 / 3 = 112, 500 would give 312 and is cut to 280, and
    // 20 would be negative and becomes 0.
    const Case cases[] = {{1000, SizeClass::regular, 280},   {600, SizeClass::regular, 280},
                          {599, SizeClass::compact, 280},    {500, SizeClass::compact, 280},
                          {300, SizeClass::compact, 178.67}, {200, SizeClass::compact, 112},
                          {20, SizeClass::compact, 0}};
    for (const Case& entry : cases) {
        EXPECT_EQ(StatisticsViewController::sizeClass(entry.width), entry.sizeClass) << entry.width;
        EXPECT_NEAR(StatisticsViewController::chartHeight(entry.width), entry.chartHeight, 0.01)
            << entry.width;
    }
}

TEST(StatisticsScreen, EmptyAndFilledLibrariesNarrowAndWide) {
    // The switch is static and so reaches each host built below. With animations off, bars and
    // scroll offsets can be measured without waiting for a movement to end.
    Animations::setEnabled(false);
    for (const bool filled : {false, true}) {
        for (const int width : {390, 1000}) {
            // The empty std::function gives the conditional a common type, to which fillLibrary
            // converts, and leaves the library empty.
            ScreenHost host(width, filled ? fillLibrary : std::function<void(StatisticsLibrary&)>());
            auto& screen = *host.screen;
            const QString label = u"%1 %2"_qs.arg(filled ? u"filled"_qs : u"empty"_qs).arg(width);
            SCOPED_TRACE(label.toStdString());

            // The expected height is taken from the width the view really got, not from the
            // window's. Widget heights are whole pixels while the rule can give a fraction, hence
            // the tolerance of 1.
            const double chartHeight = StatisticsViewController::chartHeight(screen.view()->width());
            EXPECT_NEAR(screen.yearChartContainerView()->height(), chartHeight, 1);
            EXPECT_EQ(screen.monthChartContainerView()->height(), screen.yearChartContainerView()->height());
            // The background changes at the same 600 that separates the compact from the regular
            // size class.
            EXPECT_EQ(screen.containerView()->autoFillBackground(), width >= 600);
            EXPECT_EQ(screen.monthsLabel()->text(), u"2026"_qs);
            // The month chart opens on the current year, and there is no later one to go to.
            EXPECT_TRUE(screen.monthsRightArrowButton()->isHidden());
            EXPECT_FALSE(screen.monthsLeftArrowButton()->isHidden());

            const QStringList counts = {screen.libraryInfoCardView()->messageLabel()->text(),
                                        screen.wishlistInfoCardView()->messageLabel()->text(),
                                        screen.toReadInfoCardView()->messageLabel()->text(),
                                        screen.readingInfoCardView()->messageLabel()->text(),
                                        screen.readInfoCardView()->messageLabel()->text()};
            // The filled counts follow from fillLibrary. The dated years add up to 4 + 9 + 14 + 11
            // + 7 + 16 + 12 = 73, so read is 73 + 2 + 5 = 80 and the library is 23 + 3 + 80 = 106.
            // The wishlist is 12 + 1 = 13. To read (23 + 12 = 35) and reading (3 + 1 = 4) count
            // wishlist books too.
            EXPECT_EQ(counts, filled ? (QStringList{u"106"_qs, u"13"_qs, u"35"_qs, u"4"_qs, u"80"_qs})
                                     : (QStringList{u"0"_qs, u"0"_qs, u"0"_qs, u"0"_qs, u"0"_qs}));
            // An empty library still gets a bar for each month.
            EXPECT_EQ(screen.monthChartContainerView()->barEntries().size(), 12u);

            // The newest year stands at the right edge of the year chart.
            const BasicBarChart* years = screen.yearChartContainerView();
            // This has to stop the test, because the lines after it read the last bar.
            ASSERT_FALSE(years->barEntries().empty());
            EXPECT_NEAR(newestBarEnd(*years), years->scrollView()->width(), 1);
            EXPECT_EQ(years->barEntries().back().data.title(), u"2026"_qs);

            // Two fillings and two widths give four file names, from statistics-empty-narrow to
            // statistics-filled-wide.
            host.save(u"statistics-%1-%2"_qs.arg(filled ? u"filled"_qs : u"empty"_qs,
                                                 QLatin1String(sizeName(width))));
        }
    }
    Animations::setEnabled(true);
}

TEST(StatisticsScreen, YearArrowsMoveTheMonthChartAndStopAtTheCurrentYear) {
    Animations::setEnabled(false);
    ScreenHost host(700, fillLibrary);
    auto& screen = *host.screen;
    // Counts are kept from before the clicks, so the checks below measure the difference and do
    // not depend on what opening the screen added.
    const auto tapsBefore = host.library.feedback()->events().size();
    const auto yearEntriesBefore = screen.yearChartContainerView()->presenter().dataEntries.size();

    // Three steps back from 2026 reach 2023, and one step forward gives 2024.
    for (int tap = 0; tap < 3; ++tap)
        screen.monthsLeftArrowButton()->click();
    screen.monthsRightArrowButton()->click();
    EXPECT_EQ(screen.monthsLabel()->text(), u"2024"_qs);
    EXPECT_EQ(host.presenter().selectedYear(), 2024);
    EXPECT_FALSE(screen.monthsRightArrowButton()->isHidden());
    // Each of the four clicks is felt once.
    EXPECT_EQ(host.library.feedback()->events().size(), tapsBefore + 4);
    qsizetype finished = 0;
    // The 2024 books are spread over several months, so the sum is checked and not one bar: it
    // must give back the 16 that fillLibrary wrote.
    for (const QString& value : host.monthValues())
        finished += value.toInt();
    EXPECT_EQ(finished, 16);
    // Choosing a year changes the month chart alone.
    EXPECT_EQ(screen.yearChartContainerView()->presenter().dataEntries.size(), yearEntriesBefore);

    screen.monthsRightArrowButton()->click();
    screen.monthsRightArrowButton()->click();
    EXPECT_EQ(screen.monthsLabel()->text(), u"2026"_qs);
    EXPECT_TRUE(screen.monthsRightArrowButton()->isHidden());
    // Calling the handler directly checks that the limit is kept by the handler itself and not
    // merely by hiding the button.
    screen.rightMonthArrowDidTap(); // no further than the current year
    EXPECT_EQ(screen.monthsLabel()->text(), u"2026"_qs);
    EXPECT_EQ(host.monthValues()[1], u"2"_qs);
    // Moving between years works from the statistics already fetched; the request count stays at
    // the one made on opening.
    EXPECT_EQ(host.library.books->statisticsRequests(), 1);

    // A narrower window keeps the newest year at the chart's right edge.
    const BasicBarChart& years = *screen.yearChartContainerView();
    // From 700 these widths cross the 600 boundary down, up and down again, so the scroll position
    // has to survive both a change of size class and a change of chart height.
    for (const int width : {420, 1100, 560}) {
        host.resize(width);
        EXPECT_NEAR(newestBarEnd(years), years.scrollView()->width(), 1) << width;
    }
    Animations::setEnabled(true);
}

// Sends real mouse events to one card, then calls the press handler of the other four. sendEvent
// delivers at once, so the results can be checked without waiting.
TEST(StatisticsScreen, ReleasingAPressOnACardOpensItsList) {
    ScreenHost host(700);
    auto* card = host.screen->wishlistInfoCardView();
    const QPoint inside = card->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(inside), card->mapToGlobal(QPointF(inside)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(card, &press);
    // The press alone gets the selection feedback ready; the list opens on release.
    EXPECT_TRUE(host.library.feedback()->selectionFeedbackGenerator().has_value());
    EXPECT_TRUE(host.flow->opened.empty());
    // On a release Qt names the button that went up but no longer lists it among the held ones,
    // hence LeftButton followed by NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(inside), card->mapToGlobal(QPointF(inside)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(card, &release);
    EXPECT_EQ(host.flow->opened, std::vector{BookListType::Kind::wishlist});

    // Each card opens its own list.
    const std::pair<InfoCardView*, BookListType::Kind> cards[] = {
        {host.screen->libraryInfoCardView(), BookListType::Kind::library},
        {host.screen->toReadInfoCardView(), BookListType::Kind::toRead},
        {host.screen->readingInfoCardView(), BookListType::Kind::reading},
        {host.screen->readInfoCardView(), BookListType::Kind::read}};
    // The list of opened kinds keeps growing, from the wishlist entry onward, so each round
    // compares the last one.
    for (const auto& [other, kind] : cards) {
        other->viewDidLongTap(InfoCardView::PressState::began);
        other->viewDidLongTap(InfoCardView::PressState::ended);
        EXPECT_EQ(host.flow->opened.back(), kind);
    }
}

TEST(StatisticsScreen, AChangeWhileTheScreenIsAwayIsFetchedOnceWhenItComesBack) {
    ScreenHost host(700);
    EXPECT_EQ(host.library.books->statisticsRequests(), 1);
    host.window.hide();
    testsupport::drainMainQueue();
    host.library.write({{u"A"_qs, BookState::library, ReadStatus::toRead, std::nullopt},
                        {u"B"_qs, BookState::library, ReadStatus::toRead, std::nullopt},
                        {u"C"_qs, BookState::library, ReadStatus::toRead, std::nullopt}});
    // Waiting for the flag proves that the change reached the presenter. Without that, an
    // unchanged request count could just mean that the notice had not arrived yet.
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.presenter().toReload(); }));
    // Settling before the count gives a fetch started by mistake the chance to show up in it.
    host.library.settle();
    EXPECT_EQ(host.library.books->statisticsRequests(), 1);

    host.window.show();
    // Three books in the tally can come only from a new fetch, as the first one ran on an empty
    // library.
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.presenter().tally().library == 3; }));
    host.library.settle();
    // One write of three books and one return to the screen make a single further request.
    EXPECT_EQ(host.library.books->statisticsRequests(), 2);
    EXPECT_FALSE(host.presenter().toReload());

    // While visible, a change is fetched at once.
    host.library.writeMany(u"D"_qs, 1, BookState::wishlist, ReadStatus::toRead);
    ASSERT_TRUE(testsupport::waitUntil([&] { return host.presenter().tally().wishlist == 1; }));
    EXPECT_EQ(host.library.books->statisticsRequests(), 3);
    EXPECT_EQ(host.screen->wishlistInfoCardView()->message(), 1);
}

TEST(StatisticsScreen, ABarOfABookOrMoreIsVisiblyTallerThanTheBarOfNone) {
    Animations::setEnabled(false);
    // Books finished per year; the years before the first listed one and the ones left out hold none.
    const std::vector<std::pair<const char*, std::map<int, int>>> tables = {
        {"two this year, none before", {{2021, 0}, {2026, 2}}},
        {"two this year beside many", {{2019, 120}, {2026, 2}}},
        {"one among many", {{2020, 1}, {2022, 400}, {2026, 1}}},
        {"one each", {{2019, 1}, {2023, 1}}},
        {"a count of one fortieth", {{2021, 40}, {2024, 1}, {2025, 3}}},
        {"none finished", {}},
    };
    // Each table gets its own host and store. A listed count of 0, as for 2021 in the first table,
    // writes no book and only states what that year's bar must say.
    for (const auto& [name, perYear] : tables) {
        SCOPED_TRACE(name);
        const auto fill = [&perYear](StatisticsLibrary& library) {
            std::vector<ShelvedBook> shelved;
            // Books alternate between January and February, so those of 2026 also end before the
            // pinned date in March.
            for (const auto& [year, count] : perYear)
                for (int book = 0; book < count; ++book)
                    shelved.push_back({u"F%1-%2"_qs.arg(year).arg(book), BookState::library, ReadStatus::read,
                                       finishedOn(year, 1 + book % 2)});
            // And one book not finished, so that a library where none was finished holds a book too.
            shelved.push_back({u"T"_qs, BookState::library, ReadStatus::toRead, std::nullopt});
            library.write(shelved);
        };
        ScreenHost host(1000, fill);
        const BasicBarChart* years = host.screen->yearChartContainerView();
        // The height left for bars once the spaces above and below are taken off; the bar of the
        // largest year fills it.
        const double room = years->height() - years->presenter().bottomSpace - years->presenter().topSpace;
        // The height checks rely on the lift being less than a quarter of the room, so that a
        // lifted bar stays well below a full one.
        ASSERT_GT(room, BasicBarChartPresenter::nonZeroLift * 4);
        const double pill = BasicBarChartPresenter::zeroFraction * room;
        // Stays 0 for the table without finished books. The division by it further down is reached
        // only for a bar whose count is above zero.
        int maximum = 0;
        for (const auto& [year, count] : perYear)
            maximum = std::max(maximum, count);
        const auto& bars = years->barEntries();
        // With no bars the loop would pass without checking anything.
        ASSERT_FALSE(bars.empty());
        for (const BasicBarEntry& bar : bars) {
            const int count = bar.data.textValue().toInt();
            SCOPED_TRACE(bar.data.title().toStdString() + ": " + std::to_string(count));
            // The chart also shows years the table leaves out, and those must read 0.
            EXPECT_EQ(count,
                      perYear.contains(bar.data.title().toInt()) ? perYear.at(bar.data.title().toInt()) : 0);
            // The scale is the largest year; a year of none is the small pill, a year of one or more stands
            // clearly above it, and a bar taller than that lift keeps the scale.
            if (count == 0) {
                EXPECT_NEAR(bar.barHeight, pill, 0.01);
            } else {
                // To scale, 2 books beside 120 would take under 2 percent of the room and 1 beside
                // 400 a quarter of a percent. Such bars stand on this floor instead of their
                // scaled height.
                EXPECT_GE(bar.barHeight, pill + BasicBarChartPresenter::nonZeroLift - 0.01);
                EXPECT_NEAR(
                    bar.barHeight,
                    std::max(double(count) / maximum * room, pill + BasicBarChartPresenter::nonZeroLift),
                    0.5);
            }
            if (count == maximum && count > 0) {
                EXPECT_NEAR(bar.barHeight, room, 0.01);
            }
            // A larger count is never drawn lower; equal counts are drawn alike.
            for (const BasicBarEntry& other : bars) {
                // Small counts may share the floor, as 1 and 3 beside 40 can, so a larger count
                // has to be at least as tall but not strictly taller. The 0.01 leaves room for
                // rounding.
                const int otherCount = other.data.textValue().toInt();
                if (otherCount < count) {
                    EXPECT_GT(bar.barHeight, other.barHeight - 0.01) << other.data.title().toStdString();
                } else if (otherCount == count) {
                    EXPECT_DOUBLE_EQ(bar.barHeight, other.barHeight) << other.data.title().toStdString();
                }
            }
        }
        // The name is a plain character pointer, so it is made a std::string to compare the text
        // and not the address.
        if (std::string(name) == "two this year beside many")
            host.save(u"statistics-year-chart-small-counts"_qs);
    }
    Animations::setEnabled(true);
}
