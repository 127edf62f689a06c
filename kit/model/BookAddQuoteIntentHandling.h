#pragma once
// How the request to add a quote to a book is answered: resolving the book and the quote, the books to choose
// from, and handling. Confirmation is optional; without one of its own a handler confirms as ready.

#include "kit/model/BookAddQuoteIntent.h"
#include "kit/model/BookAddQuoteIntentResponse.h"
#include "kit/model/INIntentHandling.h"
#include "kit/model/INObjectCollection.h"
#include "kit/model/IntentResolutionResult.h"
#include "platform/core/Error.h"

#include <functional>

namespace shelvara {

class BookAddQuoteIntentHandling : public INIntentHandling {
public:
    using Completion = std::function<void(BookAddQuoteIntentResponse)>;
    using BookResolution = std::function<void(INBookResolutionResult)>;
    using BookOptionsCollection = std::function<void(platform::Result<INObjectCollection<INBook>>)>;
    using BookOptions = std::function<void(platform::Result<QList<INBook>>)>;

    virtual void resolveBook(const BookAddQuoteIntent& intent, BookResolution completion) = 0;
    virtual void resolveQuote(const BookAddQuoteIntent& intent,
                              std::function<void(INStringResolutionResult)> completion) = 0;
    virtual void provideBookOptionsCollection(const BookAddQuoteIntent& intent,
                                              BookOptionsCollection completion) = 0;
    // The same choices as a plain list.
    virtual void provideBookOptions(const BookAddQuoteIntent& intent, BookOptions completion) {
        provideBookOptionsCollection(intent, [completion = std::move(completion)](auto collection) {
            completion(collection ? platform::Result<QList<INBook>>(collection->allItems())
                                  : platform::fail(collection.error()));
        });
    }
    virtual void confirm(const BookAddQuoteIntent&, Completion completion) {
        completion(BookAddQuoteIntentResponse(IntentResponseCode::ready));
    }
    virtual void handle(const BookAddQuoteIntent& intent, Completion completion) = 0;
};

} // namespace shelvara
