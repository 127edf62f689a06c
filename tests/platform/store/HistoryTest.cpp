/*
 * Runs several store stacks on one SQLite file and checks that what one saves reaches objects
 * another already holds, without losing that one's unsaved edits. A test moves between stores in
 * blocks passed to on(), so the order of the blocks is the order of the writes, and objects kept
 * between blocks are declared outside them. A reader calls refreshAllObjects() before checking
 * what it held earlier. The other tests cover the encoding of history changes, remote change
 * notifications, files that are older or damaged, and the container's defaults.
 */
#include "StoreTestModel.h"

#include "platform/core/NotificationCenter.h"
#include "platform/store/HistoryToken.h"
#include "platform/store/PersistentContainer.h"
#include "platform/store/PersistentHistory.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreNotifications.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace platform;
using namespace storetest;
using namespace std::chrono_literals;

namespace {

// A failed fetch and an empty answer both give null, so a test can compare with nullptr to see
// that a record is gone. Callers that dereference the result directly rely on an earlier block
// having saved the record.
ManagedObjectPtr fetchOne(ManagedObjectContext& context, const QString& id) {
    FetchRequest request(QStringLiteral("Book"));
    request.predicate = Predicate::equal("id", id);
    auto fetched = context.fetch(request);
    if (!fetched || fetched->empty())
        return nullptr;
    return fetched->front();
}

TEST(StoreHistory, CachedRecordsFollowWhatOtherConnectionsSave) {
    Store store = openStore();
    Store other = store.sibling();
    // Declared outside the blocks so the object stays in use while the other store writes; the
    // last check compares its identity.
    ManagedObjectPtr cached;
    on(store, [&] {
        auto book = insertBook(*store.context, QStringLiteral("B1"), QStringLiteral("Before"));
        insertBook(*store.context, QStringLiteral("B2"), QStringLiteral("Other"));
        auto tag = store.context->insertNewObject(*store.context->entityDescription(QStringLiteral("Tag")));
        tag->setValue(TagKeys::id, QStringLiteral("T"));
        tag->setValue(TagKeys::name, QStringLiteral("T"));
        book->addToMany(BookKeys::tags, tag);
        ASSERT_TRUE(store.context->save());
        cached = fetchOne(*store.context, QStringLiteral("B1"));
        // Reading the relationship and the inverse count now gives the context values that the
        // other store's save will make stale. The tag was linked from the book's side only, yet it
        // must count 1 book.
        EXPECT_EQ(cached->toMany(BookKeys::tags).size(), 1u);
        EXPECT_EQ(cached->toMany(BookKeys::tags)[0]->count(TagKeys::books), 1);
    });
    on(other, [&] {
        auto book = fetchOne(*other.context, QStringLiteral("B1"));
        book->setValue(BookKeys::title, QStringLiteral("After"));
        // Only the book's side is touched, but the tag's count of books must fall from 1 to 0 for
        // the first store as well.
        book->removeFromMany(BookKeys::tags, book->toMany(BookKeys::tags)[0]);
        other.context->deleteObject(fetchOne(*other.context, QStringLiteral("B2")));
        ASSERT_TRUE(other.context->save());
    });
    on(store, [&] {
        store.context->refreshAllObjects();
        EXPECT_EQ(cached->value(BookKeys::title).toString(), QStringLiteral("After"));
        EXPECT_TRUE(cached->toMany(BookKeys::tags).empty());
        EXPECT_EQ(fetchOne(*store.context, QStringLiteral("B2")), nullptr);
        FetchRequest tags(QStringLiteral("Tag"));
        EXPECT_EQ((*store.context->fetch(tags))[0]->count(TagKeys::books), 0);
        // The identity is kept: the same object, read again.
        EXPECT_EQ(fetchOne(*store.context, QStringLiteral("B1")), cached);
    });
}

TEST(StoreHistory, ColumnsReadFromFaultsFollowWhatOtherConnectionsSave) {
    // A sort reads one column of faults and leaves them faults; what another connection saves afterwards
    // must replace that column too, and a record deleted meanwhile must read as gone.
    Store store = openStore();
    Store other = store.sibling();
    on(other, [&] {
        insertBook(*other.context, QStringLiteral("B1"), QStringLiteral("Before"));
        insertBook(*other.context, QStringLiteral("B2"), QStringLiteral("Second"));
        ASSERT_TRUE(other.context->save());
    });
    std::vector<ManagedObjectPtr> faults;
    on(store, [&] {
        FetchRequest request(QStringLiteral("Book"));
        request.returnsObjectsAsFaults = true;
        // Sorting by id puts B1 at index 0, the book retitled below, and B2 at index 1, the one
        // deleted.
        request.sortDescriptors = {SortDescriptor(QStringLiteral("id"))};
        faults = *store.context->fetch(request);
        ASSERT_EQ(faults.size(), 2u);
        EXPECT_EQ(faults[0]->value(BookKeys::title).toString(), QStringLiteral("Before"));
        EXPECT_TRUE(faults[1]->isFault());
    });
    on(other, [&] {
        fetchOne(*other.context, QStringLiteral("B1"))->setValue(BookKeys::title, QStringLiteral("After"));
        other.context->deleteObject(fetchOne(*other.context, QStringLiteral("B2")));
        ASSERT_TRUE(other.context->save());
    });
    on(store, [&] {
        store.context->refreshAllObjects();
        EXPECT_EQ(faults[0]->value(BookKeys::title).toString(), QStringLiteral("After"));
        // A deleted record gives an invalid value rather than a stale title, and its object no
        // longer belongs to a context.
        EXPECT_FALSE(faults[1]->value(BookKeys::title).isValid());
        EXPECT_EQ(faults[1]->managedObjectContext(), nullptr);
    });
}

TEST(StoreHistory, UnsavedChangesSurviveOtherWritersOfOtherProperties) {
    Store store = openStore();
    Store other = store.sibling();
    ManagedObjectPtr mine;
    on(store, [&] {
        insertBook(*store.context, QStringLiteral("B1"), QStringLiteral("Title"));
        ASSERT_TRUE(store.context->save());
        mine = fetchOne(*store.context, QStringLiteral("B1"));
        // Left unsaved on purpose: the context carries this change through the other store's save
        // and the refresh.
        mine->setValue(BookKeys::pages, qint64(42));
    });
    on(other, [&] {
        fetchOne(*other.context, QStringLiteral("B1"))->setValue(BookKeys::title, QStringLiteral("Theirs"));
        ASSERT_TRUE(other.context->save());
    });
    on(store, [&] {
        // The refresh has to merge by property: pages keeps the local 42, while title, unchanged
        // here, takes the other writer's value.
        store.context->refreshAllObjects();
        EXPECT_EQ(mine->value(BookKeys::pages).toLongLong(), 42);
        EXPECT_EQ(mine->value(BookKeys::title).toString(), QStringLiteral("Theirs"));
        // The save must succeed although another connection has written the same record since it
        // was read here.
        ASSERT_TRUE(store.context->save());
    });
    // A new store reads the record from the file, so this checks what was saved and not what the
    // first context holds in memory.
    Store third = store.sibling();
    on(third, [&] {
        auto book = fetchOne(*third.context, QStringLiteral("B1"));
        EXPECT_EQ(book->value(BookKeys::pages).toLongLong(), 42);
        EXPECT_EQ(book->value(BookKeys::title).toString(), QStringLiteral("Theirs"));
    });
}

TEST(StoreHistory, RemoteChangeNotificationsCarryANewTokenPerBurst) {
    Store app = openStore(true);
    Store writer = app.sibling();
    // Guards both vectors, as the handler may run on another thread than the test. They are
    // declared before the observation, so the registration ends before the objects its handler
    // refers to are destroyed.
    std::mutex mutex;
    std::vector<HistoryToken> tokens;
    std::vector<const void*> senders;
    auto observation = NotificationCenter::defaultCenter().addObserver(
        persistentStoreRemoteChangeNotification, app.coordinator.get(),
        [&](const Notification& notification) {
            std::lock_guard lock(mutex);
            tokens.push_back(notification.userInfo.value(historyTokenKey).value<HistoryToken>());
            senders.push_back(notification.object);
        });
    on(writer, [&] {
        insertBook(*writer.context, QStringLiteral("B1"), QStringLiteral("t"));
        ASSERT_TRUE(writer.context->save());
    });
    // Waiting for the first notification before saving again keeps the two saves from being
    // reported as one burst with a single token.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return !tokens.empty();
    }));
    on(app, [&] {
        insertBook(*app.context, QStringLiteral("B2"), QStringLiteral("t"));
        ASSERT_TRUE(app.context->save());
    });
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return tokens.size() >= 2;
    }));
    // Held to the end of the test, because a further notification could still append while the
    // vectors are read.
    std::lock_guard lock(mutex);
    EXPECT_EQ(senders.front(), app.coordinator.get());
    EXPECT_EQ(tokens[0].storeIdentifier, app.coordinator->storeIdentifier());
    // Tokens are ordered: the one that follows the later save must be greater, not merely
    // different.
    EXPECT_LT(tokens[0].value, tokens[1].value);
    EXPECT_FALSE(tokens[0] == tokens[1]);
}

TEST(StoreHistory, ConcurrentWritersOfDifferentRecordsLoseNothing) {
    Store first = openStore();
    Store second = first.sibling();
    auto write = [](const Store& store, const QString& prefix) {
        for (int i = 0; i < 40; ++i) {
            // Saves one record per block, so the two threads make 80 separate saves that compete
            // for the file instead of two large ones.
            on(store, [&] {
                insertBook(*store.context, prefix + QString::number(i), QStringLiteral("t"));
                ASSERT_TRUE(store.context->save());
            });
        }
    };
    // Each thread has a store of its own, and the prefixes A and B keep the ids apart: the writers
    // share the file but no record.
    std::thread a([&] { write(first, QStringLiteral("A")); });
    std::thread b([&] { write(second, QStringLiteral("B")); });
    a.join();
    b.join();
    Store reader = first.sibling();
    on(reader, [&] {
        FetchRequest request(QStringLiteral("Book"));
        // Two writers of 40 books each give 80; a lower count would mean a lost save.
        EXPECT_EQ(*reader.context->count(request), 80);
    });
}

TEST(StoreHistory, PrunedHistoryMakesContextsReadEverythingAgain) {
    Store store = openStore();
    Store other = store.sibling();
    ManagedObjectPtr cached;
    on(store, [&] {
        insertBook(*store.context, QStringLiteral("B1"), QStringLiteral("Before"));
        ASSERT_TRUE(store.context->save());
        cached = fetchOne(*store.context, QStringLiteral("B1"));
    });
    on(other, [&] {
        fetchOne(*other.context, QStringLiteral("B1"))->setValue(BookKeys::title, QStringLiteral("After"));
        ASSERT_TRUE(other.context->save());
        // This second save leaves a newer history row that says nothing of B1, so the row about
        // the new title can be pruned below.
        insertBook(*other.context, QStringLiteral("B2"), QStringLiteral("x"));
        ASSERT_TRUE(other.context->save());
    });
    auto raw = SqliteConnection::open(store.path);
    // Keeps only the newest row. If the three saves had tokens 1, 2 and 3, just 3 stays, which
    // tells of B2; the refresh must notice the gap and read B1 again rather than trust what is
    // left.
    ASSERT_TRUE((*raw)->exec("DELETE FROM Z_HISTORY WHERE token < (SELECT max(token) FROM Z_HISTORY)"));
    on(store, [&] {
        store.context->refreshAllObjects();
        EXPECT_EQ(cached->value(BookKeys::title).toString(), QStringLiteral("After"));
    });
}

TEST(StoreHistory, HistoryChangesEncodeAndRejectDamage) {
    // The keys are given out of order: 5, 1, 900000 must come back as 1, 5, 900000. The second
    // change has no keys, which must survive the round trip too.
    const std::vector<HistoryChange> changes = {
        {QStringLiteral("Book"), HistoryChange::updated, {5, 1, 900000}},
        {QStringLiteral("Tag"), HistoryChange::allDeleted, {}}};
    bool ok = false;
    auto decoded = PersistentHistory::decode(PersistentHistory::encode(changes), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].keys, (std::vector<qint64>{1, 5, 900000}));
    EXPECT_EQ(decoded[1].kind, HistoryChange::allDeleted);
    // ok is still true from the decoding above, so decode has to set it to false itself.
    PersistentHistory::decode(QByteArray("\x01\x7f", 2), &ok);
    EXPECT_FALSE(ok);
}

TEST(StoreFile, OlderFilesGainNewColumnsAndKeepTheirData) {
    const QString path = testsupport::makeTempDir() + QStringLiteral("/library.sqlite");
    {
        // The inner scope lets go of the first store before the same file is opened again.
        Store old = openStoreAt(path);
        on(old, [&] {
            insertBook(*old.context, QStringLiteral("B1"), QStringLiteral("Old"));
            ASSERT_TRUE(old.context->save());
        });
    }
    Store updated = openStoreAt(path, false, true);
    on(updated, [&] {
        auto book = fetchOne(*updated.context, QStringLiteral("B1"));
        ASSERT_TRUE(book);
        EXPECT_EQ(book->value(BookKeys::title).toString(), QStringLiteral("Old"));
        // Writing language on a row saved by the earlier open shows that the added column takes
        // values for old records, not only for new ones.
        book->setValue(QStringLiteral("language"), QStringLiteral("it"));
        ASSERT_TRUE(updated.context->save());
    });
}

TEST(StoreFile, AFileThatIsNoStoreFailsToOpen) {
    const QString path = testsupport::makeTempDir() + QStringLiteral("/library.sqlite");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file needs content: SQLite takes an empty file for a new database and would open it.
    file.write(QByteArray(4096, 'x'));
    file.close();
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(makeModel());
    auto added = coordinator->addPersistentStore(StoreDescription(path));
    ASSERT_FALSE(added);
    // SQLite takes it for a damaged database: it is named as such, and nothing is written to it.
    EXPECT_TRUE(added.error().is(StoreError::damaged));
    EXPECT_TRUE(added.error().message().contains(path)) << added.error().message().toStdString();
}

TEST(StoreFile, ContainerProposesTheNamedFileInTheGroupFolder) {
    PersistentContainer container(QStringLiteral("library"), makeModel());
    ASSERT_EQ(container.persistentStoreDescriptions().size(), 1u);
    EXPECT_TRUE(container.persistentStoreDescriptions()[0].url.endsWith(QStringLiteral("/library.sqlite")));
    std::optional<Error> error;
    int calls = 0;
    // The counter is checked as soon as loadPersistentStores returns, so the handler must have run
    // by then, once for the one description.
    container.loadPersistentStores([&](const StoreDescription&, std::optional<Error> failure) {
        ++calls;
        error = failure;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(error.has_value());
    EXPECT_EQ(container.viewContext()->queue(), DispatchQueue::main());
}

} // namespace
