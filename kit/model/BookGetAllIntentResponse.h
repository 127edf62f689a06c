#pragma once
// The answer to a request for every book: its code and, on success, the books in title order.

#include "kit/model/INBook.h"
#include "kit/model/INIntentResponse.h"

#include <QList>
#include <optional>

namespace shelvara {

class BookGetAllIntentResponse : public INIntentResponse {
public:
    BookGetAllIntentResponse() = default;
    explicit BookGetAllIntentResponse(IntentResponseCode code) : INIntentResponse(code) {}

    std::optional<QList<INBook>> books;

    QJsonObject toJson() const override;
};

} // namespace shelvara
