/*
 * Builds the record of a work's best book from its XML element. Identifier and author become
 * nested records, while the title and both image addresses stay plain text, not parsed as URLs.
 */
#include "kit/remote/GoodreadsBestBook.h"

#include "kit/remote/XmlMapping.h"

namespace shelvara {

GoodreadsBestBook GoodreadsBestBook::map(const platform::XmlElement& element) {
    GoodreadsBestBook value;
    value.nodeName = element.name();
    value.id = XmlMapping::object<GoodreadsId>(element, QStringLiteral("id"));
    value.title = XmlMapping::text(element, QStringLiteral("title"));
    value.author = XmlMapping::object<GoodreadsAuthor>(element, QStringLiteral("author"));
    value.imageURL = XmlMapping::text(element, QStringLiteral("image_url"));
    value.smallImageURL = XmlMapping::text(element, QStringLiteral("small_image_url"));
    return value;
}

} // namespace shelvara
