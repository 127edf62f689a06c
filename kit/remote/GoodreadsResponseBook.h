#pragma once
// The book of a Goodreads book-details answer. Filled from XML by the rules of XmlMapping.

#include "kit/remote/PurpleAuthors.h"
#include "platform/net/XmlElement.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

class GoodreadsResponseBook {
public:
    // The name of the element the record was made from.
    std::optional<QString> nodeName;
    std::optional<qint64> id;               // <id>
    std::optional<QString> title;           // <title>
    std::optional<QString> isbn;            // <isbn>
    std::optional<QString> isbn13;          // <isbn13>
    std::optional<QString> imageURL;        // <image_url>
    std::optional<QString> smallImageURL;   // <small_image_url>
    std::optional<qint64> publicationYear;  // <publication_year>
    std::optional<qint64> publicationMonth; // <publication_month>
    std::optional<qint64> publicationDay;   // <publication_day>
    std::optional<QString> publisher;       // <publisher>
    std::optional<QString> bookDescription; // <description>
    std::optional<double> averageRating;    // <average_rating>
    std::optional<QString> numPages;        // <num_pages>
    std::optional<QString> url;             // <url>
    std::optional<QString> link;            // <link>
    QList<PurpleAuthors> authors;           // <authors>

    static GoodreadsResponseBook map(const platform::XmlElement& element);
};

} // namespace shelvara
