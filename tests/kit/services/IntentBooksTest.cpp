/*
 * Checks how stored books reach the intent side: the conversion of a Book or BookLite into an
 * INBook, the title order, and the handler that offers, resolves and returns a chosen book. The
 * conversion is tested on values built by hand and on a book read back from a store in both forms.
 * For the handler, a book becomes an identifier with a display text, and that identifier is later
 * looked up again to give the full object. Completions are turned into return values by await()
 * and awaitValue(). The last test replaces the store with a repository whose every call fails.
 */
#include "ServicesStore.h"

#include "kit/services/BookSelectionIntentHandler.h"
#include "kit/services/INBookConversion.h"
#include "kit/services/IntentBookQueries.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QThread>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace shelvara;
using namespace servicestest;

namespace {

// Clock and time zone are both fixed, so dates convert the same way whatever the settings of the
// machine.
UserCalendar berlinCalendar() {
    return UserCalendar([] { return QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone("Europe/Berlin")); },
                        QTimeZone("Europe/Berlin"));
}

// A repository whose every read fails, for the paths that must pass a store error on.
class FailingBookRepository : public LocalBookRepository {
public:
    // One fixed text lets a test recognise this very error by its message after it has passed
    // through the handler.
    static platform::Error error() { return platform::Error::generic(u"disk on fire"_qs); }
    // Like the other overrides here, this calls its completion before it returns, so the caller
    // has to cope with an answer that arrives during its own call.
    void fetch(BookListRequest, Completion<QList<Book>> completion) override {
        completion(platform::fail(error()));
    }
    void fetchLite(BookListRequest, Completion<QList<BookLite>> completion) override {
        completion(platform::fail(error()));
    }
    void add(BookState, const Book&, Completion<bool> completion) override {
        completion(platform::fail(error()));
    }
    void insert(const Book&, bool, Completion<bool> completion) override {
        completion(platform::fail(error()));
    }
    void insert(const QList<Book>&, Completion<ImportResponse> completion) override {
        completion(platform::fail(error()));
    }
    void update(const Book&, Completion<bool> completion) override { completion(platform::fail(error())); }
    void update(const QList<Book>&, Completion<bool> completion) override {
        completion(platform::fail(error()));
    }
    void remove(const Book&, Completion<bool> completion) override { completion(platform::fail(error())); }
    void removeAll(Completion<bool> completion) override { completion(platform::fail(error())); }
    void set(const Book&, ReadStatus, Completion<Book> completion) override {
        completion(platform::fail(error()));
    }
    void set(const Book&, std::optional<Progress>, std::optional<Progress>, ReadStatus,
             Completion<std::pair<Book, std::optional<Progress>>> completion) override {
        completion(platform::fail(error()));
    }
};

// Waits for a completion that carries a plain value (not a Result), on the main queue.
template <class T> std::optional<T> awaitValue(const std::function<void(std::function<void(T)>)>& start) {
    // The inner lambda takes the plain value that the callee delivers and hands it to done, the
    // completion that await() is waiting for.
    auto result = await<T>([&](auto done) { start([done](T value) { done(std::move(value)); }); });
    // A wait that brought no value becomes an empty optional, so a test can tell it from an answer
    // that arrived and carries a failure code.
    if (!result)
        return std::nullopt;
    return *result;
}

// The title may be absent, which makes an untitled book that the handler still has to offer.
Book storedBook(const QString& id, const std::optional<QString>& title) {
    Book book(std::optional<QString>(id), nullptr);
    book.title = title;
    book.state = BookState::library;
    return book;
}

} // namespace

TEST(INBookConversion, CarriesEveryMappedFieldOfABook) {
    Book book(std::optional<QString>(u"B1"_qs), nullptr);
    book.title = u"Dune"_qs;
    book.description = u"Sand."_qs;
    // The second author has an identifier and nothing else, for the empty display text expected
    // below.
    book.authorList = {Author(u"A1"_qs, u"Ada"_qs, std::nullopt), Author(u"A2"_qs)};
    // Zero is a real rating and must arrive as zero. The next test expects a missing rating to
    // stay absent, so the conversion may not treat the two alike.
    book.averageRating = 0.0;
    book.isbn10 = u"0441013597"_qs;
    book.isbn13 = u"9780441013593"_qs;
    book.googleId = u"g"_qs;
    book.goodreadsId = u"gr"_qs;
    book.publisher = u"Chilton"_qs;
    const QTimeZone berlin("Europe/Berlin");
    // In a zone one hour further east this moment already falls on 6 March, so the day expected
    // below depends on the zone of the calendar passed in. The time of day is dropped.
    book.releaseDate = QDateTime(QDate(2020, 3, 5), QTime(23, 30), berlin);
    book.pageCount = 412;
    book.personalComment = u"mine"_qs;
    book.quoteList = {u"q1"_qs, u"q2"_qs};
    book.categoryList = {Category(u"C1"_qs, u"Fiction"_qs)};
    // The tag has a colour, so its absence in the converted tag comes from the conversion and not
    // from the input.
    book.tagList = {Tag(u"T1"_qs, u"red"_qs, QColor(Qt::red), 3)};
    book.series = Series(u"S1"_qs, u"Saga"_qs);
    book.state = BookState::wishlist;
    book.readStatus = ReadStatus::reading;
    book.language = u"en"_qs;

    const INBook object = makeINBook(book, berlinCalendar());
    // A book carries its identifier in both identifier and id. Its authors and tags carry theirs
    // in identifier alone, with id left absent.
    EXPECT_EQ(object.identifier, u"B1"_qs);
    EXPECT_EQ(object.id, u"B1"_qs);
    EXPECT_EQ(object.displayString, u"Dune"_qs);
    EXPECT_EQ(object.title, u"Dune"_qs);
    EXPECT_EQ(object.bookDescription, u"Sand."_qs);
    ASSERT_TRUE(object.authors);
    ASSERT_EQ(object.authors->size(), 2);
    EXPECT_EQ(object.authors->at(0).identifier, u"A1"_qs);
    EXPECT_EQ(object.authors->at(0).displayString, u"Ada"_qs);
    EXPECT_EQ(object.authors->at(0).name, u"Ada"_qs);
    EXPECT_FALSE(object.authors->at(0).surname);
    EXPECT_FALSE(object.authors->at(0).id);
    EXPECT_EQ(object.authors->at(1).displayString, u""_qs);
    EXPECT_EQ(object.rating, 0.0);
    EXPECT_EQ(object.isbn10, u"0441013597"_qs);
    EXPECT_EQ(object.isbn13, u"9780441013593"_qs);
    EXPECT_EQ(object.googleId, u"g"_qs);
    EXPECT_EQ(object.goodreadsId, u"gr"_qs);
    EXPECT_EQ(object.publisher, u"Chilton"_qs);
    EXPECT_EQ(object.releaseDate, DateComponents(2020, 3, 5));
    EXPECT_FALSE(object.startReadingDate);
    EXPECT_EQ(object.pages, 412);
    EXPECT_EQ(object.personalComment, u"mine"_qs);
    EXPECT_EQ(object.quotes, (QList<QString>{u"q1"_qs, u"q2"_qs}));
    ASSERT_TRUE(object.categories);
    EXPECT_EQ(object.categories->at(0).identifier, u"C1"_qs);
    EXPECT_EQ(object.categories->at(0).name, u"Fiction"_qs);
    ASSERT_TRUE(object.tags);
    EXPECT_EQ(object.tags->at(0).identifier, u"T1"_qs);
    EXPECT_EQ(object.tags->at(0).displayString, u"red"_qs);
    EXPECT_FALSE(object.tags->at(0).color);
    EXPECT_FALSE(object.tags->at(0).id);
    ASSERT_TRUE(object.series);
    EXPECT_EQ(object.series->identifier, u"S1"_qs);
    EXPECT_EQ(object.series->name, u"Saga"_qs);
    EXPECT_EQ(object.state, INBookState::wishlist);
    EXPECT_EQ(object.readStatus, INReadStatus::reading);
}

TEST(INBookConversion, EmptyFieldsStayAbsentAndListsStayLists) {
    Book book(std::optional<QString>(u"B2"_qs), nullptr);
    const INBook object = makeINBook(book, berlinCalendar());
    // The display text falls back to an empty string where the title itself stays absent.
    EXPECT_EQ(object.displayString, u""_qs);
    EXPECT_FALSE(object.title);
    EXPECT_FALSE(object.rating);
    EXPECT_FALSE(object.pages);
    EXPECT_FALSE(object.series);
    // Compared with empty lists because these fields are optional: a book without authors gives a
    // list with no entries, which is not the same as no list.
    EXPECT_EQ(object.authors, QList<INAuthor>{});
    EXPECT_EQ(object.categories, QList<INCategory>{});
    EXPECT_EQ(object.tags, QList<INTag>{});
    EXPECT_EQ(object.quotes, QList<QString>{});

    struct Case {
        BookState state;
        ReadStatus status;
        INBookState objectState;
        INReadStatus objectStatus;
    };
    // Converts each pair there and back on the same book. The state none is the lossy one: it
    // becomes unknown, which turns back into no state at all, while library returns as library.
    for (const Case& c :
         {Case{BookState::none, ReadStatus::toRead, INBookState::unknown, INReadStatus::toRead},
          Case{BookState::library, ReadStatus::read, INBookState::library, INReadStatus::read}}) {
        book.state = c.state;
        book.readStatus = c.status;
        const INBook converted = makeINBook(book, berlinCalendar());
        EXPECT_EQ(converted.state, c.objectState);
        EXPECT_EQ(converted.readStatus, c.objectStatus);
        EXPECT_EQ(bookStateFromIntent(converted.state),
                  c.state == BookState::none ? std::nullopt : std::optional(c.state));
        EXPECT_EQ(readStatusFromIntent(converted.readStatus), c.status);
    }
    // Unknown has no ReadStatus to return to, so the result is absent rather than some default
    // status.
    EXPECT_EQ(readStatusFromIntent(INReadStatus::unknown), std::nullopt);
}

TEST(INBookConversion, AStoredBookAndItsLightFormGiveTheSameObject) {
    ServicesStore store = ServicesStore::open();
    Book book = storedBook(u"B1"_qs, u"Dune"_qs);
    book.authorList = {Author(u"A1"_qs, u"Frank"_qs, u"Herbert"_qs)};
    book.categoryList = {Category(u"C1"_qs, u"Fiction"_qs)};
    book.tagList = {Tag(u"T1"_qs, u"sf"_qs, 0)};
    book.series = Series(u"S1"_qs, u"Dune"_qs);
    book.quoteList = {u"Fear is the mind-killer."_qs};
    book.pageCount = 412;
    // 08:00 UTC is 09:00 in Berlin on the same day, which gives 2 January 2021 in the last check.
    book.startReadingDate = QDateTime(QDate(2021, 1, 2), QTime(8, 0), QTimeZone::utc());
    ASSERT_TRUE(await<bool>([&](auto done) { store.books->insert(book, true, done); }));
    // Both forms are read from the same record, so any difference between the two objects comes
    // from the light form or its conversion.
    auto full = await<QList<Book>>([&](auto done) { store.books->fetch(BookListRequest(), done); });
    auto lite = await<QList<BookLite>>([&](auto done) { store.books->fetchLite(BookListRequest(), done); });
    // These checks end the test early, because front() on an empty list is undefined.
    ASSERT_TRUE(full && lite);
    ASSERT_EQ(full->size(), 1);
    ASSERT_EQ(lite->size(), 1);
    EXPECT_EQ(makeINBook(full->front(), berlinCalendar()),
              makeINBookFromLite(lite->front(), berlinCalendar()));
    EXPECT_EQ(makeINBookFromLite(lite->front(), berlinCalendar()).startReadingDate,
              DateComponents(2021, 1, 2));
}

TEST(IntentBookQueries, TitleOrderPutsUntitledBooksLast) {
    ServicesStore store = ServicesStore::open();
    store.write([](RecordWriter& writer) {
        writer.book(u"U1"_qs, std::nullopt);
        writer.book(u"B10"_qs, u"book 10"_qs);
        writer.book(u"U2"_qs, std::nullopt);
        writer.book(u"B2"_qs, u"Book 2"_qs);
        writer.book(u"A"_qs, u"apple"_qs);
    });
    auto books = await<QList<BookLite>>([&](auto done) { store.books->fetchLite(BookListRequest(), done); });
    ASSERT_TRUE(books);
    // Sorts a copy, since the fetched order is needed again for the second sort below.
    QList<BookLite> sorted = *books;
    IntentBookQueries::sortByTitle(sorted);
    QStringList ids;
    for (const BookLite& book : sorted)
        ids.append(book.id());
    // Case is ignored and digits count as numbers. A plain text comparison would put Book 2 before
    // apple, because capitals come first, and would put book 10 before book 2, because 1 is less
    // than 2.
    EXPECT_EQ(ids, (QStringList{u"A"_qs, u"B2"_qs, u"B10"_qs, u"U1"_qs, u"U2"_qs}));
    // The comparison gives the same order.
    QList<BookLite> compared = *books;
    // A stable sort keeps the fetched order of books that compare equal. With std::sort such books
    // could change places and the two lists could differ for no real reason.
    std::stable_sort(compared.begin(), compared.end(), IntentBookQueries::titleOrder);
    EXPECT_EQ(compared, sorted);
}

TEST(BookSelectionIntentHandler, OffersEveryBookInTitleOrderWithADashForUntitledOnes) {
    ServicesStore store = ServicesStore::open();
    // The handler is made before any book is stored and is used again afterwards, so it has to
    // read the library for each request and may not keep the first, empty list.
    BookSelectionIntentHandler handler(store.books, berlinCalendar());
    auto empty = await<INObjectCollection<INBookIdentifier>>(
        [&](auto done) { handler.provideBookOptionsCollection(BookSelectionIntent(), done); });
    // An empty library is a valid answer with no choices, not an error.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->allItems().isEmpty());

    for (const Book& book : {storedBook(u"U"_qs, std::nullopt), storedBook(u"B10"_qs, u"book 10"_qs),
                             storedBook(u"B2"_qs, u"Book 2"_qs)})
        ASSERT_TRUE(await<bool>([&](auto done) { store.books->insert(book, true, done); }));
    // Written inside the completion and read by the test. It is atomic because a completion on the
    // wrong thread is the very case being checked for.
    std::atomic<bool> onMain{false};
    auto choices = await<QList<INBookIdentifier>>([&](auto done) {
        // done is captured by value because it is a parameter of the enclosing lambda, which may
        // have returned before the completion runs. onMain belongs to the test body and is
        // captured by reference.
        handler.provideBookOptions(BookSelectionIntent(), [&, done](auto list) {
            onMain = QThread::currentThread() == qApp->thread();
            done(std::move(list));
        });
    });
    ASSERT_TRUE(choices);
    EXPECT_TRUE(onMain);
    // The books went in as U, B10, B2 and must come out the other way round.
    const QList<INBookIdentifier> expected = {INBookIdentifier(u"B2"_qs, u"Book 2"_qs),
                                              INBookIdentifier(u"B10"_qs, u"book 10"_qs),
                                              INBookIdentifier(u"U"_qs, u"-"_qs)};
    EXPECT_EQ(*choices, expected);
}

TEST(BookSelectionIntentHandler, AnswersTheChosenBookOrFailure) {
    ServicesStore store = ServicesStore::open();
    Book book = storedBook(u"B1"_qs, u"Dune"_qs);
    book.isbn13 = u"9780441013593"_qs;
    ASSERT_TRUE(await<bool>([&](auto done) { store.books->insert(book, true, done); }));
    BookSelectionIntentHandler handler(store.books, berlinCalendar());

    struct Case {
        std::optional<INBookIdentifier> book;
        IntentResponseCode code;
    };
    // The lookup takes an ISBN as well as the book's own identifier, so the first two rows reach
    // the same record. The display text does not help: Dune without an identifier fails although a
    // book of that title is stored.
    const Case cases[] = {
        {INBookIdentifier(u"B1"_qs, u"Dune"_qs), IntentResponseCode::success},
        {INBookIdentifier(u"9780441013593"_qs, u"Dune"_qs), IntentResponseCode::success},
        {INBookIdentifier(u"gone"_qs, u"Deleted"_qs), IntentResponseCode::failure},
        {INBookIdentifier(std::nullopt, u"Dune"_qs), IntentResponseCode::failure},
        {INBookIdentifier(u""_qs, u"-"_qs), IntentResponseCode::failure},
        {std::nullopt, IntentResponseCode::failure},
    };
    for (const Case& c : cases) {
        BookSelectionIntent intent;
        intent.book = c.book;
        auto response =
            awaitValue<BookSelectionIntentResponse>([&](auto done) { handler.handle(intent, done); });
        // Failure is an answer with a code, so a response has to arrive for every row, the failing
        // ones included.
        ASSERT_TRUE(response);
        EXPECT_EQ(response->code, c.code)
            << (c.book ? c.book->identifier.value_or(u"-"_qs).toStdString() : "");
        if (c.code == IntentResponseCode::success) {
            ASSERT_TRUE(response->book);
            // The id is B1 even when the ISBN was asked for, since the object is made from the
            // stored record and not from the request.
            EXPECT_EQ(response->book->id, u"B1"_qs);
            EXPECT_EQ(response->book->isbn13, u"9780441013593"_qs);
        } else {
            EXPECT_FALSE(response->book);
        }
    }

    // A parameter that is filled in comes back as success with the same identifier. An empty one
    // asks for confirmation and proposes no book.
    BookSelectionIntent chosen;
    chosen.book = INBookIdentifier(u"B1"_qs, u"Dune"_qs);
    auto resolved =
        awaitValue<INBookIdentifierResolutionResult>([&](auto done) { handler.resolveBook(chosen, done); });
    EXPECT_EQ(resolved, INBookIdentifierResolutionResult::success(*chosen.book));
    auto missing = awaitValue<INBookIdentifierResolutionResult>(
        [&](auto done) { handler.resolveBook(BookSelectionIntent(), done); });
    EXPECT_EQ(missing, INBookIdentifierResolutionResult::confirmationRequired(std::nullopt));
}

TEST(BookSelectionIntentHandler, AFailingStorePassesItsErrorOrAnswersFailure) {
    BookSelectionIntentHandler handler(std::make_shared<FailingBookRepository>(), berlinCalendar());
    // The same store error shows in two ways. The options call answers with a Result, which can
    // carry the error and its text; handle() answers with a plain response, where only the failure
    // code remains.
    auto choices = await<INObjectCollection<INBookIdentifier>>(
        [&](auto done) { handler.provideBookOptionsCollection(BookSelectionIntent(), done); });
    ASSERT_FALSE(choices);
    EXPECT_EQ(choices.error().message(), u"disk on fire"_qs);
    BookSelectionIntent intent;
    intent.book = INBookIdentifier(u"B1"_qs, u"Dune"_qs);
    auto response = awaitValue<BookSelectionIntentResponse>([&](auto done) { handler.handle(intent, done); });
    ASSERT_TRUE(response);
    EXPECT_EQ(response->code, IntentResponseCode::failure);
}
