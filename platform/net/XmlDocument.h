#pragma once
// A parsed XML document for reading answers of outside services (pugixml underneath). Only the five
// predefined entities and character references are expanded; a document type declaration and any
// entities it defines are ignored, so an answer can never make the parser fetch or multiply anything.

#include "platform/core/Error.h"
#include "platform/net/XmlElement.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace pugi {
class xml_document;
}

namespace platform {

enum class XmlDocumentError {
    // The text is not well-formed XML (the message says where).
    notWellFormed,
};

class XmlDocument {
public:
    // Parses UTF-8 text; fails unless it is well-formed with exactly one document element.
    static Result<XmlDocument> parse(const QByteArray& utf8);
    static Result<XmlDocument> parse(const QString& text) { return parse(text.toUtf8()); }

    // The document element; valid as long as this document lives.
    XmlElement root() const;

private:
    XmlDocument() = default;
    std::shared_ptr<pugi::xml_document> m_document;
};

} // namespace platform
