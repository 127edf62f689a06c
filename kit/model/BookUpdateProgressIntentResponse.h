#pragma once
// The answer to a request to record the page reached in a book: its code only.

#include "kit/model/INIntentResponse.h"

namespace shelvara {

class BookUpdateProgressIntentResponse : public INIntentResponse {
public:
    BookUpdateProgressIntentResponse() = default;
    explicit BookUpdateProgressIntentResponse(IntentResponseCode code) : INIntentResponse(code) {}
};

} // namespace shelvara
