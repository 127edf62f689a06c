/*
 * Converts the request to pick a book to and from JSON, using the same "book" key in both
 * directions.
 */
#include "kit/model/BookSelectionIntent.h"

#include "kit/model/IntentJsonReader.h"
#include "kit/model/IntentJsonWriter.h"

namespace shelvara {

const QString BookSelectionIntent::className = QStringLiteral("BookSelectionIntent");

QJsonObject BookSelectionIntent::toJson() const {
    QJsonObject object;
    IntentJsonWriter::insertObject(object, u"book"_qs, book);
    return object;
}

platform::Result<BookSelectionIntent> BookSelectionIntent::fromJson(const QJsonValue& parameters,
                                                                    const QString& path) {
    IntentJsonReader reader(parameters, path);
    BookSelectionIntent intent;
    intent.book = reader.object<INBookIdentifier>(u"book"_qs);
    // The read above hands back only an optional value, so problems surface here: finish() has to
    // run after it and before the intent is returned.
    if (auto finished = reader.finish(); !finished)
        return platform::fail(finished.error());
    return intent;
}

} // namespace shelvara
