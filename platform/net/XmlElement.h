#pragma once
// Read access to one element of an XmlDocument: its name, attributes, child elements and own text. A
// default-made element is empty (null) and answers nothing. Valid only while its document lives.

#include <QList>
#include <QString>
#include <optional>
#include <pugixml.hpp>

namespace platform {

class XmlElement {
public:
    XmlElement() = default;
    explicit XmlElement(pugi::xml_node node) : m_node(node) {}

    bool isNull() const { return !m_node; }
    QString name() const;

    bool hasAttributes() const;
    bool hasChildElements() const;
    std::optional<QString> attribute(const QString& name) const;

    // The child elements with that name, in document order.
    QList<XmlElement> children(const QString& name) const;
    // The element's own character data and CDATA sections, joined in document order and trimmed of
    // white space at both ends; absent when nothing remains. Text inside child elements is not included.
    std::optional<QString> text() const;

private:
    pugi::xml_node m_node;
};

} // namespace platform
