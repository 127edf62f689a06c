/*
 * Declares the interface through which a change-details request is checked and carried out. Each
 * method takes the request and a callback and returns nothing, so an answer may come during the
 * call or later. Resolvers answer for single parameters, while the option providers supply objects
 * to choose from. The plain-list providers are built on the collection providers through one
 * shared adapter, so a handler normally writes just the collection form.
 */
#pragma once
// How the request to change a book's details is answered: one resolver per parameter, the choices of
// books, authors, categories, tags and series, and handling. A list parameter resolves to one result per
// element. Confirmation is optional; without one of its own a handler confirms as ready.

#include "kit/model/BookModifyDetailsIntent.h"
#include "kit/model/BookModifyDetailsIntentResponse.h"
#include "kit/model/INIntentHandling.h"
#include "kit/model/INObjectCollection.h"
#include "kit/model/IntentResolutionResult.h"
#include "platform/core/Error.h"

#include <QList>
#include <functional>

namespace shelvara {

// A concrete handler must override the 22 resolvers, the five collection providers and handle. The
// plain-list providers and confirm have bodies and may be left alone.
class BookModifyDetailsIntentHandling : public INIntentHandling {
public:
    using Intent = BookModifyDetailsIntent;
    using Completion = std::function<void(BookModifyDetailsIntentResponse)>;
    // For a parameter with a single value: the callback receives one result.
    template <class Result> using Resolution = std::function<void(Result)>;
    // For a list parameter: one call carries the results of all the elements, so two tags are
    // answered with a list of two results, not with two calls.
    template <class Result> using ListResolution = std::function<void(QList<Result>)>;
    // The callback receives either a collection or an error, so a failed lookup can be told apart
    // from an empty choice.
    template <class T> using OptionsCollection = std::function<void(platform::Result<INObjectCollection<T>>)>;
    template <class T> using Options = std::function<void(platform::Result<QList<T>>)>;

    // The intent comes by reference, here and in the methods below. A handler that answers after
    // returning must copy what it needs, since nothing in the signature keeps the intent alive.
    virtual void resolveBook(const Intent& intent, Resolution<INBookResolutionResult> completion) = 0;
    virtual void resolveTitle(const Intent& intent, Resolution<INStringResolutionResult> completion) = 0;
    virtual void resolveBookDescription(const Intent& intent,
                                        Resolution<INStringResolutionResult> completion) = 0;
    virtual void resolveGoogleId(const Intent& intent, Resolution<INStringResolutionResult> completion) = 0;
    virtual void resolveGoodreadsId(const Intent& intent,
                                    Resolution<INStringResolutionResult> completion) = 0;
    // The state is not an optional, so a missing value shows as unknown rather than as nullopt.
    // The same holds for the read status.
    virtual void resolveState(const Intent& intent, Resolution<INBookStateResolutionResult> completion) = 0;
    virtual void resolveIsbn10(const Intent& intent, Resolution<INStringResolutionResult> completion) = 0;
    virtual void resolveIsbn13(const Intent& intent, Resolution<INStringResolutionResult> completion) = 0;
    // The list itself is optional, so test it before going through its elements.
    virtual void resolveAuthors(const Intent& intent,
                                ListResolution<INAuthorResolutionResult> completion) = 0;
    virtual void resolveCategories(const Intent& intent,
                                   ListResolution<INCategoryResolutionResult> completion) = 0;
    virtual void resolvePublisher(const Intent& intent, Resolution<INStringResolutionResult> completion) = 0;
    virtual void resolveReleaseDate(const Intent& intent,
                                    Resolution<INDateComponentsResolutionResult> completion) = 0;
    virtual void resolveStartReadingDate(const Intent& intent,
                                         Resolution<INDateComponentsResolutionResult> completion) = 0;
    // The whole intent is passed rather than the one value, so a resolver can weigh parameters
    // against each other, such as the end date against the start date.
    virtual void resolveEndReadingDate(const Intent& intent,
                                       Resolution<INDateComponentsResolutionResult> completion) = 0;
    virtual void resolveImage(const Intent& intent, Resolution<INFileResolutionResult> completion) = 0;
    // Rating and pages have result types of their own, which belong to this request, so the
    // results of other number parameters do not fit here.
    virtual void resolveRating(const Intent& intent,
                               Resolution<BookModifyDetailsRatingResolutionResult> completion) = 0;
    virtual void resolvePages(const Intent& intent,
                              Resolution<BookModifyDetailsPagesResolutionResult> completion) = 0;
    virtual void resolveReadStatus(const Intent& intent,
                                   Resolution<INReadStatusResolutionResult> completion) = 0;
    virtual void resolvePersonalComment(const Intent& intent,
                                        Resolution<INStringResolutionResult> completion) = 0;
    virtual void resolveTags(const Intent& intent, ListResolution<INTagResolutionResult> completion) = 0;
    virtual void resolveSeries(const Intent& intent, Resolution<INSeriesResolutionResult> completion) = 0;
    // Each quote gets an ordinary string result, the same type the single texts use.
    virtual void resolveQuotes(const Intent& intent, ListResolution<INStringResolutionResult> completion) = 0;

    // The plain-list form below calls this method virtually, so overriding it changes both forms
    // at once.
    virtual void provideBookOptionsCollection(const Intent& intent, OptionsCollection<INBook> completion) = 0;
    virtual void provideAuthorsOptionsCollection(const Intent& intent,
                                                 OptionsCollection<INAuthor> completion) = 0;
    virtual void provideCategoriesOptionsCollection(const Intent& intent,
                                                    OptionsCollection<INCategory> completion) = 0;
    virtual void provideTagsOptionsCollection(const Intent& intent, OptionsCollection<INTag> completion) = 0;
    virtual void provideSeriesOptionsCollection(const Intent& intent,
                                                OptionsCollection<INSeries> completion) = 0;

    // The same choices as plain lists.
    virtual void provideBookOptions(const Intent& intent, Options<INBook> completion) {
        // plainList deduces its element type from the completion, so the adapted callback matches
        // the collection provider. The completion is moved and must not be used here afterwards.
        provideBookOptionsCollection(intent, plainList(std::move(completion)));
    }
    virtual void provideAuthorsOptions(const Intent& intent, Options<INAuthor> completion) {
        provideAuthorsOptionsCollection(intent, plainList(std::move(completion)));
    }
    virtual void provideCategoriesOptions(const Intent& intent, Options<INCategory> completion) {
        provideCategoriesOptionsCollection(intent, plainList(std::move(completion)));
    }
    virtual void provideTagsOptions(const Intent& intent, Options<INTag> completion) {
        provideTagsOptionsCollection(intent, plainList(std::move(completion)));
    }
    // Overriding a plain-list form on its own cuts its link to the collection, and the two can
    // then offer different choices.
    virtual void provideSeriesOptions(const Intent& intent, Options<INSeries> completion) {
        provideSeriesOptionsCollection(intent, plainList(std::move(completion)));
    }

    // This default answers before it returns and does not look at the intent.
    virtual void confirm(const Intent&, Completion completion) {
        completion(BookModifyDetailsIntentResponse(IntentResponseCode::ready));
    }
    // The completion takes only a response and has no place for an error, unlike the option
    // callbacks, so a failure has to be told through the response.
    virtual void handle(const Intent& intent, Completion completion) = 0;

private:
    // Wraps a callback that wants a list into one that accepts a collection, for the five methods
    // above.
    template <class T> static OptionsCollection<T> plainList(Options<T> completion) {
        // The lambda owns the completion, so it can still be called when a provider answers after
        // the plain-list method has returned.
        return [completion = std::move(completion)](platform::Result<INObjectCollection<T>> collection) {
            // A collection is reduced to its items; an error is passed on and allItems is not
            // called. The list result is named in full because both branches of the conditional
            // need a common type.
            completion(collection ? platform::Result<QList<T>>(collection->allItems())
                                  : platform::fail(collection.error()));
        };
    }
};

} // namespace shelvara
