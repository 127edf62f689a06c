/*
 * Wraps a pugixml node handle and converts names and values between UTF-8 and QString. The handle
 * does not own the node, and a null one yields empty answers.
 */
#include "platform/net/XmlElement.h"

namespace platform {

QString XmlElement::name() const {
    return m_node ? QString::fromUtf8(m_node.name()) : QString();
}

bool XmlElement::hasAttributes() const {
    return m_node && m_node.first_attribute();
}

bool XmlElement::hasChildElements() const {
    if (!m_node)
        return false;
    for (pugi::xml_node child = m_node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            return true;
    return false;
}

std::optional<QString> XmlElement::attribute(const QString& name) const {
    if (!m_node)
        return std::nullopt;
    const QByteArray key = name.toUtf8();
    const pugi::xml_attribute found = m_node.attribute(key.constData());
    if (!found)
        return std::nullopt;
    // An attribute that is present but empty gives an empty string; only a missing one gives no
    // value.
    return QString::fromUtf8(found.value());
}

QList<XmlElement> XmlElement::children(const QString& name) const {
    QList<XmlElement> found;
    if (!m_node)
        return found;
    // The key needs a name of its own, because the loop uses its bytes again for each following
    // sibling.
    const QByteArray key = name.toUtf8();
    for (pugi::xml_node child = m_node.child(key.constData()); child;
         child = child.next_sibling(key.constData()))
        found.append(XmlElement(child));
    return found;
}

std::optional<QString> XmlElement::text() const {
    if (!m_node)
        return std::nullopt;
    // Pieces are joined before trimming, so white space between them stays: " x", a child element
    // and the CDATA section "z " give "xz".
    QByteArray joined;
    for (pugi::xml_node child = m_node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            joined += child.value();
    const QString text = QString::fromUtf8(joined).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace platform
