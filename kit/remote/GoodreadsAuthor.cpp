/*
 * Builds an author record from its XML element, with the identifier as a nested GoodreadsId and
 * the name as text.
 */
#include "kit/remote/GoodreadsAuthor.h"

#include "kit/remote/XmlMapping.h"

namespace shelvara {

GoodreadsAuthor GoodreadsAuthor::map(const platform::XmlElement& element) {
    GoodreadsAuthor value;
    value.nodeName = element.name();
    value.id = XmlMapping::object<GoodreadsId>(element, QStringLiteral("id"));
    value.name = XmlMapping::text(element, QStringLiteral("name"));
    return value;
}

} // namespace shelvara
