#pragma once
// The answer to a request to pick a book: its code and, on success, the chosen book.

#include "kit/model/INBook.h"
#include "kit/model/INIntentResponse.h"

#include <optional>

namespace shelvara {

class BookSelectionIntentResponse : public INIntentResponse {
public:
    BookSelectionIntentResponse() = default;
    explicit BookSelectionIntentResponse(IntentResponseCode code) : INIntentResponse(code) {}

    // Code success with the book.
    static BookSelectionIntentResponse success(INBook book);

    std::optional<INBook> book;

    QJsonObject toJson() const override;
};

} // namespace shelvara
