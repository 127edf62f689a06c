// The statistics the store counts with aggregate queries against those counted over the light books of a
// fetch (StatisticsTally::count): random libraries whose books finished around midnight, the turn of a
// month and New Year in zones with summer time, odd offsets and skipped days, books sharing an id, and
// values of unexpected types in the columns the figures read. Also the query plans of the paths that must
// not read every book: the books of a series and the most recently updated book.

#include "PersistenceTestSupport.h"
#include "kit/persistence/BookStatisticsQuery.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/LibraryModel.h"
#include "platform/store/SqlQueryBuilder.h"
#include "platform/store/SqliteConnection.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace persistencetest;

namespace {

const char* const zoneNames[] = {"Europe/Berlin",       "America/New_York", "America/Sao_Paulo",
                                 "Australia/Lord_Howe", "Asia/Kathmandu",   "Pacific/Chatham",
                                 "Pacific/Apia",        "America/St_Johns", "Europe/Amsterdam"};

std::vector<QTimeZone> zones() {
    std::vector<QTimeZone> result;
    for (const char* name : zoneNames)
        result.emplace_back(QByteArray(name));
    result.push_back(QTimeZone::utc());
    result.emplace_back(14 * 3600);
    result.emplace_back(-(9 * 3600 + 30 * 60));
    return result;
}

// A moment close to the start of a month (New Year for every fourth) in one of the zones, a moment
// anywhere, or one far outside the calendar's usual range.
qint64 randomMoment(std::mt19937& random, const std::vector<QTimeZone>& zones) {
    const unsigned kind = random() % 20;
    if (kind == 0) {
        const qint64 extremes[] = {0,
                                   -1,
                                   std::numeric_limits<qint64>::max(),
                                   std::numeric_limits<qint64>::min(),
                                   8'000'000'000'000'000,
                                   -62'135'596'800'001,  // just before the year 1
                                   253'402'300'800'000}; // the year 10000
        return extremes[random() % std::size(extremes)];
    }
    if (kind == 1)
        return qint64(random() % 4'000'000'000u) * 1000 - 2'000'000'000'000;
    const QTimeZone& zone = zones[random() % zones.size()];
    const int year = 1890 + int(random() % 160);
    const int month = random() % 4 == 0 ? 1 : 1 + int(random() % 12);
    const qint64 start = QDateTime(QDate(year, month, 1), QTime(0, 0), zone).toMSecsSinceEpoch();
    const qint64 shifts[] = {0, 1, -1, 999, -1000, 1'800'000, -1'800'000, 3'600'000, -3'600'000, -5'400'000};
    return start + shifts[random() % std::size(shifts)] +
           (random() % 3 == 0 ? qint64(random() % 86'400'000) : 0);
}

// Writes `count` random books: states and statuses of every kind, ids drawn from a smaller pool (so that
// some books share one) with few distinct update times (so that some copies tie), end dates near month
// starts. Then, with plain SQLite, stores values of unexpected types in some books' columns.
void writeRandomLibrary(const Library& library, unsigned seed, int count) {
    std::mt19937 random(seed);
    const auto allZones = zones();
    const BookState states[] = {BookState::library, BookState::wishlist, BookState::none};
    library.onStore([&](platform::ManagedObjectContext& context) {
        const QDateTime created(QDate(2024, 1, 1), QTime(12, 0), QTimeZone::utc());
        for (int i = 0; i < count; ++i) {
            auto book = std::static_pointer_cast<CDBook>(
                context.insertNewObject(*context.entityDescription(CDBook::entityName)));
            book->setId(u"B%1"_qs.arg(random() % unsigned(count * 4 / 5)));
            book->setTitle(u"Book %1"_qs.arg(i));
            book->setCreatedAt(created);
            if (random() % 8 != 0)
                book->setUpdatedAt(created.addSecs(qint64(random() % 3)));
            book->setBookState(states[random() % 3]);
            book->setBookReadStatus(ReadStatus(random() % 3));
            if (random() % 6 == 0)
                book->setRead(random() % 2 == 0);
            if (random() % 5 != 0)
                book->setEndReadingDate(
                    QDateTime::fromMSecsSinceEpoch(randomMoment(random, allZones), QTimeZone::utc()));
        }
        ASSERT_TRUE(context.save());
    });
    auto connection = platform::SqliteConnection::open(library.folder + u"/library.sqlite"_qs);
    ASSERT_TRUE(connection);
    // Of every 23rd book a column holds what no program of ours writes: how a stored book reads such a
    // value decides the figures.
    const char* odd[] = {
        "UPDATE CDBook SET readStatus = NULL WHERE Z_PK % 23 = 1",
        "UPDATE CDBook SET readStatus = CAST('read' AS BLOB) WHERE Z_PK % 23 = 2",
        "UPDATE CDBook SET readStatus = 'READ', read = 1 WHERE Z_PK % 23 = 3",
        "UPDATE CDBook SET readStatus = 7, read = 2.5 WHERE Z_PK % 23 = 4",
        "UPDATE CDBook SET readStatus = 'read', endReadingDate = 1.5e12 + 0.25 WHERE Z_PK % 23 = 5",
        "UPDATE CDBook SET readStatus = 'read', endReadingDate = '2020-01-01' WHERE Z_PK % 23 = 6",
        "UPDATE CDBook SET state = CAST('BOOKSHELF' AS BLOB) WHERE Z_PK % 23 = 7",
        "UPDATE CDBook SET state = 'bookshelf' WHERE Z_PK % 23 = 8",
        "UPDATE CDBook SET readStatus = NULL, read = 1 WHERE Z_PK % 23 = 9",
        "UPDATE CDBook SET readStatus = 'read', endReadingDate = -86400000 WHERE Z_PK % 23 = 10",
    };
    for (const char* sql : odd)
        ASSERT_TRUE((*connection)->exec(sql)) << sql;
}

platform::Result<StatisticsTally> storeCounted(const Library& library, const QTimeZone& zone) {
    return await<StatisticsTally>([&](auto done) { library.books->statistics(zone, done); });
}

platform::Result<StatisticsTally> fetchCounted(const Library& library, const QTimeZone& zone) {
    return await<StatisticsTally>(
        [&](auto done) { library.books->LocalBookRepository::statistics(zone, done); });
}

std::string describe(const StatisticsTally& tally) {
    std::string text = "library " + std::to_string(tally.library) + " wishlist " +
                       std::to_string(tally.wishlist) + " to read " + std::to_string(tally.toRead) +
                       " reading " + std::to_string(tally.reading) + " read " + std::to_string(tally.read) +
                       "\n";
    for (const auto& [year, months] : tally.finished) {
        text += std::to_string(year) + ":";
        for (qsizetype count : months)
            text += " " + std::to_string(count);
        text += "\n";
    }
    return text;
}

} // namespace

TEST(BookStatistics, TheStoreCountsWhatTheLightBooksGiveOnRandomLibrariesInEveryZone) {
    for (const unsigned seed : {1u, 2u, 3u}) {
        const Library writer = Library::open();
        writeRandomLibrary(writer, seed, 400);
        const auto sharing = [](const Library& on) {
            int shared = 0;
            on.onStore([&](platform::ManagedObjectContext& context) {
                auto found = context.objectIDsSharingValue(CDBook::entityName, u"id"_qs);
                ASSERT_TRUE(found);
                shared = int(found->size());
            });
            return shared;
        };
        EXPECT_GT(sharing(writer), 0) << "the library has books that share an id";
        // A reader that has seen none of the values yet; its open folds the books that share an id.
        const Library library = writer.sibling();
        EXPECT_EQ(sharing(library), 0);
        std::vector<StatisticsTally> stored;
        for (const QTimeZone& zone : zones()) {
            auto tally = storeCounted(library, zone);
            ASSERT_TRUE(tally) << tally.error().description().toStdString();
            stored.push_back(*tally);
        }
        // Both figures are compared, and again after the first comparison.
        for (int pass = 0; pass < 2; ++pass) {
            size_t index = 0;
            for (const QTimeZone& zone : zones()) {
                auto counted = fetchCounted(library, zone);
                ASSERT_TRUE(counted);
                EXPECT_GT(counted->read, 0);
                EXPECT_FALSE(counted->finished.empty());
                EXPECT_EQ(describe(stored[index]), describe(*counted))
                    << "seed " << seed << ", " << zone.id().toStdString() << ", pass " << pass;
                auto again = storeCounted(library, zone);
                ASSERT_TRUE(again);
                EXPECT_EQ(describe(*again), describe(*counted)) << seed << " " << zone.id().toStdString();
                stored[index++] = *again;
            }
        }
    }
}

TEST(BookStatistics, MomentsAroundTheStartOfMonthsAndSummerTimeFallInTheMonthsTheirZoneShows) {
    // Every millisecond near a change: the month each moment is given is the one the zone shows for it.
    for (const QTimeZone& zone : zones()) {
        std::vector<BookStatisticsQuery::Moment> moments;
        StatisticsTally expected;
        for (int year : {1893, 1937, 1995, 2011, 2024, 2037, 2060}) {
            for (int month = 1; month <= 12; ++month) {
                const qint64 start = QDateTime(QDate(year, month, 1), QTime(0, 0), zone).toMSecsSinceEpoch();
                for (qint64 shift : {-7'200'000LL, -3'600'001LL, -1LL, 0LL, 1LL, 1'800'000LL, 3'600'000LL})
                    moments.emplace_back(start + shift, 1);
            }
            // The zone's changes in the year, and a moment on either side of each.
            for (const auto& change :
                 zone.transitions(QDateTime(QDate(year, 1, 1), QTime(0, 0), QTimeZone::utc()),
                                  QDateTime(QDate(year, 12, 31), QTime(0, 0), QTimeZone::utc()))) {
                const qint64 at = change.atUtc.toMSecsSinceEpoch();
                for (qint64 shift : {-1LL, 0LL, 1LL})
                    moments.emplace_back(at + shift, 2);
            }
        }
        std::sort(moments.begin(), moments.end());
        moments.erase(std::unique(moments.begin(), moments.end(),
                                  [](const auto& a, const auto& b) { return a.first == b.first; }),
                      moments.end());
        for (const auto& [moment, books] : moments)
            expected.addFinished(
                QDateTime::fromMSecsSinceEpoch(moment, QTimeZone::utc()).toTimeZone(zone).date(), books);
        StatisticsTally tally;
        BookStatisticsQuery::addFinished(tally, moments, zone);
        EXPECT_EQ(describe(tally), describe(expected)) << zone.id().toStdString();
    }
}

TEST(BookStatistics, TheBooksOfASeriesAndTheLatestBookAreFoundThroughIndexes) {
    Library library = Library::open();
    library.onStore([&](platform::ManagedObjectContext& context) {
        auto series = std::static_pointer_cast<CDSeries>(
            context.insertNewObject(*context.entityDescription(CDSeries::entityName)));
        series->setId(u"S1"_qs);
        series->setName(u"Saga"_qs);
        for (int i = 0; i < 40; ++i) {
            auto book = std::static_pointer_cast<CDBook>(
                context.insertNewObject(*context.entityDescription(CDBook::entityName)));
            book->setId(u"B%1"_qs.arg(i));
            book->setUpdatedAt(QDateTime::fromMSecsSinceEpoch(qint64(i) * 1000, QTimeZone::utc()));
            if (i % 4 == 0)
                book->setSeries(series);
        }
        ASSERT_TRUE(context.save());
    });
    auto connection = platform::SqliteConnection::open(library.folder + u"/library.sqlite"_qs);
    ASSERT_TRUE(connection);
    ASSERT_TRUE((*connection)->exec("ANALYZE"));
    const platform::EntityDescription& entity = *LibraryModel::shared()->entity(CDBook::entityName);
    platform::SqlQueryBuilder builder(*LibraryModel::shared());
    auto where = builder.where(entity, platform::Predicate::equal(u"series.id"_qs, u"S1"_qs));
    ASSERT_TRUE(where);
    auto order = builder.orderBy(entity, {platform::SortDescriptor(u"updatedAt"_qs, false)});
    ASSERT_TRUE(order);
    const struct {
        const char* name;
        QByteArray sql;
        std::vector<platform::SqlValue> bindings;
        qint64 found;
    } cases[] = {
        {"the books of a series", "SELECT count(*) FROM CDBook t0 WHERE " + where->sql, where->bindings, 10},
        {"the latest book", "SELECT t0.Z_PK FROM CDBook t0 ORDER BY " + *order + " LIMIT 1", {}, 40},
    };
    for (const auto& c : cases) {
        auto plan = (*connection)->prepare("EXPLAIN QUERY PLAN " + c.sql);
        ASSERT_TRUE(plan) << c.name;
        plan->bindAll(c.bindings);
        while (*plan->step()) {
            const QString step = plan->text(3);
            EXPECT_FALSE(step.startsWith(u"SCAN t0"_qs) && !step.contains(u"INDEX"_qs))
                << c.name << ": " << step.toStdString();
        }
        plan = {};
        auto run = (*connection)->prepare(c.sql);
        ASSERT_TRUE(run);
        run->bindAll(c.bindings);
        ASSERT_TRUE(*run->step());
        EXPECT_EQ(run->int64(0), c.found) << c.name;
    }
}
