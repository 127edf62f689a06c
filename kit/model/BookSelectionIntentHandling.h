#pragma once
// How the request to pick a book is answered: resolving the book, the books to choose from, and handling.
// Confirmation is optional; without one of its own a handler confirms as ready.

#include "kit/model/BookSelectionIntent.h"
#include "kit/model/BookSelectionIntentResponse.h"
#include "kit/model/INIntentHandling.h"
#include "kit/model/INObjectCollection.h"
#include "kit/model/IntentResolutionResult.h"
#include "platform/core/Error.h"

#include <functional>

namespace shelvara {

class BookSelectionIntentHandling : public INIntentHandling {
public:
    using Completion = std::function<void(BookSelectionIntentResponse)>;
    using BookResolution = std::function<void(INBookIdentifierResolutionResult)>;
    using BookOptionsCollection = std::function<void(platform::Result<INObjectCollection<INBookIdentifier>>)>;
    using BookOptions = std::function<void(platform::Result<QList<INBookIdentifier>>)>;

    virtual void resolveBook(const BookSelectionIntent& intent, BookResolution completion) = 0;
    virtual void provideBookOptionsCollection(const BookSelectionIntent& intent,
                                              BookOptionsCollection completion) = 0;
    // The same choices as a plain list.
    virtual void provideBookOptions(const BookSelectionIntent& intent, BookOptions completion) {
        provideBookOptionsCollection(intent, [completion = std::move(completion)](auto collection) {
            completion(collection ? platform::Result<QList<INBookIdentifier>>(collection->allItems())
                                  : platform::fail(collection.error()));
        });
    }
    virtual void confirm(const BookSelectionIntent&, Completion completion) {
        completion(BookSelectionIntentResponse(IntentResponseCode::ready));
    }
    virtual void handle(const BookSelectionIntent& intent, Completion completion) = 0;
};

} // namespace shelvara
