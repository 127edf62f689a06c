/*
 * Sends JSON requests through the same path as the program and compares the JSON that comes back.
 * The ask helper parses the text, picks a handler by the intent's class name and lets
 * IntentRequestRunner carry out the step; modify builds the requests for the details intent, and
 * shown reduces an options answer to its display strings. The tests cover how single parameters
 * resolve, how options are merged and sorted, and which requests the runner's check turns down.
 * Where stored data matters, it is written before the request is sent.
 */
#include "IntentsTestSupport.h"

#include "intents/IntentRequest.h"
#include "intents/IntentRequestRunner.h"
#include "kit/model/BookModifyDetailsIntent.h"
#include "kit/persistence/CDBook.h"
#include "kit/services/BookSelectionIntentHandler.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace shelvara;
using namespace intentstest;

namespace {

// Asks the library's handler for the intent of the request, as the program does, and waits for the answer.
QJsonObject ask(const IntentsLibrary& library, const QByteArray& text) {
    auto request = IntentRequest::parse(text);
    EXPECT_TRUE(request) << text.toStdString() << ": "
                         << (request ? "" : request.error().message().toStdString());
    // EXPECT_TRUE does not stop the function, so this return keeps the failed parse from being
    // dereferenced below.
    if (!request)
        return {};
    // Held here so that the handler outlives the wait for its answer.
    std::shared_ptr<INIntentHandling> handler;
    const QString name = request->intent->intentClassName();
    // A class name without a branch of its own falls through to the selection handler, so a new
    // intent needs a branch here.
    if (name == u"BookModifyDetailsIntent")
        handler = library.modifyHandler();
    else if (name == u"BookUpdateProgressIntent")
        handler = library.progressHandler();
    else if (name == u"BookAddQuoteIntent")
        handler = library.quoteHandler();
    else if (name == u"BookGetAllIntent")
        handler = library.getAllHandler();
    else
        handler = std::make_shared<BookSelectionIntentHandler>(library.books, library.calendar());
    auto answer = awaitAnswer<QJsonObject>(
        [&](auto done) { IntentRequestRunner::run(*handler, *request, std::move(done)); });
    // Without an answer the caller gets an empty object, which equals none of the expected
    // answers.
    return answer.value_or(QJsonObject());
}

// The pieces are pasted in unescaped, so parameters must already be the text of a JSON object.
QByteArray modify(const char* step, const char* parameter, const char* parameters) {
    return QByteArray("{\"intent\": \"BookModifyDetailsIntent\", \"step\": \"") + step +
           "\", \"parameter\": \"" + parameter + "\", \"parameters\": " + parameters + "}";
}

// The display strings of an options answer, in order.
QStringList shown(const QJsonObject& answer) {
    // An answer without items, such as an error, gives an empty list.
    QStringList names;
    for (const QJsonValue& item : answer.value(u"items"_qs).toArray())
        names << item.toObject().value(u"displayString"_qs).toString();
    return names;
}

} // namespace

TEST(ModifyDetailsResolution, EachParameterResolvesByItsRule) {
    // Both sides are compared as JSON, so spacing and key order in expected do not matter.
    struct Case {
        const char* parameter;
        const char* parameters;
        const char* expected;
    };
    // An absent value is not required, except for the book, which asks for confirmation. An empty
    // title counts as absent, yet a single space is a title, and an empty comment or quote is a
    // real value. State 0 also counts as absent. Lists answer with one result per element, and an
    // empty or missing list still gives one. For numbers, reason 1 means too low and reason 2 too
    // high: a rating of 5 passes, 5.5 gives 2 and -0.5 gives 1.
    const Case cases[] = {
        {"book", R"({})", R"({"result": "confirmationRequired"})"},
        {"book", R"({"book": {"identifier": "B1"}})",
         R"({"result": "success", "value": {"identifier": "B1", "displayString": "", "state": 0, "readStatus": 0}})"},
        {"title", R"({"title": ""})", R"({"result": "notRequired"})"},
        {"title", R"({"title": " "})", R"({"result": "success", "value": " "})"},
        {"bookDescription", R"({})", R"({"result": "notRequired"})"},
        {"isbn13", R"({"isbn13": "978"})", R"({"result": "success", "value": "978"})"},
        {"personalComment", R"({"personalComment": ""})", R"({"result": "success", "value": ""})"},
        {"personalComment", R"({})", R"({"result": "notRequired"})"},
        {"state", R"({"state": 0})", R"({"result": "notRequired"})"},
        {"state", R"({"state": 2})", R"({"result": "success", "value": 2})"},
        {"readStatus", R"({"readStatus": 3})", R"({"result": "success", "value": 3})"},
        {"readStatus", R"({})", R"({"result": "notRequired"})"},
        {"releaseDate", R"({"releaseDate": {"year": 2020}})",
         R"({"result": "success", "value": {"year": 2020}})"},
        {"endReadingDate", R"({})", R"({"result": "notRequired"})"},
        {"authors", R"({"authors": []})", R"({"results": [{"result": "notRequired"}]})"},
        {"authors", R"({})", R"({"results": [{"result": "notRequired"}]})"},
        {"authors", R"({"authors": [{"name": "Ada"}, {"surname": "Turing"}]})",
         R"({"results": [{"result": "success", "value": {"displayString": "", "name": "Ada"}},
                         {"result": "success", "value": {"displayString": "", "surname": "Turing"}}]})"},
        {"tags", R"({"tags": [{"name": "sf"}]})",
         R"({"results": [{"result": "success", "value": {"displayString": "", "name": "sf"}}]})"},
        {"quotes", R"({"quotes": ["", "q"]})",
         R"({"results": [{"result": "success", "value": ""}, {"result": "success", "value": "q"}]})"},
        {"series", R"({"series": {"name": "Dune"}})",
         R"({"result": "success", "value": {"displayString": "", "name": "Dune"}})"},
        {"image", R"({"image": "/nowhere/cover.jpg"})",
         R"({"result": "success", "value": "/nowhere/cover.jpg"})"},
        {"pages", R"({"pages": -1})", R"({"result": "unsupported", "reason": 1})"},
        {"pages", R"({"pages": 0})", R"({"result": "success", "value": 0})"},
        {"pages", R"({})", R"({"result": "notRequired"})"},
        {"rating", R"({"rating": -0.5})", R"({"result": "unsupported", "reason": 1})"},
        {"rating", R"({"rating": 5.5})", R"({"result": "unsupported", "reason": 2})"},
        {"rating", R"({"rating": 5})", R"({"result": "success", "value": 5})"},
        {"rating", R"({})", R"({"result": "notRequired"})"},
    };
    // Nothing is stored, so B1 resolves from the request alone, with the keys it lacks filled by
    // defaults.
    IntentsLibrary library;
    for (const Case& c : cases)
        EXPECT_EQ(ask(library, modify("resolve", c.parameter, c.parameters)), json(c.expected))
            << c.parameter << " " << c.parameters;
}

TEST(ModifyDetailsOptions, BooksAreOfferedInTitleOrderWithUntitledLast) {
    IntentsLibrary library;
    for (const Book& book : {libraryBook(u"U"_qs, std::nullopt), libraryBook(u"B10"_qs, u"book 10"_qs),
                             libraryBook(u"B2"_qs, u"Book 2"_qs)})
        library.insert(book);
    const QJsonObject answer = ask(library, modify("options", "book", "{}"));
    EXPECT_EQ(shown(answer), (QStringList{u"Book 2"_qs, u"book 10"_qs, u""_qs}));
    const QJsonObject first = answer.value(u"items"_qs).toArray().first().toObject();
    EXPECT_EQ(first.value(u"identifier"_qs), u"B2"_qs);
    // The book's id is given under both keys, and the two must agree.
    EXPECT_EQ(first.value(u"id"_qs), u"B2"_qs);

    library.books->failFetch = true;
    EXPECT_EQ(ask(library, modify("options", "book", "{}")), json(R"({"error": "the store failed"})"));
    // Categories fail along with the books because their options also draw on names kept in book
    // records.
    EXPECT_EQ(ask(library, modify("options", "categories", "{}")), json(R"({"error": "the store failed"})"));
}

TEST(ModifyDetailsOptions, CategoriesAndAuthorsMergeTheStoredOnesWithTheBooksLegacyNames) {
    IntentsLibrary library;
    library.store.write([](servicestest::RecordWriter& writer) {
        // Names that differ only in case are separate categories, so both C1 and C2 are offered.
        writer.category(u"C1"_qs, u"fiction"_qs);
        writer.category(u"C2"_qs, u"Fiction"_qs);
        writer.writer(u"A1"_qs, u"Ada"_qs, u"Lovelace"_qs);
        writer.writer(u"A2"_qs, u"Charles"_qs, u"Babbage"_qs);
        CDBookPtr legacy = writer.book(u"L1"_qs, u"Old"_qs);
        // "Fiction" equals the name of C2 and adds nothing, while "Poetry" has no stored category
        // and becomes an entry of its own.
        legacy->setCategories(QStringList{u"Fiction"_qs, u"Poetry"_qs});
        // Legacy authors are single strings. "Ada Lovelace" matches the joined first name and
        // surname of A1, and "Turing" matches no stored author.
        legacy->setAuthorList(QStringList{u"Ada Lovelace"_qs, u"Turing"_qs});
        // A book without legacy names must not add a blank entry.
        writer.book(u"N1"_qs, u"New"_qs);
    });
    const QJsonObject categories = ask(library, modify("options", "categories", "{}"));
    EXPECT_EQ(shown(categories), (QStringList{u"fiction"_qs, u"Fiction"_qs, u"Poetry"_qs}));
    // The identifier shows that the entry is the stored category and not the legacy name with the
    // same text.
    EXPECT_EQ(categories.value(u"items"_qs).toArray().at(1).toObject().value(u"identifier"_qs), u"C2"_qs);

    const QJsonObject authors = ask(library, modify("options", "authors", "{}"));
    // By surname first: Babbage, Lovelace, then the surname-only Turing.
    EXPECT_EQ(shown(authors), (QStringList{u"Charles Babbage"_qs, u"Ada Lovelace"_qs, u"Turing"_qs}));
    EXPECT_EQ(authors.value(u"items"_qs).toArray().at(1).toObject().value(u"identifier"_qs), u"A1"_qs);
}

TEST(ModifyDetailsOptions, TagsAndSeriesInNaturalOrder) {
    IntentsLibrary library;
    library.store.write([](servicestest::RecordWriter& writer) {
        writer.tag(u"T1"_qs, u"tag 10"_qs, QColor(Qt::red));
        writer.tag(u"T2"_qs, u"Tag 2"_qs);
        writer.series(u"S1"_qs, u"Saga"_qs);
        // This record must be missing from the series options below.
        writer.series(u"NULL_SERIES"_qs, u"NULL"_qs);
        writer.series(u"S2"_qs, u"Archive"_qs);
    });
    const QJsonObject tags = ask(library, modify("options", "tags", "{}"));
    EXPECT_EQ(shown(tags), (QStringList{u"Tag 2"_qs, u"tag 10"_qs}));
    // Index 1 is "tag 10", the tag stored with a color, so the check shows that options leave the
    // color out.
    EXPECT_FALSE(tags.value(u"items"_qs).toArray().at(1).toObject().contains(u"color"_qs));
    EXPECT_EQ(shown(ask(library, modify("options", "series", "{}"))),
              (QStringList{u"Archive"_qs, u"Saga"_qs}));
}

TEST(OtherIntents, ResolveConfirmAndOptionsThroughTheRequestForm) {
    IntentsLibrary library;
    library.insert(libraryBook(u"B1"_qs, std::nullopt));
    // Page 11 lies beyond the 10 pages given in the request, which answers with the too-high
    // reason.
    EXPECT_EQ(ask(library, R"({"intent": "BookUpdateProgressIntent", "step": "resolve", "parameter": "page",
                               "parameters": {"book": {"id": "B1", "pages": 10}, "page": 11}})"),
              json(R"({"result": "unsupported", "reason": 2})"));
    EXPECT_EQ(ask(library, R"({"intent": "BookAddQuoteIntent", "step": "resolve", "parameter": "quote",
                               "parameters": {"quote": "q"}})"),
              json(R"({"result": "unsupported"})"));
    // The parameters key may be left out. The untitled book shows as "-" here, while the options
    // of the details intent show it as an empty string.
    EXPECT_EQ(ask(library, R"({"intent": "BookSelectionIntent", "step": "options", "parameter": "book"})"),
              json(R"({"items": [{"identifier": "B1", "displayString": "-"}]})"));
    EXPECT_EQ(ask(library, R"({"intent": "BookGetAllIntent", "step": "confirm"})"), json(R"({"code": 1})"));
    // Confirming succeeds without a book or a quote; their absence only turns into a failure when
    // the intent is handled.
    EXPECT_EQ(ask(library, R"({"intent": "BookAddQuoteIntent", "step": "confirm"})"), json(R"({"code": 1})"));

    // Parameters that have no resolution or no options cannot be asked for.
    for (const char* text :
         {R"({"intent": "BookGetAllIntent", "step": "resolve", "parameter": "book"})",
          R"({"intent": "BookUpdateProgressIntent", "step": "options", "parameter": "page"})",
          R"({"intent": "BookModifyDetailsIntent", "step": "options", "parameter": "title"})",
          R"({"intent": "BookModifyDetailsIntent", "step": "resolve", "parameter": "Title"})"}) {
        // Each text is well formed and parses, so the refusal has to come from check. The last one
        // differs from a valid request only in the capital letter, since parameter names are
        // case-sensitive.
        auto request = IntentRequest::parse(text);
        ASSERT_TRUE(request) << text;
        auto checked = IntentRequestRunner::check(*request);
        // Must stop the test here, because error() may only be read when the check has failed.
        ASSERT_FALSE(checked) << text;
        EXPECT_TRUE(checked.error().is(IntentRequestError::unreadable));
    }
}
