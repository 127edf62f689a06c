#pragma once
// The answer to a request to change a book's details: its code and, on success, the saved book.

#include "kit/model/INBook.h"
#include "kit/model/INIntentResponse.h"

#include <optional>

namespace shelvara {

class BookModifyDetailsIntentResponse : public INIntentResponse {
public:
    BookModifyDetailsIntentResponse() = default;
    explicit BookModifyDetailsIntentResponse(IntentResponseCode code) : INIntentResponse(code) {}

    // Code success with the book.
    static BookModifyDetailsIntentResponse success(INBook book);

    std::optional<INBook> book;

    QJsonObject toJson() const override;
};

} // namespace shelvara
