/*
 * Runs the quote handler and the get-all handler against in-memory requests and checks both the
 * answer and what ends up in the library. An intent built by quoteIntent goes through addQuote,
 * which waits for the handler's callback and reduces the response to its code. Each test makes its
 * own IntentsLibrary, whose failFetch and failUpdate switches force errors and whose announcements
 * counter shows whether a write was made known.
 */
#include "IntentsTestSupport.h"

#include <gtest/gtest.h>

using namespace shelvara;
using namespace intentstest;

namespace {

BookAddQuoteIntent quoteIntent(const std::optional<QString>& id, const std::optional<QString>& quote) {
    BookAddQuoteIntent intent;
    INBook book(u"ignored"_qs, u"A book"_qs);
    // Replaces whatever id the constructor set, so nullopt gives a book without an id, which is a
    // different case from an intent without a book.
    book.id = id;
    intent.book = book;
    intent.quote = quote;
    return intent;
}

IntentResponseCode addQuote(const IntentsLibrary& library, const BookAddQuoteIntent& intent) {
    auto handler = library.quoteHandler();
    auto response =
        awaitAnswer<BookAddQuoteIntentResponse>([&](auto done) { handler->handle(intent, std::move(done)); });
    // An absent response becomes unspecified, which matches neither success nor failure, so either
    // expectation fails.
    return response ? response->code : IntentResponseCode::unspecified;
}

} // namespace

TEST(AddQuote, AppendsTheQuoteAsItIsEvenTwice) {
    IntentsLibrary library;
    Book book = libraryBook(u"B1"_qs, u"Dune"_qs);
    // The second call below names the book by this number instead of B1 and must reach the same
    // record.
    book.isbn13 = u"9780441013593"_qs;
    book.quoteList = {u"First."_qs};
    library.insert(book);
    EXPECT_EQ(addQuote(library, quoteIntent(u"B1"_qs, u" Fear is the mind-killer. "_qs)),
              IntentResponseCode::success);
    EXPECT_EQ(addQuote(library, quoteIntent(u"9780441013593"_qs, u" Fear is the mind-killer. "_qs)),
              IntentResponseCode::success);
    EXPECT_EQ(addQuote(library, quoteIntent(u"B1"_qs, u""_qs)), IntentResponseCode::success);
    // One quote at the start plus three calls gives four entries: the outer spaces stay, the
    // repeat is kept and the empty string counts as a quote.
    EXPECT_EQ(library.book(u"B1"_qs)->quoteList,
              (QList<QString>{u"First."_qs, u" Fear is the mind-killer. "_qs,
                              u" Fear is the mind-killer. "_qs, u""_qs}));
    EXPECT_EQ(*library.announcements, 3);
}

TEST(AddQuote, EveryFailureAnswersFailureAndWritesNothing) {
    struct Case {
        const char* name;
        BookAddQuoteIntent intent;
        // Left empty where the intent itself is the cause of the failure.
        std::function<void(IntentsLibrary&)> breakIt;
    };
    const Case cases[] = {
        {"no book", BookAddQuoteIntent(), {}},
        {"no id", quoteIntent(std::nullopt, u"q"_qs), {}},
        {"no quote", quoteIntent(u"B1"_qs, std::nullopt), {}},
        {"an unknown book", quoteIntent(u"nothing"_qs, u"q"_qs), {}},
        {"a failing lookup", quoteIntent(u"B1"_qs, u"q"_qs),
         [](IntentsLibrary& l) { l.books->failFetch = true; }},
        {"a failing save", quoteIntent(u"B1"_qs, u"q"_qs),
         [](IntentsLibrary& l) { l.books->failUpdate = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new library for each case keeps a failure switch from leaking into the next one.
        IntentsLibrary library;
        library.insert(libraryBook(u"B1"_qs, u"Dune"_qs));
        const QString before = library.snapshot();
        // Calling an empty std::function would throw.
        if (c.breakIt)
            c.breakIt(library);
        EXPECT_EQ(addQuote(library, c.intent), IntentResponseCode::failure);
        EXPECT_EQ(library.snapshot(), before);
        EXPECT_EQ(*library.announcements, 0);
    }
}

TEST(AddQuote, TheQuoteResolvesOnlyWithABook) {
    // The library stays empty, so the success for B1 shows that resolving a quote does not need
    // the book to be stored.
    IntentsLibrary library;
    auto handler = library.quoteHandler();
    struct Case {
        BookAddQuoteIntent intent;
        INStringResolutionResult expected;
    };
    BookAddQuoteIntent withoutBook;
    withoutBook.quote = u"q"_qs;
    const Case cases[] = {
        {quoteIntent(u"B1"_qs, u""_qs), INStringResolutionResult::success(u""_qs)},
        {quoteIntent(u"B1"_qs, std::nullopt), INStringResolutionResult::unsupported()},
        {withoutBook, INStringResolutionResult::unsupported()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(awaitAnswer<INStringResolutionResult>(
                      [&](auto done) { handler->resolveQuote(c.intent, std::move(done)); }),
                  c.expected);
}

TEST(GetAll, AnswersEveryBookInTitleOrder) {
    IntentsLibrary library;
    auto handler = library.getAllHandler();
    auto empty = awaitAnswer<BookGetAllIntentResponse>(
        [&](auto done) { handler->handle(BookGetAllIntent(), std::move(done)); });
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->code, IntentResponseCode::success);
    // An optional without a value is unequal to any list, so this checks that the list is present
    // as well as empty.
    EXPECT_EQ(empty->books, QList<INBook>{});

    // Inserted in the reverse of the expected order. Comparing titles without case but character
    // by character would put "book 10" before "Book 2".
    for (const Book& book : {libraryBook(u"U"_qs, std::nullopt), libraryBook(u"B10"_qs, u"book 10"_qs),
                             libraryBook(u"B2"_qs, u"Book 2"_qs)})
        library.insert(book);
    auto all = awaitAnswer<BookGetAllIntentResponse>(
        [&](auto done) { handler->handle(BookGetAllIntent(), std::move(done)); });
    ASSERT_TRUE(all && all->books);
    QStringList ids;
    for (const INBook& book : *all->books)
        ids << book.id.value_or(QString());
    EXPECT_EQ(ids, (QStringList{u"B2"_qs, u"B10"_qs, u"U"_qs}));
    EXPECT_EQ(all->books->back().displayString, u""_qs);

    library.books->failFetch = true;
    auto failed = awaitAnswer<BookGetAllIntentResponse>(
        [&](auto done) { handler->handle(BookGetAllIntent(), std::move(done)); });
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, IntentResponseCode::failure);
    // A failed fetch leaves the list out, which tells it apart from the empty library above.
    EXPECT_FALSE(failed->books);
}
