/*
 * Wraps the results element of a search; decodeBooks reports cannotFoundItems when the results are
 * absent.
 */
#include "kit/remote/GoodreadsSearch.h"

#include "kit/remote/XmlMapping.h"

namespace shelvara {

GoodreadsSearch GoodreadsSearch::map(const platform::XmlElement& element) {
    GoodreadsSearch value;
    value.nodeName = element.name();
    value.results = XmlMapping::object<GoodreadsResults>(element, QStringLiteral("results"));
    return value;
}

} // namespace shelvara
