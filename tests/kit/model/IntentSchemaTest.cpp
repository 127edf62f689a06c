/*
 * Pins down the JSON form of the intents, their responses and the values they carry. Most tests
 * build an object, write it with toJson and compare it with a literal, or read a literal with
 * fromJson and examine the value or the error. Readers take a path such as "parameters", which
 * they extend on the way down so that an error names the exact place. Throughout, a value that is
 * absent is kept apart from one that is empty or zero. The expected forms serve as a contract:
 * changing a key or a raw number here means that stored configurations may no longer be readable.
 */
#include "kit/model/BookAddQuoteIntent.h"
#include "kit/model/BookAddQuoteIntentResponse.h"
#include "kit/model/BookGetAllIntent.h"
#include "kit/model/BookGetAllIntentResponse.h"
#include "kit/model/BookModifyDetailsIntent.h"
#include "kit/model/BookModifyDetailsIntentResponse.h"
#include "kit/model/BookSelectionIntent.h"
#include "kit/model/BookSelectionIntentResponse.h"
#include "kit/model/BookUpdateProgressIntent.h"
#include "kit/model/BookUpdateProgressIntentResponse.h"
#include "kit/model/INBookState.h"
#include "kit/model/INObjectCollection.h"
#include "kit/model/INReadStatus.h"
#include "kit/model/IntentJsonReader.h"
#include "kit/model/IntentResolutionResult.h"
#include "kit/model/IntentResponseCode.h"
#include "kit/model/IntentUnsupportedReasons.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace shelvara;

namespace {

// Turns a literal into an object for comparison or reading. Comparing objects rather than text
// makes key order and spacing irrelevant. The literal must be an object, since an array would come
// back as an empty object.
QJsonObject parse(const char* json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json), &error);
    // An EXPECT, because ASSERT cannot be used in a function that returns a value. A malformed
    // literal is reported and the test goes on with an empty object.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return document.object();
}

// Sample book for the round trip, with nested authors, categories, tags and series, so that
// reading and writing are exercised below the top level too.
INBook fullBook() {
    INBook book(u"B1"_qs, u"Dune"_qs, u"doon"_qs);
    book.title = u"Dune"_qs;
    book.bookDescription = u"Sand."_qs;
    book.id = u"B1"_qs;
    book.state = INBookState::wishlist;
    book.googleId = u"g"_qs;
    book.goodreadsId = u"gr"_qs;
    book.isbn10 = u"0441013597"_qs;
    book.isbn13 = u"9780441013593"_qs;
    INAuthor author(u"A1"_qs, u"Frank Herbert"_qs);
    author.name = u"Frank"_qs;
    author.surname = u"Herbert"_qs;
    book.authors = QList<INAuthor>{author};
    book.publisher = u"Chilton"_qs;
    book.releaseDate = DateComponents(1965, 8, 1);
    book.startReadingDate = DateComponents(2020, 1, 2);
    book.endReadingDate = DateComponents(2020, 2, 3);
    book.rating = 4.5;
    book.pages = 412;
    book.readStatus = INReadStatus::read;
    // Present but empty, as is the second quote below. The round trip must not turn either into an
    // absent value.
    book.personalComment = u""_qs;
    book.quotes = QList<QString>{u"Fear is the mind-killer."_qs, u""_qs};
    INCategory category(u"C1"_qs, u"Fiction"_qs);
    category.name = u"Fiction"_qs;
    book.categories = QList<INCategory>{category};
    INTag tag(u"T1"_qs, u"sf"_qs);
    tag.name = u"sf"_qs;
    tag.color = u"#ff0000"_qs;
    book.tags = QList<INTag>{tag};
    INSeries series(u"S1"_qs, u"Dune"_qs);
    series.name = u"Dune"_qs;
    series.id = u"S1"_qs;
    book.series = series;
    return book;
}

} // namespace

TEST(IntentSchema, RawValueConversionsAcceptOnlyTheirCases) {
    // The response codes run without gaps from 0 to 6, so the values on either side, -1 and 7,
    // must be refused.
    for (qint64 raw = 0; raw <= 6; ++raw)
        EXPECT_EQ(intentResponseCodeFromRawValue(raw), IntentResponseCode(raw));
    for (qint64 raw : {-1, 7})
        EXPECT_EQ(intentResponseCodeFromRawValue(raw), std::nullopt) << raw;

    // Zero is not a reason in any of the three enumerations. The upper ends differ: 4 means
    // something for a page but is refused for a rating and for pages, so a raw number has to be
    // converted with the function of its own parameter.
    EXPECT_EQ(ratingUnsupportedReasonFromRawValue(0), std::nullopt);
    EXPECT_EQ(pagesUnsupportedReasonFromRawValue(0), std::nullopt);
    EXPECT_EQ(pageUnsupportedReasonFromRawValue(0), std::nullopt);
    EXPECT_EQ(ratingUnsupportedReasonFromRawValue(3),
              BookModifyDetailsRatingUnsupportedReason::lessThanMinimumValue);
    EXPECT_EQ(pageUnsupportedReasonFromRawValue(4), BookUpdateProgressPageUnsupportedReason::noPageCount);
    EXPECT_EQ(ratingUnsupportedReasonFromRawValue(4), std::nullopt);
    EXPECT_EQ(pagesUnsupportedReasonFromRawValue(4), std::nullopt);
    EXPECT_EQ(pageUnsupportedReasonFromRawValue(5), std::nullopt);

    // The last valid values are 2 for the book state and 3 for the read status, the same limits
    // that the error messages for these parameters quote.
    EXPECT_EQ(inBookStateFromRawValue(2), INBookState::wishlist);
    EXPECT_EQ(inBookStateFromRawValue(3), std::nullopt);
    EXPECT_EQ(inReadStatusFromRawValue(3), INReadStatus::read);
    EXPECT_EQ(inReadStatusFromRawValue(4), std::nullopt);
    EXPECT_EQ(inReadStatusFromRawValue(-1), std::nullopt);
}

TEST(IntentSchema, ResponsesStartUnspecifiedAndAnswerWithTheirProperties) {
    EXPECT_EQ(BookModifyDetailsIntentResponse().code, IntentResponseCode::unspecified);
    // A property that was not set is left out of the JSON instead of being written as null, so
    // only the code remains.
    EXPECT_EQ(BookUpdateProgressIntentResponse().toJson(), parse(R"({"code": 0})"));
    EXPECT_EQ(BookAddQuoteIntentResponse(IntentResponseCode::failure).toJson(), parse(R"({"code": 5})"));

    const INBook book(u"B1"_qs, u""_qs);
    const auto selected = BookSelectionIntentResponse::success(book);
    EXPECT_EQ(selected.code, IntentResponseCode::success);
    // The empty display string is still written, and so are both enumerations with their 0, while
    // the unset optional members of the book do not appear.
    EXPECT_EQ(selected.toJson(), parse(R"({"code": 4, "book": {"identifier": "B1", "displayString": "",
                                            "state": 0, "readStatus": 0}})"));
    EXPECT_EQ(BookModifyDetailsIntentResponse::success(book).book, book);

    BookGetAllIntentResponse all(IntentResponseCode::success);
    // An empty list counts as an answer and is written as [], unlike a list that was never set.
    all.books = QList<INBook>{};
    EXPECT_EQ(all.toJson(), parse(R"({"code": 4, "books": []})"));
}

TEST(IntentSchema, ABookAndEveryModifyParameterSurviveTheirJsonForm) {
    const INBook book = fullBook();
    auto read = INBook::fromJson(book.toJson(), u"book"_qs);
    // The result holds either a value or an error, so it is tested before being dereferenced; on
    // failure the message shows which member was refused.
    ASSERT_TRUE(read) << read.error().message().toStdString();
    EXPECT_EQ(*read, book);

    // Many of these values are easily mistaken for missing ones: an empty title, a rating and page
    // count of zero, an empty category list, a comment of one space and a date without parts. Each
    // must be written and read as given.
    BookModifyDetailsIntent intent;
    intent.book = book;
    intent.title = u""_qs;
    intent.bookDescription = u"d"_qs;
    intent.googleId = u"g"_qs;
    intent.goodreadsId = u"gr"_qs;
    intent.state = INBookState::library;
    intent.isbn10 = u"i10"_qs;
    intent.isbn13 = u"i13"_qs;
    intent.authors = book.authors;
    intent.categories = QList<INCategory>{};
    intent.publisher = u"p"_qs;
    intent.releaseDate = DateComponents(2001, 2, 3);
    // Only the month is set. Date parts are independent of each other, so a partial date is valid
    // here.
    intent.startReadingDate = DateComponents(std::nullopt, 2, std::nullopt);
    intent.endReadingDate = DateComponents();
    intent.image = INFile(u"/tmp/cover.png"_qs);
    intent.rating = 0;
    intent.pages = 0;
    intent.readStatus = INReadStatus::reading;
    intent.personalComment = u" "_qs;
    intent.tags = book.tags;
    intent.series = book.series;
    intent.quotes = QList<QString>{u"q"_qs};
    auto again = BookModifyDetailsIntent::fromJson(intent.toJson(), u"parameters"_qs);
    ASSERT_TRUE(again) << again.error().message().toStdString();
    // Equal JSON shows that reading lost nothing that was written. A member left out by toJson
    // would be missing on both sides, so the zero rating, the empty list and the image are also
    // compared directly.
    EXPECT_EQ(again->toJson(), intent.toJson());
    EXPECT_EQ(again->rating, 0.0);
    EXPECT_EQ(again->categories, QList<INCategory>{});
    EXPECT_EQ(again->image, intent.image);

    // The widgets keep their configuration in this form.
    BookSelectionIntent selection;
    // This intent holds just an identifier for the book and not the full book with its details.
    selection.book = INBookIdentifier(u"B1"_qs, u"-"_qs);
    auto configuration = BookSelectionIntent::fromJson(selection.toJson(), u"configuration"_qs);
    ASSERT_TRUE(configuration);
    EXPECT_EQ(configuration->book, selection.book);
    EXPECT_EQ(configuration->intentClassName(), u"BookSelectionIntent"_qs);
}

TEST(IntentSchema, ParametersNotGivenReadAbsentAndEnumerationsUnknown) {
    // An explicit null reads the same as a member that is not there.
    auto intent = BookModifyDetailsIntent::fromJson(parse(R"({"title": null})"), u"parameters"_qs);
    ASSERT_TRUE(intent);
    // The enumerations are not optional, so they fall back to unknown; the other parameters stay
    // without a value.
    EXPECT_EQ(intent->state, INBookState::unknown);
    EXPECT_EQ(intent->readStatus, INReadStatus::unknown);
    EXPECT_FALSE(intent->title.has_value());
    EXPECT_FALSE(intent->book.has_value());
    EXPECT_FALSE(intent->authors.has_value());

    auto book = INBook::fromJson(parse(R"({"identifier": "X"})"), u"book"_qs);
    ASSERT_TRUE(book);
    // A missing display string becomes an empty text rather than an error. The member id is
    // separate from identifier and is not filled from it.
    EXPECT_EQ(book->displayString, u""_qs);
    EXPECT_EQ(book->identifier, u"X"_qs);
    EXPECT_FALSE(book->id.has_value());
}

TEST(IntentSchema, ValuesThatDoNotFitTheSchemaAreRejectedWithTheirPlace) {
    struct Case {
        const char* parameters;
        // Only the beginning of the message is compared, so an entry may stop before details such
        // as the limits of a range.
        const char* message;
    };
    // Paths join members with dots and count list entries from zero, so authors[1].name is the
    // name of the second author. 1e300 has no fraction but does not fit an integer, hence the same
    // message as for 1.5. Dates are checked in two steps: month and day against their own ranges
    // first, then the combination against the calendar. Month 13 is thus reported at the month,
    // but 30 February at the date as a whole. 31 April fails even without a year, and year 0 does
    // not exist in the calendar that Qt uses.
    const Case cases[] = {
        {R"({"title": 5})", "parameters.title: expected a text"},
        {R"({"pages": 1.5})", "parameters.pages: expected a whole number"},
        {R"({"pages": "12"})", "parameters.pages: expected a whole number"},
        {R"({"pages": 1e300})", "parameters.pages: expected a whole number"},
        {R"({"rating": "high"})", "parameters.rating: expected a number"},
        {R"({"state": 3})", "parameters.state: expected a whole number from 0 to 2"},
        {R"({"readStatus": -1})", "parameters.readStatus: expected a whole number from 0 to 3"},
        {R"({"readStatus": 1.5})", "parameters.readStatus: expected a whole number from 0 to 3"},
        {R"({"authors": {"name": "Ada"}})", "parameters.authors: expected a list"},
        {R"({"authors": [{"name": "Ada"}, {"name": 1}]})", "parameters.authors[1].name: expected a text"},
        {R"({"quotes": ["a", 2]})", "parameters.quotes[1]: expected a text"},
        {R"({"book": "B1"})", "parameters.book: expected an object"},
        {R"({"book": {"identifier": "B1", "colour": "red"}})", "parameters.book.colour: unknown member"},
        {R"({"book": {"tags": [{"name": "x", "color": 1}]}})",
         "parameters.book.tags[0].color: expected a text"},
        {R"({"releaseDate": {"year": 2020, "hour": 3}})", "parameters.releaseDate.hour: unknown member"},
        {R"({"releaseDate": {"year": 1e12}})", "parameters.releaseDate.year: expected a whole number from"},
        {R"({"releaseDate": {"year": 2020, "month": 13, "day": 1}})",
         "parameters.releaseDate.month: expected a month from 1 to 12"},
        {R"({"startReadingDate": {"month": 0}})", "parameters.startReadingDate.month: expected a month from 1"},
        {R"({"endReadingDate": {"year": 2020, "month": 1, "day": 32}})",
         "parameters.endReadingDate.day: expected a day from 1 to 31"},
        {R"({"releaseDate": {"day": -1}})", "parameters.releaseDate.day: expected a day from 1 to 31"},
        {R"({"releaseDate": {"year": 2021, "month": 2, "day": 30}})",
         "parameters.releaseDate: no such day in the calendar (year 2021, month 2, day 30)"},
        {R"({"releaseDate": {"year": 2021, "month": 2, "day": 29}})", "parameters.releaseDate: no such day"},
        {R"({"releaseDate": {"month": 4, "day": 31}})", "parameters.releaseDate: no such day"},
        {R"({"releaseDate": {"year": 0, "month": 1, "day": 1}})", "parameters.releaseDate: no such day"},
        {R"({"book": {"releaseDate": {"year": 2021, "month": 2, "day": 30}}})",
         "parameters.book.releaseDate: no such day"},
        {R"({"image": ""})", "parameters.image: expected a file path (a non-empty text)"},
        {R"({"image": {"path": "/tmp/x"}})", "parameters.image: expected a file path (a non-empty text)"},
        {R"({"titel": "Dune"})", "parameters.titel: unknown member"},
    };
    for (const Case& c : cases) {
        auto intent = BookModifyDetailsIntent::fromJson(parse(c.parameters), u"parameters"_qs);
        // Asking for the error is valid only after a refusal, so an input accepted by mistake
        // stops the test here.
        ASSERT_FALSE(intent) << c.parameters;
        EXPECT_TRUE(intent.error().is(IntentSchemaError::invalidValue));
        EXPECT_TRUE(intent.error().message().startsWith(QString::fromUtf8(c.message)))
            << c.parameters << " gave " << intent.error().message().toStdString();
    }
    // For the other intents only the refusal is checked, not the wording. A boolean page is not
    // converted to a number, and an array is not accepted where the parameters object belongs.
    EXPECT_FALSE(BookGetAllIntent::fromJson(parse(R"({"book": {}})"), u"parameters"_qs));
    EXPECT_FALSE(BookUpdateProgressIntent::fromJson(parse(R"({"page": true})"), u"parameters"_qs));
    EXPECT_FALSE(BookAddQuoteIntent::fromJson(QJsonValue(QJsonArray()), u"parameters"_qs));
    EXPECT_FALSE(BookSelectionIntent::fromJson(parse(R"({"book": {"title": "Dune"}})"), u"parameters"_qs));
}

TEST(IntentSchema, ResolutionResultsAndCollectionsInTheirJsonForm) {
    // The result member names the outcome, and further members appear only when there is something
    // to report: value on success, values for a disambiguation, reason for a refusal that gives
    // one.
    EXPECT_EQ(INStringResolutionResult::success(u"x"_qs).toJson(),
              parse(R"({"result": "success", "value": "x"})"));
    // Confirmation may be asked for without proposing a value, in which case the value member is
    // left out.
    EXPECT_EQ(INBookResolutionResult::confirmationRequired(std::nullopt).toJson(),
              parse(R"({"result": "confirmationRequired"})"));
    EXPECT_EQ(INReadStatusResolutionResult::notRequired().toJson(), parse(R"({"result": "notRequired"})"));
    EXPECT_EQ(BookUpdateProgressPageResolutionResult::unsupported().toJson(),
              parse(R"({"result": "unsupported"})"));
    // The specific reason is carried as its raw number. 4 is the value that
    // pageUnsupportedReasonFromRawValue turns back into noPageCount.
    const auto noPages = BookUpdateProgressPageResolutionResult::unsupported(
        BookUpdateProgressPageUnsupportedReason::noPageCount);
    EXPECT_EQ(noPages.unsupportedReason(), 4);
    EXPECT_EQ(noPages.toJson(), parse(R"({"result": "unsupported", "reason": 4})"));
    // Enumerations are written as numbers here as well, not by name.
    EXPECT_EQ(INBookStateResolutionResult::success(INBookState::wishlist).toJson(),
              parse(R"({"result": "success", "value": 2})"));
    EXPECT_EQ(INDateComponentsResolutionResult::success(DateComponents(2020, 3, 5)).toJson(),
              parse(R"({"result": "success", "value": {"year": 2020, "month": 3, "day": 5}})"));
    EXPECT_EQ(
        INSeriesResolutionResult::disambiguation({INSeries(u"S"_qs, u"Saga"_qs)}).toJson(),
        parse(R"({"result": "disambiguation", "values": [{"identifier": "S", "displayString": "Saga"}]})"));
    // A list of results is wrapped in an object under results, and a collection below under items,
    // so that both have an object at the top.
    EXPECT_EQ(
        intentResolutionListJson(QList<INAuthorResolutionResult>{INAuthorResolutionResult::notRequired()}),
        parse(R"({"results": [{"result": "notRequired"}]})"));
    EXPECT_EQ(INObjectCollection<INTag>({INTag(u"T"_qs, u"red"_qs)}).toJson(),
              parse(R"({"items": [{"identifier": "T", "displayString": "red"}]})"));
}

TEST(IntentSchema, DateComponentsThatNameADayOfSomeYearAreRead) {
    struct Case {
        const char* json;
        DateComponents read;
    };
    // A date is accepted if at least one year could contain it. 29 February therefore passes
    // without a year, although it fails for 2021, and a lone 31 passes because some months have
    // that day. Negative years are valid even though year 0 is not, and an empty object reads as a
    // date with no parts.
    const Case cases[] = {
        {R"({"year": 2020, "month": 2, "day": 29})", DateComponents(2020, 2, 29)},
        {R"({"month": 2, "day": 29})", DateComponents(std::nullopt, 2, 29)},
        {R"({"year": 2021, "month": 12, "day": 31})", DateComponents(2021, 12, 31)},
        {R"({"day": 31})", DateComponents(std::nullopt, std::nullopt, 31)},
        {R"({"year": -44, "month": 3, "day": 15})", DateComponents(-44, 3, 15)},
        {R"({})", DateComponents()},
    };
    for (const Case& c : cases) {
        auto read = DateComponents::fromJson(parse(c.json), u"date"_qs);
        ASSERT_TRUE(read) << c.json << ": " << read.error().message().toStdString();
        EXPECT_EQ(*read, c.read) << c.json;
    }
}

TEST(IntentSchema, DateComponentsNameADayInATimeZone) {
    // The lookup needs time zone data on the system; the assertion below makes its absence show up
    // as such and not as a wrong date.
    const QTimeZone zone("Europe/Berlin");
    ASSERT_TRUE(zone.isValid());
    const auto date = DateComponents(2020, 3, 5).date(zone);
    ASSERT_TRUE(date);
    // The result is the start of the day, midnight in the given zone.
    EXPECT_EQ(*date, QDateTime(QDate(2020, 3, 5), QTime(0, 0), zone));
    // The constructor takes impossible parts without complaint, so date has to detect them and
    // returns nothing. It also needs the year, whereas fromJson accepts a date without one.
    EXPECT_FALSE(DateComponents(2021, 2, 30).date(zone));
    EXPECT_FALSE(DateComponents(2021, 13, 1).date(zone));
    EXPECT_FALSE(DateComponents(std::nullopt, 2, 1).date(zone));
    // Late evening in the time zone is still that day, though it is the next day in UTC.
    const QDateTime lateEvening(QDate(2020, 3, 5), QTime(23, 30), zone);
    // The day depends on the zone asked for and not on the instant alone: 23:30 in Berlin on 5
    // March is 22:30 in UTC and already 07:30 on 6 March in Tokyo.
    EXPECT_EQ(DateComponents::fromDate(lateEvening, zone), DateComponents(2020, 3, 5));
    EXPECT_EQ(DateComponents::fromDate(lateEvening, QTimeZone("Asia/Tokyo")), DateComponents(2020, 3, 6));
}
