/*
 * Turns the repository's tally into card figures and chart bars. attach() stores the view, draws
 * an empty tally and calls fetchBooks(), whose answer hops to the main queue and ends in show().
 * show() keeps the tally in m_tally, from which select() later redraws the month chart alone. Both
 * paths share m_selectedYear, so an answer is drawn for the year selected when it arrives.
 */
#include "app/statistics/StatisticsPresenter.h"

#include "app/shell/flow/OnMain.h"
#include "kit/model/Colors.h"

#include <algorithm>

namespace shelvara {

StatisticsPresenter::StatisticsPresenter(std::shared_ptr<LocalBookRepository> localBookRepository,
                                         std::shared_ptr<FeedbackService> feedbackService,
                                         platform::NotificationCenter& notificationCenter,
                                         std::shared_ptr<StatisticsViewing> statisticsCoordinator,
                                         UserCalendar calendar)
    : m_localBookRepository(std::move(localBookRepository)), m_feedbackService(std::move(feedbackService)),
      m_statisticsCoordinator(std::move(statisticsCoordinator)), m_calendar(std::move(calendar)),
      m_monthSymbols(m_calendar.shortMonthSymbols()) {
    m_storeChanges.follow(notificationCenter, *this, m_view, [this] { fetchBooks(m_selectedYear); });
}

StatisticsPresenter::~StatisticsPresenter() = default;

void StatisticsPresenter::attach(const std::shared_ptr<StatisticsViewProtocol>& view, int selectedYear) {
    // Must come before show(), which locks m_view and draws nothing when it is empty.
    m_view = view;
    m_selectedYear = selectedYear;
    show(StatisticsTally(), selectedYear);
    fetchBooks(selectedYear);
}

void StatisticsPresenter::detachView() {
    m_view.reset();
}

void StatisticsPresenter::viewDidAppear() {
    m_storeChanges.reloadIfPending();
}

void StatisticsPresenter::fetchBooks(int year) {
    m_selectedYear = year;
    // With fetch 1 still running, a second call makes the number 2; when answer 1 arrives, 1 no
    // longer matches and it is dropped. select() leaves the number alone, so changing the year
    // does not discard a running fetch.
    const quint64 generation = ++m_fetchGeneration;
    std::weak_ptr<StatisticsPresenter> weak = weak_from_this();
    // The store counts (off the GUI thread, on its queue) and only the small tally reaches the main queue.
    m_localBookRepository->statistics(
        m_calendar.timeZone(), [weak, generation](platform::Result<StatisticsTally> result) {
            if (weak.expired())
                return;
            // A failed count shows as an empty library.
            onMain(weak, [generation, tally = result ? std::move(*result)
                                                     : StatisticsTally()](StatisticsPresenter& self) {
                // An answer that a later fetch overtook is stale.
                if (generation == self.m_fetchGeneration)
                    self.show(tally, self.m_selectedYear);
            });
        });
}

void StatisticsPresenter::show(const StatisticsTally& tally, int year) {
    // Stored before the view check, so the figures are kept even when there is no view to draw
    // them.
    m_tally = tally;
    auto view = m_view.lock();
    if (!view)
        return;
    view->showYearChart(yearChartEntries(tally));
    view->showMonthChart(monthChartEntries(tally, year));
    view->showCounts(tally.library, tally.wishlist, tally.toRead, tally.reading, tally.read);
}

void StatisticsPresenter::select(int year) {
    if (m_feedbackService)
        m_feedbackService->feedbackOnTap();
    // Recorded as well as drawn, so that a fetch still under way redraws this year and not the one
    // it was started with.
    m_selectedYear = year;
    if (auto view = m_view.lock())
        view->showMonthChart(monthChartEntries(m_tally, year));
}

void StatisticsPresenter::didBeginCardPress() {
    if (m_feedbackService)
        m_feedbackService->feedbackOnBeginPress();
}

void StatisticsPresenter::didSelectCard(const BookListType& listType) {
    if (m_feedbackService)
        m_feedbackService->feedbackOnEndPress();
    if (m_statisticsCoordinator)
        m_statisticsCoordinator->showBookList(listType);
}

ChartDataEntry StatisticsPresenter::entry(qsizetype count, qsizetype maximum, const QString& title) const {
    // A count of 3 against a maximum of 12 gives 0.25. A maximum of 0 would divide by zero, so
    // those bars are flat.
    const float height = maximum > 0 ? float(double(count) / double(maximum)) : 0.0f;
    return ChartDataEntry(Colors::defaultTintColor(), Colors::label(), height, QString::number(count), title);
}

QList<ChartDataEntry> StatisticsPresenter::yearChartEntries(const StatisticsTally& tally) const {
    qsizetype maximum = 0;
    for (const auto& [year, months] : tally.finished)
        maximum = std::max(maximum, tally.finishedIn(year));
    int low = 0;
    int high = 0;
    // With no year or a single one there is no span to chart, so the range hangs on today: in 2024
    // it runs from 2013 to 2024.
    if (tally.finished.size() < 2) {
        high = m_calendar.day(m_calendar.now()).year();
        low = high - (minimumYearCount - 1);
    } else {
        low = tally.finished.begin()->first;
        high = tally.finished.rbegin()->first;
        // Widens a short span to the left: 2020 to 2023 becomes 2012 to 2023, twelve bars.
        low = std::min(low, high - (minimumYearCount - 1));
        // Cuts a long span from the left: 1900 to 2024 becomes 1925 to 2024, a hundred bars.
        low = std::max(low, high - (maximumYearCount - 1));
    }
    QList<ChartDataEntry> entries;
    entries.reserve(high - low + 1);
    for (int year = low; year <= high; ++year)
        entries.append(entry(tally.finishedIn(year), maximum, QString::number(year)));
    return entries;
}

QList<ChartDataEntry> StatisticsPresenter::monthChartEntries(const StatisticsTally& tally, int year) const {
    const StatisticsTally::MonthCounts months = tally.finishedByMonth(year);
    // A year without finished books yields a full set of zeros, so there is an element to
    // dereference and the maximum is 0.
    const qsizetype maximum = *std::max_element(months.begin(), months.end());
    QList<ChartDataEntry> entries;
    entries.reserve(12);
    for (size_t month = 0; month < months.size(); ++month)
        entries.append(entry(months[month], maximum, m_monthSymbols.value(qsizetype(month))));
    return entries;
}

} // namespace shelvara
