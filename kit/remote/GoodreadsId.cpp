/*
 * Reads a numeric element: the number comes from the element's own text, the type from its
 * attribute, each parsed independently.
 */
#include "kit/remote/GoodreadsId.h"

#include "kit/remote/XmlMapping.h"

namespace shelvara {

GoodreadsId GoodreadsId::map(const platform::XmlElement& element) {
    GoodreadsId value;
    value.nodeName = element.name();
    value.type = XmlMapping::parseDouble(element.attribute(QStringLiteral("type")));
    value.id = XmlMapping::parseInteger(element.text());
    return value;
}

} // namespace shelvara
