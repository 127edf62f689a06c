/*
 * Flattens the book element of a details answer into one record, field by field. Apart from the
 * authors, the fields are simple optional values.
 */
#include "kit/remote/GoodreadsResponseBook.h"

#include "kit/remote/XmlMapping.h"

namespace shelvara {

GoodreadsResponseBook GoodreadsResponseBook::map(const platform::XmlElement& element) {
    GoodreadsResponseBook value;
    value.nodeName = element.name();
    // A plain integer here, whereas the records of a search answer use GoodreadsId, which also
    // keeps the type attribute.
    value.id = XmlMapping::integer(element, QStringLiteral("id"));
    value.title = XmlMapping::text(element, QStringLiteral("title"));
    // Both ISBNs stay text because a number would lose leading zeros and could not hold a final X,
    // as in 080442957X.
    value.isbn = XmlMapping::text(element, QStringLiteral("isbn"));
    value.isbn13 = XmlMapping::text(element, QStringLiteral("isbn13"));
    value.imageURL = XmlMapping::text(element, QStringLiteral("image_url"));
    value.smallImageURL = XmlMapping::text(element, QStringLiteral("small_image_url"));
    value.publicationYear = XmlMapping::integer(element, QStringLiteral("publication_year"));
    value.publicationMonth = XmlMapping::integer(element, QStringLiteral("publication_month"));
    value.publicationDay = XmlMapping::integer(element, QStringLiteral("publication_day"));
    value.publisher = XmlMapping::text(element, QStringLiteral("publisher"));
    value.bookDescription = XmlMapping::text(element, QStringLiteral("description"));
    value.averageRating = XmlMapping::number(element, QStringLiteral("average_rating"));
    value.numPages = XmlMapping::text(element, QStringLiteral("num_pages"));
    value.url = XmlMapping::text(element, QStringLiteral("url"));
    value.link = XmlMapping::text(element, QStringLiteral("link"));
    // A list has no empty optional to signal absence, so missing authors can only show as an empty
    // list.
    value.authors = XmlMapping::list<PurpleAuthors>(element, QStringLiteral("authors"));
    return value;
}

} // namespace shelvara
