/*
 * Runs the progress intent against an in-memory style library built afresh for nearly every case,
 * and checks what a reported page does to the stored book, its reading records and the
 * announcement counter. An intent built here goes through the handler, its answer is awaited, and
 * the library is then read back. On the success path a record is written and one announcement
 * follows; the book itself is saved only when its status or dates change. The library's clock is
 * set by the tests, because both the reading dates and the choice between continuing and starting
 * a record depend on it.
 */
#include "IntentsTestSupport.h"

#include <gtest/gtest.h>

using namespace shelvara;
using namespace intentstest;

namespace {

// Builds a request whose book carries only what the test chooses. The first constructor argument
// is overwritten by id, so passing nullopt really gives a book without an identifier. The pages
// value is the request's own claim about the length, separate from the count stored in the
// library, and it stays empty unless a test sets it.
BookUpdateProgressIntent progressIntent(const std::optional<QString>& id, std::optional<qint64> page,
                                        std::optional<qint64> pages = std::nullopt) {
    BookUpdateProgressIntent intent;
    INBook book(u"ignored"_qs, u"A book"_qs);
    book.id = id;
    book.pages = pages;
    intent.book = book;
    intent.page = page;
    return intent;
}

// Waits for the handler's answer and reduces it to its code. A missing answer becomes unspecified,
// which equals neither success nor failure, so the expectations below fail instead of reading an
// absent response. The handler is held in a local so that it outlives the wait.
IntentResponseCode handle(const IntentsLibrary& library, const BookUpdateProgressIntent& intent) {
    auto handler = library.progressHandler();
    auto response = awaitAnswer<BookUpdateProgressIntentResponse>(
        [&](auto done) { handler->handle(intent, std::move(done)); });
    return response ? response->code : IntentResponseCode::unspecified;
}

// Stands for a date already stored on the book, which a later progress report is expected to leave
// alone.
const QDateTime earlier(QDate(2020, 1, 1), QTime(12, 0), QTimeZone::utc());

} // namespace

// Covers the three starting statuses, with and without a page count. Reaching the stored count
// finishes the book, so 300 of 300 gives read while 40 of 300 gives reading. A date is filled with
// the current time only where none was stored.
TEST(UpdateProgress, ThePageMovesTheReadStatusAndFillsMissingReadingDates) {
    struct Case {
        const char* name;
        ReadStatus before;
        std::optional<qint64> pageCount;
        bool startedEarlier;
        bool finishedEarlier;
        qint64 page;
        ReadStatus after;
        // False means the date stays as it was inserted, which includes staying empty: a book to
        // read that moves to page 40 gets a start date but no end date.
        bool startIsNow;
        bool endIsNow;
        // Tells whether the book itself was written, seen by a changed updatedAt. A book already
        // being read that moves to page 40 keeps its status and dates, so nothing on it needs
        // saving.
        bool saved;
    };
    // Going back from read to page 150 returns the status to reading but keeps both old dates.
    // Without a page count no page can be the last one, so even page 999 turns a read book into
    // one being read.
    const Case cases[] = {
        {"to read, a page", ReadStatus::toRead, 300, false, false, 40, ReadStatus::reading, true, false,
         true},
        {"to read, the last page", ReadStatus::toRead, 300, false, false, 300, ReadStatus::read, true, true,
         true},
        {"reading, a page", ReadStatus::reading, 300, true, false, 40, ReadStatus::reading, false, false,
         false},
        {"reading, the last page", ReadStatus::reading, 300, true, false, 300, ReadStatus::read, false, true,
         true},
        {"read, a page", ReadStatus::read, 300, true, true, 150, ReadStatus::reading, false, false, true},
        {"read, the last page", ReadStatus::read, 300, true, true, 300, ReadStatus::read, false, false,
         false},
        {"no page count, to read", ReadStatus::toRead, std::nullopt, false, false, 0, ReadStatus::reading,
         true, false, true},
        {"no page count, read", ReadStatus::read, std::nullopt, true, true, 999, ReadStatus::reading, false,
         false, true},
        {"no page count, reading", ReadStatus::reading, std::nullopt, true, false, 5, ReadStatus::reading,
         false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntentsLibrary library;
        Book book = libraryBook(u"B1"_qs, u"Dune"_qs);
        book.readStatus = c.before;
        book.pageCount = c.pageCount;
        if (c.startedEarlier)
            book.startReadingDate = earlier;
        if (c.finishedEarlier)
            book.endReadingDate = earlier;
        library.insert(book);
        // Read back from the library after the insert, so the comparison below starts from the
        // stored timestamp and not from the local copy.
        const QDateTime storedAt = library.book(u"B1"_qs)->updatedAt;

        EXPECT_EQ(handle(library, progressIntent(u"B1"_qs, c.page)), IntentResponseCode::success);
        const std::optional<Book> after = library.book(u"B1"_qs);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->readStatus, c.after);
        EXPECT_EQ(after->startReadingDate, c.startIsNow ? *library.now : book.startReadingDate);
        EXPECT_EQ(after->endReadingDate, c.endIsNow ? *library.now : book.endReadingDate);
        EXPECT_EQ(after->updatedAt != storedAt, c.saved);
        // The announcement is expected even in the rows where the book is not saved, because the
        // reading record has still been written.
        EXPECT_EQ(*library.announcements, 1);
        const QList<Progress> records = library.records(u"B1"_qs);
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].endReadPages(), double(c.page));
    }
}

// Follows one book through three reports: 40 and 75 on one day share a record running from 0 to
// 75, and 120 on the next day opens a second record that starts at 75.
TEST(UpdateProgress, OneRecordPerDayContinuedTheSameDayAndStartedAnewTheNext) {
    IntentsLibrary library;
    Book book = libraryBook(u"B1"_qs, u"Dune"_qs);
    book.pageCount = 300;
    library.insert(book);
    const QDateTime firstDay = *library.now;

    ASSERT_EQ(handle(library, progressIntent(u"B1"_qs, 40)), IntentResponseCode::success);
    QList<Progress> records = library.records(u"B1"_qs);
    ASSERT_EQ(records.size(), 1);
    const Progress first = records[0];
    EXPECT_EQ(first.date(), firstDay);
    EXPECT_EQ(first.startReadPages(), 0);
    EXPECT_EQ(first.endReadPages(), 40);

    *library.now = firstDay.addSecs(8 * 3600); // the same evening
    ASSERT_EQ(handle(library, progressIntent(u"B1"_qs, 75)), IntentResponseCode::success);
    records = library.records(u"B1"_qs);
    ASSERT_EQ(records.size(), 1);
    // Continuing a record keeps its id, date and start page; only the end page moves, here from 40
    // to 75.
    EXPECT_EQ(records[0].id(), first.id());
    EXPECT_EQ(records[0].date(), firstDay);
    EXPECT_EQ(records[0].startReadPages(), 0);
    EXPECT_EQ(records[0].endReadPages(), 75);

    *library.now = firstDay.addDays(1).addSecs(-3600); // the next morning
    // The clock now stands 23 hours after the first report. A new record is still expected, so the
    // boundary is the change of day and not a full 24 hours.
    ASSERT_EQ(handle(library, progressIntent(u"B1"_qs, 120)), IntentResponseCode::success);
    records = library.records(u"B1"_qs);
    ASSERT_EQ(records.size(), 2);
    // Records come back newest first, so index 0 is now the new record and no longer the one kept
    // in first.
    EXPECT_NE(records[0].id(), first.id());
    EXPECT_EQ(records[0].date(), *library.now);
    EXPECT_EQ(records[0].startReadPages(), 75);
    EXPECT_EQ(records[0].endReadPages(), 120);
    EXPECT_EQ(*library.announcements, 3);
    EXPECT_EQ(library.book(u"B1"_qs)->readStatus, ReadStatus::reading);
}

// The request may name the book by its ISBN, but records must be filed under the stored id. Filing
// them under the ISBN would split the history and the next day's record would lose its starting
// page.
TEST(UpdateProgress, ABookNamedByItsIsbnKeepsItsRecordsUnderItsOwnId) {
    IntentsLibrary library;
    Book book = libraryBook(u"B1"_qs, u"Dune"_qs);
    book.isbn13 = u"9780441013593"_qs;
    book.pageCount = 412;
    library.insert(book);
    ASSERT_EQ(handle(library, progressIntent(u"9780441013593"_qs, 50)), IntentResponseCode::success);
    EXPECT_EQ(library.records(u"B1"_qs).size(), 1);
    EXPECT_TRUE(library.records(u"9780441013593"_qs).isEmpty());
    // The next day's record continues from the first one, found under the same id.
    *library.now = library.now->addDays(1);
    ASSERT_EQ(handle(library, progressIntent(u"9780441013593"_qs, 90)), IntentResponseCode::success);
    const QList<Progress> records = library.records(u"B1"_qs);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].startReadPages(), 50);
}

TEST(UpdateProgress, EveryFailureAnswersFailureAndWritesNothing) {
    struct Case {
        const char* name;
        BookUpdateProgressIntent intent;
        // Switches on a fault in the library before the request. Rows that fail because of the
        // request itself leave it empty.
        std::function<void(IntentsLibrary&)> breakIt;
    };
    BookUpdateProgressIntent withoutBook;
    withoutBook.page = 10;
    // The book stored for these rows has 300 pages. Page 301 is refused although the request
    // claims 1000, so the stored count decides here.
    const Case cases[] = {
        {"no book", withoutBook, {}},
        {"no id", progressIntent(std::nullopt, 10), {}},
        {"no page", progressIntent(u"B1"_qs, std::nullopt), {}},
        {"a negative page", progressIntent(u"B1"_qs, -1, 300), {}},
        {"a page past the stored count, whatever the request claims",
         progressIntent(u"B1"_qs, 301, 1000),
         {}},
        {"an unknown book", progressIntent(u"nothing"_qs, 10), {}},
        {"a failing lookup", progressIntent(u"B1"_qs, 10),
         [](IntentsLibrary& l) { l.books->failFetch = true; }},
        {"a failing record read", progressIntent(u"B1"_qs, 10),
         [](IntentsLibrary& l) { l.progress->failMostRecent = true; }},
        {"a failing record write", progressIntent(u"B1"_qs, 10),
         [](IntentsLibrary& l) { l.progress->failUpsert = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntentsLibrary library;
        Book book = libraryBook(u"B1"_qs, u"Dune"_qs);
        book.pageCount = 300;
        library.insert(book);
        const QString before = library.snapshot();
        // Calling an empty std::function throws, so rows without a fault have to skip this.
        if (c.breakIt)
            c.breakIt(library);
        EXPECT_EQ(handle(library, c.intent), IntentResponseCode::failure);
        EXPECT_EQ(library.snapshot(), before);
        EXPECT_EQ(*library.announcements, 0);
    }
}

// The record is written before the book. When the book save then fails, the answer is failure and
// nothing is announced, yet the record remains and the status does not move to reading.
TEST(UpdateProgress, AFailedBookSaveKeepsTheRecordAndAnnouncesNothing) {
    IntentsLibrary library;
    Book book = libraryBook(u"B1"_qs, u"Dune"_qs);
    book.pageCount = 300;
    library.insert(book);
    library.books->failUpdate = true;
    EXPECT_EQ(handle(library, progressIntent(u"B1"_qs, 40)), IntentResponseCode::failure);
    EXPECT_EQ(library.records(u"B1"_qs).size(), 1);
    EXPECT_EQ(library.book(u"B1"_qs)->readStatus, ReadStatus::toRead);
    EXPECT_EQ(*library.announcements, 0);
}

// Resolving a page uses only the count the request's book carries; the library stays empty
// throughout. Both ends are allowed, so with 300 pages 0 and 300 succeed while -1 and 301 are
// refused with their own reasons. A missing page or book is refused without a reason.
TEST(UpdateProgress, ThePageResolvesAgainstThePageCountOfTheRequestsBook) {
    using Result = BookUpdateProgressPageResolutionResult;
    using Reason = BookUpdateProgressPageUnsupportedReason;
    BookUpdateProgressIntent noBook;
    noBook.page = 10;
    struct Case {
        const char* name;
        BookUpdateProgressIntent intent;
        Result expected;
    };
    const Case cases[] = {
        {"no page", progressIntent(u"B1"_qs, std::nullopt, 300), Result::unsupported()},
        {"no book", noBook, Result::unsupported()},
        {"no page count", progressIntent(u"B1"_qs, 10), Result::unsupported(Reason::noPageCount)},
        {"negative", progressIntent(u"B1"_qs, -1, 300),
         Result::unsupported(Reason::negativeNumbersNotSupported)},
        {"past the end", progressIntent(u"B1"_qs, 301, 300),
         Result::unsupported(Reason::greaterThanMaximumValue)},
        {"the last page", progressIntent(u"B1"_qs, 300, 300), Result::success(300)},
        {"page 0", progressIntent(u"B1"_qs, 0, 300), Result::success(0)},
    };
    IntentsLibrary library;
    auto handler = library.progressHandler();
    for (const Case& c : cases) {
        auto result =
            awaitAnswer<Result>([&](auto done) { handler->resolvePage(c.intent, std::move(done)); });
        EXPECT_EQ(result, c.expected) << c.name;
    }
    // With no book in the request there is nothing to propose, so the handler asks for
    // confirmation with an empty suggestion.
    auto book = awaitAnswer<INBookResolutionResult>(
        [&](auto done) { handler->resolveBook(BookUpdateProgressIntent(), std::move(done)); });
    EXPECT_EQ(book, INBookResolutionResult::confirmationRequired(std::nullopt));
}
