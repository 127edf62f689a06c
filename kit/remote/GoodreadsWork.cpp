/*
 * Builds the record of one found work from its XML element, with the best book as a nested record.
 */
#include "kit/remote/GoodreadsWork.h"

#include "kit/remote/XmlMapping.h"

namespace shelvara {

GoodreadsWork GoodreadsWork::map(const platform::XmlElement& element) {
    GoodreadsWork value;
    value.nodeName = element.name();
    value.id = XmlMapping::object<GoodreadsId>(element, QStringLiteral("id"));
    // Counts and publication dates reuse GoodreadsId, so the value sits in its id field: a
    // publication year of 1965 is read as originalPublicationYear->id == 1965.
    value.ratingsCount = XmlMapping::object<GoodreadsId>(element, QStringLiteral("ratings_count"));
    value.textReviewsCount = XmlMapping::object<GoodreadsId>(element, QStringLiteral("text_reviews_count"));
    value.booksCount = XmlMapping::object<GoodreadsId>(element, QStringLiteral("books_count"));
    value.originalPublicationMonth =
        XmlMapping::object<GoodreadsId>(element, QStringLiteral("original_publication_month"));
    value.originalPublicationDay =
        XmlMapping::object<GoodreadsId>(element, QStringLiteral("original_publication_day"));
    value.originalPublicationYear =
        XmlMapping::object<GoodreadsId>(element, QStringLiteral("original_publication_year"));
    // The average is read directly as a double, since GoodreadsId holds whole numbers only.
    value.averageRating = XmlMapping::number(element, QStringLiteral("average_rating"));
    value.bestBook = XmlMapping::object<GoodreadsBestBook>(element, QStringLiteral("best_book"));
    return value;
}

} // namespace shelvara
