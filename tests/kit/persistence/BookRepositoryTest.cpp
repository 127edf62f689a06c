#include "PersistenceTestSupport.h"

#include "kit/persistence/BookDuplicatesStep.h"
#include "kit/persistence/BookIdentity.h"
#include "kit/persistence/BookIndex.h"
#include "kit/persistence/BookSearch.h"
#include "kit/persistence/CDContact.h"
#include "kit/persistence/CDProgress.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"
#include "kit/persistence/DarwinNotificationCenter.h"
#include "kit/persistence/LibraryModel.h"
#include "kit/persistence/NotificationCenterName.h"
#include "kit/persistence/UIColorValueTransformer.h"
#include "kit/persistence/WidgetCenter.h"
#include "platform/core/Clock.h"
#include "platform/core/TerminationSignals.h"
#include "platform/store/PersistentContainer.h"
#include "platform/store/PersistentHistory.h"
#include "platform/store/SqlQueryBuilder.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteTransaction.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreNotifications.h"
#include "platform/store/StoreWriteGate.h"
#include "platform/store/ValueTransformer.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QThread>
#include <csignal>
#include <future>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace shelvara;
using namespace persistencetest;
using platform::Predicate;
using platform::SortDescriptor;

namespace {

using Books = QList<Book>;

QStringList ids(const Books& books) {
    QStringList out;
    for (const Book& book : books)
        out << book.id;
    return out;
}

Books fetchBooks(Library& library, std::vector<BookListRequest::Books> which = {},
                 std::optional<int> limit = std::nullopt, std::optional<int> skip = std::nullopt) {
    auto result = await<Books>([&](auto done) {
        library.books->fetch(BookListRequest(std::move(which))
                                 .ordered(BookListRequest::Order::id)
                                 .page(limit, skip.value_or(0)),
                             done);
    });
    EXPECT_TRUE(result) << (result ? "" : result.error().description().toStdString());
    return result ? *result : Books{};
}

platform::Result<bool> write(Library& library, const Book& book) {
    return await<bool>([&](auto done) { library.books->insert(book, false, done); });
}

platform::Result<bool> update(Library& library, const Book& book) {
    return await<bool>([&](auto done) { library.books->update(book, done); });
}

std::optional<Book> storedBook(Library& library, const QString& id) {
    for (const Book& book : fetchBooks(library))
        if (book.id == id)
            return book;
    return std::nullopt;
}

int count(Library& library, const QString& entity, std::optional<Predicate> predicate = std::nullopt) {
    int result = 0;
    library.onStore([&](platform::ManagedObjectContext& context) {
        platform::FetchRequest request(entity);
        request.predicate = predicate;
        result = int(*context.count(request));
    });
    return result;
}

// Counts booksDidUpdate posts on a library's centre, and whether each came on the main thread.
struct PostCounter {
    explicit PostCounter(platform::NotificationCenter& center)
        : token(addObserver(center, NotificationCenterName::booksDidUpdate,
                            [this](const platform::Notification&) {
                                ++posts;
                                if (QThread::currentThread() != QCoreApplication::instance()->thread())
                                    offMain = true;
                            })) {}
    std::atomic<int> posts{0};
    std::atomic<bool> offMain{false};
    platform::NotificationCenter::Token token;
};

// A tag repository that fails for a tag named "fail", after writing the tags before it.
class FailingTagRepository : public LocalTagRepository {
public:
    explicit FailingTagRepository(std::shared_ptr<LocalTagRepository> inner) : m_inner(std::move(inner)) {}
    void fetch(Predicates p, SortDescriptors s, Filter f, Sort o, std::optional<int> l, std::optional<int> k,
               Completion<QList<Tag>> c) override {
        m_inner->fetch(p, s, f, o, l, k, c);
    }
    void insertAndGet(const QList<Tag>& tags, Completion<Records> c) override {
        m_inner->insertAndGet(tags, c);
    }
    platform::Result<Records> insertAndGet(const QList<Tag>& tags,
                                           platform::ManagedObjectContext& context) override {
        QList<Tag> before;
        for (const Tag& tag : tags) {
            if (tag.name() == u"fail"_qs) {
                m_inner->insertAndGet(before, context);
                return platform::fail(platform::Error::generic(u"tag failure"_qs));
            }
            before.append(tag);
        }
        return m_inner->insertAndGet(tags, context);
    }
    void insert(const QList<Tag>& tags, Completion<bool> c) override { m_inner->insert(tags, c); }
    void insert(const Tag& tag, Completion<bool> c) override { m_inner->insert(tag, c); }
    void update(const Tag& tag, Completion<bool> c) override { m_inner->update(tag, c); }
    void remove(const Tag& tag, Completion<bool> c) override { m_inner->remove(tag, c); }

private:
    std::shared_ptr<LocalTagRepository> m_inner;
};

void useFailingTags(Library& library) {
    library.books = CoreDataBookRepository::create(
        library.service, std::make_shared<FailingTagRepository>(library.tags), library.series,
        library.contacts, library.authors, library.categories, library.progress, nullptr, *library.center);
}

// --- Reading

TEST(BookRepositoryReading, SkipAndLimitCountWhatTheFilterLeaves) {
    Library library = Library::open();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(write(library, makeBook(u"B%1"_qs.arg(i), u"t"_qs)));
    const struct {
        std::optional<int> limit;
        std::optional<int> skip;
        QStringList expected;
    } cases[] = {
        {std::nullopt, 0, {"B0", "B1", "B2", "B3", "B4"}},
        {std::nullopt, 5, {}},
        {std::nullopt, 9, {}},
        {0, std::nullopt, {}},
        {9, std::nullopt, {"B0", "B1", "B2", "B3", "B4"}},
        {2, 1, {"B1", "B2"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(fetchBooks(library, {}, c.limit, c.skip)), c.expected);
    const auto odd = BookListRequest::Books::withIds({u"B1"_qs, u"B3"_qs});
    EXPECT_EQ(ids(fetchBooks(library, {odd}, 1, 1)), QStringList{u"B3"_qs});
    EXPECT_TRUE(fetchBooks(library, {BookListRequest::Books::none()}).isEmpty());
    // The sort rules order before the page is cut (titles in the reverse order of the ids).
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(update(library, makeBook(u"B%1"_qs.arg(i), u"t%1"_qs.arg(9 - i))));
    const QList<Sort> byTitle{Sort(SortType::byName, Sort::orderedAscending)};
    auto sorted = await<Books>([&](auto done) {
        library.books->fetch(
            BookListRequest(BookListRequest::Books::exceptWithId(u"B2"_qs)).sorted(byTitle).page(2), done);
    });
    EXPECT_EQ(ids(*sorted), (QStringList{u"B4"_qs, u"B3"_qs}));
    sorted = await<Books>(
        [&](auto done) { library.books->fetch(BookListRequest().sorted(byTitle).page(1, 3), done); });
    EXPECT_EQ(ids(*sorted), QStringList{u"B1"_qs});
}

TEST(BookRepositoryReading, DuplicateRecordsFoldIntoTheLatestUpdate) {
    Library writer = Library::open();
    // Copies saved as another program saves them: kept as they are until the store is opened next.
    writer.onStore([](platform::ManagedObjectContext& context) {
        const QDateTime base(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc());
        for (auto [title, updated] : std::vector<std::pair<QString, int>>{
                 {u"old"_qs, 0}, {u"newest"_qs, 20}, {u"middle"_qs, 10}, {u"tieA"_qs, 5}, {u"tieB"_qs, 5}}) {
            auto book = std::static_pointer_cast<CDBook>(
                context.insertNewObject(*context.entityDescription(CDBook::entityName)));
            book->setId(title.startsWith(u"tie"_qs) ? u"T"_qs : u"D"_qs);
            book->setTitle(title);
            book->setUpdatedAt(base.addSecs(updated));
            book->setCreatedAt(base);
        }
        auto other = std::static_pointer_cast<CDBook>(
            context.insertNewObject(*context.entityDescription(CDBook::entityName)));
        other->setId(u"Other"_qs);
        ASSERT_TRUE(context.save());
    });
    EXPECT_EQ(count(writer, CDBook::entityName), 6);
    Library library = Library::openCurrent();
    auto lite = await<QList<BookLite>>([&](auto done) {
        library.books->fetchLite(BookListRequest().ordered(BookListRequest::Order::title).page(3), done);
    });
    ASSERT_TRUE(lite);
    EXPECT_EQ(lite->size(), 3);
    const Books books = fetchBooks(library);
    ASSERT_EQ(ids(books), (QStringList{u"D"_qs, u"Other"_qs, u"T"_qs}));
    EXPECT_EQ(books[0].title, std::optional<QString>(u"newest"_qs));
    EXPECT_EQ(books[2].title, std::optional<QString>(u"tieB"_qs)); // equal times: the one stored later
    EXPECT_EQ(count(library, CDBook::entityName), 3);
}

// The open deletes a superseded copy as a save deletes a record: its links go with it, the records they led
// to stay, and the copy that stays keeps its own links.
TEST(BookRepositoryReading, AFoldedCopyLeavesNoLinkBehind) {
    Library writer = Library::open();
    writer.onStore([](platform::ManagedObjectContext& context) {
        const QDateTime base(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc());
        for (auto [title, updated] :
             std::vector<std::pair<QString, int>>{{u"old"_qs, 0}, {u"newest"_qs, 20}}) {
            auto tag = std::static_pointer_cast<CDTag>(
                context.insertNewObject(*context.entityDescription(CDTag::entityName)));
            tag->setId(u"tag-"_qs + title);
            tag->setName(title);
            auto book = std::static_pointer_cast<CDBook>(
                context.insertNewObject(*context.entityDescription(CDBook::entityName)));
            book->setId(u"D"_qs);
            book->setTitle(title);
            book->setUpdatedAt(base.addSecs(updated));
            book->setCreatedAt(base);
            book->addTagListObject(tag);
        }
        ASSERT_TRUE(context.save());
    });
    Library library = Library::openCurrent();
    EXPECT_EQ(count(library, CDBook::entityName), 1);
    EXPECT_EQ(count(library, CDTag::entityName), 2);
    // The book index stays current: the lists go on reading it.
    library.onStore([](platform::ManagedObjectContext& context) {
        EXPECT_EQ(context.derivedColumnsCurrent(BookIndex::setName).value_or(false), true);
    });
    for (auto [tagId, expected] :
         std::vector<std::pair<QString, QStringList>>{{u"tag-old"_qs, {}}, {u"tag-newest"_qs, {u"D"_qs}}}) {
        auto tagged = await<Books>([&](auto done) {
            library.books->fetch(BookListRequest(BookListRequest::Books::taggedWith(tagId)), done);
        });
        ASSERT_TRUE(tagged);
        EXPECT_EQ(ids(*tagged), expected) << tagId.toStdString();
    }
    const auto& links = LibraryModel::shared()->entity(CDBook::entityName)->relationship(CDBook::tagListKey);
    auto connection = platform::SqliteConnection::openReadOnly(library.folder + u"/library.sqlite"_qs);
    ASSERT_TRUE(connection);
    auto rows = (*connection)->prepare("SELECT count(*) FROM " + links.joinTable);
    ASSERT_TRUE(rows && *rows->step());
    EXPECT_EQ(rows->int64(0), 1);
}

// The one number a statement on the store file gives.
qint64 scalar(const QString& store, const QByteArray& sql) {
    auto connection = platform::SqliteConnection::openReadOnly(store);
    auto row = connection ? (*connection)->prepare(sql) : platform::Result<platform::SqliteStatement>();
    return row && row->step().value_or(false) ? row->int64(0) : -1;
}

void runOn(const QString& store, const QByteArray& sql) {
    auto connection = platform::SqliteConnection::open(store);
    ASSERT_TRUE(connection);
    const auto ran = (*connection)->exec(sql);
    ASSERT_TRUE(ran) << ran.error().description().toStdString();
}

// A newer copy of book D, inserted as a program that keeps neither the list of shared ids nor any history
// would insert it.
const QByteArray plainCopy =
    "INSERT INTO CDBook (\"id\", \"title\", \"createdAt\", \"updatedAt\") SELECT 'D', "
    "'newer copy', \"createdAt\", \"updatedAt\" + 60000 FROM CDBook WHERE \"id\" = 'D';";

// Whoever stored a copy of a book, the next open folds it, once: the store's list of shared ids tells it of
// the copies of programs that keep the list, and the books stored after the list's mark of those of any
// other; a store without the list is looked at whole. Books without an id are no copies of one another.
TEST(BookRepositoryReading, CopiesAnyProgramStoredAreFoldedOnceAtTheNextOpen) {
    struct Case {
        const char* label;
        std::function<void(Library&, const QString& store)> store;
        const char* title; // of D once folded
    };
    const std::vector<Case> cases = {
        {"saved by a program of this build",
         [](Library& library, const QString&) {
             library.onStore([](platform::ManagedObjectContext& context) {
                 auto copy = std::static_pointer_cast<CDBook>(
                     context.insertNewObject(*context.entityDescription(CDBook::entityName)));
                 copy->setId(u"D"_qs);
                 copy->setTitle(u"newer copy"_qs);
                 copy->setUpdatedAt(QDateTime(QDate(2024, 6, 1), QTime(12, 0), QTimeZone::utc()));
                 ASSERT_TRUE(context.save());
             });
         },
         "newer copy"},
        {"inserted by a program that keeps no list and logs no change",
         [](Library&, const QString& store) { runOn(store, plainCopy); }, "newer copy"},
        {"listed by an older build, which notes no mark",
         [](Library&, const QString& store) {
             runOn(store, plainCopy +
                              "INSERT OR IGNORE INTO Z_BOOKSAMEID VALUES ('D'); DELETE FROM Z_METADATA "
                              "WHERE key = 'CDBook.sameIdListedThrough';");
         },
         "newer copy"},
        {"in a store from before the list",
         [](Library&, const QString& store) {
             runOn(store, plainCopy + "DROP TRIGGER Z_BOOKSAMEID_changed; DROP TRIGGER Z_BOOKSAMEID_deleted; "
                                      "DROP TABLE Z_BOOKSAMEID; DELETE FROM Z_METADATA WHERE key LIKE "
                                      "'CDBook.sameId%';");
         },
         "newer copy"},
        {"none, though the list names an id",
         [](Library&, const QString& store) { runOn(store, "INSERT INTO Z_BOOKSAMEID VALUES ('Other');"); },
         "first"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        Library writer = Library::open();
        const QString store = writer.folder + u"/library.sqlite"_qs;
        writer.onStore([](platform::ManagedObjectContext& context) {
            const QDateTime base(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc());
            for (const QString& id : {u"D"_qs, u"Other"_qs, QString(), QString()}) {
                auto book = std::static_pointer_cast<CDBook>(
                    context.insertNewObject(*context.entityDescription(CDBook::entityName)));
                if (!id.isNull())
                    book->setId(id);
                book->setTitle(id == u"D"_qs ? u"first"_qs : u"another"_qs);
                book->setCreatedAt(base);
                book->setUpdatedAt(base);
            }
            ASSERT_TRUE(context.save());
        });
        test.store(writer, store);
        const qint64 history = scalar(store, "SELECT count(*) FROM Z_HISTORY");

        Library reader = Library::openCurrent();
        EXPECT_EQ(count(reader, CDBook::entityName), 4);
        const std::optional<Book> book = storedBook(reader, u"D"_qs);
        ASSERT_TRUE(book);
        EXPECT_EQ(book->title, std::optional<QString>(QString::fromUtf8(test.title)));
        EXPECT_EQ(scalar(store, "SELECT count(*) FROM Z_BOOKSAMEID WHERE id <> ''"), 0);
        // The fold was logged when there was one; opened again, the store is not written.
        const qint64 folded = scalar(store, "SELECT count(*) FROM Z_HISTORY");
        EXPECT_EQ(folded, history + (QByteArray(test.title) == "first" ? 0 : 1));
        Library again = Library::openCurrent();
        EXPECT_EQ(count(again, CDBook::entityName), 4);
        EXPECT_EQ(scalar(store, "SELECT count(*) FROM Z_HISTORY"), folded);
    }
}

// Whether books share an id is learnt without a pass over the books: SQLite's machine takes about as many
// steps for it on a library of 3,000 books as on one of 300. A store without the list is looked at whole,
// which the same count shows.
TEST(BookRepositoryReading, WhetherBooksShareAnIdIsLearntWithoutReadingEveryBook) {
    const auto steps = [](int books, bool withList) {
        Library library = Library::open();
        library.onStore([books](platform::ManagedObjectContext& context) {
            for (int i = 0; i < books; ++i) {
                auto book = std::static_pointer_cast<CDBook>(
                    context.insertNewObject(*context.entityDescription(CDBook::entityName)));
                book->setId(u"B"_qs + QString::number(i));
            }
            ASSERT_TRUE(context.save());
        });
        const QString store = library.folder + u"/library.sqlite"_qs;
        if (!withList)
            runOn(store, "DROP TABLE Z_BOOKSAMEID;");
        auto connection = platform::SqliteConnection::openReadOnly(store);
        EXPECT_TRUE(connection);
        qint64 counted = 0;
        sqlite3_progress_handler((*connection)->handle(), 1,
                                 [](void* steps) {
                                     ++*static_cast<qint64*>(steps);
                                     return 0;
                                 },
                                 &counted);
        auto transaction =
            platform::SqliteTransaction::begin(**connection, platform::SqliteTransaction::Kind::read);
        EXPECT_TRUE(transaction);
        const auto needed = BookDuplicatesStep(LibraryModel::shared()).isNeeded(**connection);
        EXPECT_TRUE(needed && !*needed);
        return counted;
    };
    EXPECT_LT(steps(3000, true), steps(300, true) + 100);
    EXPECT_GT(steps(3000, false), steps(300, false) + 2700);
}

TEST(BookRepositoryReading, TheIdentityPredicateMatchesAnyOfFiveIdentifiers) {
    EXPECT_EQ(
        bookIdentityPredicate(u"X"_qs).format(),
        u"id == \"X\" OR isbn10 == \"X\" OR isbn13 == \"X\" OR googleId == \"X\" OR goodreadsId == \"X\""_qs);
    Library library = Library::open();
    Book stored = makeBook(u"ID"_qs, u"Stored"_qs);
    stored.isbn13 = u"9781111111111"_qs;
    stored.googleId = u"G"_qs;
    ASSERT_TRUE(write(library, stored));
    Book byIsbn = makeBook(u"9781111111111"_qs, u"New title"_qs);
    ASSERT_TRUE(update(library, byIsbn));
    EXPECT_EQ(storedBook(library, u"ID"_qs)->title, std::optional<QString>(u"New title"_qs));
    Book reversed = makeBook(u"nope"_qs, u"x"_qs);
    reversed.isbn13 = u"ID"_qs; // its own isbn13 equals the stored id: not the same book
    EXPECT_TRUE(update(library, reversed).error().is(CoreDataBookRepositoryError::notFound));
}

TEST(BookRepositoryReading, IdentityLookUpsUseTheIdentifierIndexesWhereMostIdentifiersAreAbsent) {
    // Statistics of columns that are mostly absent promise no selective index; one OR over the five columns
    // was then answered by reading every book, for every look-up of every write.
    Library library = Library::open();
    Books books;
    for (int i = 0; i < 40; ++i)
        books.append(makeBook(u"B%1"_qs.arg(i), u"Title %1"_qs.arg(i)));
    ASSERT_TRUE(await<ImportResponse>([&](auto done) { library.books->insert(books, done); }));
    auto connection = platform::SqliteConnection::open(library.folder + u"/library.sqlite"_qs);
    ASSERT_TRUE(connection);
    ASSERT_TRUE((*connection)->exec("ANALYZE"));
    const auto expectNoScan = [&](const platform::SqlTerm& condition) {
        auto plan =
            (*connection)->prepare("EXPLAIN QUERY PLAN SELECT t0.Z_PK FROM CDBook t0 WHERE " + condition.sql);
        ASSERT_TRUE(plan);
        int steps = 0;
        while (*plan->step()) {
            ++steps;
            // The list of a batch's identifiers is walked itself; no book is read but by an index.
            const QString detail = plan->text(3);
            EXPECT_FALSE(detail.startsWith(u"SCAN"_qs) && !detail.startsWith(u"SCAN j VIRTUAL TABLE"_qs))
                << detail.toStdString();
        }
        EXPECT_GT(steps, 0);
    };
    expectNoScan(bookIdentityCondition(u"B7"_qs));
    // A bulk insert's batch: in a library of a few dozen books reading them all is as cheap as any plan;
    // statistics of a large one (with as many books per value) stand in for it.
    ASSERT_TRUE((*connection)
                    ->exec("UPDATE sqlite_stat1 SET stat = '100000' || CASE WHEN instr(stat, ' ') > 0 THEN "
                           "substr(stat, instr(stat, ' ')) ELSE '' END WHERE tbl = 'CDBook'; "
                           "ANALYZE sqlite_schema"));
    const auto batch = bookIdentitiesCondition(*LibraryModel::shared()->entity(CDBook::entityName),
                                               {u"B7"_qs, u"B39"_qs, u"nope"_qs});
    ASSERT_TRUE(batch);
    expectNoScan(*batch);
    connection->reset();
    // The look-up still finds the book by any identifier, after the statistics too.
    Book byId = makeBook(u"B7"_qs, u"Renamed"_qs);
    ASSERT_TRUE(update(library, byId));
    EXPECT_EQ(storedBook(library, u"B7"_qs)->title, std::optional<QString>(u"Renamed"_qs));
}

TEST(BookRepositoryReading, IdentityPredicatesUseTheIdentifierIndexesWhereMostIdentifiersAreAbsent) {
    // The fetches by identifier (a link to a book, a look-up of one book) and the catalogues' look-up of the
    // stored copies of what they found ask with these predicates; as one OR over the five columns SQLite
    // answered them by reading every book.
    Library library = Library::open();
    Books books;
    for (int i = 0; i < 40; ++i)
        books.append(makeBook(u"B%1"_qs.arg(i), u"Title %1"_qs.arg(i)));
    books[3].googleId = u"B7"_qs; // another book whose Google id is the identifier
    ASSERT_TRUE(await<ImportResponse>([&](auto done) { library.books->insert(books, done); }));
    auto connection = platform::SqliteConnection::open(library.folder + u"/library.sqlite"_qs);
    ASSERT_TRUE(connection);
    ASSERT_TRUE((*connection)->exec("ANALYZE"));
    const platform::EntityDescription& entity = *LibraryModel::shared()->entity(CDBook::entityName);
    const struct {
        const char* name;
        platform::Predicate predicate;
    } cases[] = {
        {"one identifier", bookIdentityPredicate(u"B7"_qs)},
        {"a list of one", bookIdentityPredicate(QStringList{u"B7"_qs})},
        {"a list", bookIdentityPredicate(QStringList{u"B7"_qs, u"B39"_qs, u"nope"_qs})},
    };
    for (const auto& c : cases) {
        platform::SqlQueryBuilder builder(*LibraryModel::shared());
        auto where = builder.where(entity, c.predicate);
        ASSERT_TRUE(where) << c.name;
        auto plan = (*connection)
                        ->prepare("EXPLAIN QUERY PLAN SELECT t0.Z_PK FROM CDBook t0 WHERE " + where->sql +
                                  " ORDER BY t0.Z_PK");
        ASSERT_TRUE(plan) << c.name;
        plan->bindAll(where->bindings);
        int steps = 0;
        while (*plan->step()) {
            ++steps;
            // Books are read under the aliases t0, t1, ...; json_each may be scanned (the list itself).
            const QString detail = plan->text(3);
            EXPECT_FALSE(detail.startsWith(u"SCAN t"_qs)) << c.name << ": " << detail.toStdString();
        }
        EXPECT_GT(steps, 0) << c.name;
    }
    connection->reset();
    // The books found are the same, after the statistics too: each book once, unsorted fetches in the order
    // the books were stored in, which a skip steps through.
    const auto fetched = [&](const QStringList& identifiers, std::optional<int> limit = std::nullopt,
                             int skip = 0) {
        auto result = await<Books>([&](auto done) {
            library.books->fetch(
                BookListRequest(BookListRequest::Books::identifiedBy(identifiers)).page(limit, skip), done);
        });
        EXPECT_TRUE(result);
        return result ? ids(*result) : QStringList{u"<error>"_qs};
    };
    EXPECT_EQ(fetched({u"B7"_qs}), (QStringList{u"B3"_qs, u"B7"_qs}));
    EXPECT_EQ(fetched({u"B7"_qs}, 1, 1), QStringList{u"B7"_qs});
    EXPECT_EQ(fetched(QStringList{u"B7"_qs, u"B3"_qs, u"B39"_qs}),
              (QStringList{u"B3"_qs, u"B7"_qs, u"B39"_qs}));
}

// --- Writing

TEST(BookRepositoryWriting, AnUpdateKeepsTheStoredIdentifierAndTheReadingRecords) {
    Library library = Library::open();
    Book book = makeBook(u"UUID-1"_qs, u"Title"_qs);
    ASSERT_TRUE(write(library, book));
    ASSERT_TRUE(await<bool>([&](auto done) {
        library.progress->upsert(Progress(u"P"_qs, u"UUID-1"_qs, platform::Clock::now(), 0, 10), done);
    }));
    // The catalogue brings a Goodreads identifier and an ISBN-13 later.
    book.goodreadsId = u"42"_qs;
    book.isbn13 = u"9780000000001"_qs;
    ASSERT_TRUE(update(library, book));
    ASSERT_TRUE(update(library, book)); // the same value again still finds its record
    const auto stored = storedBook(library, u"UUID-1"_qs);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->goodreadsId, std::optional<QString>(u"42"_qs));
    auto records = await<QList<Progress>>([&](auto done) { library.progress->fetch(u"UUID-1"_qs, done); });
    EXPECT_EQ(records->size(), 1);

    // A new record still follows the identity rule.
    Book fromGoodreads = makeBook(u"UUID-2"_qs, u"Other"_qs);
    fromGoodreads.goodreadsId = u"7"_qs;
    fromGoodreads.isbn10 = u"0000000002"_qs;
    ASSERT_TRUE(write(library, fromGoodreads));
    EXPECT_TRUE(storedBook(library, u"0000000002"_qs).has_value());
    // Written without a Goodreads identifier, the stored one is cleared.
    Book plain = makeBook(u"0000000002"_qs, u"Other"_qs);
    ASSERT_TRUE(update(library, plain));
    EXPECT_FALSE(storedBook(library, u"0000000002"_qs)->goodreadsId.has_value());
}

TEST(BookRepositoryWriting, RelationshipsFollowTheBookAndLegacyListsAreCleared) {
    Library library = Library::open();
    library.onStore([](platform::ManagedObjectContext& context) {
        auto book = std::static_pointer_cast<CDBook>(
            context.insertNewObject(*context.entityDescription(CDBook::entityName)));
        book->setId(u"B"_qs);
        book->setAuthorList(QStringList{u"Old Name"_qs});
        book->setCategories(QStringList{u"Old"_qs});
        ASSERT_TRUE(context.save());
    });
    Book book = makeBook(u"B"_qs, u"Title"_qs);
    book.tagList = {Tag(u"T1"_qs, u"one"_qs, 0), Tag(u"T2"_qs, u"two"_qs, 0)};
    book.authorList = {Author(u"A1"_qs, u"Mira"_qs, std::nullopt)};
    book.categoryList = {Category(u"C1"_qs, u"Poetry"_qs)};
    book.loaned = Contact(u"K"_qs, u"Anna"_qs, std::nullopt, 0);
    ASSERT_TRUE(update(library, book));
    library.onStore([](platform::ManagedObjectContext& context) {
        auto rows = *context.fetch(CDBook::fetchRequest());
        auto record = std::static_pointer_cast<CDBook>(rows[0]);
        EXPECT_FALSE(record->authorList().has_value());
        EXPECT_FALSE(record->categories().has_value());
        EXPECT_EQ(record->tagList().size(), 2u);
    });
    auto stored = storedBook(library, u"B"_qs);
    EXPECT_EQ(stored->authorList.size(), 1);
    EXPECT_EQ(stored->loaned->id(), u"K"_qs);
    // An empty tag list takes both tags off, on both sides; the tags stay stored.
    book.tagList.clear();
    book.loaned.reset();
    ASSERT_TRUE(update(library, book));
    stored = storedBook(library, u"B"_qs);
    EXPECT_TRUE(stored->tagList.isEmpty());
    EXPECT_FALSE(stored->loaned.has_value());
    EXPECT_EQ(count(library, CDTag::entityName), 2);
    EXPECT_EQ(count(library, CDTag::entityName, Predicate::isNotNull(u"bookList.id"_qs)), 0);
    // An author with a name and no surname does not take over a stored one with a surname.
    book.authorList = {Author(u"A2"_qs, u"Mira"_qs, u"Vale"_qs)};
    ASSERT_TRUE(update(library, book));
    EXPECT_EQ(count(library, CDWriter::entityName), 2);
}

TEST(BookRepositoryWriting, ABookThatLeavesItsSeriesIsLinkedToThePlaceholder) {
    Library library = Library::open();
    Book book = makeBook(u"B"_qs, u"Title"_qs);
    ASSERT_TRUE(write(library, book));
    EXPECT_EQ(count(library, CDSeries::entityName), 0); // never had one: no placeholder
    book.series = Series(u"S"_qs, u"Saga"_qs);
    ASSERT_TRUE(update(library, book));
    book.series.reset();
    ASSERT_TRUE(update(library, book));
    const auto onPlaceholder = Predicate::equal(u"series.id"_qs, u"NULL_SERIES"_qs);
    EXPECT_EQ(count(library, CDBook::entityName, onPlaceholder), 1);
    EXPECT_FALSE(storedBook(library, u"B"_qs)->series.has_value());
    ASSERT_TRUE(update(library, book)); // again: nothing changes
    EXPECT_EQ(count(library, CDSeries::entityName), 2);
    book.series = Series(u"S2"_qs, u"Other saga"_qs);
    ASSERT_TRUE(update(library, book));
    EXPECT_EQ(count(library, CDBook::entityName, onPlaceholder), 0);
    EXPECT_EQ(storedBook(library, u"B"_qs)->series->id(), u"S2"_qs);
}

TEST(BookRepositoryWriting, AFailedWriteLeavesNothingBehind) {
    Library library = Library::open();
    useFailingTags(library);
    Book stored = makeBook(u"S"_qs, u"Before"_qs);
    ASSERT_TRUE(write(library, stored));
    Book failing = makeBook(u"N"_qs, u"New"_qs);
    failing.tagList = {Tag(u"ok"_qs, u"ok"_qs, 0), Tag(u"bad"_qs, u"fail"_qs, 0)};
    EXPECT_FALSE(write(library, failing));
    stored.title = u"After"_qs;
    stored.tagList = failing.tagList;
    EXPECT_FALSE(update(library, stored));
    // A later successful save must not carry anything of the failed writes.
    ASSERT_TRUE(write(library, makeBook(u"Z"_qs, u"z"_qs)));
    EXPECT_EQ(ids(fetchBooks(library)), (QStringList{u"S"_qs, u"Z"_qs}));
    EXPECT_EQ(storedBook(library, u"S"_qs)->title, std::optional<QString>(u"Before"_qs));
    EXPECT_EQ(count(library, CDTag::entityName), 0);
}

TEST(BookRepositoryWriting, UpdatingSeveralBooksIsAllOrNothing) {
    Library library = Library::open();
    ASSERT_TRUE(write(library, makeBook(u"A"_qs, u"a"_qs)));
    ASSERT_TRUE(write(library, makeBook(u"C"_qs, u"c"_qs)));
    auto result = await<bool>([&](auto done) {
        library.books->update(
            Books{makeBook(u"A"_qs, u"a2"_qs), makeBook(u"missing"_qs, u"b"_qs), makeBook(u"C"_qs, u"c2"_qs)},
            done);
    });
    EXPECT_TRUE(result.error().is(CoreDataBookRepositoryError::notFound));
    ASSERT_TRUE(write(library, makeBook(u"D"_qs, u"d"_qs))); // a later save commits nothing of it
    EXPECT_EQ(storedBook(library, u"A"_qs)->title, std::optional<QString>(u"a"_qs));
    EXPECT_EQ(storedBook(library, u"C"_qs)->title, std::optional<QString>(u"c"_qs));
    auto empty = await<bool>([&](auto done) { library.books->update(Books{}, done); });
    ASSERT_TRUE(empty);
    EXPECT_TRUE(*empty);
}

TEST(BookRepositoryWriting, AddingToAListChangesOnlyTheStateOfAStoredBook) {
    Library library = Library::open();
    Book book = makeBook(u"B"_qs, u"Stored"_qs);
    book.state = BookState::wishlist;
    ASSERT_TRUE(write(library, book));
    Book other = makeBook(u"B"_qs, u"Another title"_qs);
    ASSERT_TRUE(await<bool>([&](auto done) { library.books->add(BookState::library, other, done); }));
    auto stored = storedBook(library, u"B"_qs);
    EXPECT_EQ(stored->title, std::optional<QString>(u"Stored"_qs));
    EXPECT_EQ(stored->state, BookState::library);
    // A new book takes the list it is added to, and now as creation time.
    Book fresh = makeBook(u"N"_qs, u"New"_qs);
    fresh.state = BookState::none;
    const QDateTime moment(QDate(2024, 5, 10), QTime(12, 0, 0, 250), QTimeZone::utc());
    {
        auto clock = platform::Clock::Scope::fixed(moment);
        ASSERT_TRUE(await<bool>([&](auto done) { library.books->add(BookState::wishlist, fresh, done); }));
    }
    stored = storedBook(library, u"N"_qs);
    EXPECT_EQ(stored->state, BookState::wishlist);
    EXPECT_EQ(stored->createdAt(), moment);
}

TEST(BookRepositoryWriting, BulkInsertCountsOnlyWhatIsStored) {
    Library library = Library::open();
    useFailingTags(library);
    Books books;
    for (int i = 0; i < 600; ++i) {
        Book book = makeBook(u"B%1"_qs.arg(i, 4, 10, QLatin1Char('0')), u"Title %1"_qs.arg(i));
        if (i == 300)
            book.tagList = {Tag(u"bad"_qs, u"fail"_qs, 0)};
        books.append(book);
    }
    auto response = await<ImportResponse>([&](auto done) { library.books->insert(books, done); });
    ASSERT_TRUE(response);
    EXPECT_EQ(response->total, 600);
    EXPECT_EQ(response->success, 599);
    EXPECT_EQ(response->failure, 1);
    EXPECT_EQ(count(library, CDBook::entityName), 599);
    // The same book twice without a save between them: one record, written twice.
    auto twice = await<ImportResponse>([&](auto done) {
        library.books->insert(Books{makeBook(u"X"_qs, u"x"_qs), makeBook(u"X"_qs, u"x"_qs)}, done);
    });
    EXPECT_EQ(twice->success, 2);
    EXPECT_EQ(count(library, CDBook::entityName, Predicate::equal(u"id"_qs, u"X"_qs)), 1);
    EXPECT_EQ(fetchBooks(library).size(), 600);
}

// A batch of the bulk insert asks for its books' stored records at once: each is found by any of the
// five identifiers, as a single book's look-up finds it, and a book whose own isbn13 is a stored id is not.
TEST(BookRepositoryWriting, BulkInsertFindsStoredBooksByAnyOfTheirIdentifiers) {
    Library library = Library::open();
    struct Case {
        QString storedId;
        std::function<void(Book&)> identify; // the stored book's other identifier, the imported id
        QString importedId;
    };
    const std::vector<Case> cases = {
        {u"S1"_qs, [](Book&) {}, u"S1"_qs},
        {u"S2"_qs, [](Book& b) { b.isbn10 = u"0000000002"_qs; }, u"0000000002"_qs},
        {u"S3"_qs, [](Book& b) { b.isbn13 = u"9780000000003"_qs; }, u"9780000000003"_qs},
        {u"S4"_qs, [](Book& b) { b.googleId = u"G4"_qs; }, u"G4"_qs},
        {u"S5"_qs, [](Book& b) { b.goodreadsId = u"R5"_qs; }, u"R5"_qs},
    };
    for (const Case& c : cases) {
        Book stored = makeBook(c.storedId, u"Stored"_qs);
        c.identify(stored);
        ASSERT_TRUE(write(library, stored)) << c.storedId.toStdString();
    }
    Books imported;
    for (const Case& c : cases)
        imported.append(makeBook(c.importedId, u"Imported"_qs));
    Book reversed = makeBook(u"new"_qs, u"New"_qs);
    reversed.isbn13 = u"S1"_qs;
    imported.append(reversed);
    auto response = await<ImportResponse>([&](auto done) { library.books->insert(imported, done); });
    ASSERT_TRUE(response);
    EXPECT_EQ(response->success, 6);
    EXPECT_EQ(count(library, CDBook::entityName), 6);
    for (const Case& c : cases)
        EXPECT_EQ(storedBook(library, c.storedId)->title, std::optional<QString>(u"Imported"_qs))
            << c.storedId.toStdString();
}

TEST(BookRepositoryWriting, ABulkInsertsBooksAreFoundBySearchAndCarriedIntoTheSearchTable) {
    Library library = Library::open();
    // Several batches: their saves log the new texts, carried into the search table once at the end.
    const int total = 2100;
    ASSERT_GT(total, 2 * CoreDataBookRepository::insertBatchSize);
    Books books;
    for (int i = 0; i < total; ++i)
        books.append(makeBook(u"B%1"_qs.arg(i), u"Bulk %1"_qs.arg(i)));
    auto response = await<ImportResponse>([&](auto done) { library.books->insert(books, done); });
    ASSERT_TRUE(response);
    ASSERT_EQ(response->success, total);
    const auto found = [&](const QString& text) {
        auto result = await<Books>(
            [&](auto done) { library.books->fetch(BookListRequest().filtered(std::nullopt, text), done); });
        return result ? result->size() : qsizetype(-1);
    };
    EXPECT_EQ(found(u"Bulk 17"_qs), 1 + 10 + 100) << "17, 170-179, 1700-1799";
    EXPECT_EQ(found(u"Bulk 2099"_qs), 1);
    auto connection = platform::SqliteConnection::openReadOnly(library.folder + u"/library.sqlite"_qs);
    ASSERT_TRUE(connection);
    auto logged = (*connection)->prepare("SELECT count(*) FROM Z_BOOKSEARCH_LOG");
    ASSERT_TRUE(logged && *logged->step());
    EXPECT_EQ(logged->int64(0), 0);
    auto indexed = (*connection)->prepare("SELECT count(*) FROM Z_BOOKSEARCH WHERE Z_BOOKSEARCH MATCH ?");
    ASSERT_TRUE(indexed);
    indexed->bind(1, QString(u'"' + BookSearch::searchForm(u"Bulk 20"_qs) + u'"'));
    ASSERT_TRUE(*indexed->step());
    EXPECT_EQ(indexed->int64(0), 1 + 10 + 100);
}

TEST(BookRepositoryWriting, ABulkInsertSavesAfterEvery256Books) {
    Library library = Library::open();
    auto connection = platform::SqliteConnection::openReadOnly(library.folder + u"/library.sqlite"_qs);
    ASSERT_TRUE(connection);
    auto last = (*connection)->prepare("SELECT coalesce(max(token), 0) FROM Z_HISTORY");
    ASSERT_TRUE(last && *last->step());
    const qint64 before = last->int64(0);
    last->reset();
    Books books;
    for (int i = 0; i < 600; ++i)
        books.append(makeBook(u"B%1"_qs.arg(i), u"Bulk %1"_qs.arg(i)));
    auto response = await<ImportResponse>([&](auto done) { library.books->insert(books, done); });
    ASSERT_TRUE(response);
    EXPECT_EQ(*response, (ImportResponse{600, 600, 0}));
    // Every save appends one history row naming the records it added: the books of each save, in order.
    auto saves = (*connection)->prepare("SELECT changes FROM Z_HISTORY WHERE token > ? ORDER BY token");
    ASSERT_TRUE(saves);
    saves->bind(1, before);
    std::vector<std::size_t> booksPerSave;
    while (*saves->step()) {
        bool ok = false;
        std::size_t added = 0;
        for (const platform::HistoryChange& change : platform::PersistentHistory::decode(saves->blob(0), &ok))
            if (change.entity == CDBook::entityName && change.kind == platform::HistoryChange::inserted)
                added += change.keys.size();
        ASSERT_TRUE(ok);
        if (added > 0)
            booksPerSave.push_back(added);
    }
    EXPECT_EQ(booksPerSave, (std::vector<std::size_t>{256, 256, 88}));
}

using BookRepositoryWritingDeathTest = ::testing::Test;

// A program asked to end stops its bulk insert between two batches: a batch under way is saved whole and the
// books after it count as failed. The request is heard once in a process's life, so the insert runs in a
// process of its own; another program's write holds the insert back at its first batch (or before it) while
// the request comes.
TEST_F(BookRepositoryWritingDeathTest, ABulkInsertAskedToEndStopsBetweenBatches) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Library library = Library::open();
            platform::TerminationSignals::quitOnTermination(*QCoreApplication::instance(), [] {});
            const QString file = library.folder + u"/library.sqlite"_qs;
            auto reader = platform::SqliteConnection::openReadOnly(file);
            auto writer = platform::SqliteConnection::open(file);
            if (!reader || !writer)
                ::_exit(2);
            auto held =
                platform::SqliteTransaction::begin(**writer, platform::SqliteTransaction::Kind::write);
            if (!held)
                ::_exit(2);
            constexpr qsizetype batch = CoreDataBookRepository::insertBatchSize;
            const qint64 total = batch * 4;
            Books books;
            for (qint64 i = 0; i < total; ++i)
                books.append(makeBook(u"B%1"_qs.arg(i), u"Bulk %1"_qs.arg(i)));
            auto done = std::make_shared<std::promise<ImportResponse>>();
            auto answer = done->get_future();
            library.books->insert(books, [done](platform::Result<ImportResponse> response) {
                done->set_value(response.value_or(ImportResponse{}));
            });
            ::raise(SIGTERM);
            held->rollback();
            if (answer.wait_for(testsupport::patience) != std::future_status::ready)
                ::_exit(3);
            const ImportResponse response = answer.get();
            auto count = (*reader)->prepare("SELECT count(*) FROM CDBook");
            const qint64 stored = count && count->step().value_or(false) ? count->int64(0) : -1;
            // Nothing, or the one batch that waited for the other program's write.
            const bool cut = stored == 0 || stored == batch;
            const bool counted =
                response.total == total && response.success == stored && response.failure == total - stored;
            std::fprintf(stderr, "stored %lld of %lld; response %lld stored, %lld failed\n", qint64(stored),
                         qint64(total), qint64(response.success), qint64(response.failure));
            ::_exit(cut && counted ? 0 : 1);
        },
        testing::ExitedWithCode(0), "stored [0-9]+ of");
}

TEST(BookRepositoryWriting, ABulkInsertFindsWritersByNameAcrossItsBatches) {
    Library library = Library::open();
    Book stored = makeBook(u"S"_qs, u"Stored"_qs);
    stored.authorList = {Author(u"A0"_qs, u"Mira"_qs, u"Vale"_qs)};
    ASSERT_TRUE(write(library, stored));
    // Every imported writer has a new id: each is found by its exact name and surname, whether stored
    // before the import or made by an earlier batch of it. An absent part matches only an absent part, and
    // an empty one is left to the store.
    const std::vector<Author> writers = {
        Author(u"x"_qs, u"Mira"_qs, u"Vale"_qs),  Author(u"x"_qs, u"Ann"_qs, u"Lee"_qs),
        Author(u"x"_qs, std::nullopt, u"Lee"_qs), Author(u"x"_qs, u"Ann"_qs, std::nullopt),
        Author(u"x"_qs, u""_qs, u"Lee"_qs),       Author(u"x"_qs, u"ann"_qs, u"Lee"_qs)};
    const int total = int(CoreDataBookRepository::insertBatchSize) * 2 + 30;
    Books books;
    for (int i = 0; i < total; ++i) {
        Book book = makeBook(u"B%1"_qs.arg(i), u"t"_qs);
        const Author& writer = writers[size_t(i) % writers.size()];
        book.authorList = {Author(u"W%1"_qs.arg(i), writer.name(), writer.surname())};
        books.append(book);
    }
    auto response = await<ImportResponse>([&](auto done) { library.books->insert(books, done); });
    ASSERT_TRUE(response);
    ASSERT_EQ(response->success, total);
    EXPECT_EQ(count(library, CDWriter::entityName), int(writers.size()));
    for (int i : {0, 1, 2, 3, 4, 5, total - 6, total - 5, total - 4, total - 3, total - 2, total - 1}) {
        const auto book = storedBook(library, u"B%1"_qs.arg(i));
        ASSERT_TRUE(book);
        ASSERT_EQ(book->authorList.size(), 1) << i;
        const Author& writer = writers[size_t(i) % writers.size()];
        EXPECT_EQ(book->authorList.front().surname(), writer.surname()) << i;
        EXPECT_EQ(book->authorList.front().name().value_or(QString()), writer.name().value_or(QString()))
            << i;
    }
    EXPECT_EQ(storedBook(library, u"S"_qs)->authorList.size(), 1);
}

TEST(BookRepositoryWriting, BooksOfAFailedBulkSaveCountAsFailedAndAreNotStoredLater) {
    Library library = Library::open();
    Books books;
    for (int i = 0; i < 10; ++i) {
        Book book = makeBook(u"B%1"_qs.arg(i), u"t"_qs);
        book.tagList = {Tag(u"T%1"_qs.arg(i), u"tag"_qs, QColor(Qt::red), 0)};
        books.append(book);
    }
    // Without its transformer the tag colour cannot be written, so the save fails.
    platform::ValueTransformer::setValueTransformer(nullptr, UIColorValueTransformer::name);
    auto response = await<ImportResponse>([&](auto done) { library.books->insert(books, done); });
    UIColorValueTransformer::registerTransformer();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->total, 10);
    EXPECT_EQ(response->success, 0);
    EXPECT_EQ(response->failure, 10);
    ASSERT_TRUE(write(library, makeBook(u"Later"_qs, u"t"_qs)));
    EXPECT_EQ(ids(fetchBooks(library)), QStringList{u"Later"_qs});
    EXPECT_EQ(count(library, CDTag::entityName), 0);
}

// Another program's write lock, held from a connection of its own while a write of the library waits for
// it; let go once the store gave up waiting (the write goes on then, as it would if the other program let
// go just after the wait). The connections opened while it lives wait 300 ms for the lock.
class LockHeldPastTheWait {
public:
    LockHeldPastTheWait() { platform::SqliteConnection::setBusyTimeout(300); }
    ~LockHeldPastTheWait() {
        m_held.rollback();
        platform::SqliteConnection::setBusyTimeout(20000);
    }
    ::testing::AssertionResult take(const Library& library) {
        auto connection = platform::SqliteConnection::open(library.folder + u"/library.sqlite"_qs);
        if (!connection)
            return ::testing::AssertionFailure() << connection.error().description().toStdString();
        m_connection = std::move(*connection);
        auto held =
            platform::SqliteTransaction::begin(*m_connection, platform::SqliteTransaction::Kind::write);
        if (!held)
            return ::testing::AssertionFailure() << held.error().description().toStdString();
        m_held = std::move(*held);
        m_refusals = platform::SqliteConnection::busyFailureCount();
        return ::testing::AssertionSuccess();
    }
    // Runs the write on a thread of its own, lets the lock go once the store refused it to the write, and
    // answers what the write answered.
    template <class T> T during(const std::function<T()>& write) {
        auto answer = std::async(std::launch::async, write);
        EXPECT_TRUE(testsupport::waitUntil(
            [&] { return platform::SqliteConnection::busyFailureCount() > m_refusals; }));
        m_held.rollback();
        return answer.get();
    }

private:
    std::unique_ptr<platform::SqliteConnection> m_connection;
    platform::SqliteTransaction m_held;
    int m_refusals = 0;
};

// The last transaction the file holds: every save appends one to the history.
qint64 lastTransaction(const Library& library) {
    auto connection = platform::SqliteConnection::openReadOnly(library.folder + u"/library.sqlite"_qs);
    if (!connection)
        return -1;
    auto last = (*connection)->prepare("SELECT coalesce(max(token), 0) FROM Z_HISTORY");
    return last && last->step().value_or(false) ? last->int64(0) : -1;
}

// Every write that looks its records up and writes them holding the store's write lock writes nothing when
// it cannot have the lock: what it looked up without the lock may be stale by the time it could write (two
// imports would each store the same books). It answers the store's reason.
TEST(BookRepositoryWriting, AWriteRefusedTheLockWritesNothing) {
    using Write = std::function<platform::VoidResult(Library&)>;
    const auto answered = [](const auto& result) -> platform::VoidResult {
        if (!result)
            return platform::fail(result.error());
        return {};
    };
    const auto byId = [] { return BookListRequest({BookListRequest::Books::identifiedBy({u"B"_qs})}); };
    Book withPages = makeBook(u"B"_qs, u"t"_qs);
    withPages.pageCount = 300;
    const struct {
        const char* label;
        Write write;
    } cases[] = {
        {"adding to a list",
         [&](Library& library) {
             return answered(await<bool>([&](auto done) {
                 library.books->add(BookState::wishlist, makeBook(u"B"_qs, u"t"_qs), done);
             }));
         }},
        {"inserting a book",
         [&](Library& library) { return answered(write(library, makeBook(u"N"_qs, u"New"_qs))); }},
        {"updating a book",
         [&](Library& library) { return answered(update(library, makeBook(u"B"_qs, u"x"_qs))); }},
        {"changing the books a request selects",
         [&](Library& library) {
             return answered(await<LocalBookRepository::ChangedBooks>([&](auto done) {
                 library.books->modify(
                     byId(),
                     [](Book& book) -> platform::Result<bool> {
                         book.title = u"Changed"_qs;
                         return true;
                     },
                     done);
             }));
         }},
        {"recording a page",
         [&](Library& library) {
             LocalBookRepository::PageReading reading;
             reading.page = 12;
             reading.now = platform::Clock::now();
             return answered(await<LocalBookRepository::RecordedPage>([&](auto done) {
                 library.books->recordPage(
                     byId(), reading, [](Book&) -> platform::Result<bool> { return false; }, done);
             }));
         }},
        {"finishing a book",
         [&](Library& library) {
             return answered(
                 await<Book>([&](auto done) { library.books->set(withPages, ReadStatus::read, done); }));
         }},
        {"removing a book",
         [&](Library& library) {
             return answered(
                 await<bool>([&](auto done) { library.books->remove(makeBook(u"B"_qs, u"t"_qs), done); }));
         }},
        {"recording the day's progress",
         [&](Library& library) {
             return answered(await<bool>([&](auto done) {
                 library.progress->upsert(Progress(u"P2"_qs, u"B"_qs, platform::Clock::now(), 0, 20), done);
             }));
         }},
        {"storing found covers",
         [&](Library& library) {
             return answered(await<int>([&](auto done) {
                 library.books->storeFoundCovers({{u"B"_qs, u"https://covers.example/b.jpg"_qs, u"vol"_qs}},
                                                 done);
             }));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LockHeldPastTheWait lock;
        Library library = Library::open();
        ASSERT_TRUE(write(library, withPages));
        const qint64 before = lastTransaction(library);
        ASSERT_TRUE(lock.take(library));
        const platform::VoidResult written =
            lock.during<platform::VoidResult>([&] { return c.write(library); });
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.error().is(platform::StoreError::busy))
            << written.error().message().toStdString();
        EXPECT_EQ(written.error().message(), platform::SqliteConnection::busyMessage());
        EXPECT_EQ(lastTransaction(library), before);
    }
}

// A batch of a bulk insert that cannot have the lock stores nothing, and its books count as failed with the
// store's reason; the next batch waits for the lock again. Stored later, the batch's books are stored once.
TEST(BookRepositoryWriting, ABulkInsertBatchRefusedTheLockCountsItsBooksAsFailedWithTheReason) {
    LockHeldPastTheWait lock;
    Library library = Library::open();
    constexpr qsizetype batch = CoreDataBookRepository::insertBatchSize;
    Books books;
    for (qsizetype i = 0; i < batch + 40; ++i) {
        Book book = makeBook(u"B%1"_qs.arg(i), u"Bulk %1"_qs.arg(i));
        book.authorList = {Author(u"W%1"_qs.arg(i), u"Mira"_qs, u"Vale"_qs)};
        books.append(book);
    }
    EXPECT_TRUE(fetchBooks(library).isEmpty()); // nothing of the open left to write
    ASSERT_TRUE(lock.take(library));
    auto response = lock.during<platform::Result<ImportResponse>>(
        [&] { return await<ImportResponse>([&](auto done) { library.books->insert(books, done); }); });
    ASSERT_TRUE(response);
    EXPECT_EQ(*response, (ImportResponse{batch + 40,
                                         40,
                                         batch,
                                         {u"256 of the books were not imported: %1."_qs.arg(
                                             platform::SqliteConnection::busyMessage())}}));
    EXPECT_EQ(count(library, CDBook::entityName), 40);
    EXPECT_FALSE(storedBook(library, u"B0"_qs));
    EXPECT_TRUE(storedBook(library, u"B%1"_qs.arg(batch)));
    auto again = await<ImportResponse>([&](auto done) { library.books->insert(books, done); });
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, (ImportResponse{batch + 40, batch + 40, 0}));
    EXPECT_EQ(count(library, CDBook::entityName), batch + 40);
    EXPECT_EQ(count(library, CDWriter::entityName), 1);
}

TEST(BookRepositoryWriting, AnImportNeverTakesAwayWhatTheStoredBookHas) {
    Library library = Library::open();
    Book stored = makeBook(u"B"_qs, u"Title"_qs);
    stored.quoteList = {u"first quote"_qs};
    stored.loaned = Contact(u"K"_qs, u"Anna"_qs, std::nullopt, 0);
    stored.loanedDate = platform::Clock::now();
    stored.tagList = {Tag(u"T"_qs, u"tag"_qs, 0)};
    stored.authorList = {Author(u"A"_qs, u"Mira"_qs, u"Vale"_qs)};
    stored.categoryList = {Category(u"C"_qs, u"Poetry"_qs)};
    stored.series = Series(u"S"_qs, u"Saga"_qs);
    stored.personalComment = u"mine"_qs;
    stored.goodreadsId = u"99"_qs;
    ASSERT_TRUE(write(library, stored));
    ASSERT_TRUE(await<bool>([&](auto done) {
        library.progress->upsert(Progress(u"P"_qs, u"B"_qs, platform::Clock::now(), 0, 50), done);
    }));
    Book imported = makeBook(u"B"_qs, u"Imported title"_qs);
    imported.quoteList = {u"second quote"_qs};
    imported.readStatus = ReadStatus::read;
    auto response = await<ImportResponse>([&](auto done) { library.books->insert(Books{imported}, done); });
    EXPECT_EQ(response->success, 1);
    const auto book = storedBook(library, u"B"_qs);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->title, std::optional<QString>(u"Imported title"_qs));
    EXPECT_EQ(book->readStatus, ReadStatus::read);
    EXPECT_EQ(book->quoteList, (QList<QString>{u"first quote"_qs, u"second quote"_qs}));
    ASSERT_TRUE(book->loaned);
    EXPECT_EQ(book->loaned->id(), u"K"_qs);
    EXPECT_TRUE(book->loanedDate.has_value());
    EXPECT_EQ(book->tagList.size(), 1);
    EXPECT_EQ(book->authorList.size(), 1);
    EXPECT_EQ(book->categoryList.size(), 1);
    EXPECT_EQ(book->series->id(), u"S"_qs);
    EXPECT_EQ(book->personalComment, std::optional<QString>(u"mine"_qs));
    EXPECT_EQ(book->goodreadsId, std::optional<QString>(u"99"_qs));
    EXPECT_EQ(book->createdAt(), stored.createdAt());
    EXPECT_EQ(count(library, CDProgress::entityName, Predicate::equal(u"bookId"_qs, u"B"_qs)), 1);
}

// --- Reading status, progress and removal

TEST(BookRepositoryStatus, ReadingDatesFollowTheStatus) {
    Library library = Library::open();
    Book book = makeBook(u"B"_qs, u"t"_qs);
    const QDateTime now(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc());
    auto clock = platform::Clock::Scope::fixed(now);
    const QDateTime start = now.addDays(-5);
    const QDateTime end = now.addDays(-1);
    book.startReadingDate = start;
    book.endReadingDate = end;
    auto toRead = await<Book>([&](auto done) { library.books->set(book, ReadStatus::toRead, done); });
    EXPECT_EQ(toRead->readStatus, ReadStatus::toRead);
    EXPECT_EQ(toRead->startReadingDate, std::optional<QDateTime>(start));
    EXPECT_EQ(toRead->endReadingDate, std::optional<QDateTime>(end));
    Book fresh = makeBook(u"F"_qs, u"t"_qs);
    auto reading = await<Book>([&](auto done) { library.books->set(fresh, ReadStatus::reading, done); });
    EXPECT_EQ(reading->startReadingDate, std::optional<QDateTime>(now));
    EXPECT_FALSE(reading->endReadingDate.has_value());
    auto read = await<Book>([&](auto done) { library.books->set(fresh, ReadStatus::read, done); });
    EXPECT_EQ(read->endReadingDate, std::optional<QDateTime>(now));
    EXPECT_EQ(count(library, CDProgress::entityName), 0); // no page count: no reading record

    // A book finished long ago without a start date (as a Goodreads export gives it): its start is not
    // today, after its finish, but the finish date itself.
    Book finished = makeBook(u"G"_qs, u"t"_qs);
    finished.readStatus = ReadStatus::read;
    finished.endReadingDate = end;
    for (ReadStatus status : {ReadStatus::read, ReadStatus::reading}) {
        auto kept = await<Book>([&](auto done) { library.books->set(finished, status, done); });
        EXPECT_EQ(kept->startReadingDate, std::optional<QDateTime>(end));
        EXPECT_EQ(kept->endReadingDate, std::optional<QDateTime>(end));
    }

    auto pair = await<std::pair<Book, std::optional<Progress>>>([&](auto done) {
        library.books->set(fresh, Progress(u"o"_qs, u"F"_qs, QDateTime(), 0, 80),
                           Progress(u"n"_qs, u"F"_qs, QDateTime(), 0, 95), ReadStatus::reading, done);
    });
    EXPECT_EQ(pair->second->endReadPages(), 80);
    fresh.pageCount = 300;
    pair = await<std::pair<Book, std::optional<Progress>>>([&](auto done) {
        library.books->set(fresh, std::nullopt, Progress(u"n"_qs, u"F"_qs, QDateTime(), 0, 95),
                           ReadStatus::read, done);
    });
    EXPECT_EQ(pair->second->endReadPages(), 300);
    pair = await<std::pair<Book, std::optional<Progress>>>(
        [&](auto done) { library.books->set(fresh, std::nullopt, std::nullopt, ReadStatus::read, done); });
    EXPECT_FALSE(pair->second.has_value());
}

TEST(BookRepositoryStatus, FinishingABookRecordsTheLastPages) {
    // Shortly after midnight in the user's zone, which is still the day before in UTC.
    const QTimeZone tokyo("Asia/Tokyo");
    const QDateTime now(QDate(2024, 5, 10), QTime(0, 30), tokyo);
    auto clock = platform::Clock::Scope::fixed(now, tokyo);
    const struct {
        const char* name;
        std::optional<QDateTime> latest;
        QString expected;
    } cases[] = {
        {"record of today", now.addSecs(-20 * 60), u"P:40-300"_qs},
        {"record of late yesterday, the same day in UTC", now.addSecs(-40 * 60), u"new:120-300"_qs},
        {"record of an earlier day", now.addDays(-3), u"new:120-300"_qs},
        {"no record", std::nullopt, u"new:0-300"_qs},
    };
    for (const auto& c : cases) {
        Library library = Library::open();
        if (c.latest) {
            ASSERT_TRUE(await<bool>([&](auto done) {
                library.progress->upsert(Progress(u"P"_qs, u"B"_qs, *c.latest, 40, 120), done);
            }));
        }
        Book book = makeBook(u"B"_qs, u"t"_qs);
        book.pageCount = 300;
        auto result = await<Book>([&](auto done) { library.books->set(book, ReadStatus::read, done); });
        ASSERT_TRUE(result) << c.name;
        auto latest = await<Progress>([&](auto done) { library.progress->fetchMostRecent(u"B"_qs, done); });
        ASSERT_TRUE(latest) << c.name;
        const QString id = latest->id() == u"P"_qs ? u"P"_qs : u"new"_qs;
        EXPECT_EQ(
            QStringLiteral("%1:%2-%3").arg(id).arg(latest->startReadPages()).arg(latest->endReadPages()),
            c.expected)
            << c.name;
    }
}

// What the details screen edited of a book and the day's reading record are one write: while another
// program holds the write lock past the wait, neither is stored; a record the store refuses once the book
// is written (a trigger on the records' table) takes the book's change back with it; once both can be
// written, both are, the edit going into the book as stored (what another program changed meanwhile
// stays). A book no longer stored is stored as the screen showed it, with its record.
TEST(BookRepositoryStatus, AnEditAndItsReadingRecordAreStoredTogetherOrNotAtAll) {
    // The library's connections give up at once when another holds the write lock.
    struct NoWait {
        NoWait() { platform::SqliteConnection::setBusyTimeout(0); }
        ~NoWait() { platform::SqliteConnection::setBusyTimeout(20000); }
    } noWait;
    Library library = Library::open();
    Book from = makeBook(u"B"_qs, u"t"_qs);
    from.pageCount = 300;
    ASSERT_TRUE(write(library, from));
    Book elsewhere = from;
    elsewhere.publisher = u"Elsewhere"_qs;
    ASSERT_TRUE(write(library, elsewhere));
    Book to = from;
    to.readStatus = ReadStatus::reading;
    to.personalComment = u"Kept"_qs;
    const Progress record(u"P"_qs, u"B"_qs, platform::Clock::now(), 0, 120);

    auto other = platform::SqliteConnection::open(library.folder + u"/library.sqlite"_qs);
    ASSERT_TRUE(other);
    auto lock = platform::SqliteTransaction::begin(**other, platform::SqliteTransaction::Kind::write);
    ASSERT_TRUE(lock);
    const auto busy = await<bool>([&](auto done) { library.books->storeEdit({from, to, record}, done); });
    lock->rollback();
    ASSERT_FALSE(busy);
    EXPECT_TRUE(busy.error().is(platform::StoreError::busy)) << busy.error().description().toStdString();
    EXPECT_EQ(storedBook(library, u"B"_qs)->readStatus, ReadStatus::toRead);
    EXPECT_EQ(count(library, CDProgress::entityName), 0);

    // The lock is free, and the record fails after the book was written, in the same save: a write that
    // committed the book before it wrote the record would keep the book's change.
    const QByteArray recordsTable = library.service->persistentContainer()
                                        ->managedObjectModel()
                                        .entity(CDProgress::entityName)
                                        ->tableName();
    const auto refusing = (*other)->exec("CREATE TRIGGER refuseRecords BEFORE INSERT ON " + recordsTable +
                                         " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    ASSERT_TRUE(refusing) << refusing.error().message().toStdString();
    const auto refusedRecord = await<bool>([&](auto done) {
        library.books->storeEdit({from, to, record}, done);
    });
    ASSERT_TRUE((*other)->exec("DROP TRIGGER refuseRecords"));
    EXPECT_FALSE(refusedRecord);
    EXPECT_EQ(storedBook(library, u"B"_qs)->readStatus, ReadStatus::toRead);
    EXPECT_NE(storedBook(library, u"B"_qs)->personalComment, std::optional<QString>(u"Kept"_qs));
    EXPECT_EQ(count(library, CDProgress::entityName), 0);

    ASSERT_TRUE(await<bool>([&](auto done) { library.books->storeEdit({from, to, record}, done); }));
    const auto stored = storedBook(library, u"B"_qs);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->readStatus, ReadStatus::reading);
    EXPECT_EQ(stored->personalComment, std::optional<QString>(u"Kept"_qs));
    EXPECT_EQ(stored->publisher, std::optional<QString>(u"Elsewhere"_qs));
    auto records = await<QList<Progress>>([&](auto done) { library.progress->fetch(u"B"_qs, done); });
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1);
    EXPECT_EQ(records->first().endReadPages(), 120);

    // A book in a list that is no longer stored was deleted meanwhile: nothing of the edit is stored.
    const Book gone = makeBook(u"G"_qs, u"gone"_qs);
    const auto refused = await<bool>([&](auto done) {
        library.books->storeEdit({gone, gone, Progress(u"R"_qs, u"G"_qs, platform::Clock::now(), 0, 5)},
                                 done);
    });
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().is(LocalBookRepositoryError::deleted));
    EXPECT_EQ(ids(fetchBooks(library)), (QStringList{u"B"_qs}));
    EXPECT_EQ(count(library, CDProgress::entityName, Predicate::equal(u"bookId"_qs, u"G"_qs)), 0);

    // A catalogue's book, in no list when its screen read it, is stored with its record.
    Book found = makeBook(u"N"_qs, u"new"_qs);
    found.state = BookState::none;
    Book added = found;
    added.state = BookState::library;
    ASSERT_TRUE(await<bool>([&](auto done) {
        library.books->storeEdit({found, added, Progress(u"Q"_qs, u"N"_qs, platform::Clock::now(), 0, 5)},
                                 done);
    }));
    EXPECT_EQ(ids(fetchBooks(library)), (QStringList{u"B"_qs, u"N"_qs}));
    EXPECT_EQ(count(library, CDProgress::entityName, Predicate::equal(u"bookId"_qs, u"N"_qs)), 1);
}

TEST(BookRepositoryStatus, RemovingABookTakesItsReadingRecordsOnly) {
    Library library = Library::open();
    Book book = makeBook(u"B"_qs, u"t"_qs);
    book.tagList = {Tag(u"T"_qs, u"tag"_qs, 0)};
    ASSERT_TRUE(write(library, book));
    ASSERT_TRUE(write(library, makeBook(u"O"_qs, u"other"_qs)));
    for (auto [id, bookId] :
         std::vector<std::pair<QString, QString>>{{u"p1"_qs, u"B"_qs}, {u"p2"_qs, u"O"_qs}})
        ASSERT_TRUE(await<bool>([&](auto done) {
            library.progress->upsert(
                Progress(id, bookId, platform::Clock::now().addDays(id == u"p1"_qs ? 0 : -1), 0, 1), done);
        }));
    auto removed = await<bool>([&](auto done) { library.books->remove(book, done); });
    ASSERT_TRUE(removed);
    EXPECT_TRUE(*removed);
    EXPECT_EQ(ids(fetchBooks(library)), QStringList{u"O"_qs});
    EXPECT_EQ(count(library, CDProgress::entityName), 1);
    EXPECT_EQ(count(library, CDTag::entityName), 1);
    auto again = await<bool>([&](auto done) { library.books->remove(book, done); });
    EXPECT_TRUE(again && *again);
}

TEST(BookRepositoryStatus, RemoveAllEmptiesBooksAndReadingRecordsAndAnnouncesIt) {
    Library library = Library::open();
    PostCounter counter(*library.center);
    Book book = makeBook(u"B"_qs, u"t"_qs);
    book.tagList = {Tag(u"T"_qs, u"tag"_qs, 0)};
    ASSERT_TRUE(write(library, book));
    ASSERT_TRUE(await<bool>([&](auto done) {
        library.progress->upsert(Progress(u"p"_qs, u"B"_qs, platform::Clock::now(), 0, 1), done);
    }));
    std::optional<platform::Result<bool>> result;
    library.books->removeAll([&](platform::Result<bool> r) { result = r; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(*result);
    EXPECT_TRUE(**result);
    EXPECT_EQ(counter.posts.load(), 1);
    EXPECT_FALSE(counter.offMain.load());
    EXPECT_EQ(count(library, CDBook::entityName), 0);
    EXPECT_EQ(count(library, CDProgress::entityName), 0);
    EXPECT_EQ(count(library, CDTag::entityName), 1);
    result.reset();
    library.books->removeAll([&](platform::Result<bool> r) { result = r; }); // an empty store too
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result && **result);
}

TEST(BookRepositoryStatus, ARemoveAllThatFoundTheServiceGoneIsAFailure) {
    Library library = Library::open();
    auto context = library.service->privateManagedObjectContext();
    std::promise<void> release;
    auto released = release.get_future().share();
    context->perform([released] { released.wait(); });
    auto books = std::exchange(library.books, nullptr);
    std::optional<platform::Result<bool>> result;
    books->removeAll([&](platform::Result<bool> r) { result = r; });
    books.reset();
    library = Library(); // every holder of the service lets go
    release.set_value();
    ASSERT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(*result);
    EXPECT_TRUE(result->error().is(DataPersistorServiceError::selfNotFound));
}

TEST(BookRepositoryStatus, AReleasedRepositoryCompletesEveryOperationOnce) {
    Library library = Library::open();
    ASSERT_TRUE(write(library, makeBook(u"B"_qs, u"t"_qs)));
    auto context = library.service->privateManagedObjectContext();
    std::promise<void> release;
    auto released = release.get_future().share();
    context->perform([released] { released.wait(); });
    auto books = std::exchange(library.books, nullptr);
    auto fetched = std::make_shared<std::promise<platform::Result<Books>>>();
    auto updated = std::make_shared<std::promise<platform::Result<bool>>>();
    auto finished = std::make_shared<std::promise<platform::Result<Book>>>();
    books->fetch(BookListRequest(), [fetched](auto r) { fetched->set_value(r); });
    books->update(makeBook(u"B"_qs, u"x"_qs), [updated](auto r) { updated->set_value(r); });
    Book withPages = makeBook(u"B"_qs, u"t"_qs);
    withPages.pageCount = 10;
    books->set(withPages, ReadStatus::read, [finished](auto r) { finished->set_value(r); });
    books.reset();
    release.set_value();
    EXPECT_TRUE(fetched->get_future().get().error().is(CoreDataBookRepositoryError::selfNotFound));
    EXPECT_TRUE(updated->get_future().get().error().is(CoreDataBookRepositoryError::selfNotFound));
    EXPECT_TRUE(finished->get_future().get().error().is(CoreDataBookRepositoryError::selfNotFound));
}

// --- Change observation

platform::Notification remoteChange(const Library& library, QVariantMap userInfo) {
    return platform::Notification{platform::persistentStoreRemoteChangeNotification,
                                  library.service->persistentContainer()->persistentStoreCoordinator().get(),
                                  std::move(userInfo)};
}

TEST(BookRepositoryObservation, StoreChangesRefreshOncePerToken) {
    Library library = Library::open();
    PostCounter counter(*library.center);
    const quint64 reloads = WidgetCenter::shared().requestCount();
    const auto token = QVariant::fromValue(platform::HistoryToken{u"store"_qs, 7});
    auto settle = [&] {
        testsupport::drainMainQueue();
        return counter.posts.load();
    };
    library.books->handleStoreChange(remoteChange(library, {{platform::historyTokenKey, token}}));
    EXPECT_EQ(settle(), 1);
    EXPECT_FALSE(counter.offMain.load());
    EXPECT_EQ(WidgetCenter::shared().requestCount(), reloads + 1);
    library.books->handleStoreChange(remoteChange(library, {{platform::historyTokenKey, token}}));
    EXPECT_EQ(settle(), 1);
    library.books->handleStoreChange(remoteChange(library, {}));
    EXPECT_EQ(settle(), 1);
    library.books->handleStoreChange(
        remoteChange(library, {{platform::updatedObjectsKey, QStringList{u"Unrelated"_qs}}}));
    EXPECT_EQ(settle(), 1);
    library.books->handleStoreChange(remoteChange(
        library, {{platform::historyTokenKey, QVariant::fromValue(platform::HistoryToken{u"store"_qs, 8})}}));
    EXPECT_EQ(settle(), 2);
    // Without a token, a changed library record refreshes once, however many sets name one.
    library.books->handleStoreChange(
        remoteChange(library, {{platform::deletedObjectsKey, QStringList{u"CDProgress"_qs}}}));
    library.books->handleStoreChange(
        remoteChange(library, {{platform::updatedObjectsKey, QStringList{u"CDTag"_qs}},
                               {platform::insertedObjectsKey, QStringList{u"CDBook"_qs}}}));
    EXPECT_GE(settle(), 2);
    // A new repository handles a token that another one has seen already.
    Library other = library.sibling();
    PostCounter otherCounter(*other.center);
    other.books->handleStoreChange(remoteChange(other, {{platform::historyTokenKey, token}}));
    testsupport::drainMainQueue();
    EXPECT_EQ(otherCounter.posts.load(), 1);
}

TEST(BookRepositoryObservation, OneSaveElsewhereIsAnnouncedOnceThoughTwoNoticesArrive) {
    Library app = Library::open(true);
    PostCounter counter(*app.center);
    // Let earlier notices of this store settle: the work they start, then a moment for a late one.
    ASSERT_TRUE(testsupport::settle());
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    counter.posts = 0;
    Library extension = app.sibling();
    ASSERT_TRUE(write(extension, makeBook(u"E"_qs, u"from elsewhere"_qs)));
    DarwinNotificationCenter::shared().deliver(u"com.quandrel.shelvara.extension-did-save"_qs);
    ASSERT_TRUE(testsupport::waitUntil([&] { return counter.posts.load() >= 1; }));
    testsupport::waitUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(counter.posts.load(), 1);
    EXPECT_FALSE(counter.offMain.load());
    EXPECT_EQ(ids(fetchBooks(app)), QStringList{u"E"_qs});
}

TEST(BookRepositoryObservation, AChangeSeenByEveryRepositoryOfTheProgramIsAnnouncedOnce) {
    // Two repositories of one program on one centre (the widgets program keeps one per widget), each told of
    // another program's commits by the store's change monitor.
    Library app = Library::open(true);
    Library widget = app.sibling(true);
    PostCounter counter(*app.center);
    const quint64 reloads = WidgetCenter::shared().requestCount();
    auto told = [&](Library& library, qint64 value) {
        library.books->handleStoreChange(
            remoteChange(library, {{platform::historyTokenKey,
                                    QVariant::fromValue(platform::HistoryToken{u"elsewhere"_qs, value})}}));
        testsupport::drainMainQueue();
        return counter.posts.load();
    };
    struct Step {
        bool byApp;
        qint64 change;
        int posts;
    };
    const Step steps[] = {
        {true, 41, 1},  // the commit, first seen by one repository,
        {false, 41, 1}, // then by the other: told once
        {false, 40, 1}, // an older commit, seen late, was taken in with the newer one
        {false, 42, 2}, // the next commit, whichever sees it first
        {true, 42, 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        EXPECT_EQ(told(step.byApp ? app : widget, step.change), step.posts);
    }
    EXPECT_EQ(WidgetCenter::shared().requestCount(), reloads + 2) << "the widgets are asked once per change";
}

// A program that only reads the library (the widgets) learns that its file was moved, replaced or removed
// only as it reads. The next notice it is given (here no store notice, and no program wrote anything since
// the change it told of last) tells its screens once that what they show changed, so that they read again and
// find that nothing more can be read; the notices after it tell them nothing more.
TEST(BookRepositoryObservation, AProgramThatOnlyReadsTellsItsScreensOnceThatItsFileWasLost) {
    // Each read looks at the path: the refresh's own read finds the loss, without the monitor's word of it.
    const platform::StoreWriteGate::ReadLookScope everyRead(std::chrono::milliseconds(0));
    const std::pair<const char*, std::function<void(const QString&)>> fates[] = {
        {"replaced by a copy",
         [](const QString& path) {
             ASSERT_TRUE(QFile::copy(path, path + u".copy"_qs));
             ASSERT_EQ(::rename(QFile::encodeName(path + u".copy"_qs).constData(),
                                QFile::encodeName(path).constData()),
                       0);
         }},
        {"moved into another folder",
         [](const QString& path) {
             const QString moved = testsupport::makeTempDir() + u"/library.sqlite"_qs;
             ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(moved).constData()),
                       0);
         }},
        {"removed", [](const QString& path) { ASSERT_TRUE(QFile::remove(path)); }},
    };
    const auto loseWhileShown = [](const std::function<void(const QString&)>& fate) {
        Library app = Library::open();
        ASSERT_TRUE(write(app, makeBook(u"B1"_qs, u"First"_qs)));
        Library widgets = app.sibling(false, DataPersistorService::Access::readOnly);
        const QString path = widgets.folder + u"/library.sqlite"_qs;
        PostCounter counter(*widgets.center);
        EXPECT_EQ(ids(fetchBooks(widgets)), QStringList{u"B1"_qs});
        // The other program's last save, told of: its change counts as announced.
        ASSERT_TRUE(write(app, makeBook(u"B2"_qs, u"Second"_qs)));
        widgets.books->takeNoticeOfChange();
        ASSERT_TRUE(testsupport::waitUntil([&] { return counter.posts.load() == 1; }));
        EXPECT_EQ(ids(fetchBooks(widgets)), (QStringList{u"B1"_qs, u"B2"_qs}));
        app = Library(); // the program that writes ends

        fate(path);
        ASSERT_FALSE(platform::StoreWriteGate::lost(path));
        widgets.books->takeNoticeOfChange();
        // The refresh's read finds the loss; what it tells is posted by the time the queues are idle.
        ASSERT_TRUE(testsupport::waitUntil([&] { return platform::StoreWriteGate::lost(path).has_value(); }));
        ASSERT_TRUE(testsupport::settle());
        EXPECT_EQ(counter.posts.load(), 2) << "the screens were not told that the file was lost";
        const auto read = await<Books>([&](auto done) { widgets.books->fetch(BookListRequest(), done); });
        ASSERT_FALSE(read);
        EXPECT_TRUE(read.error().is(platform::StoreError::lost)) << read.error().description().toStdString();

        // Whatever notices come later: nothing more is told.
        widgets.books->handleStoreChange(remoteChange(
            widgets,
            {{platform::historyTokenKey, QVariant::fromValue(platform::HistoryToken{u"elsewhere"_qs, 99})}}));
        widgets.books->handleStoreChange(
            remoteChange(widgets, {{platform::updatedObjectsKey, QStringList{u"CDBook"_qs}}}));
        widgets.books->handleStoreChange(
            remoteChange(widgets, {{platform::insertedObjectsKey, QStringList{u"CDBook"_qs}}}));
        ASSERT_TRUE(testsupport::settle());
        EXPECT_EQ(counter.posts.load(), 2) << "the screens were told of the loss more than once";
    };
    for (const auto& [label, fate] : fates) {
        SCOPED_TRACE(label);
        loseWhileShown(fate);
    }
}

TEST(BookRepositoryObservation, RegistrationsEndWithTheRepository) {
    Library library = Library::open();
    std::weak_ptr<CoreDataBookRepository> weak = library.books;
    const void* key = library.books.get();
    EXPECT_TRUE(DarwinNotificationCenter::shared().isObserver(key));
    library.books.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(DarwinNotificationCenter::shared().isObserver(key));
}

} // namespace
