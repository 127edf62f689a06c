/*
 * Turns the bytes of a book-details answer into a record: parse reads the document and hands its
 * root element to map, which takes the book from it.
 */
#include "kit/remote/GoodreadsBookDetails.h"

#include "kit/remote/XmlMapping.h"
#include "platform/net/XmlDocument.h"

namespace shelvara {

GoodreadsBookDetails GoodreadsBookDetails::map(const platform::XmlElement& element) {
    GoodreadsBookDetails value;
    value.nodeName = element.name();
    value.book = XmlMapping::object<GoodreadsResponseBook>(element, QStringLiteral("book"));
    return value;
}

std::optional<GoodreadsBookDetails> GoodreadsBookDetails::parse(const QByteArray& utf8) {
    const auto document = platform::XmlDocument::parse(utf8);
    // Nullopt means unreadable XML; a readable answer without a book still gives a record, with
    // book empty.
    if (!document)
        return std::nullopt;
    return map(document->root());
}

} // namespace shelvara
