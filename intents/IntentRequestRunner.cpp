/*
 * Carries one request to the handler method that answers it and passes the result on as JSON. Each
 * intent class has a table from parameter names to calls, one part for resolve and one for
 * options. withRoutes finds the real class of the intent and hands it, with its table, to a
 * generic lambda, so that the code inside works with concrete types. check consults the tables
 * without a handler; run starts with the same check and relies on it for its casts and lookups,
 * while handle and confirm go to the handler without a table.
 */
#include "intents/IntentRequestRunner.h"

#include "kit/model/BookAddQuoteIntentHandling.h"
#include "kit/model/BookGetAllIntentHandling.h"
#include "kit/model/BookModifyDetailsIntentHandling.h"
#include "kit/model/BookSelectionIntentHandling.h"
#include "kit/model/BookUpdateProgressIntentHandling.h"

#include <QHash>

namespace shelvara {

namespace {

using Answer = IntentRequestRunner::Answer;

// The parameters of one intent that can be resolved or offer options, each with the handler method that
// answers for it.
template <class Handling, class Intent> struct Routes {
    using HandlingType = Handling;
    using Call = std::function<void(Handling&, const Intent&, Answer)>;
    // The tables below are filled by position, so resolve must stay declared before options.
    QHash<QString, Call> resolve;
    QHash<QString, Call> options;

    // Makes a Call from a method that answers with one result. Result is deduced from the method's
    // callback, so the tables need not name it.
    template <class Result>
    static Call single(void (Handling::*method)(const Intent&, std::function<void(Result)>)) {
        // Only the method pointer is kept; the handler comes with each call, which lets one static
        // table serve different handlers. The callback owns the answer, so it stays usable if the
        // handler answers after this call has returned.
        return [method](Handling& handler, const Intent& intent, Answer answer) {
            (handler.*method)(intent,
                              [answer = std::move(answer)](Result result) { answer(result.toJson()); });
        };
    }
    // For methods that answer with a QList: the whole list becomes one JSON answer. Such a method
    // cannot go through single, because a QList has no toJson.
    template <class Result>
    static Call list(void (Handling::*method)(const Intent&, std::function<void(QList<Result>)>)) {
        return [method](Handling& handler, const Intent& intent, Answer answer) {
            (handler.*method)(intent, [answer = std::move(answer)](QList<Result> results) {
                answer(intentResolutionListJson(results));
            });
        };
    }
    // For methods that list the choices of a parameter. The callback receives a Result, so reading
    // the choices may fail.
    template <class T>
    static Call
    choices(void (Handling::*method)(const Intent&,
                                     std::function<void(platform::Result<INObjectCollection<T>>)>)) {
        return [method](Handling& handler, const Intent& intent, Answer answer) {
            (handler.*method)(
                intent, [answer = std::move(answer)](platform::Result<INObjectCollection<T>> collection) {
                    // A failure goes through the same answer function, so the receiver gets one
                    // JSON object either way.
                    if (collection)
                        answer(collection->toJson());
                    else
                        answer(QJsonObject{{u"error"_qs, collection.error().description()}});
                });
        };
    }
};

// The keys are the exact texts a request gives as "parameter". A name in the first table only,
// such as "title", can be resolved, but asking for its options is refused by check. The table is
// built on the first call and lives until the program ends, so the returned reference stays valid.
const Routes<BookModifyDetailsIntentHandling, BookModifyDetailsIntent>& modifyDetailsRoutes() {
    using R = Routes<BookModifyDetailsIntentHandling, BookModifyDetailsIntent>;
    using H = BookModifyDetailsIntentHandling;
    static const R routes{
        {
            {u"book"_qs, R::single(&H::resolveBook)},
            {u"title"_qs, R::single(&H::resolveTitle)},
            {u"bookDescription"_qs, R::single(&H::resolveBookDescription)},
            {u"googleId"_qs, R::single(&H::resolveGoogleId)},
            {u"goodreadsId"_qs, R::single(&H::resolveGoodreadsId)},
            {u"state"_qs, R::single(&H::resolveState)},
            {u"isbn10"_qs, R::single(&H::resolveIsbn10)},
            {u"isbn13"_qs, R::single(&H::resolveIsbn13)},
            {u"authors"_qs, R::list(&H::resolveAuthors)},
            {u"categories"_qs, R::list(&H::resolveCategories)},
            {u"publisher"_qs, R::single(&H::resolvePublisher)},
            {u"releaseDate"_qs, R::single(&H::resolveReleaseDate)},
            {u"startReadingDate"_qs, R::single(&H::resolveStartReadingDate)},
            {u"endReadingDate"_qs, R::single(&H::resolveEndReadingDate)},
            {u"image"_qs, R::single(&H::resolveImage)},
            {u"rating"_qs, R::single(&H::resolveRating)},
            {u"pages"_qs, R::single(&H::resolvePages)},
            {u"readStatus"_qs, R::single(&H::resolveReadStatus)},
            {u"personalComment"_qs, R::single(&H::resolvePersonalComment)},
            {u"tags"_qs, R::list(&H::resolveTags)},
            {u"series"_qs, R::single(&H::resolveSeries)},
            {u"quotes"_qs, R::list(&H::resolveQuotes)},
        },
        {
            {u"book"_qs, R::choices(&H::provideBookOptionsCollection)},
            {u"authors"_qs, R::choices(&H::provideAuthorsOptionsCollection)},
            {u"categories"_qs, R::choices(&H::provideCategoriesOptionsCollection)},
            {u"tags"_qs, R::choices(&H::provideTagsOptionsCollection)},
            {u"series"_qs, R::choices(&H::provideSeriesOptionsCollection)},
        },
    };
    return routes;
}

// "page" can be resolved but offers no options: asking for them fails with a message that ends in:
// has no parameter "page" with options (book).
const Routes<BookUpdateProgressIntentHandling, BookUpdateProgressIntent>& updateProgressRoutes() {
    using R = Routes<BookUpdateProgressIntentHandling, BookUpdateProgressIntent>;
    using H = BookUpdateProgressIntentHandling;
    static const R routes{
        {{u"book"_qs, R::single(&H::resolveBook)}, {u"page"_qs, R::single(&H::resolvePage)}},
        {{u"book"_qs, R::choices(&H::provideBookOptionsCollection)}},
    };
    return routes;
}

const Routes<BookAddQuoteIntentHandling, BookAddQuoteIntent>& addQuoteRoutes() {
    using R = Routes<BookAddQuoteIntentHandling, BookAddQuoteIntent>;
    using H = BookAddQuoteIntentHandling;
    static const R routes{
        {{u"book"_qs, R::single(&H::resolveBook)}, {u"quote"_qs, R::single(&H::resolveQuote)}},
        {{u"book"_qs, R::choices(&H::provideBookOptionsCollection)}},
    };
    return routes;
}

const Routes<BookSelectionIntentHandling, BookSelectionIntent>& selectionRoutes() {
    using R = Routes<BookSelectionIntentHandling, BookSelectionIntent>;
    using H = BookSelectionIntentHandling;
    static const R routes{
        {{u"book"_qs, R::single(&H::resolveBook)}},
        {{u"book"_qs, R::choices(&H::provideBookOptionsCollection)}},
    };
    return routes;
}

// Both tables stay empty, so resolve and options fail in check for every parameter name, and the
// message lists no known names.
const Routes<BookGetAllIntentHandling, BookGetAllIntent>& getAllRoutes() {
    static const Routes<BookGetAllIntentHandling, BookGetAllIntent> routes;
    return routes;
}

// Calls visit with the request's intent as its own class and the routes of that class.
template <class Visit> auto withRoutes(const INIntent& intent, Visit visit) {
    // The lambda is compiled once for each of the intent classes, so it must be generic and return
    // the same type for all of them. The last cast is to a reference and throws std::bad_cast for
    // any other class; callers must therefore have passed isKnownIntent first.
    if (auto* modify = dynamic_cast<const BookModifyDetailsIntent*>(&intent))
        return visit(*modify, modifyDetailsRoutes());
    if (auto* progress = dynamic_cast<const BookUpdateProgressIntent*>(&intent))
        return visit(*progress, updateProgressRoutes());
    if (auto* quote = dynamic_cast<const BookAddQuoteIntent*>(&intent))
        return visit(*quote, addQuoteRoutes());
    if (auto* selection = dynamic_cast<const BookSelectionIntent*>(&intent))
        return visit(*selection, selectionRoutes());
    return visit(dynamic_cast<const BookGetAllIntent&>(intent), getAllRoutes());
}

// Must name the same classes as withRoutes. A class added only there would be refused by check;
// one added only here would reach the throwing cast.
bool isKnownIntent(const INIntent& intent) {
    return dynamic_cast<const BookModifyDetailsIntent*>(&intent) ||
           dynamic_cast<const BookUpdateProgressIntent*>(&intent) ||
           dynamic_cast<const BookAddQuoteIntent*>(&intent) ||
           dynamic_cast<const BookSelectionIntent*>(&intent) ||
           dynamic_cast<const BookGetAllIntent*>(&intent);
}

} // namespace

platform::VoidResult IntentRequestRunner::check(const IntentRequest& request) {
    // The null test comes first because isKnownIntent takes a reference.
    if (!request.intent || !isKnownIntent(*request.intent))
        return platform::fail(IntentRequest::unreadable(u"unknown intent"_qs));
    // handle and confirm concern the whole intent, so there is no parameter to look up.
    if (request.step != IntentStep::resolve && request.step != IntentStep::options)
        return {};
    return withRoutes(*request.intent, [&](const auto& intent, const auto& routes) -> platform::VoidResult {
        const bool resolving = request.step == IntentStep::resolve;
        const auto& table = resolving ? routes.resolve : routes.options;
        // A missing parameter becomes an empty name, which is in no table, and so ends as an
        // error. This is what allows run to dereference request.parameter.
        const QString parameter = request.parameter.value_or(QString());
        if (table.contains(parameter))
            return {};
        QStringList known = table.keys();
        // The keys of a QHash come in no fixed order; sorting keeps the message the same from run
        // to run.
        known.sort();
        const QString what = resolving ? u"to resolve"_qs : u"with options"_qs;
        return platform::fail(IntentRequest::unreadable(
            intent.intentClassName() + u" has no parameter \""_qs + parameter + u"\" "_qs + what +
            (known.isEmpty() ? QString() : u" ("_qs + known.join(u", "_qs) + u')')));
    });
}

void IntentRequestRunner::run(INIntentHandling& handler, const IntentRequest& request, Answer answer) {
    // Callers may have called check already, but a request built by hand may not have been through
    // it. A failure is reported through answer, not thrown.
    if (auto checked = check(request); !checked) {
        answer(QJsonObject{{u"error"_qs, checked.error().message()}});
        return;
    }
    withRoutes(*request.intent, [&](const auto& intent, const auto& routes) {
        using Handling = typename std::decay_t<decltype(routes)>::HandlingType;
        // The handler arrives as the base type, so its match with the intent is tested here, at
        // run time. A handler for another intent gives an error answer.
        auto* typed = dynamic_cast<Handling*>(&handler);
        if (!typed) {
            answer(QJsonObject{{u"error"_qs, QString(u"no handler for "_qs + intent.intentClassName())}});
            return;
        }
        // Holds its own copy of answer, so it does not depend on this call still being active when
        // the handler responds.
        auto respond = [answer](const INIntentResponse& response) { answer(response.toJson()); };
        switch (request.step) {
        case IntentStep::handle:
            typed->handle(intent, respond);
            return;
        case IntentStep::confirm:
            typed->confirm(intent, respond);
            return;
        case IntentStep::resolve:
            // value returns a copy of the stored call. For an unknown name it would be an empty
            // function, which throws when called; the check above has ruled that out.
            routes.resolve.value (*request.parameter)(*typed, intent, std::move(answer));
            return;
        case IntentStep::options:
            routes.options.value (*request.parameter)(*typed, intent, std::move(answer));
            return;
        }
    });
}

} // namespace shelvara
