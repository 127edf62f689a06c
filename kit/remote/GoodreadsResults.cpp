/*
 * Collects the work elements of a search into a list; decodeBooks treats an empty one as nothing
 * found.
 */
#include "kit/remote/GoodreadsResults.h"

#include "kit/remote/XmlMapping.h"

namespace shelvara {

GoodreadsResults GoodreadsResults::map(const platform::XmlElement& element) {
    GoodreadsResults value;
    value.nodeName = element.name();
    value.work = XmlMapping::list<GoodreadsWork>(element, QStringLiteral("work"));
    return value;
}

} // namespace shelvara
