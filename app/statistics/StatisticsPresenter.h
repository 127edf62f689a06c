#pragma once
// The logic of the statistics screen: counts the books of the library and the wishlist for five cards
// (library, wishlist, to read, reading, read) and charts the read books by the year and by the month of
// one year in which they were finished. The book repository counts them off the GUI thread (the store
// with a few aggregate queries), so that even a very large library never holds the screen up; only the
// small tally comes back to the main queue, from which the charts are drawn and the year arrows redraw the
// month chart without a new fetch. It reloads when the store announces a change: at once while the screen is
// visible, else once when it appears again. A card press gives feedback and opens the card's list.
//
// Years and months follow the reader's calendar and time zone, month titles the locale's short month
// names (all from the UserCalendar given). Main thread only, apart from the counting.

#include "app/statistics/StatisticsPresenterProtocol.h"
#include "app/statistics/StatisticsViewProtocol.h"
#include "app/statistics/StatisticsViewing.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/StatisticsTally.h"
#include "kit/services/FeedbackService.h"
#include "kit/services/UserCalendar.h"
#include "app/shell/flow/StoreChangeReload.h"
#include "platform/core/NotificationCenter.h"

#include <QStringList>
#include <memory>

namespace shelvara {

class StatisticsPresenter : public StatisticsPresenterProtocol,
                            public std::enable_shared_from_this<StatisticsPresenter> {
public:
    // The year chart shows at least this many years.
    static constexpr int minimumYearCount = 12;
    // And at most this many, ending with the latest year a book was finished in: a wrong end date decades
    // off (a typing slip, an import) must not make the chart thousands of bars wide.
    static constexpr int maximumYearCount = 100;

    StatisticsPresenter(std::shared_ptr<LocalBookRepository> localBookRepository,
                        std::shared_ptr<FeedbackService> feedbackService,
                        platform::NotificationCenter& notificationCenter,
                        std::shared_ptr<StatisticsViewing> statisticsCoordinator,
                        UserCalendar calendar = UserCalendar());
    ~StatisticsPresenter() override;

    // StatisticsPresenterProtocol
    void attach(const std::shared_ptr<StatisticsViewProtocol>& view, int selectedYear) override;
    void detachView() override;
    void viewDidAppear() override;
    // Fetches and shows everything; the month chart shows the year selected when the books arrive.
    void fetchBooks(int year) override;
    void select(int year) override;
    void didBeginCardPress() override;
    void didSelectCard(const BookListType& listType) override;
    int selectedYear() const override { return m_selectedYear; }
    bool toReload() const override { return m_storeChanges.pending(); }

    // Shows the figures of the tally, with the month chart of the year.
    void show(const StatisticsTally& tally, int year);
    // The store announced a change (on the main queue).

    // The bars of the books finished per year: the twelve years up to the current one while books were
    // finished in fewer than two years, else every year from the earliest (at least eleven before the
    // latest) to the latest. Heights are relative to the busiest year, shown or not.
    QList<ChartDataEntry> yearChartEntries(const StatisticsTally& tally) const;
    // The twelve bars of the months of the year, heights relative to its busiest month.
    QList<ChartDataEntry> monthChartEntries(const StatisticsTally& tally, int year) const;

    // State, for tests.
    const StatisticsTally& tally() const { return m_tally; }
    const UserCalendar& calendar() const { return m_calendar; }

private:
    ChartDataEntry entry(qsizetype count, qsizetype maximum, const QString& title) const;

    std::weak_ptr<StatisticsViewProtocol> m_view;
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<StatisticsViewing> m_statisticsCoordinator;
    UserCalendar m_calendar;
    QStringList m_monthSymbols;
    StatisticsTally m_tally;
    int m_selectedYear = 0;
    // Each fetch is numbered; an answer that a later fetch overtook is dropped.
    quint64 m_fetchGeneration = 0;
    // Last, so that it goes first: no notice reaches a presenter being destroyed.
    StoreChangeReload m_storeChanges;
};

} // namespace shelvara
