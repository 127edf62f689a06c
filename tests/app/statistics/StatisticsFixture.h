#pragma once
// Shared ground of the statistics tests: a real library in a fresh group container reached through the
// application's repository factory (books written as records with their state, read status and end
// date), a book repository over it whose requests for statistics are counted and can be held back or made
// to fail, a calendar pinned to one moment, zone and locale, and stand-ins for the screen and the
// coordinator.

#include "app/lists/ListsFixture.h"
#include "app/shell/startup/AppRepositoryFactory.h"
#include "app/statistics/StatisticsViewProtocol.h"
#include "app/statistics/StatisticsViewing.h"
#include "kit/services/HapticFeedbackService.h"
#include "kit/services/UserCalendar.h"
#include "platform/core/UserDefaults.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace shelvara {
class DataPersistorService;
}

namespace statisticstest {

using namespace shelvara;

// The tests' present: 15 March 2026, noon in Berlin.
QDateTime now();
QTimeZone zone();
UserCalendar calendar(const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates));
// Noon (UTC) of the 15th of the month.
QDateTime finishedOn(int year, int month, int day = 15);

struct ShelvedBook {
    QString id;
    BookState state = BookState::library;
    ReadStatus readStatus = ReadStatus::toRead;
    std::optional<QDateTime> endReadingDate;
};

// Forwards to the real repository; counts the requests for statistics and, on request, holds their
// answers back or makes them fail.
class ControlledBookRepository : public liststest::RecordingBookRepository {
public:
    explicit ControlledBookRepository(std::shared_ptr<LocalBookRepository> inner)
        : RecordingBookRepository(inner), m_inner(std::move(inner)) {}

    int statisticsRequests() const;
    void holdStatistics(bool holding);
    void failStatistics(bool failing);
    // Answers the held fetch at the index (in request order) now, with the store as it is now.
    void releaseStatistics(std::size_t index);
    std::size_t heldStatistics() const;

    void statistics(const QTimeZone& timeZone, Completion<StatisticsTally> completion) override;

private:
    std::shared_ptr<LocalBookRepository> m_inner;
    mutable std::mutex m_mutex;
    int m_statisticsRequests = 0;
    bool m_holding = false;
    bool m_failing = false;
    std::vector<std::function<void()>> m_held;
};

// A library of its own, reached through the repository factory of the application.
class StatisticsLibrary {
public:
    StatisticsLibrary();

    std::shared_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<AppRepositoryFactory> factory;
    std::shared_ptr<ControlledBookRepository> books;

    std::shared_ptr<HapticFeedbackService> feedback() const;
    void write(const std::vector<ShelvedBook>& shelved) const;
    // count books in the state with the read status, finished (when read) on the date.
    void writeMany(const QString& prefix, int count, BookState state, ReadStatus readStatus,
                   std::optional<QDateTime> endReadingDate = std::nullopt) const;
    // Waits for the store's queue, the counting and the main queue to run dry (a save's change notice
    // included).
    void settle() const;

private:
    std::shared_ptr<DataPersistorService> m_service;
};

// The screen stand-in: records what the presenter shows.
class FakeStatisticsView : public StatisticsViewProtocol {
public:
    struct Counts {
        qsizetype library, wishlist, toRead, reading, read;
        bool operator==(const Counts&) const = default;
    };

    bool visible = true;
    std::vector<QList<ChartDataEntry>> yearCharts;
    std::vector<QList<ChartDataEntry>> monthCharts;
    std::vector<Counts> counts;
    // Every call in order: "year", "month", "counts".
    QStringList calls;

    bool isVisible() const override { return visible; }
    void tearDown() override {}
    void showYearChart(const QList<ChartDataEntry>& entries) override {
        yearCharts.push_back(entries);
        calls << QStringLiteral("year");
    }
    void showMonthChart(const QList<ChartDataEntry>& entries) override {
        monthCharts.push_back(entries);
        calls << QStringLiteral("month");
    }
    void showCounts(qsizetype library, qsizetype wishlist, qsizetype toRead, qsizetype reading,
                    qsizetype read) override {
        counts.push_back({library, wishlist, toRead, reading, read});
        calls << QStringLiteral("counts");
    }
};

// The coordinator stand-in: records the lists it was asked to open.
class FakeStatisticsFlow : public StatisticsViewing {
public:
    std::vector<BookListType::Kind> opened;
    void showBookList(const BookListType& listType) override { opened.push_back(listType.kind()); }
};

// The titles, values and heights of chart entries, for comparing.
QStringList titles(const QList<ChartDataEntry>& entries);
QStringList values(const QList<ChartDataEntry>& entries);
std::vector<float> heights(const QList<ChartDataEntry>& entries);

} // namespace statisticstest
