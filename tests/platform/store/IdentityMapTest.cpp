// The identity map keeps an object only while something uses it, it holds unsaved changes or it is among the
// last few thousand fetched: what whole-library work read goes once the work lets go of it, and is read
// again when fetched.

#include "StoreTestModel.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;
using namespace storetest;

namespace {

FetchRequest byId(const QString& entity, const QString& id) {
    FetchRequest request(entity);
    request.predicate = Predicate::equal(QStringLiteral("id"), id);
    return request;
}

ManagedObjectPtr fetchOne(ManagedObjectContext& context, const QString& entity, const QString& id) {
    auto fetched = context.fetch(byId(entity, id));
    EXPECT_TRUE(fetched && fetched->size() == 1) << id.toStdString();
    return fetched && fetched->size() == 1 ? fetched->front() : nullptr;
}

ManagedObjectPtr insertAuthor(ManagedObjectContext& context, const QString& id) {
    auto author = context.insertNewObject(*context.entityDescription(QStringLiteral("Author")));
    author->setValue(AuthorKeys::id, id);
    author->setValue(AuthorKeys::surname, id);
    return author;
}

// Books B1..B3, B1 and B2 by author A1 (one author of two books, each holding the other once both
// relationships are read).
Store storeWithBooks() {
    Store store = openStore();
    on(store, [&] {
        auto author = insertAuthor(*store.context, u"A1"_qs);
        for (const QString& id : {u"B1"_qs, u"B2"_qs, u"B3"_qs}) {
            auto book = insertBook(*store.context, id, u"Title of "_qs + id);
            if (id != u"B3"_qs)
                book->addToMany(BookKeys::authors, author);
        }
        ASSERT_TRUE(store.context->save());
    });
    return store;
}

TEST(IdentityMap, AnUnchangedObjectNoLongerUsedGoesAndItsRecordIsReadAgain) {
    Store store = storeWithBooks();
    Store other = store.sibling();
    on(store, [&] {
        EXPECT_EQ(store.context->registeredObjectCount(), 0u); // what the save wrote went with its last use
        auto book = fetchOne(*store.context, u"Book"_qs, u"B1"_qs);
        ASSERT_TRUE(book);
        EXPECT_EQ(book->value(BookKeys::title).toString(), u"Title of B1"_qs);
        EXPECT_EQ(book->toMany(BookKeys::authors).size(), 1u);
        EXPECT_EQ(store.context->registeredObjectCount(), 2u); // the book and its author
        const std::weak_ptr<ManagedObject> used = book;
        book.reset();
        // The last objects fetched stay a while; once the context lets go of those, nothing holds it.
        EXPECT_FALSE(used.expired());
        store.context->releaseUnusedObjects();
        EXPECT_TRUE(used.expired());
        EXPECT_EQ(store.context->registeredObjectCount(), 0u);
    });
    on(other, [&] {
        fetchOne(*other.context, u"Book"_qs, u"B1"_qs)->setValue(BookKeys::title, u"Retitled"_qs);
        ASSERT_TRUE(other.context->save());
    });
    on(store, [&] {
        auto book = fetchOne(*store.context, u"Book"_qs, u"B1"_qs);
        ASSERT_TRUE(book);
        EXPECT_EQ(book->value(BookKeys::title).toString(), u"Retitled"_qs);
        ASSERT_EQ(book->toMany(BookKeys::authors).size(), 1u);
        EXPECT_EQ(book->toMany(BookKeys::authors).front()->value(AuthorKeys::id).toString(), u"A1"_qs);
    });
}

TEST(IdentityMap, AChangedInsertedOrDeletedObjectStaysUntilSaved) {
    Store store = storeWithBooks();
    on(store, [&] {
        ManagedObjectContext& context = *store.context;
        std::weak_ptr<ManagedObject> changed;
        std::weak_ptr<ManagedObject> deleted;
        {
            auto book = fetchOne(context, u"Book"_qs, u"B1"_qs);
            ASSERT_TRUE(book);
            book->setValue(BookKeys::title, u"Changed"_qs);
            changed = book;
            book = fetchOne(context, u"Book"_qs, u"B3"_qs);
            ASSERT_TRUE(book);
            context.deleteObject(book);
            deleted = book;
        }
        std::weak_ptr<ManagedObject> inserted = insertBook(context, u"B4"_qs, u"New"_qs);
        // Nothing but the unit of work holds them, even once the context lets go of what it alone holds.
        context.releaseUnusedObjects();
        EXPECT_FALSE(changed.expired());
        EXPECT_FALSE(inserted.expired());
        EXPECT_FALSE(deleted.expired());
        auto again = fetchOne(context, u"Book"_qs, u"B1"_qs);
        EXPECT_EQ(again, changed.lock());
        EXPECT_EQ(again->value(BookKeys::title).toString(), u"Changed"_qs);
        again.reset();
        ASSERT_TRUE(context.save());
        context.releaseUnusedObjects(); // the last fetched go as well
        EXPECT_TRUE(changed.expired());
        EXPECT_TRUE(inserted.expired());
        EXPECT_TRUE(deleted.expired());
        EXPECT_EQ(context.registeredObjectCount(), 0u);
    });
    Store other = store.sibling();
    on(other, [&] {
        EXPECT_EQ(fetchOne(*other.context, u"Book"_qs, u"B1"_qs)->value(BookKeys::title).toString(),
                  u"Changed"_qs);
        EXPECT_TRUE(fetchOne(*other.context, u"Book"_qs, u"B4"_qs));
        EXPECT_TRUE(other.context->fetch(byId(u"Book"_qs, u"B3"_qs))->empty());
    });
}

TEST(IdentityMap, EveryWayToARecordAnswersTheSameObjectWhileItIsUsed) {
    Store store = storeWithBooks();
    on(store, [&] {
        ManagedObjectContext& context = *store.context;
        auto book = fetchOne(context, u"Book"_qs, u"B1"_qs);
        ASSERT_TRUE(book);
        EXPECT_EQ(fetchOne(context, u"Book"_qs, u"B1"_qs), book);
        EXPECT_EQ(*context.existingObject(book->objectID()), book);
        auto author = fetchOne(context, u"Author"_qs, u"A1"_qs);
        ASSERT_TRUE(author);
        ASSERT_EQ(book->toMany(BookKeys::authors).size(), 1u);
        EXPECT_EQ(book->toMany(BookKeys::authors).front(), author);
        const auto& books = author->toMany(AuthorKeys::books);
        EXPECT_NE(std::find(books.begin(), books.end(), book), books.end());
        // Many objects read and let go meanwhile change nothing for the ones in use.
        for (int round = 0; round < 3; ++round) {
            auto all = context.fetch(FetchRequest(u"Book"_qs));
            ASSERT_TRUE(all);
            EXPECT_NE(std::find(all->begin(), all->end(), book), all->end());
        }
        context.releaseUnusedObjects();
        EXPECT_EQ(fetchOne(context, u"Book"_qs, u"B1"_qs), book);
        EXPECT_EQ(fetchOne(context, u"Author"_qs, u"A1"_qs), author);
    });
}

TEST(IdentityMap, ObjectsThatOnlyHoldEachOtherGoButWhatAnObjectInUseReachesStays) {
    Store store = storeWithBooks();
    on(store, [&] {
        ManagedObjectContext& context = *store.context;
        // B1 holds A1, which holds B1 and B2 (both relationships read): B2 is used through B1.
        auto book = fetchOne(context, u"Book"_qs, u"B1"_qs);
        ASSERT_TRUE(book);
        auto author = book->toMany(BookKeys::authors).front();
        ASSERT_EQ(author->toMany(AuthorKeys::books).size(), 2u);
        std::weak_ptr<ManagedObject> reached = author->toMany(AuthorKeys::books).back();
        ASSERT_EQ(reached.lock()->value(BookKeys::id).toString(), u"B2"_qs);
        reached.lock()->toMany(BookKeys::authors);
        author.reset();
        context.releaseUnusedObjects();
        ASSERT_FALSE(reached.expired());
        EXPECT_EQ(fetchOne(context, u"Book"_qs, u"B2"_qs), reached.lock());
        ASSERT_EQ(book->toMany(BookKeys::authors).size(), 1u);
        EXPECT_EQ(book->toMany(BookKeys::authors).front()->toMany(AuthorKeys::books).size(), 2u);
        // Let go, the three hold each other only: they go.
        std::weak_ptr<ManagedObject> held = book;
        book.reset();
        EXPECT_FALSE(held.expired());
        context.releaseUnusedObjects();
        EXPECT_TRUE(held.expired());
        EXPECT_TRUE(reached.expired());
        EXPECT_EQ(context.registeredObjectCount(), 0u);
    });
}

// Books B00000, B00001, ... (ids in the order of their numbers), saved.
void insertBooks(const Store& store, int books) {
    store.context->performAndWait([&] {
        for (int i = 0; i < books; ++i)
            insertBook(*store.context, u"B%1"_qs.arg(i, 5, 10, QLatin1Char('0')), u"Title"_qs);
        ASSERT_TRUE(store.context->save());
    });
}

// The books of a list's page (100 by id), their objects let go of as the list would.
std::vector<std::weak_ptr<ManagedObject>> fetchPage(ManagedObjectContext& context, int page) {
    FetchRequest request(u"Book"_qs);
    request.sortDescriptors = {SortDescriptor(u"id"_qs)};
    request.fetchOffset = page * 100;
    request.fetchLimit = 100;
    auto fetched = context.fetch(request);
    EXPECT_TRUE(fetched && fetched->size() == 100) << page;
    return fetched ? std::vector<std::weak_ptr<ManagedObject>>(fetched->begin(), fetched->end())
                   : std::vector<std::weak_ptr<ManagedObject>>();
}

bool allAlive(const std::vector<std::weak_ptr<ManagedObject>>& objects) {
    return !objects.empty() &&
           std::none_of(objects.begin(), objects.end(), [](const auto& object) { return object.expired(); });
}

bool noneAlive(const std::vector<std::weak_ptr<ManagedObject>>& objects) {
    return std::all_of(objects.begin(), objects.end(), [](const auto& object) { return object.expired(); });
}

TEST(IdentityMap, TheLastObjectsFetchedStayAWhileButNoMoreThanTheirBound) {
    Store store = openStore();
    constexpr int pages = int(ManagedObjectContext::recentObjects / 100) + 5;
    insertBooks(store, pages * 100);
    store.context->performAndWait([&] {
        ManagedObjectContext& context = *store.context;
        // Let go and fetched again (a list's page read again): the same objects, their values read once.
        const auto first = fetchPage(context, 0);
        EXPECT_TRUE(allAlive(first));
        EXPECT_EQ(context.fetch(byId(u"Book"_qs, u"B00000"_qs))->front(), first.front().lock());
        // An object answered again takes no second place: pages read again and again push none out.
        const auto second = fetchPage(context, 1);
        for (int round = 0; round < pages; ++round)
            fetchPage(context, 0);
        EXPECT_TRUE(allAlive(second));
        // A large answer (whole-library work) is not kept: its objects go with their last use.
        const size_t kept = context.registeredObjectCount();
        EXPECT_EQ(context.fetch(FetchRequest(u"Book"_qs))->size(), size_t(pages * 100));
        EXPECT_EQ(context.registeredObjectCount(), kept);
        // Every page read once: the first ones are no longer among the last fetched.
        for (int page = 2; page < pages; ++page)
            fetchPage(context, page);
        EXPECT_TRUE(noneAlive(first));
        EXPECT_TRUE(noneAlive(second));
        EXPECT_EQ(context.registeredObjectCount(), ManagedObjectContext::recentObjects);
    });
}

TEST(IdentityMap, AfterWorkOnManyRecordsTheLastFetchedStayOnlyWhenAnsweredAgain) {
    Store store = openStore();
    // As many books written as whole-library work does: the context gives back what it kept once the work
    // is over.
    insertBooks(store, 12000);
    std::vector<std::weak_ptr<ManagedObject>> once;
    std::vector<std::weak_ptr<ManagedObject>> again;
    store.context->performAndWait([&] {
        once = fetchPage(*store.context, 0);
        again = fetchPage(*store.context, 1);
        fetchPage(*store.context, 1);
    });
    const auto waitFor = [&](const std::vector<std::weak_ptr<ManagedObject>>& objects) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool gone = false;
        while (!gone && std::chrono::steady_clock::now() < deadline) {
            store.context->performAndWait([&] { gone = noneAlive(objects); });
            if (!gone)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return gone;
    };
    ASSERT_TRUE(waitFor(once));
    store.context->performAndWait([&] {
        EXPECT_TRUE(allAlive(again));
        EXPECT_EQ(store.context->registeredObjectCount(), 100u);
    });
    // Whole-library work once more, the page not read again meanwhile: it goes as well.
    store.context->performAndWait(
        [&] { ASSERT_EQ(store.context->fetch(FetchRequest(u"Book"_qs))->size(), 12000u); });
    EXPECT_TRUE(waitFor(again));
}

TEST(IdentityMap, ManyObjectsHoldingEachOtherGoOnceTheBlockThatReadThemEnds) {
    Store store = openStore();
    constexpr int books = int(ManagedObjectContext::releaseThreshold / 2) + 100;
    store.context->performAndWait([&] {
        for (int i = 0; i < books; ++i) {
            auto book = insertBook(*store.context, u"B%1"_qs.arg(i), u"Title"_qs);
            book->addToMany(BookKeys::authors, insertAuthor(*store.context, u"A%1"_qs.arg(i)));
        }
        ASSERT_TRUE(store.context->save());
    });
    EXPECT_EQ(store.context->registeredObjectCount(), 0u);
    // Every book with its author and the author's books: each book and its author hold each other.
    FetchRequest everyBook(u"Book"_qs);
    everyBook.relationshipKeyPathsForPrefetching = {u"authors.books"_qs};
    store.context->performAndWait([&] {
        auto all = store.context->fetch(everyBook);
        ASSERT_TRUE(all);
        EXPECT_EQ(all->size(), size_t(books));
        EXPECT_EQ(store.context->registeredObjectCount(), size_t(2 * books));
    });
    EXPECT_EQ(store.context->registeredObjectCount(), 0u);
    // A block that leaves few such objects behind keeps them until there are many.
    store.context->performAndWait([&] {
        auto book = fetchOne(*store.context, u"Book"_qs, u"B7"_qs);
        book->toMany(BookKeys::authors).front()->toMany(AuthorKeys::books);
    });
    EXPECT_EQ(store.context->registeredObjectCount(), 2u);
}

} // namespace
