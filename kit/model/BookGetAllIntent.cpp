/*
 * Converts the parameterless request for all books to an empty JSON object and back.
 */
#include "kit/model/BookGetAllIntent.h"

#include "kit/model/IntentJsonReader.h"

namespace shelvara {

const QString BookGetAllIntent::className = QStringLiteral("BookGetAllIntent");

QJsonObject BookGetAllIntent::toJson() const {
    return {};
}

platform::Result<BookGetAllIntent> BookGetAllIntent::fromJson(const QJsonValue& parameters,
                                                              const QString& path) {
    IntentJsonReader reader(parameters, path);
    // No key is read first, so finish() alone decides whether the parameters are accepted.
    if (auto finished = reader.finish(); !finished)
        return platform::fail(finished.error());
    return BookGetAllIntent();
}

} // namespace shelvara
