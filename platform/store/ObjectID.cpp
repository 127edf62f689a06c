/*
 * Turns an identifier into text, with the key's sign shown as a letter: key -7 ends in t7, 7 in
 * p7.
 */
#include "platform/store/ObjectID.h"

#include "platform/store/EntityDescription.h"

namespace platform {

QString ObjectID::uriRepresentation() const {
    if (!m_entity)
        return QStringLiteral("x-store://invalid");
    return QStringLiteral("x-store://%1/%2%3")
        .arg(m_entity->name(), isTemporaryID() ? QStringLiteral("t") : QStringLiteral("p"))
        .arg(qAbs(m_key));
}

} // namespace platform
