/*
 * Collects entity descriptions and turns them into a table layout whose parts refer to each other
 * by index. After addEntity has numbered the entities, finish resolves names, picks a storage for
 * each relationship, builds column lists from the key columns this gives, and derives an insertion
 * order. A contradiction found on the way goes to fatalError, not back to the caller.
 */
#include "platform/store/ObjectModel.h"

#include "platform/core/Fatal.h"

#include <QCryptographicHash>
#include <algorithm>
#include <functional>

namespace platform {

EntityDescription& ObjectModel::addEntity(EntityDescription entity) {
    if (m_finished)
        fatalError("ObjectModel", QStringLiteral("entities cannot be added to a finished model"));
    m_entities.push_back(std::make_unique<EntityDescription>(std::move(entity)));
    // The index is the position in m_entities, which relationships later store as their
    // destination. Entities are allocated one by one, so the returned reference stays valid when
    // the vector grows.
    m_entities.back()->m_index = int(m_entities.size()) - 1;
    return *m_entities.back();
}

void ObjectModel::finish() {
    // A second run would append the same key columns to m_foreignKeys again.
    if (m_finished)
        return;
    for (auto& entity : m_entities) {
        if (entity->m_attributes.size() > 64 || entity->m_relationships.size() > 32)
            fatalError("ObjectModel",
                       QStringLiteral("entity %1 has too many properties").arg(entity->m_name));
        for (auto& relationship : entity->m_relationships) {
            const EntityDescription* destination = this->entity(relationship.destinationName);
            if (!destination)
                fatalError("ObjectModel",
                           QStringLiteral("unknown destination %1 of %2.%3")
                               .arg(relationship.destinationName, entity->m_name, relationship.name));
            relationship.destination = destination->m_index;
            relationship.inverse = destination->relationshipIndex(relationship.inverseName);
            if (relationship.inverse < 0)
                fatalError("ObjectModel",
                           QStringLiteral("missing inverse %1 of %2.%3")
                               .arg(relationship.inverseName, entity->m_name, relationship.name));
        }
    }
    for (auto& entity : m_entities) {
        for (auto& relationship : entity->m_relationships) {
            const auto& inverse =
                m_entities[size_t(relationship.destination)]->m_relationships[size_t(relationship.inverse)];
            if (!relationship.toMany) {
                if (!inverse.toMany)
                    fatalError("ObjectModel",
                               QStringLiteral("one-to-one relationships are not supported (%1.%2)")
                                   .arg(entity->m_name, relationship.name));
                relationship.storage = RelationshipDescription::Storage::foreignKey;
                // Taken before the push, the slot equals the position in m_foreignKeys, while the
                // value pushed is the relationship's own index. With a to-many at 0 and a to-one
                // at 1, the to-one gets slot 0 and m_foreignKeys holds 1.
                relationship.foreignKeySlot = int(entity->m_foreignKeys.size());
                entity->m_foreignKeys.push_back(int(&relationship - entity->m_relationships.data()));
            } else if (!inverse.toMany) {
                relationship.storage = RelationshipDescription::Storage::inverseForeignKey;
            } else {
                // One join table per pair, named after the side whose (entity, relationship) sorts first.
                relationship.storage = RelationshipDescription::Storage::joinTable;
                // Both sides pass through here and must reach the same table. For Note.tags and
                // Tag.notes, Note_tags sorts first: Note becomes joinSource, Tag does not, and
                // both name Z_Note_tags. A relationship that is its own inverse compares equal and
                // is joinSource.
                const QString mine = entity->m_name + QLatin1Char('_') + relationship.name;
                const QString theirs =
                    m_entities[size_t(relationship.destination)]->m_name + QLatin1Char('_') + inverse.name;
                relationship.joinSource = mine <= theirs;
                relationship.joinTable = EntityDescription::quoted(QStringLiteral("Z_") +
                                                                   (relationship.joinSource ? mine : theirs));
            }
        }
    }
    for (auto& entity : m_entities) {
        entity->m_table = EntityDescription::quoted(entity->m_name);
        // Key columns follow the attributes in slot order: with three attributes, slot 0 is column
        // 4, counting from 0.
        QByteArray columns = "Z_PK";
        for (const auto& attribute : entity->m_attributes)
            columns += ", " + EntityDescription::quoted(attribute.name);
        for (int relationship : entity->m_foreignKeys)
            columns += ", " + EntityDescription::quoted(entity->m_relationships[size_t(relationship)].name);
        entity->m_selectColumns = columns;
    }
    // Destinations of key columns first, so that inserted rows can point at rows inserted before them.
    std::vector<int> state(m_entities.size(), 0);
    std::function<void(int)> visit = [&](int index) {
        // A key column that leads back to an entity already being visited returns here, which ends
        // the recursion on cycles and self references.
        if (state[size_t(index)] != 0)
            return;
        state[size_t(index)] = 1;
        for (int relationship : m_entities[size_t(index)]->m_foreignKeys)
            visit(m_entities[size_t(index)]->m_relationships[size_t(relationship)].destination);
        state[size_t(index)] = 2;
        m_insertionOrder.push_back(index);
    };
    for (size_t i = 0; i < m_entities.size(); ++i)
        visit(int(i));
    m_finished = true;
}

const EntityDescription* ObjectModel::entity(const QString& name) const {
    for (const auto& entity : m_entities)
        if (entity->m_name == name)
            return entity.get();
    return nullptr;
}

// Reads only declared properties, so finish does not alter the result. Declaration order counts:
// reordering attributes gives another hash, and the coordinator, which compares it with the one
// kept in Z_METADATA, then runs its upgrade.
QByteArray ObjectModel::versionHash() const {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto& entity : m_entities) {
        hash.addData(entity->m_name.toUtf8());
        for (const auto& attribute : entity->m_attributes) {
            hash.addData(attribute.name.toUtf8());
            hash.addData(QByteArray::number(int(attribute.type)));
        }
        for (const auto& relationship : entity->m_relationships)
            hash.addData(QByteArray(relationship.name.toUtf8() + relationship.destinationName.toUtf8()));
        for (const auto& index : entity->m_indexes)
            hash.addData(index.keys.join(QLatin1Char(',')).toUtf8());
    }
    return hash.result().toHex();
}

} // namespace platform
