/*
 * Turns a whole book into one JSON object and back, with its authors, categories, tags and series
 * nested inside. Both directions start with the base members and then go through the same keys, so
 * a property added to one must be added to the other under the same spelling. Reading fills a
 * local book through one shared reader and hands it out only once that reader has finished without
 * an error.
 */
#include "kit/model/INBook.h"

#include "kit/model/IntentJsonReader.h"
#include "kit/model/IntentJsonWriter.h"

namespace shelvara {

QJsonObject INBook::toJson() const {
    QJsonObject object;
    writeBase(object);
    IntentJsonWriter::insert(object, u"title"_qs, title);
    IntentJsonWriter::insert(object, u"bookDescription"_qs, bookDescription);
    IntentJsonWriter::insert(object, u"id"_qs, id);
    // Written without a presence check, unlike the optional properties: a book with nothing set
    // still carries "state": 0 and "readStatus": 0.
    object.insert(u"state"_qs, int(state));
    IntentJsonWriter::insert(object, u"googleId"_qs, googleId);
    IntentJsonWriter::insert(object, u"goodreadsId"_qs, goodreadsId);
    IntentJsonWriter::insert(object, u"isbn10"_qs, isbn10);
    IntentJsonWriter::insert(object, u"isbn13"_qs, isbn13);
    IntentJsonWriter::insertObjects(object, u"authors"_qs, authors);
    IntentJsonWriter::insert(object, u"publisher"_qs, publisher);
    IntentJsonWriter::insert(object, u"releaseDate"_qs, releaseDate);
    IntentJsonWriter::insert(object, u"startReadingDate"_qs, startReadingDate);
    IntentJsonWriter::insert(object, u"endReadingDate"_qs, endReadingDate);
    IntentJsonWriter::insert(object, u"rating"_qs, rating);
    IntentJsonWriter::insert(object, u"pages"_qs, pages);
    object.insert(u"readStatus"_qs, int(readStatus));
    IntentJsonWriter::insert(object, u"personalComment"_qs, personalComment);
    IntentJsonWriter::insert(object, u"quotes"_qs, quotes);
    IntentJsonWriter::insertObjects(object, u"categories"_qs, categories);
    IntentJsonWriter::insertObjects(object, u"tags"_qs, tags);
    IntentJsonWriter::insertObject(object, u"series"_qs, series);
    return object;
}

platform::Result<INBook> INBook::fromJson(const QJsonValue& value, const QString& path) {
    IntentJsonReader reader(value, path);
    INBook book;
    book.readBase(reader);
    book.title = reader.text(u"title"_qs);
    book.bookDescription = reader.text(u"bookDescription"_qs);
    // Read apart from the identifier that readBase took; the two are not compared here, so they
    // may differ.
    book.id = reader.text(u"id"_qs);
    // The 2 is the raw value of wishlist, the last case of INBookState. It has to grow with the
    // enumeration, because the cast itself checks nothing.
    book.state = INBookState(reader.enumeration(u"state"_qs, 2));
    book.googleId = reader.text(u"googleId"_qs);
    book.goodreadsId = reader.text(u"goodreadsId"_qs);
    book.isbn10 = reader.text(u"isbn10"_qs);
    book.isbn13 = reader.text(u"isbn13"_qs);
    book.authors = reader.objects<INAuthor>(u"authors"_qs);
    book.publisher = reader.text(u"publisher"_qs);
    book.releaseDate = reader.dateComponents(u"releaseDate"_qs);
    book.startReadingDate = reader.dateComponents(u"startReadingDate"_qs);
    book.endReadingDate = reader.dateComponents(u"endReadingDate"_qs);
    book.rating = reader.number(u"rating"_qs);
    book.pages = reader.integer(u"pages"_qs);
    // One higher than for state, since INReadStatus ends at read = 3.
    book.readStatus = INReadStatus(reader.enumeration(u"readStatus"_qs, 3));
    book.personalComment = reader.text(u"personalComment"_qs);
    book.quotes = reader.texts(u"quotes"_qs);
    book.categories = reader.objects<INCategory>(u"categories"_qs);
    book.tags = reader.objects<INTag>(u"tags"_qs);
    book.series = reader.object<INSeries>(u"series"_qs);
    // Reached only after the last property has been read, so that the result covers the nested
    // objects and lists too.
    if (auto finished = reader.finish(); !finished)
        return platform::fail(finished.error());
    return book;
}

} // namespace shelvara
