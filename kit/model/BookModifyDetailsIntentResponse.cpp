/*
 * Builds the success answer around a moved-in book, and writes an answer as the base class's JSON
 * plus a "book" member when a book is present.
 */
#include "kit/model/BookModifyDetailsIntentResponse.h"

namespace shelvara {

BookModifyDetailsIntentResponse BookModifyDetailsIntentResponse::success(INBook book) {
    BookModifyDetailsIntentResponse response(IntentResponseCode::success);
    response.book = std::move(book);
    return response;
}

QJsonObject BookModifyDetailsIntentResponse::toJson() const {
    QJsonObject object = INIntentResponse::toJson();
    if (book)
        object.insert(u"book"_qs, book->toJson());
    return object;
}

} // namespace shelvara
