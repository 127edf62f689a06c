/*
 * Turns the bytes of a search answer into nested records: parse reads the document and map
 * descends from its root to the search element.
 */
#include "kit/remote/GoodreadsSearchList.h"

#include "kit/remote/XmlMapping.h"
#include "platform/net/XmlDocument.h"

namespace shelvara {

GoodreadsSearchList GoodreadsSearchList::map(const platform::XmlElement& element) {
    GoodreadsSearchList value;
    value.nodeName = element.name();
    value.search = XmlMapping::object<GoodreadsSearch>(element, QStringLiteral("search"));
    return value;
}

std::optional<GoodreadsSearchList> GoodreadsSearchList::parse(const QByteArray& utf8) {
    const auto document = platform::XmlDocument::parse(utf8);
    // Unreadable XML and a missing search element stay distinct here, though decodeBooks treats
    // both as nothing found.
    if (!document)
        return std::nullopt;
    return map(document->root());
}

} // namespace shelvara
