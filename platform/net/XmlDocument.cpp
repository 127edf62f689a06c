/*
 * Turns UTF-8 bytes into a pugixml tree and accepts it only with a single element and no text at
 * the top level. The tree is held by a shared pointer, so copies of a document share it and root()
 * stays valid while one of them lives.
 */
#include "platform/net/XmlDocument.h"

#include <pugixml.hpp>

namespace platform {

Result<XmlDocument> XmlDocument::parse(const QByteArray& utf8) {
    auto document = std::make_shared<pugi::xml_document>();
    // No parse_doctype: a document type declaration is skipped, its entities never defined or expanded.
    // parse_fragment keeps stray text at document level, so that it can be refused below.
    constexpr unsigned options =
        pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_fragment;
    // load_buffer() parses a copy of its own, so the caller's bytes may go away afterwards. The
    // offset in the message counts bytes, not characters.
    const pugi::xml_parse_result parsed = document->load_buffer(
        utf8.constData(), static_cast<size_t>(utf8.size()), options, pugi::encoding_utf8);
    if (!parsed)
        return fail(Error(XmlDocumentError::notWellFormed, QStringLiteral("%1 at offset %2")
                                                               .arg(QString::fromUtf8(parsed.description()))
                                                               .arg(parsed.offset)));
    int elements = 0;
    for (pugi::xml_node node = document->first_child(); node; node = node.next_sibling()) {
        switch (node.type()) {
        case pugi::node_element:
            ++elements;
            break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            return fail(
                Error(XmlDocumentError::notWellFormed, QStringLiteral("text outside the document element")));
        default:
            break;
        }
    }
    // Fragment mode also accepts empty input, which ends here with 0 elements; "<a/><b/>" ends
    // here with 2.
    if (elements != 1)
        return fail(Error(XmlDocumentError::notWellFormed,
                          QStringLiteral("%1 document elements instead of one").arg(elements)));
    XmlDocument result;
    result.m_document = std::move(document);
    return result;
}

XmlElement XmlDocument::root() const {
    return m_document ? XmlElement(m_document->document_element()) : XmlElement();
}

} // namespace platform
