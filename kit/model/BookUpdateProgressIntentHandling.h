#pragma once
// How the request to record the page reached in a book is answered: resolving the book and the page, the
// books to choose from, and handling. Confirmation is optional; without one of its own a handler confirms as
// ready.

#include "kit/model/BookUpdateProgressIntent.h"
#include "kit/model/BookUpdateProgressIntentResponse.h"
#include "kit/model/INIntentHandling.h"
#include "kit/model/INObjectCollection.h"
#include "kit/model/IntentResolutionResult.h"
#include "platform/core/Error.h"

#include <functional>

namespace shelvara {

class BookUpdateProgressIntentHandling : public INIntentHandling {
public:
    using Completion = std::function<void(BookUpdateProgressIntentResponse)>;
    using BookResolution = std::function<void(INBookResolutionResult)>;
    using BookOptionsCollection = std::function<void(platform::Result<INObjectCollection<INBook>>)>;
    using BookOptions = std::function<void(platform::Result<QList<INBook>>)>;

    virtual void resolveBook(const BookUpdateProgressIntent& intent, BookResolution completion) = 0;
    virtual void resolvePage(const BookUpdateProgressIntent& intent,
                             std::function<void(BookUpdateProgressPageResolutionResult)> completion) = 0;
    virtual void provideBookOptionsCollection(const BookUpdateProgressIntent& intent,
                                              BookOptionsCollection completion) = 0;
    // The same choices as a plain list.
    virtual void provideBookOptions(const BookUpdateProgressIntent& intent, BookOptions completion) {
        provideBookOptionsCollection(intent, [completion = std::move(completion)](auto collection) {
            completion(collection ? platform::Result<QList<INBook>>(collection->allItems())
                                  : platform::fail(collection.error()));
        });
    }
    virtual void confirm(const BookUpdateProgressIntent&, Completion completion) {
        completion(BookUpdateProgressIntentResponse(IntentResponseCode::ready));
    }
    virtual void handle(const BookUpdateProgressIntent& intent, Completion completion) = 0;
};

} // namespace shelvara
