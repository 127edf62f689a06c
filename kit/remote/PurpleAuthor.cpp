/*
 * Builds an author from one XML element; id or name stays empty when its child is missing,
 * repeated or carries attributes.
 */
#include "kit/remote/PurpleAuthor.h"

#include "kit/remote/XmlMapping.h"

namespace shelvara {

PurpleAuthor PurpleAuthor::map(const platform::XmlElement& element) {
    PurpleAuthor value;
    value.nodeName = element.name();
    value.id = XmlMapping::text(element, QStringLiteral("id"));
    value.name = XmlMapping::text(element, QStringLiteral("name"));
    return value;
}

} // namespace shelvara
