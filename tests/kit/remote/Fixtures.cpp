/*
 * Supplies the remote answers that tests parse instead of calling the network. The four constants
 * are complete documents whose details are chosen to tell a right mapping from a nearly right one,
 * so an edit here can change what a test proves. The functions build smaller answers from a few
 * values, with one function for a single Google volume that both the search and the details answer
 * reuse. The constants are filled during static initialisation, so use them inside test bodies and
 * not to initialise globals of another source file.
 */
#include "Fixtures.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>

namespace fixtures {

// The first volume offers a choice wherever a conversion must choose: both ISBN kinds, three image
// sizes, three links and a repeated category. Its rating is the integer 4, which must still be
// read as a decimal number. The second volume has a year instead of a date, an identifier that is
// no ISBN and a null page count. The raw literal ends at the first closing parenthesis followed by
// a double quote, so the JSON must not contain that pair.
const QByteArray googleSearchAnswer = R"({
  "kind": "books#volumes",
  "totalItems": 2,
  "items": [
    {
      "kind": "books#volume",
      "id": "zyTCAlFPjgYC",
      "etag": "f0zKg75Mx/I",
      "selfLink": "https://www.googleapis.com/books/v1/volumes/zyTCAlFPjgYC",
      "volumeInfo": {
        "title": "Sea Glass",
        "subtitle": "A Novel",
        "authors": ["Dazudu K. Le Rizu", "Mara Vell"],
        "publisher": "Harbour Press",
        "publishedDate": "2005-03-14",
        "description": "A novel about the <b>tide</b>.",
        "industryIdentifiers": [
          {"type": "ISBN_10", "identifier": "0123456789"},
          {"type": "ISBN_13", "identifier": "9780123456786"}
        ],
        "readingModes": {"text": true, "image": false},
        "pageCount": 320,
        "printType": "BOOK",
        "categories": ["Fiction / Fantasy / General", "Fiction"],
        "averageRating": 4,
        "ratingsCount": 12,
        "maturityRating": "NOT_MATURE",
        "allowAnonLogging": false,
        "contentVersion": "1.2.3.0.preview.2",
        "panelizationSummary": {"containsEpubBubbles": false, "containsImageBubbles": false},
        "imageLinks": {
          "smallThumbnail": "http://books.google.com/books/content?id=zyTCAlFPjgYC&printsec=frontcover&img=1&zoom=5&source=gbs_api",
          "thumbnail": "http://books.google.com/books/content?id=zyTCAlFPjgYC&printsec=frontcover&img=1&zoom=1&source=gbs_api",
          "large": "http://books.google.com/books/content?id=zyTCAlFPjgYC&printsec=frontcover&img=1&zoom=4&source=gbs_api"
        },
        "language": "en",
        "previewLink": "http://books.google.com/books?id=zyTCAlFPjgYC&printsec=frontcover&dq=isbn:9780123456786&hl=&cd=1&source=gbs_api",
        "infoLink": "http://books.google.com/books?id=zyTCAlFPjgYC&dq=isbn:9780123456786&hl=&source=gbs_api",
        "canonicalVolumeLink": "https://books.google.com/books/about/Sea_Glass.html?hl=&id=zyTCAlFPjgYC"
      },
      "saleInfo": {
        "country": "US",
        "saleability": "FOR_SALE",
        "isEbook": true,
        "listPrice": {"amount": 9.99, "currencyCode": "USD"},
        "retailPrice": {"amount": 7.49, "currencyCode": "USD"},
        "buyLink": "https://play.google.com/store/books/details?id=zyTCAlFPjgYC&rdid=book-zyTCAlFPjgYC&rdot=1&source=gbs_api",
        "offers": [
          {
            "finskyOfferType": 1,
            "listPrice": {"amountInMicros": 9990000, "currencyCode": "USD"},
            "retailPrice": {"amountInMicros": 7490000, "currencyCode": "USD"}
          }
        ]
      },
      "accessInfo": {
        "country": "US",
        "viewability": "PARTIAL",
        "embeddable": true,
        "publicDomain": false,
        "textToSpeechPermission": "ALLOWED",
        "epub": {"isAvailable": true, "acsTokenLink": "http://books.google.com/books/download/Sea_Glass-sample-epub.acsm?id=zyTCAlFPjgYC&format=epub"},
        "pdf": {"isAvailable": false},
        "webReaderLink": "http://play.google.com/books/reader?id=zyTCAlFPjgYC&hl=&source=gbs_api",
        "accessViewStatus": "SAMPLE",
        "quoteSharingAllowed": false
      },
      "searchInfo": {"textSnippet": "A novel about the &quot;tide&quot;."}
    },
    {
      "kind": "books#volume",
      "id": "abcDEF123",
      "volumeInfo": {
        "title": "Tide Tables",
        "authors": ["Orrin"],
        "publishedDate": "2005",
        "industryIdentifiers": [{"type": "OTHER", "identifier": "UOM:39015012345678"}],
        "pageCount": null,
        "language": "en"
      }
    }
  ]
})";

// Has the id of the sparse second volume in the search answer but different contents: a full date
// in 2011 instead of "2005", an ISBN-13, a publisher, and 210 pages instead of null. A test can
// therefore tell from which of the two answers a value came.
const QByteArray googleVolumeAnswer = R"({
  "kind": "books#volume",
  "id": "abcDEF123",
  "etag": "q7Rk2",
  "selfLink": "https://www.googleapis.com/books/v1/volumes/abcDEF123",
  "volumeInfo": {
    "title": "Tide Tables",
    "authors": ["Orrin"],
    "publisher": "Shore Books",
    "publishedDate": "2011-09-01",
    "description": "Charts and stories.",
    "industryIdentifiers": [{"type": "ISBN_13", "identifier": "9781111111111"}],
    "pageCount": 210,
    "imageLinks": {"thumbnail": "http://books.google.com/books/content?id=abcDEF123&zoom=1", "small": "http://books.google.com/books/content?id=abcDEF123&zoom=2"},
    "language": "en"
  }
})";

// The first work has one id for itself, 4640799, and another for its best book, 12345, so mixing
// them up shows. Its title runs over two lines, and the line break and indentation are compared
// exactly, so do not reformat it. In the second work the month and day are elements with
// attributes but no text. Another test cuts this text after 400 bytes to get a broken document, so
// it must stay longer than that.
const QByteArray goodreadsSearchAnswer = R"(<?xml version="1.0" encoding="UTF-8"?>
<GoodreadsResponse>
  <Request>
    <authentication>true</authentication>
      <key><![CDATA[devkey]]></key>
    <method><![CDATA[search_index]]></method>
  </Request>
  <search>
  <query><![CDATA[Sea Glass]]></query>
    <results-start>1</results-start>
    <results-end>2</results-end>
    <total-results>2</total-results>
    <source>Goodreads</source>
    <query-time-seconds>0.12</query-time-seconds>
    <results>
        <work>
  <id type="integer">4640799</id>
  <books_count type="integer">57</books_count>
  <ratings_count type="integer">1234</ratings_count>
  <text_reviews_count type="integer">56</text_reviews_count>
  <original_publication_year type="integer">1999</original_publication_year>
  <original_publication_month type="integer">7</original_publication_month>
  <original_publication_day type="integer">21</original_publication_day>
  <average_rating>4.47</average_rating>
  <best_book type="Book">
    <id type="integer">12345</id>
    <title>Sea Glass
      (Harbour, #1)</title>
    <author>
      <id type="integer">1077326</id>
      <name>Mara J. Vell</name>
    </author>
    <image_url>https://i.gr-assets.com/images/S/compressed.photo.goodreads.com/books/1474154022m/12345.jpg</image_url>
    <small_image_url>https://i.gr-assets.com/images/S/compressed.photo.goodreads.com/books/1474154022s/12345.jpg</small_image_url>
  </best_book>
</work>
        <work>
  <id type="integer">99</id>
  <books_count type="integer">3</books_count>
  <original_publication_year type="integer">2001</original_publication_year>
  <original_publication_month type="integer" nil="true"/>
  <original_publication_day type="integer" nil="true"/>
  <average_rating>3.9</average_rating>
  <best_book type="Book">
    <title>Salt &amp; Stone</title>
    <author>
      <id type="integer">5</id>
      <name>Orrin</name>
    </author>
    <image_url>https://s.gr-assets.com/assets/nophoto/book/111x148-bcc042a9c91a29c1d680899eff700a03.png</image_url>
    <small_image_url>https://s.gr-assets.com/assets/nophoto/book/50x75-a91bf249278a81aabab721ef782c4a74.png</small_image_url>
  </best_book>
</work>
    </results>
</search>

</GoodreadsResponse>)";

// Mixes CDATA and plain text, which must map alike. Nested elements repeat names of the book's own
// fields with other values: the work inside has the id 4640799, and the author has a rating of
// 4.46 beside the book's 4.47. The main cover is a real one and the small cover a "nophoto"
// picture, so each must be judged separately. The description keeps its tags and its "&amp;"
// through the XML parser because it is CDATA.
const QByteArray goodreadsDetailsAnswer = R"(<?xml version="1.0" encoding="UTF-8"?>
<GoodreadsResponse>
  <Request>
    <authentication>true</authentication>
      <key><![CDATA[devkey]]></key>
    <method><![CDATA[book_show]]></method>
  </Request>
  <book>
  <id>12345</id>
  <title><![CDATA[Sea Glass]]></title>
  <isbn><![CDATA[0123456789]]></isbn>
  <isbn13><![CDATA[9780123456786]]></isbn13>
  <asin><![CDATA[]]></asin>
  <kindle_asin><![CDATA[B00EXAMPLE]]></kindle_asin>
  <image_url>https://i.gr-assets.com/images/S/compressed.photo.goodreads.com/books/1474154022m/12345.jpg</image_url>
  <small_image_url>https://s.gr-assets.com/assets/nophoto/book/50x75.png</small_image_url>
  <publication_year>2005</publication_year>
  <publication_month>3</publication_month>
  <publication_day>14</publication_day>
  <publisher>Harbour Press</publisher>
  <language_code>eng</language_code>
  <is_ebook>false</is_ebook>
  <description><![CDATA[A novel about the <b>tide</b>.<br /><br />Second &amp; last paragraph.]]></description>
  <work>
    <id type="integer">4640799</id>
    <books_count type="integer">57</books_count>
  </work>
  <average_rating>4.47</average_rating>
  <num_pages><![CDATA[320]]></num_pages>
  <format><![CDATA[Paperback]]></format>
  <edition_information/>
  <url><![CDATA[https://www.goodreads.com/book/show/12345.Sea_Glass]]></url>
  <link><![CDATA[https://www.goodreads.com/book/show/12345.Sea_Glass]]></link>
  <authors>
    <author>
      <id>1077326</id>
      <name>Mara J. Vell</name>
      <role></role>
      <image_url nophoto='false'>
        <![CDATA[https://images.gr-assets.com/authors/1362814142p5/1077326.jpg]]>
      </image_url>
      <average_rating>4.46</average_rating>
    </author>
  </authors>
  </book>
</GoodreadsResponse>)";

// Builds one Google volume with only the fields that are asked for. Inside the body the name
// volume means the parameter, which hides the function.
QJsonObject volume(const Volume& volume) {
    QJsonObject info{{QStringLiteral("title"), volume.title},
                     {QStringLiteral("authors"), QJsonArray{QStringLiteral("Mara Vell")}}};
    // Without an ISBN the whole identifier list is left out, so the volume looks like one for
    // which the service knows none. It is not written as null or as an empty list.
    if (volume.isbn13)
        info.insert(QStringLiteral("industryIdentifiers"),
                    QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("ISBN_13")},
                                           {QStringLiteral("identifier"), *volume.isbn13}}});
    // The text is derived from the title, so "Tide" gives "About Tide" and a test can match a
    // description to its volume. The explicit QString makes the sum a plain string even where Qt's
    // string builder is switched on.
    if (volume.withDescription)
        info.insert(QStringLiteral("description"), QString(u"About " + volume.title));
    // The two addresses differ in one path letter and end in the volume's id. For the id "v1" they
    // end in /t/v1 and /s/v1, so a test can see which size and which volume was fetched.
    if (volume.withImage)
        info.insert(
            QStringLiteral("imageLinks"),
            QJsonObject{{QStringLiteral("thumbnail"), QString(u"http://covers.example/t/" + volume.id)},
                        {QStringLiteral("small"), QString(u"http://covers.example/s/" + volume.id)}});
    // The info object is stored by value, so it has to be complete at this point; a later insert
    // into info would not reach the result.
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("books#volume")},
                       {QStringLiteral("id"), volume.id},
                       {QStringLiteral("volumeInfo"), info}};
}

// An empty list still gives a well-formed answer with a total of 0 and an empty items array, not
// one without that key.
QByteArray searchAnswer(const QList<Volume>& volumes) {
    QJsonArray items;
    // The loop variable is not called volume because that would hide the function called in the
    // next line.
    for (const Volume& entry : volumes)
        items.append(volume(entry));
    // The total equals the number of items sent, so the answer claims no further results beyond
    // those it holds.
    return QJsonDocument(QJsonObject{{QStringLiteral("kind"), QStringLiteral("books#volumes")},
                                     {QStringLiteral("totalItems"), items.size()},
                                     {QStringLiteral("items"), items}})
        .toJson();
}

// Gives the volume bare, without the list around it, as a details answer does. The same entry
// passed to searchAnswer produces an identical volume object there.
QByteArray volumeAnswer(const Volume& entry) {
    return QJsonDocument(volume(entry)).toJson();
}

// Keeps the order of the list, and an empty list gives an empty results element. Works built here
// have no id of their own and no publication date, so a book made from them has no release date.
QByteArray goodreadsSearch(const QList<std::pair<qint64, QString>>& works) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GoodreadsResponse><search><results>";
    for (const auto& [id, title] : works) {
        xml += "<work><books_count "
               "type=\"integer\">2</books_count><average_rating>4.1</average_rating><best_book>";
        // Zero stands for a missing id, so the element is left out altogether instead of being
        // written with a 0 in it.
        if (id)
            xml += "<id type=\"integer\">" + QByteArray::number(id) + "</id>";
        // The title is placed in ordinary element text, so markup characters must be escaped:
        // "Salt & Stone" is written as "Salt &amp; Stone". Without this the document would not
        // parse. The conversion to UTF-8 matches the encoding named in the XML header.
        xml += "<title>" + title.toHtmlEscaped().toUtf8() + "</title><author><name>Mara Vell</name></author>";
        // The cover address is written even for the id 0, where it ends in 0m.jpg. A work without
        // an id thus still has a picture.
        xml += "<image_url>https://images.example/" + QByteArray::number(id) + "m.jpg</image_url>";
        xml += "</best_book></work>";
    }
    xml += "</results></search></GoodreadsResponse>";
    return xml;
}

// Title and ISBN go into CDATA sections and are not escaped, so they must not contain the sequence
// "]]>". The title is also repeated inside an HTML paragraph as the description, where a "<" or
// "&" would be read as markup once the description is converted. Unlike in goodreadsSearch, an id
// of 0 is written out, and the ISBN element is present even when the argument is empty.
QByteArray goodreadsDetails(qint64 id, const QString& title, const QString& isbn13) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GoodreadsResponse><book><id>" +
           QByteArray::number(id) + "</id><title><![CDATA[" + title.toUtf8() +
           "]]></title><isbn13><![CDATA[" + isbn13.toUtf8() +
           "]]></isbn13><description><![CDATA[<p>Details of " + title.toUtf8() +
           "</p>]]></description><num_pages><![CDATA[288]]></num_pages><url><![CDATA[https://"
           "www.goodreads.com/book/show/" +
           QByteArray::number(id) +
           "]]></url><authors><author><id>7</id><name>Mara Vell</name></author></authors></book>" +
           "</GoodreadsResponse>";
}

// Encodes in memory, so no image file is needed. A width or height of 0 gives a null image that
// cannot be saved, and the result is then empty.
QByteArray png(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage has undefined pixels; filling it makes the picture, and with it the bytes,
    // depend only on the arguments.
    image.fill(color);
    QByteArray bytes;
    // The buffer writes directly into bytes, which is declared first and so outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format has to be named because a buffer has no file extension from which it could be
    // derived.
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace fixtures
