/*
 * Builds the success answer by moving the chosen book in; the JSON gains "book" whenever one is
 * set, whatever the response code.
 */
#include "kit/model/BookSelectionIntentResponse.h"

namespace shelvara {

BookSelectionIntentResponse BookSelectionIntentResponse::success(INBook book) {
    BookSelectionIntentResponse response(IntentResponseCode::success);
    response.book = std::move(book);
    return response;
}

QJsonObject BookSelectionIntentResponse::toJson() const {
    QJsonObject object = INIntentResponse::toJson();
    if (book)
        object.insert(u"book"_qs, book->toJson());
    return object;
}

} // namespace shelvara
