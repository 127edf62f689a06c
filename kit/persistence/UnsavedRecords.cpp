/*
 * Keeps an index over a context's inserted objects that is brought up to date on demand. Both
 * public methods first call catchUp(), which reads just the new tail of the list, or rebuilds when
 * the list is no longer the one it knew. A record is known by its position in m_records, and both
 * hashes store positions. Weak pointers leave the records' lifetime to others.
 */
#include "kit/persistence/UnsavedRecords.h"

#include "platform/store/ManagedObjectContext.h"

#include <algorithm>

namespace shelvara {

void UnsavedRecords::catchUp(const platform::ManagedObjectContext& context,
                             const platform::EntityDescription& entity, const KeysOf& keysOf) {
    // Size alone cannot reveal a save: after 5 scanned objects, a save and 7 new ones, 5 <= 7
    // still holds, but the fifth object is a different one, so the index starts again.
    const auto& inserted = context.insertedObjects();
    // The context's inserted objects only grow between saves; a save empties them and an undone write takes
    // its last ones away. Either way what was taken in no longer holds.
    const bool holds = m_context == &context && m_entity == &entity && m_scanned <= inserted.size() &&
                       (m_scanned == 0 || inserted[m_scanned - 1] == m_lastScanned.lock());
    if (!holds) {
        m_context = &context;
        m_entity = &entity;
        m_scanned = 0;
        m_lastScanned.reset();
        m_records.clear();
        m_positions.clear();
        m_byId.clear();
        m_byKey.clear();
    }
    for (; m_scanned < inserted.size(); ++m_scanned) {
        const platform::ManagedObjectPtr& object = inserted[m_scanned];
        // Objects of other entities advance m_scanned but take no position, so the two numbers can
        // differ.
        if (&object->entity() != &entity)
            continue;
        const size_t position = m_records.size();
        m_records.push_back(object);
        m_positions.emplace(object.get(), position);
        add(position, keysOf(*object));
    }
    if (m_scanned > 0)
        m_lastScanned = inserted[m_scanned - 1];
}

// Adds to the lists without removing earlier keys. A position already listed is not repeated, so
// calling this again with the same keys is harmless.
void UnsavedRecords::add(size_t position, const Keys& keys) {
    const auto note = [position](std::vector<size_t>& positions) {
        if (std::find(positions.begin(), positions.end(), position) == positions.end())
            positions.push_back(position);
    };
    note(m_byId[keys.id]);
    note(m_byKey[keys.mergeKey]);
}

std::vector<platform::ManagedObjectPtr>
UnsavedRecords::candidates(const platform::ManagedObjectContext& context,
                           const platform::EntityDescription& entity, const KeysOf& keysOf, const QString& id,
                           const QStringList& mergeKey) {
    catchUp(context, entity, keysOf);
    std::vector<size_t> positions;
    if (auto found = m_byId.constFind(id); found != m_byId.constEnd())
        positions = *found;
    if (auto found = m_byKey.constFind(mergeKey); found != m_byKey.constEnd())
        positions.insert(positions.end(), found->begin(), found->end());
    // Positions follow the order of insertion, so sorting restores it, and a record found both
    // ways appears once: {4} by identifier and {1, 4} by key give {1, 4}.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::vector<platform::ManagedObjectPtr> records;
    records.reserve(positions.size());
    for (size_t position : positions)
        if (auto record = m_records[position].lock(); record && record->isInserted())
            records.push_back(std::move(record));
    return records;
}

void UnsavedRecords::written(const platform::ManagedObjectContext& context,
                             const platform::EntityDescription& entity, const KeysOf& keysOf,
                             const platform::ManagedObjectPtr& record) {
    // Taken before catchUp() adds records. With 3 known, a record just added at position 3 is
    // skipped, while one at position 1 has its present keys added.
    const size_t known = m_context == &context && m_entity == &entity ? m_records.size() : 0;
    catchUp(context, entity, keysOf);
    // A record taken in just now was taken in with the keys it has now.
    if (auto found = m_positions.find(record.get()); found != m_positions.end() && found->second < known)
        add(found->second, keysOf(*record));
}

} // namespace shelvara
