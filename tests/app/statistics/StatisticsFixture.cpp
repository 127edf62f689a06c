/*
 * Puts a temporary library behind the application's repository factory and lets a test steer what
 * a statistics request gets back. Books are saved through the same persistor service that the
 * factory was given, so a request reads what write() stored. ControlledBookRepository counts each
 * request, then fails it, parks it or forwards it to the real repository. Its counter, flags and
 * parked requests share one mutex, which is let go before a completion or a forwarded request
 * runs. write() ends with settle(), so a presenter built afterwards starts with the queues
 * drained.
 */
#include "StatisticsFixture.h"

#include "kit/persistence/CDBook.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/persistence/NotificationCenterName.h"
#include "platform/core/NotificationCenter.h"
#include "platform/dispatch/DispatchQueue.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace statisticstest {

// Berlin is still on winter time on 15 March, so this noon is 11:00 UTC.
QDateTime now() {
    return QDateTime(QDate(2026, 3, 15), QTime(12, 0), zone());
}

QTimeZone zone() {
    return QTimeZone(QByteArrayLiteral("Europe/Berlin"));
}

UserCalendar calendar(const QLocale& locale) {
    return UserCalendar([] { return now(); }, zone(), locale);
}

// Noon UTC is 13:00 or 14:00 in Berlin, so the day, month and year are the same in both zones and
// a test can name the expected bar without converting.
QDateTime finishedOn(int year, int month, int day) {
    return QDateTime(QDate(year, month, day), QTime(12, 0), QTimeZone::utc());
}

// ControlledBookRepository
// ------------------------------------------------------------------------------------

int ControlledBookRepository::statisticsRequests() const {
    std::lock_guard lock(m_mutex);
    return m_statisticsRequests;
}

void ControlledBookRepository::holdStatistics(bool holding) {
    std::lock_guard lock(m_mutex);
    m_holding = holding;
}

void ControlledBookRepository::failStatistics(bool failing) {
    std::lock_guard lock(m_mutex);
    m_failing = failing;
}

std::size_t ControlledBookRepository::heldStatistics() const {
    std::lock_guard lock(m_mutex);
    return m_held.size();
}

// The lock covers only taking the request out. The slot is emptied but stays in the vector, so the
// indexes of the other held requests do not shift: after releasing 1, index 0 is still the first
// fetch.
void ControlledBookRepository::releaseStatistics(std::size_t index) {
    std::function<void()> release;
    {
        std::lock_guard lock(m_mutex);
        ASSERT_LT(index, m_held.size());
        release = std::exchange(m_held[index], {});
    }
    // A second release of the same index finds the empty function left by the exchange. The
    // assertion leaves only this function; the calling test goes on.
    ASSERT_TRUE(release) << "released twice";
    release();
}

void ControlledBookRepository::statistics(const QTimeZone& timeZone, Completion<StatisticsTally> completion) {
    std::unique_lock lock(m_mutex);
    ++m_statisticsRequests;
    // Failing wins over holding: with both set, the request is answered with the error at once and
    // never parked.
    if (m_failing) {
        lock.unlock();
        completion(platform::fail(platform::Error::generic(QStringLiteral("the store is gone"))));
        return;
    }
    // The request owns all it needs, the inner repository included, so it can run long after this
    // call returned. Running it moves the completion out, hence it may run only once.
    auto forward = [inner = m_inner, timeZone, completion = std::move(completion)]() mutable {
        inner->statistics(timeZone, std::move(completion));
    };
    if (m_holding) {
        m_held.push_back(std::move(forward));
        return;
    }
    // The mutex is not recursive, so a completion that asked this repository again while it was
    // locked would deadlock.
    lock.unlock();
    forward();
}

// StatisticsLibrary
// -------------------------------------------------------------------------------------------

StatisticsLibrary::StatisticsLibrary() {
    const QString folder = testsupport::makeTempDir();
    // The variable belongs to the whole process, so each new StatisticsLibrary redirects it to its
    // own folder, before the persistor service and the factory are built.
    qputenv("SHELVARA_GROUP_CONTAINER", (folder + QStringLiteral("/group")).toUtf8());
    defaults = std::make_shared<platform::UserDefaults>(folder + QStringLiteral("/defaults.json"));
    AppRepositoryFactory::Environment environment;
    // A plain pointer: the defaults member keeps the object alive and, being declared before the
    // factory, is destroyed after it.
    environment.userDefaults = defaults.get();
    environment.dataPersistorService = std::make_shared<DataPersistorService>();
    environment.feedbackNoticePresenter = [](const QString&, const QString&) {};
    factory = std::make_shared<AppRepositoryFactory>(environment);
    books = std::make_shared<ControlledBookRepository>(factory->localBookRepository());
    m_service = environment.dataPersistorService;
}

// Null if the factory's feedback service is of another type.
std::shared_ptr<HapticFeedbackService> StatisticsLibrary::feedback() const {
    return std::dynamic_pointer_cast<HapticFeedbackService>(factory->feedbackService());
}

void StatisticsLibrary::write(const std::vector<ShelvedBook>& shelved) const {
    // The library's change notice of this save comes from the store's watcher a little later; it is awaited
    // here, so that it cannot reach a presenter that the test builds afterwards as a change of its own.
    int notices = 0;
    // The observer is registered before the save, so the notice cannot slip past between saving
    // and waiting.
    const auto observation =
        addObserver(platform::NotificationCenter::defaultCenter(), NotificationCenterName::booksDidUpdate,
                    [&notices](const platform::Notification&) { ++notices; });
    auto context = m_service->privateManagedObjectContext();
    context->performAndWait([&] {
        const QDateTime created(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc());
        for (const ShelvedBook& entry : shelved) {
            auto book = std::static_pointer_cast<CDBook>(
                context->insertNewObject(*context->entityDescription(CDBook::entityName)));
            book->setId(entry.id);
            book->setTitle(QStringLiteral("Book ") + entry.id);
            book->setCreatedAt(created);
            book->setUpdatedAt(created);
            book->setBookState(entry.state);
            book->setBookReadStatus(entry.readStatus);
            book->setEndReadingDate(entry.endReadingDate);
        }
        const auto saved = context->save();
        EXPECT_TRUE(saved.has_value()) << (saved ? "" : saved.error().description().toStdString());
    });
    EXPECT_TRUE(testsupport::waitUntil([&notices] { return notices > 0; })) << "no change notice of the save";
    settle();
}

// Ids are the prefix and a running number: "L" with 4 gives L0 to L3. Calls on the same library
// need different prefixes to keep the ids apart.
void StatisticsLibrary::writeMany(const QString& prefix, int count, BookState state, ReadStatus readStatus,
                                  std::optional<QDateTime> endReadingDate) const {
    std::vector<ShelvedBook> shelved;
    for (int index = 0; index < count; ++index)
        shelved.push_back({prefix + QString::number(index), state, readStatus, endReadingDate});
    write(shelved);
}

void StatisticsLibrary::settle() const {
    // Each round follows the way of an answer: store, counting, main queue. Repeating it catches
    // work that the main queue started in the round before.
    for (int round = 0; round < 3; ++round) {
        auto context = m_service->privateManagedObjectContext();
        context->performAndWait([] {});
        // The presenter counts on this queue between the store's answer and the main queue.
        platform::DispatchQueue::global(platform::QualityOfService::userInitiated).syncBarrier([] {});
        testsupport::drainMainQueue();
    }
}

// Chart entries ---------------------------------------------------------------------------------------------

QStringList titles(const QList<ChartDataEntry>& entries) {
    // The order of the bars is kept, so one index means the same bar in titles, values and
    // heights: index 3 of a month chart is April.
    QStringList result;
    for (const ChartDataEntry& entry : entries)
        result << entry.title();
    return result;
}

QStringList values(const QList<ChartDataEntry>& entries) {
    QStringList result;
    for (const ChartDataEntry& entry : entries)
        result << entry.textValue();
    return result;
}

std::vector<float> heights(const QList<ChartDataEntry>& entries) {
    std::vector<float> result;
    for (const ChartDataEntry& entry : entries)
        result.push_back(entry.height());
    return result;
}

} // namespace statisticstest
