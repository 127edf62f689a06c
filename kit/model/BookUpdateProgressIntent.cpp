/*
 * Converts the request to record a reached page to and from JSON; the keys "book" and "page" have
 * to stay the same in both directions.
 */
#include "kit/model/BookUpdateProgressIntent.h"

#include "kit/model/IntentJsonReader.h"
#include "kit/model/IntentJsonWriter.h"

namespace shelvara {

const QString BookUpdateProgressIntent::className = QStringLiteral("BookUpdateProgressIntent");

QJsonObject BookUpdateProgressIntent::toJson() const {
    QJsonObject object;
    IntentJsonWriter::insertObject(object, u"book"_qs, book);
    IntentJsonWriter::insert(object, u"page"_qs, page);
    return object;
}

platform::Result<BookUpdateProgressIntent> BookUpdateProgressIntent::fromJson(const QJsonValue& parameters,
                                                                              const QString& path) {
    IntentJsonReader reader(parameters, path);
    BookUpdateProgressIntent intent;
    intent.book = reader.object<INBook>(u"book"_qs);
    // No bounds are passed because page is a qint64 and the value is not narrowed.
    intent.page = reader.integer(u"page"_qs);
    // One finish() covers both fields, so a field added later has to be read above it.
    if (auto finished = reader.finish(); !finished)
        return platform::fail(finished.error());
    return intent;
}

} // namespace shelvara
