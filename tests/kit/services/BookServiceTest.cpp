#include "kit/services/BookService.h"

#include "Printers.h"
#include "ServicesStore.h"
#include "platform/core/Clock.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>
#include <gtest/gtest.h>

#include <mutex>

using namespace shelvara;
using namespace servicestest;

namespace {

enum class StandInError { writeFailed };

// The real book repository, except that the answer of set(book:oldProgress:...) can be held back and
// the book writes (an insert, a change of a stored book, an edit with its reading record) can be made to
// fail.
class StandInBookRepository : public LocalBookRepository {
public:
    explicit StandInBookRepository(std::shared_ptr<LocalBookRepository> real) : m_real(std::move(real)) {}

    // While set, calls of the long set overload are parked in m_held. Releasing them does not
    // clear the flag, so a call made after the release is parked too.
    bool holdStatusAnswers = false;
    bool failWrites = false;
    // Counts attempts, not successes: it goes up before failWrites is looked at, so a refused
    // write still counts as one. Only the single-book insert, modify and storeEdit raise it.
    std::atomic<int> writes{0};

    // Runs the calls parked so far, on the calling thread and in the order they came. A call that
    // reaches the repository after this returns is not picked up.
    void releaseStatusAnswers() {
        std::vector<std::function<void()>> held;
        {
            // The list is swapped out under the lock and run after it is dropped. Run under the
            // lock, a parked call whose completion led back into the held set overload would lock
            // the same non-recursive mutex again.
            std::lock_guard lock(m_mutex);
            held.swap(m_held);
        }
        for (auto& answer : held)
            answer();
    }

    void fetch(BookListRequest request, Completion<QList<Book>> c) override {
        m_real->fetch(std::move(request), std::move(c));
    }
    void fetchLite(BookListRequest request, Completion<QList<BookLite>> c) override {
        m_real->fetchLite(std::move(request), std::move(c));
    }
    void add(BookState to, const Book& book, Completion<bool> c) override {
        m_real->add(to, book, std::move(c));
    }
    void insert(const Book& book, bool save, Completion<bool> c) override {
        ++writes;
        // The refusal is answered at once on the caller's thread and the real repository is never
        // reached, so nothing can have been stored in part.
        if (failWrites) {
            c(platform::fail(StandInError::writeFailed));
            return;
        }
        m_real->insert(book, save, std::move(c));
    }
    void modify(BookListRequest r, BookChange change, Completion<ChangedBooks> c) override {
        ++writes;
        if (failWrites) {
            c(platform::fail(StandInError::writeFailed));
            return;
        }
        m_real->modify(std::move(r), std::move(change), std::move(c));
    }
    void storeEdit(BookEdit edit, Completion<bool> c) override {
        ++writes;
        if (failWrites) {
            c(platform::fail(StandInError::writeFailed));
            return;
        }
        m_real->storeEdit(std::move(edit), std::move(c));
    }
    // Like add, the updates and the removals, the list insert is passed on even while failWrites
    // is set, and it leaves the counter alone.
    void insert(const QList<Book>& books, Completion<ImportResponse> c) override {
        m_real->insert(books, std::move(c));
    }
    void update(const Book& book, Completion<bool> c) override { m_real->update(book, std::move(c)); }
    void update(const QList<Book>& books, Completion<bool> c) override {
        m_real->update(books, std::move(c));
    }
    void remove(const Book& book, Completion<bool> c) override { m_real->remove(book, std::move(c)); }
    void removeAll(Completion<bool> c) override { m_real->removeAll(std::move(c)); }
    void set(const Book& book, ReadStatus status, Completion<Book> c) override {
        m_real->set(book, status, std::move(c));
    }
    void set(const Book& book, std::optional<Progress> oldProgress, std::optional<Progress> newProgress,
             ReadStatus status, Completion<std::pair<Book, std::optional<Progress>>> c) override {
        if (!holdStatusAnswers) {
            m_real->set(book, oldProgress, newProgress, status, std::move(c));
            return;
        }
        std::lock_guard lock(m_mutex);
        m_held.push_back([this, book, oldProgress, newProgress, status, c = std::move(c)] {
            m_real->set(book, oldProgress, newProgress, status, c);
        });
    }

private:
    std::shared_ptr<LocalBookRepository> m_real;
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_held;
};

// Records what the service asks for and answers with a fixed link, so the tests can check the
// title and author text without a real lookup.
class StandInAmazonRepository : public AmazonRepository {
public:
    // Mutable because getAffiliateLink is const and still has to note its arguments.
    mutable QList<std::pair<QString, std::optional<QString>>> calls;
    std::optional<QUrl> getAffiliateLink(const QString& title,
                                         const std::optional<QString>& author) const override {
        calls.append({title, author});
        return QUrl(u"https://example.invalid/link"_qs);
    }
};

// Sets only id, title and state. Tests that need a read status, quotes, a series or pages add them
// before inserting, and several rely on the read status starting as toRead.
Book libraryBook(const QString& id, const QString& title) {
    Book book(id, nullptr);
    book.title = title;
    book.state = BookState::library;
    return book;
}

// GoogleTest builds a new fixture for each test, and the tests reuse ids such as B1, so they count
// on the store being empty at the start.
class BookServiceTest : public testing::Test {
protected:
    void SetUp() override {
        standIn = std::make_shared<StandInBookRepository>(store.books);
        service = std::make_shared<BookService>(standIn, store.progress, nullptr, amazon);
    }

    void insert(const Book& book) {
        const auto inserted =
            await<bool>([&](auto completion) { store.books->insert(book, true, completion); });
        // The text after << is evaluated only when the assertion fails, so error() is never asked
        // of a successful result.
        ASSERT_TRUE(inserted.has_value()) << inserted.error().description().toStdString();
    }
    // Reads the book afresh from the store. A failed read gives nullopt just as a missing book
    // does, so tests that dereference the result need the book to be there.
    std::optional<Book> stored(const QString& id) {
        const auto books = await<QList<Book>>([&](auto completion) {
            store.books->fetch(BookListRequest(BookListRequest::Books::withIds({id})), completion);
        });
        if (!books || books->isEmpty())
            return std::nullopt;
        return books->first();
    }
    // Gives an empty list both when the book has no records and when the read fails. Tests that
    // expect records to vanish therefore do better to see them present first.
    QList<Progress> records(const QString& bookId) {
        const auto found =
            await<QList<Progress>>([&](auto completion) { store.progress->fetch(bookId, completion); });
        return found ? *found : QList<Progress>();
    }
    // Calls update(from:to:...) and waits; also tells whether the completion ran on the main thread.
    platform::Result<bool> update(const Book& from, const Book& to, std::optional<Progress> oldProgress,
                                  std::optional<Progress> newProgress, bool* onMainThread = nullptr) {
        // Shared with the completion, so the flag lives as long as whichever of the two ends last,
        // and atomic because the completion may run on another thread than the one waiting.
        auto main = std::make_shared<std::atomic<bool>>(false);
        const auto result = await<bool>([&](auto completion) {
            // The thread is noted before completion is called, since that call is what lets await
            // return. In the other order the flag could be read before it was set.
            service->update(from, to, oldProgress, newProgress, [main, completion](platform::Result<bool> r) {
                *main = QThread::currentThread() == QCoreApplication::instance()->thread();
                completion(std::move(r));
            });
        });
        if (onMainThread)
            *onMainThread = *main;
        return result;
    }

    ServicesStore store = ServicesStore::open();
    std::shared_ptr<StandInAmazonRepository> amazon = std::make_shared<StandInAmazonRepository>();
    std::shared_ptr<StandInBookRepository> standIn;
    std::shared_ptr<BookService> service;
};

// Every quote made here has the same id. The stored list holds bare texts, so adding, replacing
// and deleting have to match by text, and the equal ids must make no difference.
Quote quote(const QString& text) {
    return Quote(u"Q"_qs, text);
}

} // namespace

TEST_F(BookServiceTest, QuotesAreKeptInTheStoredBook) {
    Book book = libraryBook(u"B1"_qs, u"Quoted"_qs);
    book.quoteList = {u"alpha"_qs, u"beta"_qs, u"alpha"_qs};
    insert(book);
    Book caller = book; // the caller's copy is stale on purpose: the stored copy is changed
    caller.quoteList.clear();

    // Runs one operation to its end and returns the list as the store now holds it, so each
    // expectation builds on the result of the one before. The caller's copy stays empty
    // throughout, and a service that wrote that copy back would lose alpha and beta in the first
    // step.
    const auto run = [&](const std::function<void(BookService::Completion<bool>)>& start) {
        const auto result = await<bool>(start);
        EXPECT_TRUE(result.has_value()) << result.error().description().toStdString();
        return stored(u"B1"_qs)->quoteList;
    };
    // A text already there is not added twice. "é" written decomposed equals the precomposed one.
    EXPECT_EQ(run([&](auto c) { service->add(quote(u"beta"_qs), caller, c); }),
              (QStringList{"alpha", "beta", "alpha"}));
    EXPECT_EQ(run([&](auto c) { service->add(quote(u"caf\u00e9"_qs), caller, c); }),
              (QStringList{"alpha", "beta", "alpha", u"caf\u00e9"_qs}));
    // The decomposed form, an e followed by a combining accent, is one character longer than the
    // stored text but canonically equal to it, so the list stays at 4.
    EXPECT_EQ(run([&](auto c) { service->add(quote(u"cafe\u0301"_qs), caller, c); }).size(), 4);
    // Only the first occurrence is replaced; a missing old text appends the new one.
    EXPECT_EQ(run([&](auto c) { service->update(quote(u"alpha"_qs), quote(u"gamma"_qs), caller, c); }),
              (QStringList{"gamma", "beta", "alpha", u"caf\u00e9"_qs}));
    EXPECT_EQ(run([&](auto c) { service->update(quote(u"missing"_qs), quote(u"delta"_qs), caller, c); }),
              (QStringList{"gamma", "beta", "alpha", u"caf\u00e9"_qs, "delta"}));
    // Deleting removes every occurrence.
    EXPECT_EQ(run([&](auto c) { service->add(quote(u"x"_qs), caller, c); }).size(), 6);
    // An update that finds no old text appends without looking for duplicates, unlike add: beta is
    // already second in the list and still becomes the seventh entry. That leaves two of them for
    // the deletion that follows, which takes the list from 7 to 5.
    EXPECT_EQ(run([&](auto c) { service->update(quote(u"missing"_qs), quote(u"beta"_qs), caller, c); }),
              (QStringList{"gamma", "beta", "alpha", u"caf\u00e9"_qs, "delta", "x", "beta"}));
    EXPECT_EQ(run([&](auto c) { service->deleteQuote(quote(u"beta"_qs), caller, c); }),
              (QStringList{"gamma", "alpha", u"caf\u00e9"_qs, "delta", "x"}));
}

// The book is never inserted, so all three operations have to notice that the store does not know
// its id. None may create the book from the caller's copy or report success for a change that went
// nowhere.
TEST_F(BookServiceTest, QuoteOperationsOnAMissingBookFail) {
    const Book gone = libraryBook(u"GONE"_qs, u"Deleted meanwhile"_qs);
    const std::function<void(BookService::Completion<bool>)> operations[] = {
        [&](auto c) { service->add(quote(u"a"_qs), gone, c); },
        [&](auto c) { service->update(quote(u"a"_qs), quote(u"b"_qs), gone, c); },
        [&](auto c) { service->deleteQuote(quote(u"a"_qs), gone, c); },
    };
    for (const auto& operation : operations) {
        const auto result = await<bool>(operation);
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().is(BookServiceError::cannotFoundBook));
    }
}

// The text "shared" stands in two books and must come out twice, once for each, while B3 adds
// nothing: 2 + 1 + 0 = 3.
TEST_F(BookServiceTest, AllQuotesGivesOneQuotePerTextWithItsBook) {
    Book first = libraryBook(u"B1"_qs, u"First"_qs);
    first.quoteList = {u"shared"_qs, u"own"_qs};
    Book second = libraryBook(u"B2"_qs, u"Second"_qs);
    second.quoteList = {u"shared"_qs};
    insert(first);
    insert(second);
    insert(libraryBook(u"B3"_qs, u"Without quotes"_qs));

    const auto quotes = await<QList<Quote>>([&](auto c) { service->allQuotes(c); });
    ASSERT_TRUE(quotes.has_value());
    ASSERT_EQ(quotes->size(), 3);
    QStringList described;
    for (const Quote& quote : *quotes)
        described.append(quote.associatedBook()->id + u":"_qs + quote.text());
    // Sorted because the order of the answer is not part of what is checked here.
    described.sort();
    EXPECT_EQ(described, (QStringList{"B1:own", "B1:shared", "B2:shared"}));

    const auto again = await<QList<Quote>>([&](auto c) { service->allQuotes(c); });
    ASSERT_TRUE(again.has_value());
    // Both answers hold 3 quotes, so the set reaches 6 only if no id repeats within an answer or
    // between the two.
    QSet<QString> ids;
    for (const Quote& quote : *quotes + *again)
        ids.insert(quote.id());
    EXPECT_EQ(ids.size(), 6); // fresh identifiers on every call
}

TEST_F(BookServiceTest, RelatedSeriesBooksAreTheOtherBooksOfThatExactSeries) {
    Book one = libraryBook(u"B1"_qs, u"One"_qs);
    one.series = Series(u"S1"_qs, u"Saga"_qs);
    Book two = libraryBook(u"B2"_qs, u"Two"_qs);
    two.series = Series(u"S1"_qs, u"Saga"_qs);
    Book other = libraryBook(u"B3"_qs, u"Other"_qs);
    // S10 begins with S1, so a comparison by prefix or by contained text would wrongly bring B3
    // into the answer.
    other.series = Series(u"S10"_qs, u"Saga Ten"_qs);
    insert(one);
    insert(two);
    insert(other);

    const auto related = await<QList<Book>>([&](auto c) { service->relatedSeriesBooks(one, c); });
    ASSERT_TRUE(related.has_value());
    ASSERT_EQ(related->size(), 1);
    EXPECT_EQ(related->first().id, u"B2"_qs);

    // Without a series the answer comes at once, before the call returns.
    bool answered = false;
    // There is no await here: the flag is checked right after the call, so an answer posted for
    // later would leave it false and fail the test.
    service->relatedSeriesBooks(libraryBook(u"B9"_qs, u"Alone"_qs), [&](platform::Result<QList<Book>> r) {
        answered = r.has_value() && r->isEmpty();
    });
    EXPECT_TRUE(answered);
}

TEST_F(BookServiceTest, RelatedSeriesBooksComeInTheStoredOrderWithWhatTheirCoversShow) {
    // Stored out of title and id order, one with a kept cover, one with a thumbnail address, one untitled;
    // the strip reads only the covers' values and must keep the books and the order of a whole read.
    const Series saga(u"S1"_qs, u"Saga"_qs);
    QList<Book> books;
    for (const auto& [id, title] : std::vector<std::pair<QString, QString>>{{u"B3"_qs, u"Three"_qs},
                                                                            {u"B1"_qs, u"One"_qs},
                                                                            {u"B5"_qs, u"Shown"_qs},
                                                                            {u"B2"_qs, QString()}}) {
        Book book = libraryBook(id, title);
        // The null QString in the table marks the untitled book. Its title is reset to no value at
        // all, which is not the same as an empty title.
        if (title.isNull())
            book.title.reset();
        book.series = saga;
        book.authorList = {Author(u"A1"_qs, u"Ann"_qs, u"Writer"_qs)};
        books.append(book);
    }
    QImage picture(4, 6, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels; filling it gives the cover a definite content that
    // can be compared after two separate reads.
    picture.fill(Qt::red);
    books[1].setImage(picture);
    books[3].thumbnailRemoteImageUrl = u"https://example.invalid/b2.jpg"_qs;
    Book other = libraryBook(u"B4"_qs, u"Other"_qs);
    other.series = Series(u"S10"_qs, u"Saga Ten"_qs);
    for (const Book& book : books)
        insert(book);
    insert(other);

    // The reference answer: a full read of series S1 without B5. The books went in as B3, B1, B5,
    // B2, so it should give B3, B1, B2, and the strip is compared with it book by book.
    const auto whole = await<QList<Book>>([&](auto c) {
        store.books->fetch(BookListRequest({BookListRequest::Books::ofSeries(u"S1"_qs),
                                            BookListRequest::Books::exceptWithId(u"B5"_qs)}),
                           c);
    });
    ASSERT_TRUE(whole.has_value());
    auto direct = std::make_shared<BookService>(store.books, store.progress, nullptr, amazon);
    const auto strip = await<QList<Book>>([&](auto c) { direct->relatedSeriesBooks(books[2], c); });
    ASSERT_TRUE(strip.has_value());
    // Both sizes are asserted before the loop, since at(i) on the shorter of two unequal lists
    // would be out of range.
    ASSERT_EQ(strip->size(), 3);
    ASSERT_EQ(strip->size(), whole->size());
    for (qsizetype i = 0; i < strip->size(); ++i) {
        SCOPED_TRACE(whole->at(i).id.toStdString());
        EXPECT_EQ(strip->at(i).id, whole->at(i).id);
        EXPECT_EQ(strip->at(i).title, whole->at(i).title);
        EXPECT_EQ(strip->at(i).localImage(), whole->at(i).localImage());
        EXPECT_EQ(strip->at(i).thumbnailRemoteImageUrl, whole->at(i).thumbnailRemoteImageUrl);
    }
    EXPECT_EQ(strip->at(0).id, u"B3"_qs);
    EXPECT_TRUE(strip->at(1).localImage().has_value());
    EXPECT_FALSE(strip->at(2).title.has_value());
}

TEST_F(BookServiceTest, DeletingABookRemovesItsReadingRecords) {
    const Book book = libraryBook(u"B1"_qs, u"Doomed"_qs);
    insert(book);
    ASSERT_TRUE(await<bool>([&](auto c) {
                    store.progress->upsert(Progress(u"P1"_qs, u"B1"_qs, platform::Clock::now(), 0, 10), c);
                }).has_value());
    // Shows that the record is really there, so that the empty list after the deletion proves it
    // was removed.
    ASSERT_EQ(records(u"B1"_qs).size(), 1);
    ASSERT_TRUE(await<bool>([&](auto c) { service->deleteBook(book, c); }).has_value());
    EXPECT_FALSE(stored(u"B1"_qs));
    EXPECT_TRUE(records(u"B1"_qs).isEmpty());
}

TEST_F(BookServiceTest, ChartDataReadsTheStoredRecords) {
    Book book = libraryBook(u"B1"_qs, u"Charted"_qs);
    book.pageCount = 100;
    insert(book);
    const QDateTime now = platform::Clock::now();
    ASSERT_TRUE(await<bool>([&](auto c) {
                    store.progress->upsert(Progress(u"P1"_qs, u"B1"_qs, now.addDays(-2), 10, 30), c);
                }).has_value());

    const auto reading = await<ChartData>([&](auto c) { service->chartData(book, ReadStatus::reading, c); });
    ASSERT_TRUE(reading.has_value());
    // Two entries come from one stored record: P1, from page 10 to 30, stands second, and an extra
    // one that starts at page 30, where P1 ended, stands first. The pages read are the 30 reached,
    // while the chart's last text is 20, the pages P1 covers (30 - 10).
    ASSERT_EQ(reading->progresses().size(), 2);
    EXPECT_EQ(reading->progresses()[1].id(), u"P1"_qs);
    EXPECT_EQ(reading->progresses()[0].startReadPages(), 30);
    EXPECT_EQ(reading->pagesRead(), 30);
    EXPECT_EQ(reading->chartDataEntry().size(), 28);
    EXPECT_EQ(reading->chartDataEntry().last().textValue(), u"20"_qs);

    const auto read = await<ChartData>([&](auto c) { service->chartData(book, ReadStatus::read, c); });
    ASSERT_TRUE(read.has_value());
    // For a finished book the total is its page count of 100, although the stored record reaches
    // only page 30.
    EXPECT_EQ(read->pagesRead(), 100);

    // A book without records gets one empty record.
    const auto fresh = await<ChartData>(
        [&](auto c) { service->chartData(libraryBook(u"B2"_qs, u"New"_qs), ReadStatus::reading, c); });
    ASSERT_TRUE(fresh.has_value());
    ASSERT_EQ(fresh->progresses().size(), 1);
    EXPECT_EQ(fresh->progresses()[0].endReadPages(), 0);

    // A to-read book answers at once, without the store.
    bool answered = false;
    // The book still has P1 in the store, yet the answer shows 0 pages read: the status alone
    // decides. The chart keeps its 28 entries.
    service->chartData(book, ReadStatus::toRead, [&](platform::Result<ChartData> r) {
        answered = r.has_value() && r->pagesRead() == 0 && r->chartDataEntry().size() == 28;
    });
    EXPECT_TRUE(answered);
}

TEST_F(BookServiceTest, UnchangedBookAndRecordWriteNothing) {
    // The book is deliberately not inserted. Any write would make it or its record appear in the
    // store, and the call must still succeed rather than report a missing book, because there is
    // nothing to save.
    const Book book = libraryBook(u"B1"_qs, u"Same"_qs);
    const Progress progress(u"P"_qs, u"B1"_qs, platform::Clock::now(), 0, 5);
    bool onMain = false;
    const auto result = update(book, book, progress, progress, &onMain);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    EXPECT_TRUE(onMain);
    EXPECT_FALSE(stored(u"B1"_qs));
    EXPECT_TRUE(records(u"B1"_qs).isEmpty());
    EXPECT_TRUE(update(book, book, std::nullopt, std::nullopt).has_value());
}

TEST_F(BookServiceTest, StateReadStatusAndProgressAreWrittenTogether) {
    const Book from = libraryBook(u"B1"_qs, u"Moving"_qs);
    insert(from);
    Book to = from;
    to.state = BookState::wishlist;
    to.readStatus = ReadStatus::reading;
    // Passed with no old record beside it, so it counts as a change and has to be written as a new
    // record.
    const Progress progress(u"P"_qs, u"B1"_qs, platform::Clock::now(), 0, 42);

    bool onMain = false;
    const auto result = update(from, to, std::nullopt, progress, &onMain);
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
    EXPECT_TRUE(onMain);
    const auto book = stored(u"B1"_qs);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->state, BookState::wishlist);
    EXPECT_EQ(book->readStatus, ReadStatus::reading);
    // The test never set this date: the save filled it because the status went from toRead to
    // reading.
    EXPECT_TRUE(book->startReadingDate.has_value());
    const QList<Progress> written = records(u"B1"_qs);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0].endReadPages(), 42);
}

TEST_F(BookServiceTest, MovingABookToStateNoneLeavesNoReadingRecord) {
    const Book from = libraryBook(u"B1"_qs, u"Leaving"_qs);
    insert(from);
    const Progress old(u"P"_qs, u"B1"_qs, platform::Clock::now(), 0, 10);
    ASSERT_TRUE(await<bool>([&](auto c) { store.progress->upsert(old, c); }).has_value());
    Book to = from;
    to.state = BookState::none;
    // The record changes in the same call that takes the book away. Page 25 must not be written,
    // or a record would be left behind with no book.
    Progress changed = old;
    changed.setEndReadPages(25);

    const auto result = update(from, to, old, changed);
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
    EXPECT_FALSE(stored(u"B1"_qs));
    EXPECT_TRUE(records(u"B1"_qs).isEmpty());
}

TEST_F(BookServiceTest, AnEditWritesOnlyWhatItChangedOverWhatAnotherProgramSavedMeanwhile) {
    Book from = libraryBook(u"B1"_qs, u"Dune"_qs);
    from.pageCount = 412;
    from.quoteList = {u"First."_qs};
    insert(from);
    // Read back from the store so that the edit starts from exactly what a screen would have
    // loaded, including whatever storing added.
    const Book loaded = *stored(u"B1"_qs);
    // Another program (a store of its own on the same file) changes the page count and adds a quote while
    // the details are open.
    const ServicesStore other = ServicesStore::openAt(QString::fromUtf8(qgetenv("SHELVARA_GROUP_CONTAINER")));
    Book elsewhere = loaded;
    elsewhere.pageCount = 604;
    elsewhere.quoteList.append(u"Second."_qs);
    ASSERT_TRUE(await<bool>([&](auto c) { other.books->update(elsewhere, c); }).has_value());

    // Still holds 412 pages and a single quote, both now out of date. They equal the values in
    // loaded, so they count as untouched and must not overwrite the 604 pages and the second
    // quote. Only the comment and the read status differ from loaded.
    Book to = loaded;
    to.personalComment = u"Read it again"_qs;
    to.readStatus = ReadStatus::reading;
    const auto result = update(loaded, to, std::nullopt, std::nullopt);
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
    const auto after = stored(u"B1"_qs);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->personalComment, u"Read it again"_qs);
    EXPECT_EQ(after->readStatus, ReadStatus::reading);
    EXPECT_TRUE(after->startReadingDate.has_value());
    EXPECT_EQ(after->pageCount, 604);
    EXPECT_EQ(after->quoteList, (QList<QString>{u"First."_qs, u"Second."_qs}));
}

// A book read long ago whose dates nobody knows (an imported one, say), or one being read since a day not
// recorded, keeps its dates absent through every edit of its details that leaves its read status: only a
// status put on it fills what it lacks, with the moment of the save.
TEST_F(BookServiceTest, OnlyAChangedReadStatusFillsMissingReadingDates) {
    const QDateTime moment(QDate(2024, 5, 10), QTime(12, 0), QTimeZone::utc());
    // With the clock fixed, a date filled by the save equals moment exactly and can be compared.
    // The scope is kept in a variable so that it lasts for the whole test.
    auto clock = platform::Clock::Scope::fixed(moment);
    // One row per kind of edit: apply changes the copy that is saved, and stored checks the book
    // read back, which proves that the edit arrived and was not just skipped. With withRecord the
    // book stays the same and only a reading record is new.
    struct Edit {
        const char* name;
        std::function<void(Book&)> apply;
        std::function<bool(const Book&)> stored;
        bool withRecord = false;
    };
    const Edit edits[] = {
        {"a comment", [](Book& b) { b.personalComment = u"Read it twice"_qs; },
         [](const Book& b) { return b.personalComment == u"Read it twice"_qs; }},
        {"a quote", [](Book& b) { b.quoteList.append(u"A quote."_qs); },
         [](const Book& b) { return b.quoteList == QList<QString>{u"A quote."_qs}; }},
        {"a loan",
         [moment](Book& b) {
             b.loaned = Contact(u"K"_qs, u"Anna"_qs, std::nullopt, 0);
             b.loanedDate = moment;
         },
         [](const Book& b) { return b.loaned && b.loaned->id() == u"K"_qs; }},
        {"a move to the wishlist", [](Book& b) { b.state = BookState::wishlist; },
         [](const Book& b) { return b.state == BookState::wishlist; }},
        {"a tag", [](Book& b) { b.tagList = {Tag(u"T1"_qs, u"Favourites"_qs, 0)}; },
         [](const Book& b) { return b.tagList.size() == 1 && b.tagList[0].id() == u"T1"_qs; }},
        {"a series", [](Book& b) { b.series = Series(u"S1"_qs, u"Dune"_qs); },
         [](const Book& b) { return b.series && b.series->id() == u"S1"_qs; }},
        {"a page count", [](Book& b) { b.pageCount = 320; },
         [](const Book& b) { return b.pageCount == 320; }},
        {"a page reached", [](Book&) {}, [](const Book&) { return true; }, true},
    };
    // Every edit runs on a read book and on one being read, 2 × 8 = 16 passes, both kinds starting
    // without any dates.
    for (const ReadStatus status : {ReadStatus::read, ReadStatus::reading}) {
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(edit.name) +
                         (status == ReadStatus::read ? " on a read book" : " on a book being read"));
            Book from = libraryBook(u"B1"_qs, u"Undated"_qs);
            from.readStatus = status;
            insert(from);
            // The service compares the two books it is given, so from is taken as stored, and the
            // edit is the only difference between them.
            from = *stored(u"B1"_qs);
            Book to = from;
            edit.apply(to);
            std::optional<Progress> record;
            if (edit.withRecord)
                record = Progress(u"P"_qs, u"B1"_qs, moment, 0, 40);
            const auto result = update(from, to, std::nullopt, record);
            ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
            const auto after = stored(u"B1"_qs);
            ASSERT_TRUE(after);
            EXPECT_TRUE(edit.stored(*after));
            EXPECT_EQ(after->readStatus, status);
            EXPECT_EQ(after->startReadingDate, std::nullopt);
            EXPECT_EQ(after->endReadingDate, std::nullopt);
            EXPECT_EQ(records(u"B1"_qs).size(), edit.withRecord ? 1 : 0);
            // Clears B1 for the next pass. The last edit leaves a record, and the first pass with
            // the next status expects none, so this removal has to take the reading records along
            // with the book.
            ASSERT_TRUE(await<bool>([&](auto c) { store.books->remove(*after, c); }).has_value());
        }
    }

    // A status put on the book fills what the new status implies, whatever else changes with it.
    struct Move {
        // The two flags say which dates must hold the fixed moment after the save; a false one
        // means the date must be absent. From reading to read both are expected, because the book
        // had no start date either and the change fills what is missing.
        ReadStatus from;
        ReadStatus to;
        bool start;
        bool end;
    };
    for (const Move move : {Move{ReadStatus::toRead, ReadStatus::read, true, true},
                            Move{ReadStatus::toRead, ReadStatus::reading, true, false},
                            Move{ReadStatus::reading, ReadStatus::read, true, true},
                            Move{ReadStatus::read, ReadStatus::toRead, false, false}}) {
        SCOPED_TRACE(rawValue(move.from).toStdString() + " to " + rawValue(move.to).toStdString());
        Book from = libraryBook(u"B2"_qs, u"Moved"_qs);
        from.readStatus = move.from;
        insert(from);
        from = *stored(u"B2"_qs);
        Book to = from;
        to.readStatus = move.to;
        to.personalComment = u"Moved"_qs;
        ASSERT_TRUE(update(from, to, std::nullopt, std::nullopt).has_value());
        const auto after = stored(u"B2"_qs);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->readStatus, move.to);
        EXPECT_EQ(after->personalComment, u"Moved"_qs);
        EXPECT_EQ(after->startReadingDate, move.start ? std::optional(moment) : std::nullopt);
        EXPECT_EQ(after->endReadingDate, move.end ? std::optional(moment) : std::nullopt);
        ASSERT_TRUE(await<bool>([&](auto c) { store.books->remove(*after, c); }).has_value());
    }
}

// The book and the day's reading record are one write: a book that cannot be written takes its record with
// it, and nothing says it was saved.
TEST_F(BookServiceTest, ABookThatCannotBeWrittenTakesItsReadingRecordWithIt) {
    const Book from = libraryBook(u"B1"_qs, u"Half written"_qs);
    insert(from);
    Book to = from;
    to.readStatus = ReadStatus::reading;
    to.personalComment = u"Kept for later"_qs;
    standIn->failWrites = true;
    const Progress progress(u"P"_qs, u"B1"_qs, platform::Clock::now(), 0, 7);

    bool onMain = false;
    const auto result = update(from, to, std::nullopt, progress, &onMain);
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().is(StandInError::writeFailed));
    EXPECT_TRUE(onMain);
    // Exactly one attempt: the book and its record went to the repository together, and the
    // service neither retried nor wrote one of them separately.
    EXPECT_EQ(standIn->writes, 1);
    EXPECT_TRUE(records(u"B1"_qs).isEmpty());
    EXPECT_EQ(stored(u"B1"_qs)->readStatus, ReadStatus::toRead);

    // Saved again, both are stored.
    standIn->failWrites = false;
    // The same arguments work again because the failed save left the store as it was, so from
    // still describes the stored book.
    ASSERT_TRUE(update(from, to, std::nullopt, progress).has_value());
    EXPECT_EQ(records(u"B1"_qs).size(), 1);
    EXPECT_EQ(stored(u"B1"_qs)->personalComment, u"Kept for later"_qs);
}

TEST_F(BookServiceTest, AnEditOfABookDeletedMeanwhileStoresNothing) {
    // The book was read by the screen as stored (a Goodreads book, stored under its ISBN), then deleted by
    // another program before the edit was saved.
    struct Edit {
        const char* name;
        bool changesBook;
        bool changesRecord;
    };
    // The third case leaves the book itself untouched. A new record alone must be refused as well,
    // or it would be stored for a book that no longer exists.
    for (const Edit edit : {Edit{"the book", true, false}, Edit{"the book and its record", true, true},
                            Edit{"only the record", false, true}}) {
        SCOPED_TRACE(edit.name);
        Book from = libraryBook(u"B1"_qs, u"Gone"_qs);
        from.goodreadsId = u"4214"_qs;
        from.isbn13 = u"9780441013593"_qs;
        insert(from);
        const auto read = stored(u"9780441013593"_qs);
        ASSERT_TRUE(read);
        const Book loaded = *read;
        const ServicesStore other =
            ServicesStore::openAt(QString::fromUtf8(qgetenv("SHELVARA_GROUP_CONTAINER")));
        ASSERT_TRUE(await<bool>([&](auto c) { other.books->remove(loaded, c); }).has_value());

        Book to = loaded;
        if (edit.changesBook) {
            to.personalComment = u"Still here?"_qs;
            to.readStatus = ReadStatus::reading;
        }
        std::optional<Progress> progress;
        if (edit.changesRecord)
            progress = Progress(u"P"_qs, loaded.id, platform::Clock::now(), 0, 12);
        const auto result = update(loaded, to, std::nullopt, progress);
        ASSERT_FALSE(result.has_value());
        EXPECT_TRUE(result.error().is(BookServiceError::bookDeleted));
        EXPECT_FALSE(result.error().message().isEmpty());
        // Lists the books instead of asking for one id, so a book stored again under B1 rather
        // than its ISBN would be found too.
        const auto books = await<QList<Book>>(
            [&](auto c) { store.books->fetch(BookListRequest(LocalBookRepository::listedBooks()), c); });
        ASSERT_TRUE(books.has_value());
        EXPECT_TRUE(books->isEmpty()) << "stored again as " << books->first().id.toStdString();
        EXPECT_TRUE(records(loaded.id).isEmpty());
    }
}

TEST_F(BookServiceTest, ACatalogueBookAddedFromItsDetailsIsStoredWithItsRecord) {
    // A book that was never stored: its details put it in the library and record a page.
    const Book found = [] {
        Book book(u"FOUND"_qs, nullptr);
        book.title = u"From the catalogue"_qs;
        return book;
    }();
    Book to = found;
    to.state = BookState::library;
    to.readStatus = ReadStatus::reading;
    const Progress progress(u"P"_qs, u"FOUND"_qs, platform::Clock::now(), 0, 30);
    const auto result = update(found, to, std::nullopt, progress);
    ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
    const auto book = stored(u"FOUND"_qs);
    ASSERT_TRUE(book);
    EXPECT_EQ(book->state, BookState::library);
    ASSERT_EQ(records(u"FOUND"_qs).size(), 1);
    EXPECT_EQ(records(u"FOUND"_qs).first().endReadPages(), 30);
}

TEST_F(BookServiceTest, UpdateCompletesOnTheMainQueueEvenWhenTheServiceIsReleased) {
    const Book from = libraryBook(u"B1"_qs, u"Orphaned"_qs);
    insert(from);
    Book to = from;
    to.readStatus = ReadStatus::read;
    standIn->holdStatusAnswers = true;

    // The outer optional tells whether an answer has come, the Result inside whether it was a
    // success. Both values are shared with the completion, so it can still write to them safely if
    // the test ends early on a failed assertion.
    auto outcome = std::make_shared<std::optional<platform::Result<bool>>>();
    auto onMain = std::make_shared<bool>(false);
    service->update(from, to, std::nullopt, std::nullopt, [outcome, onMain](platform::Result<bool> result) {
        *onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        *outcome = std::move(result);
    });
    // Order matters: the update must already have parked its status call when the service is
    // dropped, and the release comes last. The status answer then finds no service to go on with,
    // so the update has to end with selfNotFound instead of staying silent.
    service.reset();
    standIn->releaseStatusAnswers();

    ASSERT_TRUE(testsupport::waitUntil([outcome] { return outcome->has_value(); }));
    EXPECT_TRUE(*onMain);
    ASSERT_FALSE(outcome->value().has_value());
    EXPECT_TRUE(outcome->value().error().is(BookServiceError::selfNotFound));
    EXPECT_EQ(standIn->writes, 0); // the book write was skipped
    EXPECT_EQ(stored(u"B1"_qs)->readStatus, ReadStatus::toRead);
}

TEST_F(BookServiceTest, AmazonLinkNeedsATitle) {
    Book book(u"B1"_qs, nullptr);
    book.isbn13 = u"9780000000001"_qs;
    // An ISBN does not make up for the missing title: the repository must not even be asked.
    EXPECT_FALSE(service->amazonAffiliateLink(book));
    EXPECT_TRUE(amazon->calls.isEmpty());

    book.title = u"Sea Glass"_qs;
    EXPECT_TRUE(service->amazonAffiliateLink(book));
    // The second author has no first name, so the joined text must be "J. Doe, Roe", without a
    // stray space before Roe. The earlier call, made with no authors, has to pass no author at all
    // and not an empty string.
    book.authorList = {Author(u"A"_qs, u"J."_qs, u"Doe"_qs), Author(u"B"_qs, std::nullopt, u"Roe"_qs)};
    EXPECT_TRUE(service->amazonAffiliateLink(book));
    ASSERT_EQ(amazon->calls.size(), 2);
    EXPECT_EQ(amazon->calls[0], std::make_pair(u"Sea Glass"_qs, std::optional<QString>()));
    EXPECT_EQ(amazon->calls[1], std::make_pair(u"Sea Glass"_qs, std::optional<QString>(u"J. Doe, Roe"_qs)));
}
