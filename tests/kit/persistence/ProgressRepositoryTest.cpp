/*
 * Checks how the progress repository folds stored records of one date, finds the newest, updates
 * within a calendar day and answers once it is released. The tests open a Library, put rows
 * straight into the managed object context with store where they need any, then call the
 * repository and wait for its completion through await. Rows go past the repository because its
 * upsert would update a record of the same day instead of leaving the duplicates that the folding
 * tests need. describe turns results into short strings, so that one comparison covers order,
 * surviving identifier and page range.
 */
#include "PersistenceTestSupport.h"

#include "kit/persistence/CDProgress.h"
#include "platform/core/Clock.h"

#include <gtest/gtest.h>

using namespace shelvara;
using namespace persistencetest;

namespace {

struct Row {
    QString id;
    QDateTime date;
    double start;
    double end;
};

void store(const Library& library, const std::vector<Row>& rows, const QString& bookId = u"B"_qs) {
    library.onStore([&](platform::ManagedObjectContext& context) {
        for (const Row& row : rows) {
            auto record = std::static_pointer_cast<CDProgress>(
                context.insertNewObject(*context.entityDescription(CDProgress::entityName)));
            record->setId(row.id);
            record->setBookId(bookId);
            record->setDate(row.date);
            record->setStartReadPages(row.start);
            record->setEndReadPages(row.end);
        }
        // ASSERT_TRUE returns from the lambda only: after a failed save the test is marked failed,
        // but it still runs on.
        ASSERT_TRUE(context.save());
    });
}

QStringList describe(const QList<Progress>& records) {
    QStringList out;
    // The pages are doubles, and arg prints whole ones without a fraction, so 10.0 reads as 10 in
    // the expected strings.
    for (const Progress& p : records)
        out << QStringLiteral("%1:%2-%3").arg(p.id()).arg(p.startReadPages()).arg(p.endReadPages());
    return out;
}

// The user's zone in these tests: nine hours ahead of UTC, so that its days and UTC's days part.
const QTimeZone tokyo("Asia/Tokyo");
// Noon leaves room on both sides: an hour earlier or later is still 10 May in Tokyo and, at 02:00
// and 04:00, in UTC.
const QDateTime day = QDateTime(QDate(2024, 5, 10), QTime(12, 0), tokyo);

TEST(ProgressRepository, RecordsOfOneInstantFoldIntoOneFromLowestStartToHighestEnd) {
    Library library = Library::open();
    store(library, {{u"a"_qs, day, 10, 50},
                    {u"b"_qs, day, 20, 30},
                    {u"c"_qs, day.addDays(-1), 5, 9},
                    {u"d"_qs, day.addDays(-1), 5, 12},
                    {u"e"_qs, day.addDays(-2), 3, 4},
                    {u"f"_qs, day.addDays(-2), 8, 9},
                    {u"g"_qs, day.addDays(-2), 1, 2}});
    // In the oldest group f survives, neither the first nor the last stored: it keeps its own end
    // 9 and takes start 1 from g.
    auto all = await<QList<Progress>>([&](auto done) { library.progress->fetch(u"B"_qs, done); });
    ASSERT_TRUE(all);
    EXPECT_EQ(describe(*all), (QStringList{u"b:10-50"_qs, u"d:5-12"_qs, u"f:1-9"_qs}));
    auto again = await<QList<Progress>>([&](auto done) { library.progress->fetch(u"B"_qs, done); });
    EXPECT_EQ(describe(*again), describe(*all)); // stored so
}

TEST(ProgressRepository, MostRecentFoldsOnlyTheNewestGroup) {
    Library library = Library::open();
    // With nothing stored, the most recent record is an error, while the list is a success with no
    // elements.
    auto missing = await<Progress>([&](auto done) { library.progress->fetchMostRecent(u"B"_qs, done); });
    EXPECT_TRUE(missing.error().is(CoreDataProgressRepositoryError::notFound));
    auto none = await<QList<Progress>>([&](auto done) { library.progress->fetch(u"B"_qs, done); });
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isEmpty());

    store(library, {{u"a"_qs, day, 10, 50},
                    {u"b"_qs, day, 20, 30},
                    {u"old1"_qs, day.addDays(-3), 1, 2},
                    {u"old2"_qs, day.addDays(-3), 1, 3}});
    auto latest = await<Progress>([&](auto done) { library.progress->fetchMostRecent(u"B"_qs, done); });
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->id(), u"b"_qs);
    EXPECT_EQ(latest->startReadPages(), 10);
    EXPECT_EQ(latest->endReadPages(), 50);
    library.onStore([](platform::ManagedObjectContext& context) {
        EXPECT_EQ(*context.count(CDProgress::fetchRequest()), 3); // the old pair is left for fetch
    });
}

TEST(ProgressRepository, UpsertUpdatesTheRecordOfTheSameCalendarDay) {
    // The scope must last through both upserts, since the zone decides which records share a day.
    platform::Clock::Scope zone({}, tokyo);
    Library library = Library::open();
    store(library, {{u"morning"_qs, day.addSecs(-3600), 10, 20}, {u"evening"_qs, day.addSecs(3600), 30, 40}});
    // Same day: only the end page of the first record of that day changes.
    ASSERT_TRUE(await<bool>(
        [&](auto done) { library.progress->upsert(Progress(u"new"_qs, u"B"_qs, day, 99, 60), done); }));
    // Next day shortly after midnight in the user's zone (still the same day in UTC): a new record.
    const QDateTime afterMidnight(QDate(2024, 5, 11), QTime(0, 30), tokyo);
    // 00:30 on 11 May in Tokyo is 15:30 on 10 May in UTC; with days cut by UTC, the second upsert
    // would update a stored record and the list would have two entries, not three.
    ASSERT_EQ(afterMidnight.toUTC().date(), day.toUTC().date());
    ASSERT_TRUE(await<bool>([&](auto done) {
        library.progress->upsert(Progress(u"next"_qs, u"B"_qs, afterMidnight, 60, 70), done);
    }));
    auto all = await<QList<Progress>>([&](auto done) { library.progress->fetch(u"B"_qs, done); });
    EXPECT_EQ(describe(*all), (QStringList{u"next:60-70"_qs, u"evening:30-40"_qs, u"morning:10-60"_qs}));
}

TEST(ProgressRepository, AReleasedRepositoryStillCompletes) {
    Library library = Library::open();
    auto context = library.service->privateManagedObjectContext();
    std::promise<void> release;
    auto released = release.get_future().share();
    // Holds the context's queue, so that the fetch below is still waiting when the repository
    // goes.
    context->perform([released] { released.wait(); });
    auto progress = std::exchange(library.progress, nullptr);
    // The book repository holds the others; were it kept, the reset below would not drop the last
    // reference.
    library.books.reset();
    auto result = std::make_shared<std::promise<platform::Result<Progress>>>();
    progress->fetchMostRecent(u"B"_qs, [result](auto r) { result->set_value(r); });
    progress.reset();
    release.set_value();
    EXPECT_TRUE(result->get_future().get().error().is(CoreDataProgressRepositoryError::selfNotFound));
}

} // namespace
