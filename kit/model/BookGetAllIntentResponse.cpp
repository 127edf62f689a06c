/*
 * Adds the optional list of books to the JSON of the base response.
 */
#include "kit/model/BookGetAllIntentResponse.h"

#include <QJsonArray>

namespace shelvara {

QJsonObject BookGetAllIntentResponse::toJson() const {
    QJsonObject object = INIntentResponse::toJson();
    // An unset list omits the key; an empty one writes an empty array.
    if (books) {
        QJsonArray array;
        for (const INBook& book : *books)
            array.append(book.toJson());
        object.insert(u"books"_qs, array);
    }
    return object;
}

} // namespace shelvara
