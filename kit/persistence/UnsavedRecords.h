#pragma once
// The records of one entity that a run of writes in a context (a batch of the bulk insert) made since the
// context's last save, by identifier and by merge key: a value met again finds the record made for it
// without being compared with every record made before it. It follows the context's inserted objects as
// they grow (after a save, or a write undone, it starts again) and learns the keys a record takes when it is
// written again; it keeps every key a record had, so whoever asks checks the candidates' values now.

#include "platform/store/ManagedObject.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace platform {
class ManagedObjectContext;
}

namespace shelvara {

class UnsavedRecords {
public:
    // A record's identifier and merge key.
    struct Keys {
        QString id;
        QStringList mergeKey;
    };
    using KeysOf = std::function<Keys(platform::ManagedObject&)>;

    // The records of the entity the context made since its last save, not deleted, that had the identifier
    // or the merge key at some time, in the order the context made them.
    std::vector<platform::ManagedObjectPtr> candidates(const platform::ManagedObjectContext& context,
                                                       const platform::EntityDescription& entity,
                                                       const KeysOf& keysOf, const QString& id,
                                                       const QStringList& mergeKey);
    // The record was written: it is a candidate for its keys now as well (a stored record is not kept).
    void written(const platform::ManagedObjectContext& context, const platform::EntityDescription& entity,
                 const KeysOf& keysOf, const platform::ManagedObjectPtr& record);

private:
    // Takes in the objects the context inserted since the last call, or starts again.
    void catchUp(const platform::ManagedObjectContext& context, const platform::EntityDescription& entity,
                 const KeysOf& keysOf);
    void add(size_t position, const Keys& keys);

    const platform::ManagedObjectContext* m_context = nullptr;
    const platform::EntityDescription* m_entity = nullptr;
    size_t m_scanned = 0; // of the context's inserted objects
    std::weak_ptr<platform::ManagedObject> m_lastScanned;
    std::vector<std::weak_ptr<platform::ManagedObject>> m_records; // in the order made
    std::unordered_map<const platform::ManagedObject*, size_t> m_positions;
    QHash<QString, std::vector<size_t>> m_byId;
    QHash<QStringList, std::vector<size_t>> m_byKey;
};

} // namespace shelvara
