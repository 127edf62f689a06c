/*
 * Drives the progress and quote widget providers against a test library and checks the entries
 * they hand out: which book is picked, what it shows, what replaces it when nothing is found, and
 * when the timeline asks to be made again. The library has to be opened before makeProvider(),
 * which is handed none and is expected to find the opened one. The two tests of failed fetches
 * build the provider by hand instead, around a repository that counts fetches and can be told to
 * fail. Entries arrive as a variant shared by both widgets, so small helpers unpack the book or
 * the quote.
 */
#include "WidgetsTestSupport.h"

#include "kit/services/FaultyRepositories.h"
#include "platform/core/Clock.h"
#include "widgets/BookProgressProvider.h"
#include "widgets/BookProgressWidget.h"
#include "widgets/BookQuoteProvider.h"
#include "widgets/BookQuoteWidget.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace widgetstest;

namespace {

// Returns a copy, so the book may be taken from a temporary entry such as the result of
// placeholder(). An entry of the other widget's type makes std::get throw instead of yielding a
// wrong book.
BookViewModel progressBook(const WidgetEntry& entry) {
    return std::get<BookProgressEntry>(entry).book;
}

QuoteViewModel quoteOf(const WidgetEntry& entry) {
    return std::get<BookQuoteEntry>(entry).quote;
}

// A function that returns a value cannot use the ASSERT macros, so a wrong count is only recorded
// here. The empty case then yields a default book, because front() on an empty list would be
// undefined.
BookViewModel timelineBook(WidgetTimelineProvider& provider, const BookSelectionIntent& configuration) {
    const WidgetTimeline made = timeline(provider, configuration);
    EXPECT_EQ(made.entries.size(), 1u);
    return made.entries.empty() ? BookViewModel{} : progressBook(made.entries.front());
}

} // namespace

TEST(BookProgressProvider, AnEmptyLibraryShowsTheStandByBookEverywhere) {
    TestLibrary::open();
    // Held for the whole test, so that the dates of the entries can be compared for equality with
    // moment().
    auto pinned = platform::Clock::Scope::fixed(moment());
    auto provider = BookProgressWidget().makeProvider();
    const WidgetTimeline made = timeline(*provider, {});
    const std::vector<WidgetEntry> entries{provider->placeholder(), snapshot(*provider, {}),
                                           made.entries.at(0)};
    for (const WidgetEntry& entry : entries) {
        const auto& progress = std::get<BookProgressEntry>(entry);
        EXPECT_EQ(progress.date, moment());
        EXPECT_EQ(progress.book.title, u"---");
        EXPECT_FALSE(progress.book.authors.has_value());
        EXPECT_EQ(progress.book.state, BookState::none);
        EXPECT_EQ(progress.book.readStatus, ReadStatus::toRead);
        EXPECT_EQ(progress.relevance, (TimelineEntryRelevance{0, 0}));
        EXPECT_EQ(entryURL(entry), QUrl(u"shelvara://book?id=id"_qs));
    }
    // The empty library gives the progress widget no time to try again, unlike the quote widget,
    // which asks again after an hour.
    EXPECT_EQ(made.policy, TimelineReloadPolicy::never());
}

TEST(BookProgressProvider, ShowsTheChosenBookOrElseTheLatestUpdatedOne) {
    const TestLibrary library = TestLibrary::open();
    Book older = makeBook(u"B-OLD"_qs, u"Older"_qs);
    older.isbn13 = u"9780441013593"_qs;
    Book wished = makeBook(u"B-WISH"_qs, u"Wished"_qs);
    wished.state = BookState::wishlist;
    Book gone = makeBook(u"B-GONE"_qs, u"Gone"_qs);
    library.insert(older, moment(1));
    library.insert(gone, moment(2));
    library.insert(wished, moment(3));
    // The book is stored first and removed afterwards, so its identifier is one that a widget may
    // still have configured.
    library.remove(gone);

    auto provider = BookProgressWidget().makeProvider();
    struct Case {
        const char* label;
        BookSelectionIntent configuration;
        const char* title;
    };
    BookSelectionIntent withoutIdentifier;
    // Only the display text names a stored book. It must not select that book, so the latest one
    // is expected.
    withoutIdentifier.book = INBookIdentifier(std::nullopt, u"Older"_qs);
    // A missing identifier falls back to the latest book, while one that matches nothing gives the
    // stand-by. A blank string counts as an identifier that matches nothing. The one with quotes
    // and wildcards must be compared as plain text: read as part of a query or as a pattern, it
    // could match a stored book.
    const Case cases[] = {
        {"nothing chosen: the latest update, wishlist or library", {}, "Wished"},
        {"a chosen book without identifier counts as none", withoutIdentifier, "Wished"},
        {"chosen by identifier", choosing(u"B-OLD"_qs), "Older"},
        {"chosen by another book's ISBN-13", choosing(u"9780441013593"_qs), "Older"},
        {"a deleted book: the stand-by, not the latest", choosing(u"B-GONE"_qs), "---"},
        {"a foreign identifier", choosing(u"no such book"_qs), "---"},
        {"a blank identifier", choosing(u"  "_qs), "---"},
        {"an identifier full of quotes and wildcards", choosing(u"' OR 1=1 -- %_*"_qs), "---"},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(timelineBook(*provider, entry.configuration).title, QString::fromUtf8(entry.title))
            << entry.label;

    // Among several matches of one identifier, the most recently updated wins.
    Book twin = makeBook(u"B-TWIN"_qs, u"Twin"_qs);
    // Shares the ISBN-13 of "Older", which was updated at moment(1). With the twin at moment(10),
    // the identifier that found "Older" above now finds "Twin".
    twin.isbn13 = u"9780441013593"_qs;
    library.insert(twin, moment(10));
    EXPECT_EQ(timelineBook(*provider, choosing(u"9780441013593"_qs)).title, u"Twin");
}

TEST(BookProgressProvider, PagesReadComeFromTheStatusAndTheNewestRecord) {
    const TestLibrary library = TestLibrary::open();
    Book finished = makeBook(u"B-READ"_qs, u"Finished"_qs);
    finished.readStatus = ReadStatus::read;
    finished.pageCount = 320;
    Book reading = makeBook(u"B-READING"_qs, u"Reading"_qs);
    reading.readStatus = ReadStatus::reading;
    reading.pageCount = 200;
    Book unsized = makeBook(u"B-UNSIZED"_qs, u"Unsized"_qs);
    unsized.readStatus = ReadStatus::reading;
    Book waiting = makeBook(u"B-WAITING"_qs, u"Waiting"_qs);
    waiting.pageCount = 100;
    for (const Book& book : {finished, reading, unsized, waiting})
        library.insert(book, moment(1));
    library.record(u"B-READING"_qs, 20, moment(2));
    // Falls on the day after the first record, so the two stay separate days. The newest record
    // counts, not the sum, and its fraction is dropped: 50, neither 70 nor 51.
    library.record(u"B-READING"_qs, 50.9, moment(60 * 24 + 2));
    library.record(u"B-UNSIZED"_qs, 75, moment(2));
    library.record(u"B-WAITING"_qs, 30, moment(2));

    auto provider = BookProgressWidget().makeProvider();
    struct Case {
        const char* id;
        int readPages;
        float relevance;
    };
    // The finished book has no record and still shows all 320 pages, with score 1. B-READING
    // scores 50 / 200 = 0.25, from the whole pages. B-UNSIZED is given no page count to divide by,
    // so it scores 0. B-WAITING also scores 0, although 30 of its 100 pages are recorded, because
    // it is not marked as being read.
    for (const Case& entry : {Case{"B-READ", 320, 1}, Case{"B-READING", 50, 0.25f}, Case{"B-UNSIZED", 75, 0},
                              Case{"B-WAITING", 30, 0}}) {
        const WidgetEntry made = snapshot(*provider, choosing(QString::fromLatin1(entry.id)));
        EXPECT_EQ(progressBook(made).readPages, entry.readPages) << entry.id;
        EXPECT_FLOAT_EQ(std::get<BookProgressEntry>(made).relevance->score, entry.relevance) << entry.id;
    }
}

TEST(BookProgressProvider, ABookWithoutCoverGetsTheGeneratedCoverOnlyTheStandByHasNone) {
    const TestLibrary library = TestLibrary::open();
    library.insert(makeBook(u"B1"_qs, u"Coverless"_qs), moment(1));
    auto provider = BookProgressWidget().makeProvider();
    const BookViewModel book = timelineBook(*provider, {});
    // Stops the test here if there is no image, since the next line dereferences the optional.
    ASSERT_TRUE(book.image.has_value());
    EXPECT_FALSE(book.image->isNull());
    EXPECT_FALSE(progressBook(provider->placeholder()).image.has_value());
}

TEST(BookProgressProvider, AFailedFetchShowsTheStandByAndThePlaceholderReadsNothing) {
    const TestLibrary library = TestLibrary::open();
    library.insert(makeBook(u"B1"_qs, u"Stored"_qs), moment(1));
    // The provider shares this object, so setting failFetch later changes the fetches of a
    // provider already built.
    auto watched = std::make_shared<servicestest::FaultyBookRepository>(library.library.books);
    BookProgressProvider provider(watched, library.library.progress);
    provider.placeholder();
    EXPECT_EQ(watched->fetches, 0);
    // Shows that the book is found while fetches work, so the dashes after the failure cannot come
    // from an empty library.
    EXPECT_EQ(timelineBook(provider, {}).title, u"Stored");
    watched->failFetch = true;
    EXPECT_EQ(timelineBook(provider, {}).title, u"---");
}

TEST(BookQuoteProvider, AnEmptyLibraryShowsTheStandByQuoteAndAsksAgainAnHourLater) {
    TestLibrary::open();
    auto pinned = platform::Clock::Scope::fixed(moment());
    auto provider = BookQuoteWidget().makeProvider();
    const WidgetTimeline made = timeline(*provider, {});
    ASSERT_EQ(made.entries.size(), 1u);
    EXPECT_EQ(made.policy.reloadDate(), moment(60));
    // The reload date itself is already due; a minute earlier is not.
    EXPECT_FALSE(made.policy.isDue(moment(59)));
    EXPECT_TRUE(made.policy.isDue(moment(60)));
    for (const WidgetEntry& entry :
         {provider->placeholder(), snapshot(*provider, {}), made.entries.front()}) {
        const auto& quote = std::get<BookQuoteEntry>(entry);
        EXPECT_EQ(quote.date, moment());
        EXPECT_EQ(quote.quote.bookName, u"---");
        EXPECT_FALSE(quote.quote.quote.has_value());
        // The stand-by quote keeps a score of 0.3, where the stand-by book has 0.
        EXPECT_EQ(quote.relevance, (TimelineEntryRelevance{0.3f, 0}));
        EXPECT_EQ(entryURL(entry), QUrl(u"shelvara://book?id=id"_qs));
    }
}

TEST(BookQuoteProvider, QuotesComeFromTheChosenOrLatestBookOnly) {
    const TestLibrary library = TestLibrary::open();
    Book quoted = makeBook(u"B-QUOTED"_qs, u"Quoted"_qs);
    quoted.quoteList = {u"First"_qs, u"Second"_qs, u"Third"_qs};
    Book single = makeBook(u"B-SINGLE"_qs, std::nullopt);
    single.quoteList = {u"Only"_qs};
    Book latest = makeBook(u"B-LATEST"_qs, u"Latest"_qs);
    library.insert(quoted, moment(1));
    library.insert(single, moment(2));
    library.insert(latest, moment(3));

    auto provider = BookQuoteWidget().makeProvider();
    // The latest book has no quote: only that book is looked at.
    const QuoteViewModel unquoted = quoteOf(snapshot(*provider, {}));
    EXPECT_EQ(unquoted.bookId, u"B-LATEST");
    EXPECT_EQ(unquoted.bookName, u"Latest");
    // The book keeps its own name and identifier without a quote, which tells it apart from the
    // stand-by. The quotes of the older books are not used instead.
    EXPECT_FALSE(unquoted.quote.has_value());

    // One quote comes every time; an untitled book is named with dashes.
    for (int round = 0; round < 3; ++round) {
        const QuoteViewModel only = quoteOf(timeline(*provider, choosing(u"B-SINGLE"_qs)).entries.at(0));
        EXPECT_EQ(only.quote, u"Only"_qs);
        EXPECT_EQ(only.bookName, u"---");
    }

    // Several quotes: each lookup draws one of them, independently.
    QSet<QString> drawn;
    // If the three quotes are equally likely, 40 draws all give the same one with a chance of 3 in
    // 3^40, so the check for more than one does not fail by bad luck in practice.
    for (int round = 0; round < 40; ++round) {
        const QuoteViewModel one = quoteOf(snapshot(*provider, choosing(u"B-QUOTED"_qs)));
        ASSERT_TRUE(one.quote.has_value());
        EXPECT_TRUE(quoted.quoteList.contains(*one.quote)) << one.quote->toStdString();
        drawn.insert(*one.quote);
    }
    EXPECT_GT(drawn.size(), 1);

    // A chooser that picks a fixed position shows that quote; the deleted or foreign book the stand-by.
    BookQuoteProvider fixed(library.library.books, BookQuoteProvider::standByQuote(),
                            [](qsizetype) { return 1; });
    // Positions count from zero, so 1 is the second of the three quotes.
    EXPECT_EQ(quoteOf(snapshot(fixed, choosing(u"B-QUOTED"_qs))).quote, u"Second"_qs);
    EXPECT_EQ(quoteOf(snapshot(fixed, choosing(u"nothing"_qs))).bookName, u"---");
}

TEST(BookQuoteProvider, AFailedFetchShowsTheStandByAndThePlaceholderReadsNothing) {
    const TestLibrary library = TestLibrary::open();
    Book quoted = makeBook(u"B1"_qs, u"Quoted"_qs);
    quoted.quoteList = {u"Q"_qs};
    library.insert(quoted, moment(1));
    auto watched = std::make_shared<servicestest::FaultyBookRepository>(library.library.books);
    BookQuoteProvider provider(watched);
    provider.placeholder();
    EXPECT_EQ(watched->fetches, 0);
    watched->failFetch = true;
    const WidgetTimeline made = timeline(provider, {});
    EXPECT_EQ(quoteOf(made.entries.at(0)).bookName, u"---");
    // A failed fetch still leaves a time to ask again, so the stand-by is not kept for good.
    EXPECT_TRUE(made.policy.reloadDate().has_value());
}
