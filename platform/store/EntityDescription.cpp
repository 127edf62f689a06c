/*
 * Collects an entity's attributes, relationships and indexes through calls that return the
 * description itself, so that they chain. Relationships are kept by name only; their indices and
 * storage stay at the defaults until the model works them out. Afterwards the description answers
 * lookups by name, makes record objects and quotes names for SQL.
 */
#include "platform/store/EntityDescription.h"

#include "platform/store/ManagedObject.h"

#include <algorithm>

namespace platform {

EntityDescription::EntityDescription(QString name, Factory factory)
    : m_name(std::move(name)), m_factory(std::move(factory)) {}

EntityDescription& EntityDescription::attribute(const QString& name, AttributeType type, bool optional,
                                                const QString& valueTransformerName) {
    // The order of the calls matters: an attribute's place in this list is the index by which
    // records address it.
    m_attributes.push_back(AttributeDescription{name, type, optional, valueTransformerName});
    return *this;
}

EntityDescription& EntityDescription::toOne(const QString& name, const QString& destination,
                                            const QString& inverse) {
    RelationshipDescription relationship;
    relationship.name = name;
    relationship.destinationName = destination;
    relationship.inverseName = inverse;
    relationship.toMany = false;
    m_relationships.push_back(relationship);
    return *this;
}

EntityDescription& EntityDescription::toMany(const QString& name, const QString& destination,
                                             const QString& inverse) {
    RelationshipDescription relationship;
    relationship.name = name;
    relationship.destinationName = destination;
    relationship.inverseName = inverse;
    relationship.toMany = true;
    m_relationships.push_back(relationship);
    return *this;
}

EntityDescription& EntityDescription::index(const QStringList& keys) {
    m_indexes.push_back(IndexDescription{keys});
    return *this;
}

// Compares names exactly and in order, so the first of two equal names wins. Callers must check
// for -1 before indexing with the result.
int EntityDescription::attributeIndex(const QString& name) const {
    for (size_t i = 0; i < m_attributes.size(); ++i)
        if (m_attributes[i].name == name)
            return int(i);
    return -1;
}

int EntityDescription::relationshipIndex(const QString& name) const {
    for (size_t i = 0; i < m_relationships.size(); ++i)
        if (m_relationships[i].name == name)
            return int(i);
    return -1;
}

std::shared_ptr<ManagedObject> EntityDescription::instantiate() const {
    if (m_factory)
        return m_factory();
    return std::shared_ptr<ManagedObject>(new ManagedObject());
}

QByteArray EntityDescription::quoted(const QString& name) {
    QByteArray out;
    appendQuoted(out, name);
    return out;
}

// Doubles each quote inside the name, so that it cannot end the identifier early: a"b becomes
// "a""b". ASCII names are appended character by character; others need a temporary UTF-8 text.
void EntityDescription::appendQuoted(QByteArray& sql, const QString& name) {
    sql += '"';
    const bool ascii = std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        for (const QChar c : name) {
            sql += char(c.unicode());
            if (c == u'"')
                sql += '"';
        }
    } else {
        QByteArray text = name.toUtf8();
        sql += text.replace('"', "\"\"");
    }
    sql += '"';
}

} // namespace platform
