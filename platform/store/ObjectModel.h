#pragma once
// The set of entities a store holds. Built once in code, then finished (relationships resolved, table
// layout worked out) and shared read-only by every coordinator and context.

#include "platform/store/EntityDescription.h"

#include <QByteArray>
#include <memory>
#include <vector>

namespace platform {

class ObjectModel {
public:
    ObjectModel() = default;
    ObjectModel(const ObjectModel&) = delete;
    ObjectModel& operator=(const ObjectModel&) = delete;

    // Adds an entity; only before finish().
    EntityDescription& addEntity(EntityDescription entity);
    // Resolves destinations and inverses and works out the tables. A model that contradicts itself
    // (an unknown destination, a missing inverse) is a programming error and ends the process.
    void finish();

    const EntityDescription* entity(const QString& name) const;
    const EntityDescription& entity(int index) const { return *m_entities[size_t(index)]; }
    int entityCount() const { return int(m_entities.size()); }
    // Entity indexes in an order where the destination of every key column comes before its source.
    const std::vector<int>& insertionOrder() const { return m_insertionOrder; }
    // Changes whenever a table, column or index of the model changes.
    QByteArray versionHash() const;
    // The model's version number, kept in the store file: raised with every change of the tables, so that
    // a program can tell a store written by a newer model (which it refuses) from an older one (which it
    // brings up to its own). 1 unless set; set before finish().
    int version() const { return m_version; }
    void setVersion(int version) { m_version = version; }

private:
    std::vector<std::unique_ptr<EntityDescription>> m_entities;
    std::vector<int> m_insertionOrder;
    int m_version = 1;
    bool m_finished = false;
};

} // namespace platform
