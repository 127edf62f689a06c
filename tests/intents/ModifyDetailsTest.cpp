/*
 * Sends requests to change a book's details to the handler, over a fresh library for each test or
 * case, and reads the stored book back to see what was written. A test inserts a book, starts from
 * an intent that names only that book, sets the fields it is about and waits for the answer
 * through one shared helper. Success is judged by the stored fields, failure by a snapshot that
 * stays the same and an announcement count of zero. The last test sends its requests to the built
 * program instead, which works on the same library from its own process.
 */
#include "IntentsTestSupport.h"

#include "kit/services/INBookConversion.h"
#include "platform/core/Clock.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace shelvara;
using namespace intentstest;

namespace {

// Names the book and leaves the other fields unset, so a test states just what its request
// changes. The text "A book" is no title used in these tests: if the handler took it for the
// title, the test that sends a book alone would see the stored book change.
BookModifyDetailsIntent modifyIntent(const std::optional<QString>& identifier) {
    BookModifyDetailsIntent intent;
    intent.book = INBook(identifier, u"A book"_qs);
    return intent;
}

// Makes a new handler for each request, so no handler state carries over between two requests of
// one test. The local pointer keeps the handler alive until the wait is over, which the lambda
// relies on because it captures by reference.
std::optional<BookModifyDetailsIntentResponse> handle(const IntentsLibrary& library,
                                                      const BookModifyDetailsIntent& intent) {
    auto handler = library.modifyHandler();
    return awaitAnswer<BookModifyDetailsIntentResponse>(
        [&](auto done) { handler->handle(intent, std::move(done)); });
}

// A missing answer becomes unspecified, which equals neither success nor failure, so a test
// expecting either one fails instead of reading an empty optional.
IntentResponseCode code(const std::optional<BookModifyDetailsIntentResponse>& response) {
    return response ? response->code : IntentResponseCode::unspecified;
}

// A fixed moment years before the run: a start date that the handler overwrote with the current
// time could not be mistaken for it.
const QDateTime earlier(QDate(2020, 1, 1), QTime(12, 0), QTimeZone::utc());

// The display text falls back to an empty string, while name and surname stay optional, so that a
// name not given remains different from an empty one.
INAuthor author(const std::optional<QString>& identifier, const std::optional<QString>& name,
                const std::optional<QString>& surname) {
    INAuthor object(identifier, name.value_or(QString()));
    object.name = name;
    object.surname = surname;
    return object;
}

// Serves the categories, tags and series, which share a constructor from identifier and text and
// an optional name. As with the authors, an absent name stays absent in the field and is empty
// only in the display text.
template <class T> T named(const std::optional<QString>& identifier, const std::optional<QString>& name) {
    T object(identifier, name.value_or(QString()));
    object.name = name;
    return object;
}

// Counts the snapshot lines that begin with the entity's name. The space after the name is part of
// the pattern, so an entity whose name merely starts the same way is not counted.
int count(const IntentsLibrary& library, const QString& entity) {
    return int(library.snapshot().split(u'\n').filter(QRegularExpression(u"^"_qs + entity + u" "_qs)).size());
}

} // namespace

// Sets the fields in one request and mixes in values that must not be written: an unmentioned
// publisher and two dates that name no day.
TEST(ModifyDetails, WritesEveryGivenDetailAndAnswersTheSavedBook) {
    IntentsLibrary library;
    Book book = libraryBook(u"B1"_qs, u"Old title"_qs);
    book.state = BookState::wishlist;
    book.publisher = u"Kept"_qs;
    book.startReadingDate = earlier;
    library.insert(book);

    BookModifyDetailsIntent intent = modifyIntent(u"B1"_qs);
    // An empty text is a given value, unlike an absent one: the saved title must become empty and
    // not stay "Old title".
    intent.title = u""_qs;
    intent.bookDescription = u"Sand."_qs;
    intent.googleId = u"g1"_qs;
    intent.goodreadsId = u"gr1"_qs;
    intent.isbn10 = u"0441013597"_qs;
    intent.isbn13 = u"9780441013593"_qs;
    intent.releaseDate = DateComponents(2020, 3, 5);
    intent.startReadingDate = DateComponents(2021, 2, std::nullopt); // names no day: left as it was
    intent.endReadingDate = DateComponents(2021, 2, 30);             // nor does this
    intent.rating = 4.5;
    intent.pages = 412;
    intent.personalComment = u""_qs;
    // The empty quote counts as an entry, so the stored list must hold two quotes, not one.
    intent.quotes = QList<QString>{u"Fear is the mind-killer."_qs, u""_qs};
    intent.state = INBookState::library;
    intent.readStatus = INReadStatus::reading;

    const auto response = handle(library, intent);
    ASSERT_EQ(code(response), IntentResponseCode::success);
    // Reads the book again from the library, so that the checks below are about what was stored
    // and not about what the handler answered.
    const std::optional<Book> saved = library.book(u"B1"_qs);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->title, u""_qs);
    EXPECT_EQ(saved->description, u"Sand."_qs);
    EXPECT_EQ(saved->googleId, u"g1"_qs);
    EXPECT_EQ(saved->goodreadsId, u"gr1"_qs);
    EXPECT_EQ(saved->isbn10, u"0441013597"_qs);
    EXPECT_EQ(saved->isbn13, u"9780441013593"_qs);
    EXPECT_EQ(saved->publisher, u"Kept"_qs);
    // A date without a time is stored as the start of that day in the clock's time zone: 5 March
    // 2020 becomes 00:00 there, not in UTC.
    EXPECT_EQ(saved->releaseDate, QDateTime(QDate(2020, 3, 5), QTime(0, 0), platform::Clock::timeZone()));
    // Two rules meet here: February 2021 without a day changes nothing, and the move to reading
    // does not replace a start date the book already has.
    EXPECT_EQ(saved->startReadingDate, earlier);
    // 30 February gives no date, and the move to reading does not set an end date either, so the
    // field stays empty.
    EXPECT_FALSE(saved->endReadingDate);
    EXPECT_EQ(saved->averageRating, 4.5);
    EXPECT_EQ(saved->pageCount, 412);
    EXPECT_EQ(saved->personalComment, u""_qs);
    // The parentheses around the list are needed: the preprocessor does not treat braces as
    // grouping and would split the macro's arguments at the comma.
    EXPECT_EQ(saved->quoteList, (QList<QString>{u"Fear is the mind-killer."_qs, u""_qs}));
    EXPECT_EQ(saved->state, BookState::library);
    EXPECT_EQ(saved->readStatus, ReadStatus::reading);
    EXPECT_EQ(*library.announcements, 1);
    ASSERT_TRUE(response->book);
    // The answer must equal the conversion of the book as read back, made with the same calendar,
    // so it cannot merely echo the request.
    EXPECT_EQ(*response->book, makeINBook(*saved, library.calendar()));
}

TEST(ModifyDetails, ABookAloneIsSavedAsItIsAndReadFillsTheEndDate) {
    IntentsLibrary library;
    Book book = libraryBook(u"B1"_qs, u"Dune"_qs);
    book.readStatus = ReadStatus::reading;
    book.startReadingDate = earlier;
    book.tagList = {Tag(u"T1"_qs, u"sf"_qs, QColor(Qt::red), 0)};
    library.insert(book);
    // Taken from the library after the insert, so that two stored states are compared and anything
    // the insert itself fills in does not count as a change.
    const std::optional<Book> stored = library.book(u"B1"_qs);

    ASSERT_EQ(code(handle(library, modifyIntent(u"B1"_qs))), IntentResponseCode::success);
    const std::optional<Book> unchanged = library.book(u"B1"_qs);
    EXPECT_EQ(*unchanged, *stored);
    // A request that changes no field is still a save, and is announced once.
    EXPECT_EQ(*library.announcements, 1);

    BookModifyDetailsIntent read = modifyIntent(u"B1"_qs);
    read.readStatus = INReadStatus::read;
    ASSERT_EQ(code(handle(library, read)), IntentResponseCode::success);
    const std::optional<Book> finished = library.book(u"B1"_qs);
    EXPECT_EQ(finished->readStatus, ReadStatus::read);
    // The book already had a start date, so becoming read fills the end date alone.
    EXPECT_EQ(finished->startReadingDate, earlier);
    ASSERT_TRUE(finished->endReadingDate);
    // The end date is the moment of saving; a minute either way leaves room for a slow run.
    EXPECT_LE(qAbs(finished->endReadingDate->secsTo(platform::Clock::now())), 60);
}

TEST(ModifyDetails, TheBookIsFoundByAnyOfItsIdentifiers) {
    // A fresh library for each identifier, so that a title changed in one turn cannot make the
    // next one pass.
    for (const QString& identifier :
         {u"9780441013593"_qs, u"0441013597"_qs, u"google-1"_qs, u"goodreads-1"_qs}) {
        IntentsLibrary library;
        Book book = libraryBook(u"B1"_qs, u"Dune"_qs);
        book.isbn10 = u"0441013597"_qs;
        book.isbn13 = u"9780441013593"_qs;
        book.googleId = u"google-1"_qs;
        book.goodreadsId = u"goodreads-1"_qs;
        library.insert(book);
        BookModifyDetailsIntent intent = modifyIntent(identifier);
        intent.title = u"Dune Messiah"_qs;
        // The identifier is printed on failure, because the loop sets no trace of its own.
        EXPECT_EQ(code(handle(library, intent)), IntentResponseCode::success) << identifier.toStdString();
        // A book with a Goodreads id is stored under its ISBN-13.
        const std::optional<Book> saved = library.book(u"9780441013593"_qs);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->title, u"Dune Messiah"_qs);
    }
}

TEST(ModifyDetails, NamedRecordsReuseTheStoredOnesAndRepeatedRequestsAddNothing) {
    IntentsLibrary library;
    // Puts the records into the store before the book exists. None of them belongs to the book, so
    // the handler has to find them in the whole library and not in the book's own lists.
    library.store.write([](servicestest::RecordWriter& writer) {
        writer.writer(u"A1"_qs, u"Ada"_qs, u"Lovelace"_qs);
        writer.category(u"C1"_qs, u"Fiction"_qs);
        writer.tag(u"T1"_qs, u"sf"_qs, QColor(Qt::red));
        writer.tag(u"T2"_qs, u"classics"_qs, QColor(Qt::blue));
        writer.series(u"S1"_qs, u"Dune"_qs);
    });
    library.insert(libraryBook(u"B1"_qs, u"Dune"_qs));

    BookModifyDetailsIntent intent = modifyIntent(u"B1"_qs);
    // Neither author has an identifier. Ada Lovelace matches the stored A1 by name and surname,
    // Frank Herbert matches nothing and must be created.
    intent.authors = QList<INAuthor>{author(std::nullopt, u"Ada"_qs, u"Lovelace"_qs),
                                     author(std::nullopt, u"Frank"_qs, u"Herbert"_qs)};
    // The second category has neither identifier nor name and must be dropped, which leaves the
    // stored Fiction alone.
    intent.categories = QList<INCategory>{named<INCategory>(std::nullopt, u"Fiction"_qs),
                                          named<INCategory>(std::nullopt, std::nullopt)};
    // By name, and by the object identifier that the choice lists hand out (with another colour text).
    INTag byIdentifier = named<INTag>(u"T2"_qs, u"classics"_qs);
    // The stored tag is blue. The different colour sent along must not repaint it, as the check of
    // T2 below shows.
    byIdentifier.color = u"#00ff00"_qs;
    // Four entries give three tags: sf is found as T1 by name, classics as T2, "new tag" is
    // created, and the name made of two spaces counts as no name.
    intent.tags =
        QList<INTag>{named<INTag>(std::nullopt, u"sf"_qs), byIdentifier,
                     named<INTag>(std::nullopt, u"new tag"_qs), named<INTag>(std::nullopt, u"  "_qs)};
    intent.series = named<INSeries>(std::nullopt, u"Dune"_qs);
    ASSERT_EQ(code(handle(library, intent)), IntentResponseCode::success);

    const std::optional<Book> saved = library.book(u"B1"_qs);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->authorList.size(), 2);
    // Collected into a list first, so the check does not depend on the order in which the authors
    // come back.
    QStringList authorIds;
    for (const Author& writer : saved->authorList)
        authorIds << writer.id();
    EXPECT_TRUE(authorIds.contains(u"A1"_qs));
    ASSERT_EQ(saved->categoryList.size(), 1);
    EXPECT_EQ(saved->categoryList[0].id(), u"C1"_qs);
    ASSERT_EQ(saved->tagList.size(), 3);
    // Goes by name and not by position, since no order of the tags is promised here. The two known
    // tags must keep their stored identifier and colour; the third can only be the new one.
    for (const Tag& tag : saved->tagList) {
        if (tag.name() == u"sf")
            EXPECT_EQ(std::make_pair(tag.id(), tag.color()),
                      std::make_pair(u"T1"_qs, std::optional(QColor(Qt::red))));
        else if (tag.name() == u"classics")
            EXPECT_EQ(std::make_pair(tag.id(), tag.color()),
                      std::make_pair(u"T2"_qs, std::optional(QColor(Qt::blue))));
        else
            EXPECT_EQ(tag.name(), u"new tag"_qs);
    }
    ASSERT_TRUE(saved->series);
    EXPECT_EQ(saved->series->id(), u"S1"_qs);

    const QString afterFirst = library.snapshot();
    const int writers = count(library, u"CDWriter"_qs);
    const int tags = count(library, u"CDTag"_qs);
    // One writer was stored before and one was created: A1 and Frank Herbert.
    EXPECT_EQ(writers, 2);
    // T1, T2 and the one made for "new tag"; the blank name left no record.
    EXPECT_EQ(tags, 3);
    EXPECT_EQ(count(library, u"CDCategory"_qs), 1);
    EXPECT_EQ(count(library, u"CDSeries"_qs), 1);
    // The same intent again, still without identifiers for Frank Herbert and "new tag". These must
    // now be found as the records the first request created, or the counts would grow with each
    // turn.
    for (int repeat = 0; repeat < 2; ++repeat)
        ASSERT_EQ(code(handle(library, intent)), IntentResponseCode::success);
    EXPECT_EQ(count(library, u"CDWriter"_qs), writers);
    EXPECT_EQ(count(library, u"CDTag"_qs), tags);
    EXPECT_EQ(count(library, u"CDCategory"_qs), 1);
    EXPECT_EQ(count(library, u"CDSeries"_qs), 1);
    // Tags are compared whole, so replacing one by an equal-looking record with another identifier
    // would show here.
    EXPECT_EQ(library.book(u"B1"_qs)->tagList, saved->tagList);
}

TEST(ModifyDetails, ListsReplaceTheBooksAndNamelessEntriesAreDropped) {
    IntentsLibrary library;
    Book book = libraryBook(u"B1"_qs, u"Dune"_qs);
    book.authorList = {Author(u"A1"_qs, u"Frank"_qs, u"Herbert"_qs)};
    book.categoryList = {Category(u"C1"_qs, u"Fiction"_qs)};
    book.tagList = {Tag(u"T1"_qs, u"sf"_qs, 0)};
    book.series = Series(u"S1"_qs, u"Dune"_qs);
    library.insert(book);

    BookModifyDetailsIntent intent = modifyIntent(u"B1"_qs);
    // The list replaces the book's authors and is not added to them. Ada without a surname matches
    // no stored writer, so Frank Herbert goes and a new record comes.
    intent.authors = QList<INAuthor>{author(std::nullopt, u"Ada"_qs, std::nullopt)};
    // An identifier without a name is not enough: the entry is dropped although C1 is stored, and
    // the list that remains is empty.
    intent.categories = QList<INCategory>{named<INCategory>(u"C1"_qs, std::nullopt)};
    // An empty list is a given value and clears the book's tags; a list not given would leave
    // them.
    intent.tags = QList<INTag>{};
    // Unlike the nameless category, which empties its list, a nameless series leaves the stored
    // one in place.
    intent.series = named<INSeries>(u"S2"_qs, std::nullopt);
    ASSERT_EQ(code(handle(library, intent)), IntentResponseCode::success);
    const std::optional<Book> saved = library.book(u"B1"_qs);
    ASSERT_EQ(saved->authorList.size(), 1);
    EXPECT_EQ(saved->authorList[0].name(), u"Ada"_qs);
    EXPECT_FALSE(saved->authorList[0].surname());
    EXPECT_NE(saved->authorList[0].id(), u"A1"_qs);
    EXPECT_EQ(saved->authorList[0].id().size(), 36); // a new UUID
    EXPECT_TRUE(saved->categoryList.isEmpty());
    EXPECT_TRUE(saved->tagList.isEmpty());
    ASSERT_TRUE(saved->series);
    EXPECT_EQ(saved->series->id(), u"S1"_qs); // a series without a name keeps the book's

    // Names the series alone. The new name must lead to another series record, not to a renamed
    // S1, which the differing identifier shows.
    BookModifyDetailsIntent newSeries = modifyIntent(u"B1"_qs);
    newSeries.series = named<INSeries>(std::nullopt, u"Children of Dune"_qs);
    ASSERT_EQ(code(handle(library, newSeries)), IntentResponseCode::success);
    const std::optional<Book> moved = library.book(u"B1"_qs);
    EXPECT_EQ(moved->series->name(), u"Children of Dune"_qs);
    EXPECT_NE(moved->series->id(), u"S1"_qs);
}

TEST(ModifyDetails, ThePictureFileMustBeAPicture) {
    const QString folder = testsupport::makeTempDir();
    // The unequal sides let the size check below notice a picture that was turned, scaled or
    // replaced.
    QImage picture(40, 60, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(picture.save(folder + u"/cover.png"_qs));
    // The name ends in .png but the content is text, so a check of the extension alone would let
    // it through.
    QFile text(folder + u"/notes.png"_qs);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("these are not pixels");
    // Closing writes out the buffered bytes, so that the handler finds the text and not an empty
    // file.
    text.close();
    QDir().mkpath(folder + u"/folder.png"_qs);

    struct Case {
        QString path;
        IntentResponseCode expected;
    };
    // Beside the real picture stand text, a folder and a missing file. The last path is a device
    // that never reaches an end, so reading it until the end would not finish.
    const Case cases[] = {
        {folder + u"/cover.png"_qs, IntentResponseCode::success},
        {folder + u"/notes.png"_qs, IntentResponseCode::failure},
        {folder + u"/folder.png"_qs, IntentResponseCode::failure},
        {folder + u"/missing.png"_qs, IntentResponseCode::failure},
        {u"/dev/zero"_qs, IntentResponseCode::failure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        IntentsLibrary library;
        library.insert(libraryBook(u"B1"_qs, u"Dune"_qs));
        const QString before = library.snapshot();
        BookModifyDetailsIntent intent = modifyIntent(u"B1"_qs);
        // Sent with each picture: where the picture is refused, the title must not be written
        // either.
        intent.title = u"Changed"_qs;
        intent.image = INFile(c.path);
        EXPECT_EQ(code(handle(library, intent)), c.expected);
        if (c.expected == IntentResponseCode::success) {
            const std::optional<Book> saved = library.book(u"B1"_qs);
            ASSERT_TRUE(saved->localImage());
            // Decodes the stored bytes instead of comparing them with the file, so storing the
            // picture in another format would be acceptable as long as its size is kept.
            const QImage stored = QImage::fromData(*saved->localImage());
            EXPECT_EQ(stored.size(), picture.size());
            EXPECT_EQ(saved->title, u"Changed"_qs);
        } else {
            EXPECT_EQ(library.snapshot(), before);
            EXPECT_EQ(*library.announcements, 0);
        }
    }
}

TEST(ModifyDetails, EveryFailureAnswersFailureAndWritesNothing) {
    struct Case {
        const char* name;
        BookModifyDetailsIntent intent;
        // Switches on a repository fault; empty where the request itself is at fault.
        std::function<void(IntentsLibrary&)> breakIt;
    };
    // Starts from a request that would succeed and change the title, then applies one defect, so
    // the failure can only come from that defect.
    auto with = [](std::function<void(BookModifyDetailsIntent&)> change) {
        BookModifyDetailsIntent intent = modifyIntent(u"B1"_qs);
        intent.title = u"Changed"_qs;
        change(intent);
        return intent;
    };
    // The ratings lie half a step outside 0 to 5. The failing status change also asks for a new
    // read status, since that step has work only when the status changes.
    const Case cases[] = {
        {"no book", with([](auto& i) { i.book.reset(); }), {}},
        {"a book without identifier", with([](auto& i) { i.book->identifier.reset(); }), {}},
        {"an unknown book", with([](auto& i) { i.book->identifier = u"nothing"_qs; }), {}},
        {"a negative rating", with([](auto& i) { i.rating = -0.5; }), {}},
        {"a rating above five", with([](auto& i) { i.rating = 5.5; }), {}},
        {"a negative page count", with([](auto& i) { i.pages = -1; }), {}},
        {"a failing lookup", with([](auto&) {}), [](IntentsLibrary& l) { l.books->failFetch = true; }},
        {"a failing status change", with([](auto& i) { i.readStatus = INReadStatus::read; }),
         [](IntentsLibrary& l) { l.books->failSet = true; }},
        {"a failing save", with([](auto&) {}), [](IntentsLibrary& l) { l.books->failUpdate = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntentsLibrary library;
        library.insert(libraryBook(u"B1"_qs, u"Dune"_qs));
        // Taken before the fault is switched on, so the insert and this first picture of the
        // library come from working repositories.
        const QString before = library.snapshot();
        // Calling an empty std::function throws, so the cases without a fault must skip the call.
        if (c.breakIt)
            c.breakIt(library);
        const auto response = handle(library, c.intent);
        EXPECT_EQ(code(response), IntentResponseCode::failure);
        EXPECT_FALSE(response && response->book);
        EXPECT_EQ(library.snapshot(), before);
        EXPECT_EQ(*library.announcements, 0);
    }
}

// What the status step adds (absent reading dates filled with the moment of saving, progress completed to
// the last page) comes only with a request that moves the book to another read status; a request that
// leaves the status as stored writes only what it names. Through the program, as a script calls it.
TEST(ModifyDetails, OnlyAChangeOfReadStatusFillsReadingDatesAndProgress) {
    // What a reading date is after the request.
    struct Day {
        // A default Day means no date. The date member counts only for the kind at; ofTheRun is
        // checked against the time before and after the program ran.
        enum Kind { absent, ofTheRun, at } kind = absent;
        QDateTime date;
    };
    const Day none;
    const Day ofTheRun{Day::ofTheRun, {}};
    const auto at = [](int year, int month, int day) {
        return Day{Day::at, QDateTime(QDate(year, month, day), QTime(0, 0), platform::Clock::timeZone())};
    };
    // Builds the book with its dates passed straight through, so a read book without dates can be
    // stored, a state the status step itself would have filled.
    const auto book = [](ReadStatus status, int pages, std::optional<QDateTime> start,
                         std::optional<QDateTime> end) {
        Book made = libraryBook(u"B1"_qs, u"Dune"_qs);
        made.readStatus = status;
        made.pageCount = pages;
        made.startReadingDate = start;
        made.endReadingDate = end;
        return made;
    };
    const QDateTime started(QDate(2019, 3, 1), QTime(0, 0), platform::Clock::timeZone());
    const QDateTime finished(QDate(2019, 4, 1), QTime(0, 0), platform::Clock::timeZone());
    const Book readUndated = book(ReadStatus::read, 300, std::nullopt, std::nullopt);
    const Book readDated = book(ReadStatus::read, 300, started, finished);
    const Book toRead = book(ReadStatus::toRead, 200, std::nullopt, std::nullopt);
    const Book reading = book(ReadStatus::reading, 250, started, std::nullopt);
    // Bare JSON members without braces, so that they can be joined to others in a request.
    const char* givenDates = R"("startReadingDate": {"year": 2018, "month": 5, "day": 2},
                                "endReadingDate": {"year": 2018, "month": 6, "day": 3})";
    struct Case {
        const char* name;
        Book book;
        // Inserted after the book and a comma in the request, so it must hold at least one member
        // or the JSON would be malformed.
        QByteArray parameters;
        ReadStatus status;
        Day start;
        Day end;
        // The end page of the book's one reading record afterwards; none when it has no record.
        std::optional<double> record = std::nullopt;
    };
    // Dates are filled, never cleared: a read book made reading keeps its end date of 1 April
    // 2019. Given dates win over the moment of saving. A record appears only on becoming read and
    // ends at the page count, 200 or 250.
    const Case cases[] = {
        {"a rating for a read book without dates", readUndated, R"("rating": 3)", ReadStatus::read, none,
         none},
        {"a rating for a read book with dates", readDated, R"("rating": 3)", ReadStatus::read, at(2019, 3, 1),
         at(2019, 4, 1)},
        {"read given again", readUndated, R"("readStatus": 3)", ReadStatus::read, none, none},
        {"reading given again", reading, R"("readStatus": 2, "rating": 4)", ReadStatus::reading,
         at(2019, 3, 1), none},
        {"only an end date, the status left", readUndated,
         R"("endReadingDate": {"year": 2018, "month": 6, "day": 3})", ReadStatus::read, none, at(2018, 6, 3)},
        {"a book to read made read", toRead, R"("readStatus": 3)", ReadStatus::read, ofTheRun, ofTheRun, 200},
        {"a book to read made reading", toRead, R"("readStatus": 2)", ReadStatus::reading, ofTheRun, none},
        {"a book being read made read", reading, R"("readStatus": 3)", ReadStatus::read, at(2019, 3, 1),
         ofTheRun, 250},
        {"a read book made reading", readDated, R"("readStatus": 2)", ReadStatus::reading, at(2019, 3, 1),
         at(2019, 4, 1)},
        {"dates given, the status left", readUndated, QByteArray(R"("rating": 3, )") + givenDates,
         ReadStatus::read, at(2018, 5, 2), at(2018, 6, 3)},
        {"dates given to a book made read", toRead, QByteArray(R"("readStatus": 3, )") + givenDates,
         ReadStatus::read, at(2018, 5, 2), at(2018, 6, 3), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntentsLibrary library;
        library.insert(c.book);
        // The moment of saving lies within the run.
        const QDateTime before = platform::Clock::now().addSecs(-1);
        const ProgramRun run = runRequest(R"({"intent": "BookModifyDetailsIntent", "step": "handle",
                           "parameters": {"book": {"identifier": "B1"}, )" +
                                          c.parameters + "}}");
        const QDateTime after = platform::Clock::now().addSecs(1);
        ASSERT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        const auto answer = run.answer();
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->value(u"code"_qs), 4);

        const std::optional<Book> saved = library.book(u"B1"_qs);
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->readStatus, c.status);
        // The assertion inside returns from this lambda only, so a missing start date does not
        // keep the end date from being checked.
        const auto check = [&](const char* which, const std::optional<QDateTime>& date, const Day& expected) {
            SCOPED_TRACE(which);
            switch (expected.kind) {
            case Day::absent:
                EXPECT_FALSE(date) << date.value_or(QDateTime()).toString(Qt::ISODate).toStdString();
                break;
            case Day::ofTheRun:
                ASSERT_TRUE(date);
                EXPECT_TRUE(*date >= before && *date <= after) << date->toString(Qt::ISODate).toStdString();
                break;
            case Day::at:
                EXPECT_EQ(date, expected.date);
                break;
            }
        };
        check("start", saved->startReadingDate, c.start);
        check("end", saved->endReadingDate, c.end);
        const QList<Progress> records = library.records(u"B1"_qs);
        // Checks both directions: a status left as it was must not create a record, and becoming
        // read must create exactly one.
        EXPECT_EQ(records.size(), c.record ? 1 : 0);
        if (c.record && !records.isEmpty()) {
            EXPECT_EQ(records.front().endReadPages(), *c.record);
        }

        // The answer is the book as saved.
        const QJsonObject answered = answer->value(u"book"_qs).toObject();
        EXPECT_EQ(answered.value(u"readStatus"_qs).toInt(), int(makeINReadStatus(c.status)));
        // A missing date is left out of the answer, so the presence of the member is compared with
        // the stored book.
        EXPECT_EQ(answered.contains(u"startReadingDate"_qs), saved->startReadingDate.has_value());
        EXPECT_EQ(answered.contains(u"endReadingDate"_qs), saved->endReadingDate.has_value());
    }
}
