/*
 * Checks a store service against real SQLite files: opening and marking them, fetching, deleting,
 * and refusing files that it must not touch. Tests that need a working library open one and reach
 * its context through onStore or by handing the service a completion, which await turns back into
 * a value. Tests of unsuitable or outdated files prepare the folder first and only then create the
 * service, comparing digests of the file where nothing may be written. The busy timeout, the group
 * container setting and the record of damaged files outlive a single call, so the order of steps
 * around them matters. The death tests at the end cover failures that end the process.
 */
#include "PersistenceTestSupport.h"

#include "kit/persistence/CDTag.h"
#include "kit/persistence/LibraryModel.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreError.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace shelvara;
using namespace persistencetest;
using platform::Predicate;

namespace {

// Saves one tag per name in a single save, with the name serving as the id too, so names in one
// list should differ. The ASSERT returns from the lambda only: after a failed save the calling
// test goes on, and its own expectations have to notice the missing rows.
void insertTags(const Library& library, const QStringList& names) {
    library.onStore([&](platform::ManagedObjectContext& context) {
        for (const QString& name : names) {
            // The cast is unchecked. It holds only because the description is looked up under
            // CDTag's own entity name, so the two must be changed together.
            auto tag = std::static_pointer_cast<CDTag>(
                context.insertNewObject(*context.entityDescription(CDTag::entityName)));
            tag->setId(name);
            tag->setName(name);
        }
        ASSERT_TRUE(context.save());
    });
}

using Objects = DataPersistorService::Objects;

TEST(DataPersistorService, OpensTheLibraryFileInTheGroupContainer) {
    Library library = Library::open();
    EXPECT_TRUE(QFileInfo::exists(library.folder + u"/library.sqlite"_qs));
    // Both calls must return the same context, not an equal one. Other tests rely on this when
    // they load objects through onStore and then hand the service this context to work on.
    EXPECT_EQ(library.service->privateManagedObjectContext(), library.service->privateManagedObjectContext());
    EXPECT_EQ(library.service->persistentContainer()->name(), u"library"_qs);
    // A save without changes writes nothing and succeeds.
    auto saved = await<bool>([&](auto done) { library.service->asyncSave(done); });
    // Two layers are checked: first that a result arrived without an error, then the bool inside
    // it. Reading the bool is valid only after the first check.
    ASSERT_TRUE(saved);
    EXPECT_TRUE(*saved);
}

// A library that its program lets go (on the main thread, as the program's end does) closes every connection,
// the change monitor's too, and the last of them to close copies the log into the file: the file alone,
// copied without its log, holds what was saved.
TEST(DataPersistorService, ALibraryLetGoLeavesEverythingInItsFile) {
    QString folder;
    {
        Library library = Library::open();
        // Copied out because the library is gone after the closing brace, while the path is still
        // needed.
        folder = library.folder;
        insertTags(library, {u"one"_qs, u"two"_qs});
        // Shows that there is a filled log to begin with; without this, its absence further down
        // would prove nothing. QFileInfo gives size 0 for a file that does not exist, so a missing
        // log fails here as well.
        ASSERT_GT(QFileInfo(folder + u"/library.sqlite-wal"_qs).size(), 0);
        // As at a program's end: nothing in the background holds the service any more, so that this
        // thread's hold is the last.
        ASSERT_TRUE(testsupport::settle());
    }
    // SQLite removes the log when the last connection closes cleanly. A log still present here
    // means that some connection was left open.
    EXPECT_FALSE(QFileInfo::exists(folder + u"/library.sqlite-wal"_qs));
    // The copy goes to a new folder because QFile::copy does not overwrite, and because no log may
    // lie beside it: SQLite would read such a log along with the file and hide rows missing from
    // the file itself.
    const QString copy = testsupport::makeTempDir() + u"/library.sqlite"_qs;
    ASSERT_TRUE(QFile::copy(folder + u"/library.sqlite"_qs, copy));
    auto connection = platform::SqliteConnection::openReadOnly(copy);
    ASSERT_TRUE(connection);
    auto statement = (*connection)->prepare("SELECT count(*) FROM CDTag");
    // A failed step counts as false through value_or, so the column is read only when there really
    // is a row.
    ASSERT_TRUE(statement && statement->step().value_or(false));
    EXPECT_EQ(statement->int64(0), 2);
}

TEST(DataPersistorService, FetchesApplyPredicatesSortsLimitAndSkip) {
    Library library = Library::open();
    insertTags(library, {u"c"_qs, u"a"_qs, u"b"_qs});
    auto context = library.service->privateManagedObjectContext();
    // Runs one fetch sorted by name and returns the names in the order received. The tags are
    // inserted as c, a, b, so a fetch that ignored the sort could not pass by returning them in
    // insertion order.
    auto names = [&](DataPersistorService::OptionalPredicates predicates, std::optional<int> limit,
                     std::optional<int> skip) {
        auto result = await<Objects>([&](auto done) {
            library.service->getAsyncObjects(
                CDTag::entityName,
                std::vector<platform::SortDescriptor>{platform::SortDescriptor(u"name"_qs)}, predicates,
                limit, skip, context, done);
        });
        QStringList out;
        for (const auto& object : *result)
            out << std::static_pointer_cast<CDTag>(object)->name();
        return out;
    };
    EXPECT_EQ(names(std::nullopt, std::nullopt, std::nullopt), (QStringList{"a", "b", "c"}));
    // An empty list of predicates filters nothing, just like no list.
    EXPECT_EQ(names(std::vector<Predicate>{}, std::nullopt, std::nullopt), (QStringList{"a", "b", "c"}));
    // A limit of 0 means no limit; it does not mean an empty result.
    EXPECT_EQ(names(std::nullopt, 0, std::nullopt), (QStringList{"a", "b", "c"}));
    // The skip applies before the limit: a, b, c without the first leaves b, c, and the limit of 2
    // keeps both. Limiting first would give a, b and then only b.
    EXPECT_EQ(names(std::nullopt, 2, 1), (QStringList{"b", "c"}));
    EXPECT_EQ(
        names(std::vector<Predicate>{Predicate::notEqual(u"name"_qs, u"b"_qs)}, std::nullopt, std::nullopt),
        (QStringList{"a", "c"}));
}

TEST(DataPersistorService, FetchesSeeSavedRecordsOnly) {
    Library library = Library::open();
    insertTags(library, {u"saved"_qs});
    // The unsaved tag and the fetch share one context, so this is the case where a pending insert
    // could most easily slip into the result. One row instead of two shows that fetches answer
    // from what is saved.
    library.onStore([&](platform::ManagedObjectContext& context) {
        auto tag = std::static_pointer_cast<CDTag>(
            context.insertNewObject(*context.entityDescription(CDTag::entityName)));
        tag->setId(u"unsaved"_qs);
        tag->setName(u"unsaved"_qs);
        auto rows = library.service->getSyncObjects<CDTag>(std::nullopt, std::nullopt, std::nullopt,
                                                           std::nullopt, context);
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 1u);
        EXPECT_EQ((*rows)[0]->name(), u"saved"_qs);
        // Drops the pending tag, so that the library is not let go with an unsaved insert in its
        // context.
        context.rollback();
    });
}

TEST(DataPersistorService, ObjectsOfAnotherEntityAreRejected) {
    Library library = Library::open();
    insertTags(library, {u"t"_qs});
    library.onStore([&](platform::ManagedObjectContext& context) {
        auto tag = (*library.service->getSyncObjects<CDTag>(std::nullopt, std::nullopt, std::nullopt,
                                                            std::nullopt, context))[0];
        // Asking for a stored id under the wrong type gives an error, not a wrongly cast pointer.
        // Under the right type the context returns the very object it already holds: comparing two
        // shared_ptrs compares addresses, not contents.
        auto asBook = library.service->getSyncObject<CDBook>(tag->objectID(), context);
        EXPECT_TRUE(asBook.error().is(DataPersistorServiceError::notCorrectManagedObjectType));
        auto asTag = library.service->getSyncObject<CDTag>(tag->objectID(), context);
        ASSERT_TRUE(asTag);
        EXPECT_EQ(*asTag, tag);
        // An entity without rows is a success, unlike an object of the wrong type.
        auto books = library.service->getSyncObjects<CDBook>(std::nullopt, std::nullopt, std::nullopt,
                                                             std::nullopt, context);
        ASSERT_TRUE(books);
        // The list version of the cast checks its elements too: a list holding one tag, cast to
        // books, fails as a whole instead of coming back empty.
        auto mismatched = DataPersistorService::cast<CDBook>(Objects{tag});
        EXPECT_TRUE(mismatched.error().is(DataPersistorServiceError::notCorrectManagedObjectType));
    });
}

TEST(DataPersistorService, DeleteAllEmptiesTheEntityAndResetsTheContext) {
    Library library = Library::open();
    insertTags(library, {u"a"_qs, u"b"_qs});
    auto context = library.service->privateManagedObjectContext();
    // Loads the tags into the context, so that the count of 0 after the deletion shows a reset and
    // not a context that was empty all along.
    library.onStore([&](platform::ManagedObjectContext& c) { c.fetch(CDTag::fetchRequest()); });
    auto deleted =
        await<bool>([&](auto done) { library.service->asyncDeleteAll({CDTag::entityName}, context, done); });
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(*deleted);
    // The count is read before the fetch, so that it describes the context as the deletion left
    // it.
    library.onStore([&](platform::ManagedObjectContext& c) {
        EXPECT_EQ(c.registeredObjectCount(), 0u);
        EXPECT_TRUE(c.fetch(CDTag::fetchRequest())->empty());
    });
    // An unknown entity name gives an error result. This differs from a success that holds false,
    // which the service reports when it is gone before the work runs.
    auto unknown =
        await<bool>([&](auto done) { library.service->asyncDeleteAll({u"Nope"_qs}, context, done); });
    EXPECT_FALSE(unknown);
}

TEST(DataPersistorService, WorkQueuedAfterTheServiceIsGoneReportsIt) {
    Library library = Library::open();
    // The test keeps its own hold on the context, so the queue and the work waiting on it outlive
    // the service.
    auto context = library.service->privateManagedObjectContext();
    // Hold the queue so that the work is still waiting when the service goes.
    std::promise<void> release;
    // A shared_future can be copied into the block, whereas a plain future can only be moved.
    auto released = release.get_future().share();
    context->perform([released] { released.wait(); });
    // The completions share ownership of the promises, because a std::promise cannot be copied
    // into them.
    std::shared_ptr<std::promise<platform::Result<Objects>>> fetched =
        std::make_shared<std::promise<platform::Result<Objects>>>();
    std::shared_ptr<std::promise<platform::Result<bool>>> deletedAll =
        std::make_shared<std::promise<platform::Result<bool>>>();
    std::shared_ptr<std::promise<void>> deletedOne = std::make_shared<std::promise<void>>();
    auto service = library.service;
    service->getAsyncObjects(CDTag::entityName, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                             context,
                             [fetched](platform::Result<Objects> result) { fetched->set_value(result); });
    service->asyncDeleteAll({CDTag::entityName}, context,
                            [deletedAll](platform::Result<bool> r) { deletedAll->set_value(r); });
    // This completion carries no result, so being called at all is the only thing to check. The
    // object may be null here because the service is gone before the work runs.
    service->asyncDelete(nullptr, context, [deletedOne] { deletedOne->set_value(); });
    // Everything that may hold the service is let go while the queue is still blocked, the local
    // hold last. One hold left over would keep the service alive, and the fetch would succeed
    // instead of reporting selfNotFound.
    library.books.reset();
    library.service.reset();
    library.tags.reset();
    library.series.reset();
    library.contacts.reset();
    library.authors.reset();
    library.categories.reset();
    library.progress.reset();
    service.reset();
    // Only now may the queue run. Released any earlier, the waiting work could still find the
    // service.
    release.set_value();
    auto fetchResult = fetched->get_future().get();
    // The three calls answer differently once the service is gone: the fetch gives an error,
    // deleting all gives a success that holds false, and the single deletion just calls its
    // completion.
    EXPECT_TRUE(fetchResult.error().is(DataPersistorServiceError::selfNotFound));
    auto deleteResult = deletedAll->get_future().get();
    ASSERT_TRUE(deleteResult);
    EXPECT_FALSE(*deleteResult);
    deletedOne->get_future().get();
}

TEST(DataPersistorService, RefusesWhatIsNoLibraryOfThisProgramAndLeavesItAsItWas) {
    // Each case follows one of two paths. Either the open itself refuses the file, or, for a
    // damaged book, the open succeeds and the damage shows only when the page is read. Both end by
    // comparing the file with its digest from before.
    for (const BadStoreFile& bad : badStoreFiles()) {
        SCOPED_TRACE(bad.label);
        if (bad.needsPermissions && ::geteuid() == 0)
            continue; // the superuser may write anything: the intents tests run these as another user
        const QString folder = useFreshGroupContainer();
        ASSERT_TRUE(QDir().mkpath(folder));
        bad.make(folder);
        const QString path = folder + u"/library.sqlite"_qs;
        // Taken after the bad file is made and before the service exists, so any difference later
        // comes from the service.
        const QByteArray before = fileDigest(path);

        auto service = std::make_shared<DataPersistorService>();
        // The result is kept and judged later, because a case may have taken permissions from the
        // folder. They are given back first, since the digest must be able to read the file and a
        // failed ASSERT would leave the folder locked.
        const platform::VoidResult opened = service->openStore();
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        if (bad.damagedBook) {
            // The open met no damaged page; the check of the whole file (which the application runs after a
            // program that writes the library ended uncleanly) names it, and so does reading every book; from
            // then on nothing is written to the file.
            ASSERT_TRUE(opened) << opened.error().message().toStdString();
            // isDamaged only tells what has been found so far: it is false before the check and
            // true after it, though the file is the same. checkWholeFile returns true for a sound
            // file, hence the expected false.
            EXPECT_FALSE(platform::StoreDamage::isDamaged(path));
            EXPECT_FALSE(platform::StoreDamage::checkWholeFile(path));
            EXPECT_TRUE(platform::StoreDamage::isDamaged(path));
            auto context = service->privateManagedObjectContext();
            context->performAndWait([&] {
                auto books = context->fetch(platform::FetchRequest(CDBook::entityName));
                ASSERT_FALSE(books);
                EXPECT_TRUE(books.error().is(platform::StoreError::damaged));
                EXPECT_TRUE(books.error().message().contains(folder))
                    << books.error().message().toStdString();
                // The new tag has nothing to do with the damaged book, and its save is refused all
                // the same: once damage is known, it blocks writing to the whole file, not just to
                // the affected rows.
                auto tag = std::static_pointer_cast<CDTag>(
                    context->insertNewObject(*context->entityDescription(CDTag::entityName)));
                tag->setId(u"new"_qs);
                auto saved = context->save();
                ASSERT_FALSE(saved);
                EXPECT_TRUE(saved.error().message().contains(QLatin1String(bad.reason)))
                    << saved.error().message().toStdString();
                // The refused save leaves the tag pending, so it is dropped here.
                context->rollback();
            });
            // The service goes before the digest is taken, so that whatever letting it go does to
            // the file is compared too.
            service.reset();
            EXPECT_EQ(fileDigest(path), before);
            continue;
        }
        // This must be an ASSERT, since the lines below read the error, which only a failed open
        // has.
        ASSERT_FALSE(opened);
        EXPECT_TRUE(opened.error().message().contains(QLatin1String(bad.reason)))
            << opened.error().message().toStdString();
        EXPECT_TRUE(opened.error().message().contains(folder)) << opened.error().message().toStdString();
        EXPECT_EQ(fileDigest(path), before);
    }
}

// The check of the whole file, which the application runs after a program that writes the library ended
// uncleanly, passes a sound library.
TEST(DataPersistorService, ASoundLibraryPassesTheWholeFileCheck) {
    Library library = Library::open();
    // Puts a real record into the library, so that the check has more than an empty file to pass.
    ASSERT_TRUE(await<bool>(
        [&](auto done) { library.books->insert(makeBook(u"9780441013593"_qs, u"Dune"_qs), true, done); }));
    const QString path = library.folder + u"/library.sqlite"_qs;
    EXPECT_TRUE(platform::StoreDamage::checkWholeFile(path));
    // A check that passes must not leave the path recorded as damaged.
    EXPECT_FALSE(platform::StoreDamage::isDamaged(path));
}

TEST(DataPersistorService, AStoreFromBeforeTheMarksOpensAndIsMarked) {
    const QString folder = useFreshGroupContainer();
    ASSERT_TRUE(QDir().mkpath(folder));
    makeUnmarkedStore(folder);
    // openCurrent is used because the store just made in the current group container has to be the
    // one that opens; the book found below confirms it.
    Library library = Library::openCurrent();
    auto books = await<QList<Book>>([&](auto done) { library.books->fetch(BookListRequest(), done); });
    ASSERT_TRUE(books);
    ASSERT_EQ(books->size(), 1);
    EXPECT_EQ(books->first().title, u"Dune"_qs);

    auto connection = platform::SqliteConnection::openReadOnly(folder + u"/library.sqlite"_qs);
    ASSERT_TRUE(connection);
    // Both numbers are read from the file over a separate connection, so they are known to be
    // stored and not merely held by the service. The casts give the two pairs one type, which the
    // initializer list needs, and match what int64 returns.
    for (const auto& [pragma, expected] :
         {std::pair{"PRAGMA application_id", qint64(LibraryModel::applicationId)},
          std::pair{"PRAGMA user_version", qint64(LibraryModel::version)}}) {
        auto statement = (*connection)->prepare(pragma);
        ASSERT_TRUE(statement && *statement->step());
        EXPECT_EQ(statement->int64(0), expected) << pragma;
    }
}

// A store that must be brought up to date while another program keeps writing to it is told as busy, not as a
// library that cannot be opened. Whichever program opens it next brings it up to date, one that only reads
// too; once it is current, a program that only reads opens it without the lock.
TEST(DataPersistorService, AnUpgradeThatWaitsTooLongForAWriterIsToldAsBusy) {
    const QString folder = useFreshGroupContainer();
    ASSERT_TRUE(QDir().mkpath(folder));
    makeUnmarkedStore(folder);
    const QString path = folder + u"/library.sqlite"_qs;
    const QByteArray before = fileDigest(path);
    // This connection plays the other program. It stays open to the end, so that it can take the
    // write lock a second time.
    auto writer = platform::SqliteConnection::open(path);
    ASSERT_TRUE(writer);
    auto lock = platform::SqliteTransaction::begin(**writer, platform::SqliteTransaction::Kind::write);
    ASSERT_TRUE(lock);
    // The timeout belongs to the whole process, not to one connection. At 0 the open gives up at
    // once instead of waiting for the lock, and it is raised again before any assertion, so that a
    // failing one cannot leave 0 behind for later tests.
    platform::SqliteConnection::setBusyTimeout(0);
    const platform::VoidResult opened =
        std::make_shared<DataPersistorService>(DataPersistorService::Access::readOnly)->openStore();
    platform::SqliteConnection::setBusyTimeout(20000);
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().is(DataPersistorServiceError::storeBusy));
    EXPECT_TRUE(
        opened.error().message().startsWith(u"another program is writing to the library; try again"_qs))
        << opened.error().message().toStdString();
    // The lock is released before the next open needs it. The digest then shows that the open that
    // was turned away changed nothing.
    lock->rollback();
    EXPECT_EQ(fileDigest(path), before);

    // Brought up to date by the next program that opens it, though it only reads; then readers need no lock.
    ASSERT_TRUE(std::make_shared<DataPersistorService>(DataPersistorService::Access::readOnly)->openStore());
    {
        // The inner scope closes this connection before the lock is taken again.
        auto marked = platform::SqliteConnection::openReadOnly(path);
        ASSERT_TRUE(marked);
        auto mark = (*marked)->prepare("PRAGMA application_id");
        ASSERT_TRUE(mark && *mark->step());
        EXPECT_EQ(mark->int64(0), qint64(LibraryModel::applicationId));
    }
    lock = platform::SqliteTransaction::begin(**writer, platform::SqliteTransaction::Kind::write);
    ASSERT_TRUE(lock);
    platform::SqliteConnection::setBusyTimeout(0);
    // The lock and the timeout of 0 are as in the first attempt, and only the mark in the file
    // differs, so success here shows that a current store is opened without waiting for the
    // writer.
    auto reader = std::make_shared<DataPersistorService>(DataPersistorService::Access::readOnly);
    EXPECT_TRUE(reader->openStore());
    platform::SqliteConnection::setBusyTimeout(20000);
    lock->rollback();
}

using DataPersistorServiceDeathTest = ::testing::Test;

// GoogleTest runs suites whose name ends in DeathTest before the others. The threadsafe style
// starts the test program anew for the child, which repeats the test from its first line and so
// makes its own temporary folder; the pattern therefore matches only the end of the path.
TEST_F(DataPersistorServiceDeathTest, AContainerThatCannotBeMadeEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString file = testsupport::makeTempDir() + u"/file"_qs;
    // A plain file stands where a folder is needed: nothing can be created at file/group, whatever
    // rights the user has.
    QFile(file).open(QIODevice::WriteOnly);
    // The variable is set inside the statement, so only the child sees it. persistentContainer
    // ends the process when the store is unusable, whereas openStore returns the failure to its
    // caller.
    EXPECT_EXIT(
        {
            qputenv("SHELVARA_GROUP_CONTAINER", (file + u"/group"_qs).toUtf8());
            auto service = std::make_shared<DataPersistorService>();
            service->persistentContainer();
        },
        testing::ExitedWithCode(1),
        "DataPersistorService: Shared file container could not be created\\. .*/file is not a folder");
}

TEST_F(DataPersistorServiceDeathTest, AStoreThatCannotBeOpenedEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString folder = testsupport::makeTempDir();
    QFile store(folder + u"/library.sqlite"_qs);
    store.open(QIODevice::WriteOnly);
    // 8192 bytes of x lack the header that every SQLite database begins with, so the file exists
    // and has content but cannot be read as a database.
    store.write(QByteArray(8192, 'x'));
    store.close();
    EXPECT_EXIT(
        {
            qputenv("SHELVARA_GROUP_CONTAINER", folder.toUtf8());
            auto service = std::make_shared<DataPersistorService>();
            service->persistentContainer();
        },
        testing::ExitedWithCode(1), "DataPersistorService: The library file .*library\\.sqlite is damaged");
}

} // namespace
