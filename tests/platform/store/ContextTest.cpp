/*
 * Exercises a managed object context against a SQLite store, often by saving through one context
 * and reading through a sibling, so that the values come from the store and not from objects
 * already in memory. Changes gather in the context until save() writes them; fetches match saved
 * records but return the objects that carry pending changes. Work on a context is passed to on()
 * together with its Store. Raw connections are used where a test must hold the lock, plant
 * unreadable values or make a deletion fail.
 */
#include "StoreTestModel.h"

#include "platform/store/ContextQuery.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreError.h"
#include "platform/store/UndoPoint.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace platform;
using namespace storetest;

namespace {

// Sorting by id gives callers a fixed order, so they can index the result. A failed fetch is
// recorded as a test failure and returns an empty vector; the test then goes on, so a caller that
// takes [0] relies on the record being there.
std::vector<ManagedObjectPtr> fetchAll(ManagedObjectContext& context, const QString& entity,
                                       std::optional<Predicate> predicate = std::nullopt) {
    FetchRequest request(entity);
    request.predicate = predicate;
    request.sortDescriptors = {SortDescriptor(QStringLiteral("id"))};
    auto fetched = context.fetch(request);
    EXPECT_TRUE(fetched) << (fetched ? "" : fetched.error().description().toStdString());
    return fetched ? *fetched : std::vector<ManagedObjectPtr>{};
}

// Relies on attribute 0 being the id, as insert() does.
QStringList ids(const std::vector<ManagedObjectPtr>& objects) {
    QStringList out;
    for (const auto& object : objects)
        out << object->value(0).toString();
    return out;
}

// Fills the first two attributes with the same text, which suits the small entities used here as
// the far end of relationships. The entity name must exist in the model, since the description is
// dereferenced unchecked. Nothing reaches the store until the caller saves.
ManagedObjectPtr insert(ManagedObjectContext& context, const QString& entity, const QString& id) {
    auto object = context.insertNewObject(*context.entityDescription(entity));
    object->setValue(0, id);
    object->setValue(1, id);
    return object;
}

TEST(StoreContext, FetchesUnderTheWriteLockAnswerWhatIsSavedAtEveryStep) {
    // Fetches repeated under one write lock may be answered from what the same query found before; a save,
    // a failed save and a new lock each make the store answer again.
    Store store = openStore();
    Store other = store.sibling();
    const auto byId = [](const QString& id) {
        FetchRequest request(QStringLiteral("Book"));
        request.predicate = Predicate::equal(QStringLiteral("id"), id);
        return request;
    };
    // A failed fetch returns the list "error", which equals none of the expected lists, so it
    // cannot pass for an empty result.
    const auto found = [&](const QString& id) {
        auto fetched = store.context->fetch(byId(id));
        EXPECT_TRUE(fetched);
        return fetched ? ids(*fetched) : QStringList{u"error"_qs};
    };
    on(store, [&] {
        ManagedObjectContext::WriteScope locked(*store.context);
        ASSERT_TRUE(locked.isActive());
        // Asking before the insertion gives the context an empty answer it could repeat; the same
        // query after the save must not get that answer.
        EXPECT_EQ(found(u"B1"_qs), QStringList());
        insertBook(*store.context, u"B1"_qs, u"One"_qs);
        EXPECT_EQ(found(u"B1"_qs), QStringList()); // not saved yet
        ASSERT_TRUE(store.context->save());
        EXPECT_EQ(found(u"B1"_qs), QStringList{u"B1"_qs});
    });
    // The first scope ended with the lambda above, so the lock is free for this connection to
    // save.
    on(other, [&] {
        insertBook(*other.context, u"B2"_qs, u"Two"_qs);
        ASSERT_TRUE(other.context->save());
    });
    on(store, [&] {
        {
            ManagedObjectContext::WriteScope locked(*store.context);
            // B2 was written by the other context between the two locks, so an answer kept from
            // the first lock would miss it.
            EXPECT_EQ(found(u"B2"_qs), QStringList{u"B2"_qs});
            EXPECT_EQ(found(u"B1"_qs), QStringList{u"B1"_qs});
            // The deletion is pending only in the context; the store still has the row, yet the
            // next fetch must leave it out.
            store.context->deleteObject(store.context->fetch(byId(u"B1"_qs))->front());
            EXPECT_EQ(found(u"B1"_qs), QStringList()); // deleted in the context
            ASSERT_TRUE(store.context->save());
        }
        // The braces above have released the previous lock, so this scope takes a new one instead
        // of nesting in the old.
        ManagedObjectContext::WriteScope locked(*store.context);
        EXPECT_EQ(found(u"B1"_qs), QStringList());
        EXPECT_EQ(found(u"B2"_qs), QStringList{u"B2"_qs});
    });
}

// A run of lookups and writes that cannot have the store's write lock saves nothing until its scope ends:
// not when another connection holds the lock past the wait, nor inside a read, whose picture of the store
// may be older than the lock's. A scope within one that holds the lock holds it until the outer one ends.
TEST(StoreContext, AWriteScopeWithoutTheLockSavesNothing) {
    // The connections opened meanwhile wait 100 ms for the lock.
    struct ShortWait {
        // Must be constructed before the store and the holder are opened, because the timeout
        // applies to connections opened afterwards. The destructor puts the longer wait back even
        // when an assertion leaves the test early.
        ShortWait() { SqliteConnection::setBusyTimeout(100); }
        ~ShortWait() { SqliteConnection::setBusyTimeout(20000); }
    } wait;
    Store store = openStore();
    auto holder = SqliteConnection::open(store.path);
    ASSERT_TRUE(holder);
    // Counts through the holder's connection, so it sees what was committed and not what is
    // pending in the context. A failed query gives -1, which cannot be mistaken for an empty
    // table.
    const auto books = [&] {
        auto statement = (*holder)->prepare("SELECT count(*) FROM \"Book\"");
        return statement && statement->step().value_or(false) ? statement->int64(0) : -1;
    };
    on(store, [&] {
        auto& context = *store.context;
        {
            // The holder takes the lock first, so the scope below waits out its 100 ms and ends up
            // inactive with a busy error.
            auto held = SqliteTransaction::begin(**holder, SqliteTransaction::Kind::write);
            ASSERT_TRUE(held);
            ManagedObjectContext::WriteScope locked(context);
            EXPECT_FALSE(locked.isActive());
            ASSERT_TRUE(locked.error());
            EXPECT_TRUE(locked.error()->is(StoreError::busy));
            held->rollback(); // free again, but what the run looked up was looked up without it
            insertBook(context, u"B1"_qs, u"One"_qs);
            auto saved = context.save();
            ASSERT_FALSE(saved);
            EXPECT_TRUE(saved.error().is(StoreError::busy));
            {
                // Nor within it.
                ManagedObjectContext::WriteScope inner(context);
                // The lock has been free since the rollback, but a nested scope does not make up
                // for the outer one that failed to get it.
                EXPECT_FALSE(context.save());
            }
        }
        EXPECT_EQ(books(), 0);
        {
            // Declaration order matters: the write scope has to open inside the read. The two are
            // destroyed in reverse order, so the read also outlasts it.
            ManagedObjectContext::ReadScope reading(context);
            ManagedObjectContext::WriteScope locked(context);
            EXPECT_FALSE(locked.isActive());
            ASSERT_TRUE(locked.error());
            EXPECT_FALSE(context.save());
        }
        EXPECT_EQ(books(), 0);
        // With no scope open, save() can get the lock by itself. B1 has stayed pending through
        // three refused saves and is written here once.
        ASSERT_TRUE(context.save()); // the unit of work stayed, and is saved now
        EXPECT_EQ(books(), 1);

        ManagedObjectContext::WriteScope outer(context);
        ASSERT_TRUE(outer.isActive());
        {
            ManagedObjectContext::WriteScope inner(context);
            EXPECT_TRUE(inner.isActive());
            EXPECT_FALSE(inner.error());
        }
        EXPECT_TRUE(outer.isActive());
        // The holder cannot begin a write, which shows that the end of the inner scope did not
        // give the lock away.
        EXPECT_FALSE(SqliteTransaction::begin(**holder, SqliteTransaction::Kind::write));
        insertBook(context, u"B2"_qs, u"Two"_qs);
        ASSERT_TRUE(context.save());
    });
    // Counted after the lambda, when the outer scope has ended: B1 and B2.
    EXPECT_EQ(books(), 2);
}

TEST(StoreContext, ValuesSurviveTheRoundTripWithTheirKinds) {
    Store store = openStore();
    // The last three digits are milliseconds, so storing whole seconds would change the value and
    // fail the comparison.
    const QDateTime created = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    on(store, [&] {
        auto book = insertBook(*store.context, QStringLiteral("B1"), QStringLiteral("Title"));
        book->setValue(BookKeys::createdAt, created);
        book->setValue(BookKeys::rating, 3.25);
        // 2^40 does not fit in 32 bits, so a narrowing anywhere on the way would show.
        book->setValue(BookKeys::pages, qint64(1) << 40);
        book->setValue(BookKeys::read, true);
        // The length is given because the data begins with a zero byte, which would otherwise end
        // it at once.
        book->setValue(BookKeys::cover, QByteArray("\x00\x01\xff", 3));
        // The embedded quotes test the escaping of list items, and the blank second item must not
        // be dropped.
        book->setValue(BookKeys::quotes, QStringList{QStringLiteral("a \"quote\""), QString()});
        book->setValue(BookKeys::color, QStringLiteral("#FF102030"));
        auto empty = insertBook(*store.context, QStringLiteral("B2"), QStringLiteral(""));
        empty->setValue(BookKeys::cover, QByteArray(""));
        empty->setValue(BookKeys::quotes, QStringList());
        // The title is set and then cleared with an invalid QVariant, which is how an absent value
        // is written.
        insertBook(*store.context, QStringLiteral("B3"), QStringLiteral("x"))
            ->setValue(BookKeys::title, QVariant());
        ASSERT_TRUE(store.context->save());
    });
    // The sibling has none of these objects in memory, so what it reads has gone through the
    // stored form.
    Store other = store.sibling();
    on(other, [&] {
        auto books = fetchAll(*other.context, QStringLiteral("Book"));
        ASSERT_EQ(books.size(), 3u);
        const auto& book = books[0];
        EXPECT_EQ(book->value(BookKeys::createdAt).toDateTime(), created);
        EXPECT_EQ(book->value(BookKeys::rating).toDouble(), 3.25);
        EXPECT_EQ(book->value(BookKeys::pages).toLongLong(), qint64(1) << 40);
        EXPECT_EQ(book->value(BookKeys::read).toBool(), true);
        EXPECT_EQ(book->value(BookKeys::cover).toByteArray(), QByteArray("\x00\x01\xff", 3));
        EXPECT_EQ(book->value(BookKeys::quotes).toStringList(),
                  (QStringList{QStringLiteral("a \"quote\""), QString()}));
        EXPECT_EQ(book->value(BookKeys::color).toString(), QStringLiteral("#FF102030"));
        // Present-but-empty stays present; absent stays absent.
        EXPECT_TRUE(books[1]->value(BookKeys::title).isValid());
        // QString treats null and empty as equal, so this comparison alone would also accept an
        // absent title; the isValid() check before it makes the distinction.
        EXPECT_EQ(books[1]->value(BookKeys::title).toString(), QString());
        EXPECT_TRUE(books[1]->value(BookKeys::cover).isValid());
        EXPECT_TRUE(books[1]->value(BookKeys::quotes).isValid());
        EXPECT_FALSE(books[2]->value(BookKeys::title).isValid());
        EXPECT_FALSE(books[2]->value(BookKeys::quotes).isValid());
        EXPECT_FALSE(books[2]->value(BookKeys::color).isValid());
    });
}

TEST(StoreContext, UndecodableStoredValuesReadAsAbsent) {
    Store store = openStore();
    on(store, [&] {
        insertBook(*store.context, QStringLiteral("B1"), QStringLiteral("t"));
        ASSERT_TRUE(store.context->save());
    });
    auto raw = SqliteConnection::open(store.path);
    ASSERT_TRUE(raw);
    // Written past the context, since these values must not go through its conversions: a blob
    // where color expects text, and quotes that are not valid JSON.
    ASSERT_TRUE((*raw)->exec("UPDATE \"Book\" SET color = X'00FF', quotes = '{not json'"));
    // The first context still holds the good values in its object, so a fresh one does the
    // reading. The fetch itself succeeds, and just the two damaged attributes come back invalid.
    Store other = store.sibling();
    on(other, [&] {
        auto books = fetchAll(*other.context, QStringLiteral("Book"));
        ASSERT_EQ(books.size(), 1u);
        EXPECT_FALSE(books[0]->value(BookKeys::color).isValid());
        EXPECT_FALSE(books[0]->value(BookKeys::quotes).isValid());
    });
}

TEST(StoreContext, FetchReadsSavedRecordsOnlyAndKeepsOneObjectPerRecord) {
    Store store = openStore();
    on(store, [&] {
        auto& context = *store.context;
        insertBook(context, QStringLiteral("B1"), QStringLiteral("Saved"));
        ASSERT_TRUE(context.save());
        insertBook(context, QStringLiteral("B2"), QStringLiteral("Unsaved"));
        EXPECT_EQ(ids(fetchAll(context, QStringLiteral("Book"))), QStringList{"B1"});

        auto first = fetchAll(context, QStringLiteral("Book"))[0];
        // From here the object says "Changed" while its row still says "Saved". The two fetches
        // below show that the predicate is judged on the row.
        first->setValue(BookKeys::title, QStringLiteral("Changed"));
        // An unsaved change does not make the record match...
        EXPECT_TRUE(
            fetchAll(context, QStringLiteral("Book"), Predicate::equal("title", QStringLiteral("Changed")))
                .empty());
        // ...and the object a fetch returns is the one holding the change.
        auto again =
            fetchAll(context, QStringLiteral("Book"), Predicate::equal("title", QStringLiteral("Saved")));
        ASSERT_EQ(again.size(), 1u);
        // Pointer equality: the context hands out the object it already has for the record, so the
        // pending title is not overwritten by the stored one.
        EXPECT_EQ(again[0], first);
        EXPECT_EQ(again[0]->value(BookKeys::title).toString(), QStringLiteral("Changed"));

        context.deleteObject(first);
        // Neither book shows up: B1 is deleted in the context though its row remains, and B2 was
        // never saved.
        EXPECT_TRUE(fetchAll(context, QStringLiteral("Book")).empty());
    });
}

TEST(StoreContext, SortsLimitsAndOffsets) {
    Store store = openStore();
    on(store, [&] {
        auto& context = *store.context;
        // Mixed case and the numbers 2 and 10 make the three comparisons below give three
        // different orders.
        const QStringList titles = {"b", "A", "tag 10", "Tag 2", "c"};
        for (int i = 0; i < titles.size(); ++i)
            insertBook(context, QStringLiteral("B%1").arg(i), titles[i]);
        // A sixth book without a title; titlesOf() prints it as an empty string, which shows where
        // absent values sort.
        insertBook(context, QStringLiteral("B9"), QStringLiteral("x"))->setValue(BookKeys::title, QVariant());
        ASSERT_TRUE(context.save());
        auto titlesOf = [&](std::vector<SortDescriptor> sorts, int limit = 0, int offset = 0) {
            FetchRequest request(QStringLiteral("Book"));
            request.sortDescriptors = std::move(sorts);
            request.fetchLimit = limit;
            request.fetchOffset = offset;
            QStringList out;
            const auto books = context.fetch(request);
            for (const auto& book : *books)
                out << book->value(BookKeys::title).toString();
            return out;
        };
        using C = SortDescriptor::Comparison;
        // The plain order goes by character code, so capitals come before small letters and "Tag
        // 2" precedes "b". The absent title comes first, and last when the order is reversed.
        EXPECT_EQ(titlesOf({SortDescriptor(QStringLiteral("title"))}),
                  (QStringList{"", "A", "Tag 2", "b", "c", "tag 10"}));
        EXPECT_EQ(titlesOf({SortDescriptor(QStringLiteral("title"), false)}),
                  (QStringList{"tag 10", "c", "b", "Tag 2", "A", ""}));
        // Case no longer counts, but digits are still compared one by one: '1' sorts before '2',
        // so "tag 10" precedes "Tag 2".
        EXPECT_EQ(titlesOf({SortDescriptor(QStringLiteral("title"), true, C::caseInsensitive)}),
                  (QStringList{"", "A", "b", "c", "tag 10", "Tag 2"}));
        // Runs of digits are compared as numbers here, so 2 comes before 10.
        EXPECT_EQ(titlesOf({SortDescriptor(QStringLiteral("title"), true, C::localizedStandard)}),
                  (QStringList{"", "A", "b", "c", "Tag 2", "tag 10"}));
        // Offset 1 skips the absent title, and the limit then takes the next two of the six.
        EXPECT_EQ(titlesOf({SortDescriptor(QStringLiteral("title"))}, 2, 1), (QStringList{"A", "Tag 2"}));
        // A limit of 0 means no limit. Offset 5 leaves the last of six books, and offset 6 leaves
        // none, which is an empty result and not an error.
        EXPECT_EQ(titlesOf({SortDescriptor(QStringLiteral("title"))}, 0, 5), (QStringList{"tag 10"}));
        EXPECT_TRUE(titlesOf({SortDescriptor(QStringLiteral("title"))}, 0, 6).isEmpty());
        FetchRequest bad(QStringLiteral("Book"));
        bad.sortDescriptors = {SortDescriptor(QStringLiteral("nope"))};
        // An unknown sort attribute makes the fetch fail; it is not silently ignored.
        EXPECT_TRUE(context.fetch(bad).error().is(StoreError::invalidKeyPath));
        FetchRequest counting(QStringLiteral("Book"));
        counting.predicate = Predicate::isNotNull("title");
        // Six books were saved and one has no title, so five are counted.
        EXPECT_EQ(*context.count(counting), 5);
    });
}

// A later page of a long ordered list is cut from the whole list's keys, read once for as long as the store
// is unchanged: it holds what the store cuts at that offset, also after another connection or this context
// saved a change that moves the list.
TEST(StoreContext, LaterPagesOfALongListAreThoseTheStoreCuts) {
    Store store = openStore();
    Store other = store.sibling();
    // Derived from the query's own threshold, so the list still runs 400 books past it if that
    // constant changes.
    constexpr int books = ContextQuery::listKeysFromOffset + 400;
    on(store, [&] {
        // Titles tie in threes: the key orders those.
        for (int index = 0; index < books; ++index)
            insertBook(*store.context, QStringLiteral("B%1").arg(index),
                       QStringLiteral("T%1").arg(index / 3, 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(store.context->save());
    });
    const auto page = [](int offset, int limit) {
        FetchRequest request(QStringLiteral("Book"));
        request.predicate = Predicate::equal(QStringLiteral("state"), QStringLiteral("BOOKSHELF"));
        // Descending order puts the highest titles first, which the later insertions use to land
        // at the head of the list.
        request.sortDescriptors = {SortDescriptor(QStringLiteral("title"), false)};
        request.fetchOffset = offset;
        request.fetchLimit = limit;
        return request;
    };
    const auto expectTheStoresPages = [&](const char* when) {
        SCOPED_TRACE(when);
        // The offsets overlap, run out of order and repeat 1100, so pages are cut from places
        // already visited as well as new ones. The entry with limit 0 reads to the end of the
        // list.
        const std::pair<int, int> pages[] = {{1000, 100}, {1100, 100}, {1237, 41}, {1350, 100},
                                             {1390, 0},   {1450, 100}, {1100, 100}};
        on(store, [&] {
            for (const auto& [offset, limit] : pages) {
                auto fetched = store.context->fetch(page(offset, limit));
                auto cut = store.context->fetchKeys(page(offset, limit)); // the store's own LIMIT and OFFSET
                ASSERT_TRUE(fetched && cut);
                std::vector<qint64> keys;
                for (const auto& book : *fetched)
                    keys.push_back(book->objectID().primaryKey());
                // Comparing the key vectors checks the order as well as the membership, so a
                // different ordering of tied titles would fail.
                EXPECT_EQ(keys, *cut) << "from " << offset;
            }
        });
    };
    expectTheStoresPages("as written");
    on(other, [&] {
        // First in the list, and one gone from its later pages.
        insertBook(*other.context, QStringLiteral("X"), QStringLiteral("T9999"));
        // B200 has title T0066, since 200 / 3 is 66, and so lies near the end of the descending
        // list. The insertion moves the records behind it one place down, and this deletion moves
        // those after B200 back up, so pages on either side of it change differently.
        FetchRequest gone(QStringLiteral("Book"));
        gone.predicate = Predicate::equal(QStringLiteral("id"), QStringLiteral("B200"));
        auto found = other.context->fetch(gone);
        ASSERT_TRUE(found && found->size() == 1);
        other.context->deleteObject(found->front());
        ASSERT_TRUE(other.context->save());
    });
    expectTheStoresPages("after another connection saved");
    on(store, [&] {
        // T9998 sorts right behind T9999 and shifts the later pages again. This time the change
        // comes from the reading context itself, which must drop its own list of keys too.
        insertBook(*store.context, QStringLiteral("Y"), QStringLiteral("T9998"));
        ASSERT_TRUE(store.context->save());
    });
    expectTheStoresPages("after this context saved");
}

TEST(StoreContext, RelationshipsKeepBothSidesAndDeletionNeverCascades) {
    Store store = openStore();
    on(store, [&] {
        auto& context = *store.context;
        auto book = insertBook(context, QStringLiteral("B1"), QStringLiteral("One"));
        auto author = insert(context, QStringLiteral("Author"), QStringLiteral("A1"));
        auto tag = insert(context, QStringLiteral("Tag"), QStringLiteral("T1"));
        auto series = insert(context, QStringLiteral("Series"), QStringLiteral("S1"));
        // The three links are made from different ends: many-to-many from the book, many-to-many
        // from the tag, and the to-one series through its to-many side. The checks below read each
        // from the opposite end, before anything is saved.
        book->addToMany(BookKeys::authors, author);
        tag->addToMany(TagKeys::books, book);       // from the other side
        series->addToMany(SeriesKeys::books, book); // sets the book's key column
        EXPECT_EQ(book->toOne(BookKeys::series), series);
        EXPECT_EQ(author->toMany(AuthorKeys::books).size(), 1u);
        EXPECT_EQ(book->toMany(BookKeys::tags).size(), 1u);
        ASSERT_TRUE(context.save());
    });
    Store other = store.sibling();
    on(other, [&] {
        auto& context = *other.context;
        // Fetched afresh in the second context, so the links it follows are those that were saved.
        auto book = fetchAll(context, QStringLiteral("Book"))[0];
        ASSERT_EQ(book->toMany(BookKeys::authors).size(), 1u);
        EXPECT_EQ(book->toMany(BookKeys::authors)[0]->value(AuthorKeys::id).toString(), QStringLiteral("A1"));
        EXPECT_EQ(book->toOne(BookKeys::series)->value(SeriesKeys::id).toString(), QStringLiteral("S1"));
        auto tag = fetchAll(context, QStringLiteral("Tag"))[0];
        EXPECT_EQ(tag->count(TagKeys::books), 1);
        auto series = fetchAll(context, QStringLiteral("Series"))[0];
        EXPECT_EQ(series->count(SeriesKeys::books), 1);
        // Deleting the related records removes the links only.
        context.deleteObject(tag);
        context.deleteObject(series);
        context.deleteObject(book->toMany(BookKeys::authors)[0]);
        // The links vanish from the book in memory as soon as the related objects are deleted,
        // without waiting for the save.
        EXPECT_TRUE(book->toMany(BookKeys::tags).empty());
        EXPECT_EQ(book->toOne(BookKeys::series), nullptr);
        ASSERT_TRUE(context.save());
    });
    // A third context confirms that the deletions reached the store and that the book itself was
    // kept.
    Store third = store.sibling();
    on(third, [&] {
        auto books = fetchAll(*third.context, QStringLiteral("Book"));
        ASSERT_EQ(books.size(), 1u);
        EXPECT_TRUE(books[0]->toMany(BookKeys::authors).empty());
        EXPECT_TRUE(books[0]->toMany(BookKeys::tags).empty());
        EXPECT_EQ(books[0]->toOne(BookKeys::series), nullptr);
        EXPECT_TRUE(fetchAll(*third.context, QStringLiteral("Tag")).empty());
    });
}

TEST(StoreContext, SavepointsUndoValuesLinksInsertionsAndDeletions) {
    Store store = openStore();
    on(store, [&] {
        auto& context = *store.context;
        auto book = insertBook(context, QStringLiteral("B1"), QStringLiteral("Kept"));
        auto tag = insert(context, QStringLiteral("Tag"), QStringLiteral("T1"));
        book->addToMany(BookKeys::tags, tag);
        ASSERT_TRUE(context.save());
        EXPECT_FALSE(context.hasChanges());

        // Set before the undo point, so rolling back to that point must leave it alone.
        book->setValue(BookKeys::pages, qint64(10));
        platform::UndoPoint point(context);
        book->setValue(BookKeys::title, QStringLiteral("Changed"));
        // The tag is unlinked here and deleted further down, so the rollback has to bring back
        // both the object and its link.
        book->removeFromMany(BookKeys::tags, tag);
        auto newTag = insert(context, QStringLiteral("Tag"), QStringLiteral("T2"));
        book->addToMany(BookKeys::tags, newTag);
        // A change to an object that was itself created after the mark: undoing the insertion must
        // take this along.
        newTag->setValue(TagKeys::name, QStringLiteral("renamed after the mark"));
        auto series = insert(context, QStringLiteral("Series"), QStringLiteral("S"));
        book->setToOne(BookKeys::series, series);
        context.deleteObject(tag);
        // Returns to the mark and not to the last save. The new tag and series go, while the page
        // count set before the mark stays pending.
        point.rollback();

        EXPECT_EQ(book->value(BookKeys::title).toString(), QStringLiteral("Kept"));
        EXPECT_EQ(book->value(BookKeys::pages).toLongLong(), 10); // before the mark
        ASSERT_EQ(book->toMany(BookKeys::tags).size(), 1u);
        // The restored link leads to the same object as before, not to a copy, so the pointers
        // held by the test stay usable.
        EXPECT_EQ(book->toMany(BookKeys::tags)[0], tag);
        EXPECT_FALSE(tag->isDeleted());
        EXPECT_EQ(book->toOne(BookKeys::series), nullptr);
        EXPECT_TRUE(context.hasChanges());
        ASSERT_TRUE(context.save());

        book->setValue(BookKeys::title, QStringLiteral("Gone"));
        insertBook(context, QStringLiteral("B2"), QStringLiteral("Gone too"));
        // Rolling back the context itself goes all the way to the last saved state: the title
        // reverts and the inserted B2 is dropped.
        context.rollback();
        EXPECT_FALSE(context.hasChanges());
        EXPECT_EQ(book->value(BookKeys::title).toString(), QStringLiteral("Kept"));
    });
    Store other = store.sibling();
    on(other, [&] {
        auto books = fetchAll(*other.context, QStringLiteral("Book"));
        ASSERT_EQ(books.size(), 1u);
        EXPECT_EQ(books[0]->value(BookKeys::pages).toLongLong(), 10);
        EXPECT_EQ(books[0]->toMany(BookKeys::tags).size(), 1u);
        EXPECT_EQ(fetchAll(*other.context, QStringLiteral("Tag")).size(), 1u);
        // The series was inserted and undone before the save, so no trace of it may be stored.
        EXPECT_TRUE(fetchAll(*other.context, QStringLiteral("Series")).empty());
    });
}

TEST(StoreContext, AFailedSaveWritesNothingAndKeepsTheChanges) {
    Store store = openStore();
    on(store, [&] {
        auto& context = *store.context;
        auto good = insertBook(context, QStringLiteral("B1"), QStringLiteral("Good"));
        // Kept as a copy, to show below that the failed save did not give the object a permanent
        // identifier.
        const ObjectID temporary = good->objectID();
        auto bad = insertBook(context, QStringLiteral("B2"), QStringLiteral("Bad"));
        // setValue() takes the wrong kind of value without complaint; it is save() that refuses it
        // with invalidValue.
        bad->setValue(BookKeys::pages, QStringLiteral("not a number"));
        auto saved = context.save();
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().is(StoreError::invalidValue));
        EXPECT_TRUE(context.hasChanges());
        // B1 is valid, yet it shares the fate of B2: it keeps its temporary identifier because the
        // save is all or nothing.
        EXPECT_EQ(good->objectID(), temporary);
        EXPECT_TRUE(good->objectID().isTemporaryID());
        // Correcting the one bad value is enough. Both insertions are still pending and go out
        // with the next save.
        bad->setValue(BookKeys::pages, qint64(3));
        ASSERT_TRUE(context.save());
        EXPECT_FALSE(good->objectID().isTemporaryID());
        auto found = context.existingObject(good->objectID());
        ASSERT_TRUE(found);
        // Looking up the permanent identifier gives the very object that was inserted, so the
        // change of identifier did not detach it from the context.
        EXPECT_EQ(*found, good);
    });
    Store other = store.sibling();
    on(other, [&] {
        EXPECT_EQ(ids(fetchAll(*other.context, QStringLiteral("Book"))), (QStringList{"B1", "B2"}));
    });
}

TEST(StoreContext, ObjectIdentifiersFindTheirRecordOrFail) {
    Store store = openStore();
    on(store, [&] {
        auto& context = *store.context;
        auto book = insertBook(context, QStringLiteral("B1"), QStringLiteral("t"));
        ASSERT_TRUE(context.save());
        const ObjectID id = book->objectID();
        Store other = store.sibling();
        on(other, [&] {
            // The identifier is rebuilt from the other coordinator's own entity and the shared
            // primary key, since each store here has its own model.
            auto found = other.context->existingObject(
                ObjectID(other.coordinator->managedObjectModel().entity("Book"), id.primaryKey()));
            ASSERT_TRUE(found);
            EXPECT_EQ((*found)->value(BookKeys::id).toString(), QStringLiteral("B1"));
            // One book was saved, so a key 100 higher belongs to no record.
            auto missing = other.context->existingObject(
                ObjectID(other.coordinator->managedObjectModel().entity("Book"), id.primaryKey() + 100));
            EXPECT_TRUE(missing.error().is(StoreError::objectNotFound));
        });
        // A default-constructed identifier names no entity or record, and is reported like a
        // missing one instead of crashing.
        EXPECT_TRUE(context.existingObject(ObjectID()).error().is(StoreError::objectNotFound));
    });
}

TEST(StoreContext, BatchDeleteRemovesRecordsAndLinksWithoutLoadingThemAndEntitiesTogether) {
    Store store = openStore();
    on(store, [&] {
        auto& context = *store.context;
        auto author = insert(context, QStringLiteral("Author"), QStringLiteral("A1"));
        for (int i = 0; i < 50; ++i)
            insertBook(context, QStringLiteral("B%1").arg(i), QStringLiteral("t"))
                ->addToMany(BookKeys::authors, author);
        ASSERT_TRUE(context.save());
        // Makes this context read the relationship count before the other one deletes the books,
        // so a remembered 50 would be caught further down.
        EXPECT_EQ(author->count(AuthorKeys::books), 50);
    });
    Store other = store.sibling();
    on(other, [&] {
        auto deleted = other.context->executeBatchDelete({QStringLiteral("Book")});
        ASSERT_TRUE(deleted);
        // The number returned counts deleted records; the 50 links to the author are not added to
        // it.
        EXPECT_EQ(*deleted, 50);
    });
    on(store, [&] {
        // The first context learns of it through the history: the books are gone, the author stays.
        EXPECT_TRUE(fetchAll(*store.context, QStringLiteral("Book")).empty());
        auto authors = fetchAll(*store.context, QStringLiteral("Author"));
        ASSERT_EQ(authors.size(), 1u);
        // The author object was loaded when it still had 50 books; both its count and its list
        // must follow the deletion made elsewhere.
        EXPECT_EQ(authors[0]->count(AuthorKeys::books), 0);
        EXPECT_TRUE(authors[0]->toMany(AuthorKeys::books).empty());
    });
    on(store, [&] {
        EXPECT_TRUE(store.context->executeBatchDelete({QStringLiteral("Nope")})
                        .error()
                        .is(StoreError::unknownEntity));
    });

    // Several entities go in one transaction: when one of them cannot be emptied, none is.
    on(store, [&] {
        insertBook(*store.context, QStringLiteral("B"), QStringLiteral("t"));
        ASSERT_TRUE(store.context->save());
    });
    const QByteArray authors = store.coordinator->managedObjectModel().entity("Author")->tableName();
    auto raw = SqliteConnection::open(store.path);
    ASSERT_TRUE(raw);
    // RAISE(ABORT) makes a deletion from the author table fail. Book comes first in the list
    // below, so its removal has to be taken back when Author fails.
    ASSERT_TRUE((*raw)->exec("CREATE TRIGGER keepAuthors BEFORE DELETE ON " + authors +
                             " BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    on(other, [&] { EXPECT_FALSE(other.context->executeBatchDelete({u"Book"_qs, u"Author"_qs})); });
    on(store, [&] {
        EXPECT_EQ(fetchAll(*store.context, QStringLiteral("Book")).size(), 1u);
        EXPECT_EQ(fetchAll(*store.context, QStringLiteral("Author")).size(), 1u);
    });
    // The same call succeeds once the trigger is gone, and its result is the sum over both
    // entities: one book and one author.
    ASSERT_TRUE((*raw)->exec("DROP TRIGGER keepAuthors"));
    on(other, [&] {
        auto deleted = other.context->executeBatchDelete({u"Book"_qs, u"Author"_qs});
        ASSERT_TRUE(deleted);
        EXPECT_EQ(*deleted, 2);
    });
    on(store, [&] {
        EXPECT_TRUE(fetchAll(*store.context, QStringLiteral("Book")).empty());
        EXPECT_TRUE(fetchAll(*store.context, QStringLiteral("Author")).empty());
    });
}

TEST(StoreContext, FaultsAndRelationshipsLoadInBatches) {
    Store store = openStore();
    on(store, [&] {
        auto& context = *store.context;
        auto tag = insert(context, QStringLiteral("Tag"), QStringLiteral("T"));
        // The ids are padded to five digits so that their text order equals their numeric order,
        // and books[i] is the book numbered i. The even ones get the tag.
        for (int i = 0; i < 3000; ++i) {
            auto book = insertBook(context, QStringLiteral("B%1").arg(i, 5, 10, QLatin1Char('0')),
                                   QStringLiteral("t"));
            if (i % 2 == 0)
                book->addToMany(BookKeys::tags, tag);
        }
        ASSERT_TRUE(context.save());
    });
    Store other = store.sibling();
    on(other, [&] {
        FetchRequest request(QStringLiteral("Book"));
        request.returnsObjectsAsFaults = true;
        request.sortDescriptors = {SortDescriptor(QStringLiteral("id"))};
        auto books = *other.context->fetch(request);
        ASSERT_EQ(books.size(), 3000u);
        EXPECT_TRUE(books[0]->isFault());
        EXPECT_EQ(books[0]->value(BookKeys::id).toString(), QStringLiteral("B00000"));
        // One column is read for the whole batch, and the records stay faults: a sort over a large fetch
        // reads no more than the column it compares.
        EXPECT_TRUE(books[1]->isFault());
        // Index 2047 is the last record of the first batch of 2048 and index 2048 opens the
        // second. The fault checks further down depend on this boundary.
        EXPECT_EQ(books[2047]->value(BookKeys::id).toString(), QStringLiteral("B02047"));
        EXPECT_EQ(books[2048]->value(BookKeys::title).toString(), QStringLiteral("t"));
        // A to-one key is one more column.
        EXPECT_EQ(books[0]->toOne(BookKeys::series), nullptr);
        EXPECT_TRUE(books[0]->isFault());
        // Past a few columns the whole rows are read, for the batch.
        for (int attribute : {BookKeys::state, BookKeys::createdAt, BookKeys::rating, BookKeys::pages,
                              BookKeys::read, BookKeys::cover})
            books[0]->value(attribute);
        EXPECT_FALSE(books[0]->isFault());
        EXPECT_FALSE(books[1]->isFault());
        EXPECT_FALSE(books[2047]->isFault());
        // The second batch has had just its title column read, so its records are still faults.
        EXPECT_TRUE(books[2048]->isFault());
        EXPECT_EQ(books[1]->value(BookKeys::id).toString(), QStringLiteral("B00001"));
        int tagged = 0;
        for (const auto& book : books)
            tagged += int(book->toMany(BookKeys::tags).size());
        // Half of the 3000 books carry the tag.
        EXPECT_EQ(tagged, 1500);
        auto tag = books[0]->toMany(BookKeys::tags)[0];
        EXPECT_EQ(tag->count(TagKeys::books), 1500);

        FetchRequest prefetching(QStringLiteral("Book"));
        // The related tags are loaded along with the books, so the tag reached below is already
        // filled and not a fault. B00002 is even-numbered and therefore has one.
        prefetching.relationshipKeyPathsForPrefetching = {QStringLiteral("tags")};
        prefetching.predicate = Predicate::equal("id", QStringLiteral("B00002"));
        Store third = store.sibling();
        on(third, [&] {
            auto one = *third.context->fetch(prefetching);
            ASSERT_EQ(one.size(), 1u);
            ASSERT_EQ(one[0]->toMany(BookKeys::tags).size(), 1u);
            EXPECT_FALSE(one[0]->toMany(BookKeys::tags)[0]->isFault());
        });
    });
}

TEST(StoreContext, ResetDropsEverything) {
    Store store = openStore();
    on(store, [&] {
        auto& context = *store.context;
        insertBook(context, QStringLiteral("B1"), QStringLiteral("t"));
        ASSERT_TRUE(context.save());
        fetchAll(context, QStringLiteral("Book"));
        // Left unsaved on purpose: the reset must discard it together with the objects already
        // registered.
        insertBook(context, QStringLiteral("B2"), QStringLiteral("t"));
        context.reset();
        EXPECT_FALSE(context.hasChanges());
        EXPECT_EQ(context.registeredObjectCount(), 0u);
        // The reset touches memory alone, so the saved B1 can be fetched again and B2 is lost.
        EXPECT_EQ(fetchAll(context, QStringLiteral("Book")).size(), 1u);
    });
}

} // namespace
