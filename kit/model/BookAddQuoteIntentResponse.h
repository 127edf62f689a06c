#pragma once
// The answer to a request to add a quote to a book: its code only.

#include "kit/model/INIntentResponse.h"

namespace shelvara {

class BookAddQuoteIntentResponse : public INIntentResponse {
public:
    BookAddQuoteIntentResponse() = default;
    explicit BookAddQuoteIntentResponse(IntentResponseCode code) : INIntentResponse(code) {}
};

} // namespace shelvara
