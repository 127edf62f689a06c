/*
 * Converts the request to change a book's details to JSON and back, one key for each field.
 * Writing and reading are two separate lists of the same keys, so a new detail needs a line in
 * both, with matching key and kind. Reading fills a whole intent first and asks the reader for
 * errors once, at the end.
 */
#include "kit/model/BookModifyDetailsIntent.h"

#include "kit/model/IntentJsonReader.h"
#include "kit/model/IntentJsonWriter.h"

namespace shelvara {

const QString BookModifyDetailsIntent::className = QStringLiteral("BookModifyDetailsIntent");

QJsonObject BookModifyDetailsIntent::toJson() const {
    QJsonObject object;
    IntentJsonWriter::insertObject(object, u"book"_qs, book);
    IntentJsonWriter::insert(object, u"title"_qs, title);
    IntentJsonWriter::insert(object, u"bookDescription"_qs, bookDescription);
    IntentJsonWriter::insert(object, u"googleId"_qs, googleId);
    IntentJsonWriter::insert(object, u"goodreadsId"_qs, goodreadsId);
    // Unlike the optional fields, both enumerations are written every time, so an unset state
    // appears as 0.
    object.insert(u"state"_qs, int(state));
    IntentJsonWriter::insert(object, u"isbn10"_qs, isbn10);
    IntentJsonWriter::insert(object, u"isbn13"_qs, isbn13);
    IntentJsonWriter::insertObjects(object, u"authors"_qs, authors);
    IntentJsonWriter::insertObjects(object, u"categories"_qs, categories);
    IntentJsonWriter::insert(object, u"publisher"_qs, publisher);
    IntentJsonWriter::insert(object, u"releaseDate"_qs, releaseDate);
    IntentJsonWriter::insert(object, u"startReadingDate"_qs, startReadingDate);
    IntentJsonWriter::insert(object, u"endReadingDate"_qs, endReadingDate);
    // Only the path of the image goes into the JSON; the other fields of the file, if it has some,
    // are not carried.
    if (image)
        object.insert(u"image"_qs, image->path);
    IntentJsonWriter::insert(object, u"rating"_qs, rating);
    IntentJsonWriter::insert(object, u"pages"_qs, pages);
    object.insert(u"readStatus"_qs, int(readStatus));
    IntentJsonWriter::insert(object, u"personalComment"_qs, personalComment);
    IntentJsonWriter::insertObjects(object, u"tags"_qs, tags);
    IntentJsonWriter::insertObject(object, u"series"_qs, series);
    IntentJsonWriter::insert(object, u"quotes"_qs, quotes);
    return object;
}

platform::Result<BookModifyDetailsIntent> BookModifyDetailsIntent::fromJson(const QJsonValue& parameters,
                                                                            const QString& path) {
    IntentJsonReader reader(parameters, path);
    BookModifyDetailsIntent intent;
    // Nothing here demands a book, so code that uses the intent must test the field before reading
    // it.
    intent.book = reader.object<INBook>(u"book"_qs);
    intent.title = reader.text(u"title"_qs);
    intent.bookDescription = reader.text(u"bookDescription"_qs);
    intent.googleId = reader.text(u"googleId"_qs);
    intent.goodreadsId = reader.text(u"goodreadsId"_qs);
    // The cast checks nothing itself: the number must already fit INBookState when the reader
    // returns it.
    intent.state = INBookState(reader.enumeration(u"state"_qs, 2));
    intent.isbn10 = reader.text(u"isbn10"_qs);
    intent.isbn13 = reader.text(u"isbn13"_qs);
    // The field is an optional list, which lets a list that was not given stay apart from one
    // given empty.
    intent.authors = reader.objects<INAuthor>(u"authors"_qs);
    intent.categories = reader.objects<INCategory>(u"categories"_qs);
    intent.publisher = reader.text(u"publisher"_qs);
    intent.releaseDate = reader.dateComponents(u"releaseDate"_qs);
    intent.startReadingDate = reader.dateComponents(u"startReadingDate"_qs);
    intent.endReadingDate = reader.dateComponents(u"endReadingDate"_qs);
    intent.image = reader.file(u"image"_qs);
    // Rating is held as a double, so 3.5 is possible, while pages is a whole 64-bit number.
    intent.rating = reader.number(u"rating"_qs);
    intent.pages = reader.integer(u"pages"_qs);
    intent.readStatus = INReadStatus(reader.enumeration(u"readStatus"_qs, 3));
    intent.personalComment = reader.text(u"personalComment"_qs);
    intent.tags = reader.objects<INTag>(u"tags"_qs);
    intent.series = reader.object<INSeries>(u"series"_qs);
    // Quotes are plain texts, not objects as authors, categories and tags are.
    intent.quotes = reader.texts(u"quotes"_qs);
    // This must stay after the last read, or an error in a later parameter would go unnoticed. On
    // failure the partly filled intent is dropped and only the error is returned.
    if (auto finished = reader.finish(); !finished)
        return platform::fail(finished.error());
    return intent;
}

} // namespace shelvara
