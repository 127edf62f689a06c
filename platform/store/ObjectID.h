#pragma once
// Identifies one record of a store: its entity and its primary key. Objects inserted into a context and
// not yet saved have a temporary identifier (a negative key) that the save replaces.

#include <QMetaType>
#include <QString>
#include <cstddef>
#include <functional>

namespace platform {

class EntityDescription;

class ObjectID {
public:
    ObjectID() = default;
    ObjectID(const EntityDescription* entity, qint64 primaryKey) : m_entity(entity), m_key(primaryKey) {}

    const EntityDescription* entity() const { return m_entity; }
    qint64 primaryKey() const { return m_key; }
    bool isValid() const { return m_entity != nullptr; }
    bool isTemporaryID() const { return m_key < 0; }
    // "x-store://<entity>/p<key>", for logs and tests.
    QString uriRepresentation() const;

    bool operator==(const ObjectID& other) const = default;

private:
    const EntityDescription* m_entity = nullptr;
    qint64 m_key = 0;
};

} // namespace platform

template <> struct std::hash<platform::ObjectID> {
    size_t operator()(const platform::ObjectID& id) const noexcept {
        return std::hash<const void*>()(id.entity()) ^ (std::hash<qint64>()(id.primaryKey()) * 31u);
    }
};

Q_DECLARE_METATYPE(platform::ObjectID)
