/*
 * Checks a text column that is worked out from a book and its related records and stored in the
 * book's own row. Labels defines the column, openLabelled registers it with a store's coordinator,
 * and the tests then change records through a context and save. What they compare is read back
 * over a separate SQLite connection, so it is the stored text and not what a context holds in
 * memory. Alongside the text they ask the context whether the column as a whole counts as current,
 * since single labels can be right while others are stale.
 */
#include "StoreTestModel.h"

#include "platform/store/ContextDerivedValues.h"
#include "platform/store/DerivedColumns.h"
#include "platform/store/SqliteConnection.h"

#include "support/TestEnvironment.h"

#include <QThread>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

using namespace platform;
using namespace storetest;

namespace {

// A label of each book kept in its row: the title, its authors' surnames and its series' name, and a count
// of the transactions that ran the sync statements.
class Labels : public DerivedColumns {
public:
    QString entityName() const override { return QStringLiteral("Book"); }
    QString name() const override { return QStringLiteral("Book.labels"); }
    int version() const override { return 1; }
    std::vector<Column> columns() const override { return {{"Z_LABEL", "TEXT"}}; }
    // Several stores may open one file with these columns, so this has to bear being run again:
    // the guarded insert adds the single counter row only when the table is empty, and a count
    // already reached is kept.
    QByteArray schema() const override {
        return "CREATE TABLE IF NOT EXISTS Z_SYNCS (n INTEGER); "
               "INSERT INTO Z_SYNCS SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM Z_SYNCS);";
    }
    // Adds one to the counter at each run, so a test can tell from n how many times the sync
    // statements ran.
    std::vector<QByteArray> syncStatements() const override { return {"UPDATE Z_SYNCS SET n = n + 1"}; }
    // Together with dependencies(), this names what values() reads. The two must be kept in step
    // with it: a read that is not declared here gives a save no sign that the label depends on it.
    QStringList attributes() const override { return {QStringLiteral("title")}; }
    std::vector<Dependency> dependencies() const override {
        return {{QStringLiteral("authors"), {QStringLiteral("surname")}},
                {QStringLiteral("series"), {QStringLiteral("name")}}};
    }
    // Both bars are written even when a part is empty, so a missing part can be told from its
    // place: title One with authors Zola and Hugo and no series gives "One|Zola,Hugo|", and a lone
    // title T gives "T||".
    std::vector<SqlValue> values(const ManagedObject& book) const override {
        QStringList surnames;
        for (const auto& author : book.toMany(BookKeys::authors))
            surnames << author->value(AuthorKeys::surname).toString();
        // Null for a book without a series, which leaves the last part empty.
        const auto series = book.toOne(BookKeys::series);
        return {SqlValue(book.value(BookKeys::title).toString() + u'|' + surnames.join(u',') + u'|' +
                         (series ? series->value(SeriesKeys::name).toString() : QString()))};
    }
};

// The store with the labels kept, as every program that knows them opens it.
Store openLabelled(const QString& path) {
    Store store = openStoreAt(path);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value; the store is returned even if the registration failed.
    EXPECT_TRUE(store.coordinator->addDerivedColumns(std::make_shared<Labels>()));
    return store;
}

// Each book's label as stored, by id.
QMap<QString, QString> labels(const Store& store) {
    QMap<QString, QString> out;
    // A connection of its own sees only committed rows, so a value that a save failed to write
    // cannot pass as stored.
    auto connection = SqliteConnection::open(store.path);
    auto rows = (*connection)->prepare("SELECT id, Z_LABEL FROM Book");
    while (rows->step().value_or(false))
        out.insert(rows->text(0), rows->isNull(1) ? u"<none>"_qs : rows->text(1));
    return out;
}

// Asks the store's own context. An error in the answer reads as not current.
bool current(const Store& store) {
    bool answer = false;
    on(store,
       [&] { answer = store.context->derivedColumnsCurrent(QStringLiteral("Book.labels")).value_or(false); });
    return answer;
}

// Makes an author or a series; the object is only inserted, and the caller's save stores it.
ManagedObjectPtr make(ManagedObjectContext& context, const QString& entity, const QString& id,
                      const QString& name) {
    auto object = context.insertNewObject(*context.entityDescription(entity));
    object->setValue(0, id);
    // An author's name goes to its surname attribute, a series' to attribute 1, which is the one
    // the label reads as the series' name.
    object->setValue(entity == u"Author"_qs ? AuthorKeys::surname : 1, name);
    return object;
}

// Null both when no record has the id and when the fetch fails. Most callers use the result at
// once, so they must ask for ids they have already stored.
ManagedObjectPtr find(ManagedObjectContext& context, const QString& entity, const QString& id) {
    FetchRequest request(entity);
    request.predicate = Predicate::equal(u"id"_qs, id);
    auto found = context.fetch(request);
    return found && !found->empty() ? found->front() : nullptr;
}

TEST(DerivedColumns, EverySaveKeepsTheValuesOfWhatItChanged) {
    Store store = openLabelled(testsupport::makeTempDir() + u"/library.sqlite"_qs);
    EXPECT_TRUE(current(store)) << "an empty store is complete";
    struct Step {
        const char* what;
        std::function<void(ManagedObjectContext&)> change;
        QMap<QString, QString> labels;
    };
    // The steps run in order on one store and build on each other, so each map is the whole
    // expected state after its step and not just the difference. Moving or removing a step changes
    // what the later ones must expect.
    const std::vector<Step> steps = {
        {"new books with authors and a series",
         [](ManagedObjectContext& c) {
             auto b1 = insertBook(c, u"B1"_qs, u"One"_qs);
             auto b2 = insertBook(c, u"B2"_qs, u"Two"_qs);
             // One author shared by both books, so that the later rename has to reach two rows
             // from a single changed record.
             auto zola = make(c, u"Author"_qs, u"A1"_qs, u"Zola"_qs);
             b1->addToMany(BookKeys::authors, zola);
             b1->addToMany(BookKeys::authors, make(c, u"Author"_qs, u"A2"_qs, u"Hugo"_qs));
             b2->addToMany(BookKeys::authors, zola);
             b2->setToOne(BookKeys::series, make(c, u"Series"_qs, u"S1"_qs, u"Saga"_qs));
         },
         {{u"B1"_qs, u"One|Zola,Hugo|"_qs}, {u"B2"_qs, u"Two|Zola|Saga"_qs}}},
        {"a title changed",
         [](ManagedObjectContext& c) { find(c, u"Book"_qs, u"B1"_qs)->setValue(BookKeys::title, u"Uno"_qs); },
         {{u"B1"_qs, u"Uno|Zola,Hugo|"_qs}, {u"B2"_qs, u"Two|Zola|Saga"_qs}}},
        {"an author renamed: both books",
         [](ManagedObjectContext& c) {
             // Neither book is touched here; the save has to find them through the author.
             find(c, u"Author"_qs, u"A1"_qs)->setValue(AuthorKeys::surname, u"Z"_qs);
         },
         {{u"B1"_qs, u"Uno|Z,Hugo|"_qs}, {u"B2"_qs, u"Two|Z|Saga"_qs}}},
        {"a link removed from the author's side, a series renamed",
         [](ManagedObjectContext& c) {
             // The book is changed only through the other end of the relationship, and its label
             // must still lose Hugo.
             find(c, u"Author"_qs, u"A2"_qs)
                 ->removeFromMany(AuthorKeys::books, find(c, u"Book"_qs, u"B1"_qs));
             find(c, u"Series"_qs, u"S1"_qs)->setValue(SeriesKeys::name, u"Cycle"_qs);
         },
         {{u"B1"_qs, u"Uno|Z|"_qs}, {u"B2"_qs, u"Two|Z|Cycle"_qs}}},
        {"an author and a series deleted",
         [](ManagedObjectContext& c) {
             // Deleting the related records must empty their parts of both labels, while the books
             // themselves and their bars stay.
             c.deleteObject(find(c, u"Author"_qs, u"A1"_qs));
             c.deleteObject(find(c, u"Series"_qs, u"S1"_qs));
         },
         {{u"B1"_qs, u"Uno||"_qs}, {u"B2"_qs, u"Two||"_qs}}},
        {"something the label does not read changed",
         [](ManagedObjectContext& c) { find(c, u"Book"_qs, u"B2"_qs)->setValue(BookKeys::pages, qint64(3)); },
         {{u"B1"_qs, u"Uno||"_qs}, {u"B2"_qs, u"Two||"_qs}}},
    };
    for (const Step& step : steps) {
        on(store, [&] {
            step.change(*store.context);
            // A fatal assertion inside a lambda leaves only the lambda, so after a failed save the
            // comparisons below still run and name the step.
            ASSERT_TRUE(store.context->save());
        });
        EXPECT_EQ(labels(store), step.labels) << step.what;
        EXPECT_TRUE(current(store)) << step.what;
    }
    // Every save ran the sync statements.
    auto connection = SqliteConnection::open(store.path);
    auto syncs = (*connection)->prepare("SELECT n FROM Z_SYNCS");
    ASSERT_TRUE(syncs->step().value_or(false));
    // Six steps with one save each give 6. The last step counts too, although it changes nothing
    // the label reads.
    EXPECT_EQ(syncs->int64(0), qint64(steps.size()));
}

TEST(DerivedColumns, ARelatedRecordOfManyRecordsIsLeftStaleThenRedone) {
    Store store = openLabelled(testsupport::makeTempDir() + u"/library.sqlite"_qs);
    // Ten books past the limit, all with the same author, so renaming that author touches too many
    // rows to be redone within the save.
    const int count = int(ContextDerivedValues::inlineDependentLimit) + 10;
    on(store, [&] {
        auto author = make(*store.context, u"Author"_qs, u"A1"_qs, u"Many"_qs);
        for (int i = 0; i < count; ++i)
            insertBook(*store.context, u"B%1"_qs.arg(i), u"T"_qs)->addToMany(BookKeys::authors, author);
        ASSERT_TRUE(store.context->save());
        // The rename has a save of its own, after the books are stored with the old surname; their
        // labels are then left as they were.
        find(*store.context, u"Author"_qs, u"A1"_qs)->setValue(AuthorKeys::surname, u"Renamed"_qs);
        ASSERT_TRUE(store.context->save());
    });
    EXPECT_FALSE(current(store));
    EXPECT_EQ(labels(store).value(u"B0"_qs), u"T|Many|"_qs);
    on(store, [&] {
        // The bound on the number of calls keeps a refresh that never reports finished from
        // hanging the test.
        for (int step = 0; step < 10; ++step) {
            auto refreshed = store.context->refreshStaleDerivedColumns(u"Book.labels"_qs, 100);
            ASSERT_TRUE(refreshed);
            if (refreshed->finished)
                break;
        }
    });
    EXPECT_TRUE(current(store));
    const auto after = labels(store);
    EXPECT_EQ(after.size(), count);
    for (const QString& label : after)
        EXPECT_EQ(label, u"T|Renamed|"_qs);
}

TEST(DerivedColumns, ARelatedRecordCountsItsStoredAndNewRecordsAgainstTheLimit) {
    // A related record renamed in the save that also gives it new records: its stored records and the new
    // ones together decide whether they are redone at once or left stale.
    const int limit = int(ContextDerivedValues::inlineDependentLimit);
    struct Case {
        int stored;
        int added;
        bool stale;
    };
    // Two cases on each side of the border: limit - 2 stored and 2 added make exactly the limit
    // and are redone at once, while 3 added make limit + 1 and leave the stored ones stale. The
    // limit itself still counts as within it.
    for (const Case& c :
         {Case{limit - 2, 2, false}, Case{limit - 2, 3, true}, Case{limit, 0, false}, Case{limit, 1, true}}) {
        const QString what = u"%1 stored, %2 added"_qs.arg(c.stored).arg(c.added);
        Store store = openLabelled(testsupport::makeTempDir() + u"/library.sqlite"_qs);
        on(store, [&] {
            auto author = make(*store.context, u"Author"_qs, u"A1"_qs, u"Many"_qs);
            for (int i = 0; i < c.stored; ++i)
                insertBook(*store.context, u"B%1"_qs.arg(i), u"T"_qs)->addToMany(BookKeys::authors, author);
            ASSERT_TRUE(store.context->save());
            store.context->reset(); // the author's books are not read in this context
            // Fetched anew after the reset, so the rename and the new links are made on a record
            // whose books have not been loaded.
            auto stored = find(*store.context, u"Author"_qs, u"A1"_qs);
            stored->setValue(AuthorKeys::surname, u"Renamed"_qs);
            for (int i = 0; i < c.added; ++i)
                insertBook(*store.context, u"N%1"_qs.arg(i), u"T"_qs)->addToMany(BookKeys::authors, stored);
            ASSERT_TRUE(store.context->save());
        });
        EXPECT_EQ(current(store), !c.stale) << what.toStdString();
        const auto after = labels(store);
        EXPECT_EQ(after.size(), c.stored + c.added) << what.toStdString();
        // B0 stands for the stored books, which keep the old surname only in the stale cases.
        EXPECT_EQ(after.value(u"B0"_qs), c.stale ? u"T|Many|"_qs : u"T|Renamed|"_qs) << what.toStdString();
        if (c.added > 0) {
            // A new book's label is made in its own save whatever the count, and from the surname
            // as just changed, so it is right even when the stored ones are stale.
            EXPECT_EQ(after.value(u"N0"_qs), u"T|Renamed|"_qs) << what.toStdString();
        }
    }
}

TEST(DerivedColumns, WritesOfAProgramWithoutThemAreFilledAgain) {
    const QString path = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    Store labelled = openLabelled(path);
    // Both stores share one file, but only the first has the columns registered.
    Store unaware = openStoreAt(path); // a program that does not keep the labels
    on(labelled, [&] {
        // Padded to two digits, B00 to B24, so that the ids B03 and B04 looked up below exist.
        for (int i = 0; i < 25; ++i)
            insertBook(*labelled.context, u"B%1"_qs.arg(i, 2, 10, QLatin1Char('0')), u"Old"_qs);
        ASSERT_TRUE(labelled.context->save());
    });
    on(unaware, [&] {
        find(*unaware.context, u"Book"_qs, u"B03"_qs)->setValue(BookKeys::title, u"New"_qs);
        insertBook(*unaware.context, u"B99"_qs, u"Added"_qs);
        ASSERT_TRUE(unaware.context->save());
    });
    EXPECT_FALSE(current(labelled));
    // A later save of a program that keeps them does not make them current again.
    on(labelled, [&] {
        insertBook(*labelled.context, u"B50"_qs, u"Later"_qs);
        ASSERT_TRUE(labelled.context->save());
    });
    EXPECT_FALSE(current(labelled));
    // A fill overtaken by the other program's write is not complete; the next one is.
    Store filler = openLabelled(path);
    on(filler, [&] {
        // With 27 books by now and a step of 10, the first call cannot reach the end, which leaves
        // a gap for the other program to write in.
        auto first = filler.context->fillDerivedColumns(u"Book.labels"_qs, 0, 10);
        ASSERT_TRUE(first && !first->finished);
        on(unaware, [&] {
            find(*unaware.context, u"Book"_qs, u"B04"_qs)->setValue(BookKeys::title, u"Again"_qs);
            ASSERT_TRUE(unaware.context->save());
        });
        ManagedObjectContext::FillStep step = *first;
        // The pass goes on from the key where the last step stopped. Finished says only that it
        // reached the end; complete is false because a write came in between.
        while (!step.finished)
            step = *filler.context->fillDerivedColumns(u"Book.labels"_qs, step.nextKey, 10);
        EXPECT_FALSE(step.complete);
        // A fresh step drops the old key, so the second pass starts over. The do loop makes its
        // first call before finished is looked at.
        step = ManagedObjectContext::FillStep();
        do
            step = *filler.context->fillDerivedColumns(u"Book.labels"_qs, step.nextKey, 10);
        while (!step.finished);
        EXPECT_TRUE(step.complete);
    });
    EXPECT_TRUE(current(labelled));
    const auto after = labels(labelled);
    EXPECT_EQ(after.value(u"B03"_qs), u"New||"_qs);
    EXPECT_EQ(after.value(u"B04"_qs), u"Again||"_qs);
    EXPECT_EQ(after.value(u"B99"_qs), u"Added||"_qs);
    EXPECT_EQ(after.value(u"B50"_qs), u"Later||"_qs);
}

TEST(DerivedColumns, TheSavesOfABulkWriteSyncOnceWhenItEnds) {
    Store store = openLabelled(testsupport::makeTempDir() + u"/library.sqlite"_qs);
    auto connection = SqliteConnection::open(store.path);
    ASSERT_TRUE(connection.has_value());
    const auto syncs = [&] {
        auto statement = (*connection)->prepare("SELECT n FROM Z_SYNCS");
        // -1 marks a failed read, which cannot be mistaken for a count, as the counter starts at
        // 0.
        return statement && statement->step().value_or(false) ? statement->int64(0) : qint64(-1);
    };
    const auto save = [&](const QString& id) {
        insertBook(*store.context, id, u"T"_qs);
        ASSERT_TRUE(store.context->save());
    };
    on(store, [&] {
        {
            ManagedObjectContext::BulkWriteScope bulk(*store.context);
            save(u"B1"_qs);
            {
                // The end of a nested scope must not sync while the outer one is open; the count
                // of 0 is checked after it has closed and a further save was made.
                ManagedObjectContext::BulkWriteScope inner(*store.context);
                save(u"B2"_qs);
            }
            save(u"B3"_qs);
            EXPECT_EQ(syncs(), 0) << "within the scope, the saves leave the sync for later";
        }
        EXPECT_EQ(syncs(), 1) << "once, when the outer scope ends";
        { ManagedObjectContext::BulkWriteScope idle(*store.context); }
        EXPECT_EQ(syncs(), 1) << "a scope without saves has nothing to carry over";
        save(u"B4"_qs);
        EXPECT_EQ(syncs(), 2) << "a save outside a scope syncs at once";
    });
    // Each save kept the values of its books.
    const QMap<QString, QString> expected = {
        {u"B1"_qs, u"T||"_qs}, {u"B2"_qs, u"T||"_qs}, {u"B3"_qs, u"T||"_qs}, {u"B4"_qs, u"T||"_qs}};
    EXPECT_EQ(labels(store), expected);
    EXPECT_TRUE(current(store));
}

TEST(DerivedColumns, ALargeSaveMakesItsValuesSideBySideAsEachWouldAlone) {
    // The labels, noting the threads that made them.
    struct Noted : Labels {
        // Mutable since values() is const, and locked since several threads may call it at the
        // same time.
        mutable std::mutex mutex;
        mutable std::set<std::thread::id> threads;
        std::vector<SqlValue> values(const ManagedObject& book) const override {
            {
                // Held only for the insert. If the lock covered the sleep as well, the threads
                // would wait for each other and the work would run one after another.
                std::lock_guard lock(mutex);
                threads.insert(std::this_thread::get_id());
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50)); // long enough for helpers to join in
            return Labels::values(book);
        }
    };
    auto noted = std::make_shared<Noted>();
    Store store = openStoreAt(testsupport::makeTempDir() + u"/library.sqlite"_qs);
    ASSERT_TRUE(store.coordinator->addDerivedColumns(noted));
    // Well past the number from which values are made concurrently.
    const int count = int(ContextDerivedValues::concurrentValuesFrom) * 2 + 7;
    QMap<QString, QString> expected;
    on(store, [&] {
        std::vector<ManagedObjectPtr> authors;
        for (int a = 0; a < 5; ++a)
            authors.push_back(make(*store.context, u"Author"_qs, u"A%1"_qs.arg(a), u"Surname%1"_qs.arg(a)));
        const auto series = make(*store.context, u"Series"_qs, u"S"_qs, u"Saga"_qs);
        for (int i = 0; i < count; ++i) {
            // Four digits with leading zeros make the order of the strings the order of the
            // numbers, which the comparisons with B0400 below rely on.
            const QString id = u"B%1"_qs.arg(i, 4, 10, QChar(u'0'));
            auto book = insertBook(*store.context, id, u"T%1"_qs.arg(i));
            book->addToMany(BookKeys::authors, authors[size_t(i) % authors.size()]);
            if (i % 3 == 0)
                book->setToOne(BookKeys::series, series);
            // Book 6 expects "T6|Surname1|Saga", as 6 % 5 is 1 and 6 divides by 3; book 4 expects
            // "T4|Surname4|" with no series.
            expected.insert(
                id, u"T%1|Surname%2|%3"_qs.arg(i).arg(i % 5).arg(i % 3 == 0 ? u"Saga"_qs : QString()));
        }
        ASSERT_TRUE(store.context->save());
    });
    EXPECT_EQ(labels(store), expected);
    // With a single processor no helper thread can be expected, so only the labels are checked
    // there.
    if (QThread::idealThreadCount() > 1) {
        EXPECT_GT(noted->threads.size(), size_t(1)) << "the values of the new books were made side by side";
    }

    // Stored books read by another program (rows kept as read, relationships not yet loaded): many of them
    // retitled and one of their authors renamed in one save; each label is made from the records as
    // they now are.
    auto readerNoted = std::make_shared<Noted>();
    Store reader = openStoreAt(store.path);
    ASSERT_TRUE(reader.coordinator->addDerivedColumns(readerNoted));
    on(reader, [&] {
        auto books = reader.context->fetch(FetchRequest(u"Book"_qs));
        ASSERT_TRUE(books);
        for (const auto& book : *books)
            if (book->value(BookKeys::id).toString() < u"B0400"_qs)
                book->setValue(BookKeys::title,
                               QString(u"U"_qs + book->value(BookKeys::title).toString().mid(1)));
        // A1 belongs to every fifth book, so some labels change in both title and surname within
        // the one save.
        auto renamed = find(*reader.context, u"Author"_qs, u"A1"_qs);
        ASSERT_TRUE(renamed);
        renamed->setValue(AuthorKeys::surname, u"Renamed"_qs);
        ASSERT_TRUE(reader.context->save());
    });
    // Makes the same changes to the expected texts: "T6|Surname1|Saga" becomes "U6|Renamed|Saga".
    // The bars in the pattern keep the match to the whole surname.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (it.key() < u"B0400"_qs)
            it.value().replace(0, 1, u"U"_qs);
        it.value().replace(u"|Surname1|"_qs, u"|Renamed|"_qs);
    }
    EXPECT_EQ(labels(store), expected);
    EXPECT_TRUE(current(store));
    if (QThread::idealThreadCount() > 1) {
        EXPECT_GT(readerNoted->threads.size(), size_t(1)) << "the stored books' values too";
    }
}

TEST(DerivedColumns, DeletingEveryRecordAtOnce) {
    struct Case {
        const char* entity;
        bool current;
    };
    // The books' own rows go with their values; deleting every author changes what the labels read.
    for (const Case& test : {Case{"Book", true}, Case{"Author", false}, Case{"Tag", true}}) {
        Store store = openLabelled(testsupport::makeTempDir() + u"/library.sqlite"_qs);
        on(store, [&] {
            // The book needs an author, so that deleting every author really takes away something
            // its stored label was made from.
            insertBook(*store.context, u"B1"_qs, u"T"_qs)
                ->addToMany(BookKeys::authors, make(*store.context, u"Author"_qs, u"A1"_qs, u"S"_qs));
            ASSERT_TRUE(store.context->save());
            ASSERT_TRUE(store.context->executeBatchDelete({QString::fromLatin1(test.entity)}));
        });
        EXPECT_EQ(current(store), test.current) << test.entity;
    }
}

} // namespace
