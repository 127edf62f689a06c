#pragma once
// One work of a Goodreads search answer; its data sit mostly in its best book. Filled from XML by the rules
// of XmlMapping.

#include "kit/remote/GoodreadsBestBook.h"
#include "kit/remote/GoodreadsId.h"
#include "platform/net/XmlElement.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

class GoodreadsWork {
public:
    // The name of the element the record was made from.
    std::optional<QString> nodeName;
    std::optional<GoodreadsId> id;                       // <id>
    std::optional<GoodreadsId> ratingsCount;             // <ratings_count>
    std::optional<GoodreadsId> textReviewsCount;         // <text_reviews_count>
    std::optional<GoodreadsId> booksCount;               // <books_count>
    std::optional<GoodreadsId> originalPublicationMonth; // <original_publication_month>
    std::optional<GoodreadsId> originalPublicationDay;   // <original_publication_day>
    std::optional<GoodreadsId> originalPublicationYear;  // <original_publication_year>
    std::optional<double> averageRating;                 // <average_rating>
    std::optional<GoodreadsBestBook> bestBook;           // <best_book>

    static GoodreadsWork map(const platform::XmlElement& element);
};

} // namespace shelvara
