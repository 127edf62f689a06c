/*
 * Carries an add-quote request to JSON and back. Both directions use the same two keys, so a key
 * changed in one must change in the other.
 */
#include "kit/model/BookAddQuoteIntent.h"

#include "kit/model/IntentJsonReader.h"
#include "kit/model/IntentJsonWriter.h"

namespace shelvara {

const QString BookAddQuoteIntent::className = QStringLiteral("BookAddQuoteIntent");

QJsonObject BookAddQuoteIntent::toJson() const {
    QJsonObject object;
    IntentJsonWriter::insertObject(object, u"book"_qs, book);
    IntentJsonWriter::insert(object, u"quote"_qs, quote);
    return object;
}

platform::Result<BookAddQuoteIntent> BookAddQuoteIntent::fromJson(const QJsonValue& parameters,
                                                                  const QString& path) {
    IntentJsonReader reader(parameters, path);
    BookAddQuoteIntent intent;
    intent.book = reader.object<INBook>(u"book"_qs);
    intent.quote = reader.text(u"quote"_qs);
    // The reads above report no error here, so finish() has to follow the last of them and precede
    // the return.
    if (auto finished = reader.finish(); !finished)
        return platform::fail(finished.error());
    return intent;
}

} // namespace shelvara
