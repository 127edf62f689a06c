/*
 * Maps an authors element to at most one author: with two author children, the field stays empty.
 */
#include "kit/remote/PurpleAuthors.h"

#include "kit/remote/XmlMapping.h"

namespace shelvara {

PurpleAuthors PurpleAuthors::map(const platform::XmlElement& element) {
    PurpleAuthors value;
    value.nodeName = element.name();
    value.author = XmlMapping::object<PurpleAuthor>(element, QStringLiteral("author"));
    return value;
}

} // namespace shelvara
