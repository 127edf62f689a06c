#pragma once
// How the request for every book is answered: handling only. Confirmation is optional; without one of its
// own a handler confirms as ready.

#include "kit/model/BookGetAllIntent.h"
#include "kit/model/BookGetAllIntentResponse.h"
#include "kit/model/INIntentHandling.h"

#include <functional>

namespace shelvara {

class BookGetAllIntentHandling : public INIntentHandling {
public:
    using Completion = std::function<void(BookGetAllIntentResponse)>;

    virtual void confirm(const BookGetAllIntent&, Completion completion) {
        completion(BookGetAllIntentResponse(IntentResponseCode::ready));
    }
    virtual void handle(const BookGetAllIntent& intent, Completion completion) = 0;
};

} // namespace shelvara
