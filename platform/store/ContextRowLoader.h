#pragma once
// Reads what a context's objects hold in the store: whole rows, single columns of faults, the members or
// the counts of relationships, each for the object asked about and the faults fetched with it (its fetch
// group) in one read, and the prefetch along relationship key paths. Part of ManagedObjectContext, on its
// queue.

#include "platform/core/Error.h"
#include "platform/store/ManagedObject.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class ManagedObjectContext;
class ObjectModel;
class SqliteStatement;

// The objects of one fetch (or the related objects reached from one), in order. When one of them needs
// its row or a relationship, the others that need the same are loaded with it in one read.
struct FetchGroup {
    int entity = -1;
    std::vector<std::weak_ptr<ManagedObject>> members;
    std::vector<std::shared_ptr<FetchGroup>> destinations; // by relationship index, made on demand
};

class ContextRowLoader {
public:
    explicit ContextRowLoader(ManagedObjectContext& context);

    // Keeps the row (a SELECT of the entity's columns after Z_PK) as the object's values.
    void decodeRow(ManagedObject* object, const SqliteStatement& row);
    // Reads the objects' rows; an object whose row is gone is marked gone.
    VoidResult loadRows(const EntityDescription& entity, std::vector<ManagedObject*> objects);
    using RowReader = std::function<void(ManagedObject*, const SqliteStatement&, size_t index)>;
    // Reads the columns (a SELECT list starting with Z_PK) of the objects' rows. The objects are sorted by
    // key first (without repeats or unsaved records; `sorted` learns their number); `apply` gets each
    // object whose row exists, with the row and the object's index.
    VoidResult readRows(const EntityDescription& entity, const QByteArray& columns,
                        std::vector<ManagedObject*>& objects, const RowReader& apply,
                        const std::function<void(size_t)>& sorted = {});
    VoidResult loadRelationship(const EntityDescription& entity, int relationship,
                                std::vector<ManagedObject*> sources);
    VoidResult loadCounts(const EntityDescription& entity, int relationship,
                          std::vector<ManagedObject*> sources);
    // The object and the members of its fetch group that `needs` picks, up to a batch; the members are held
    // in `held` meanwhile.
    std::vector<ManagedObject*> batchAround(ManagedObject* object,
                                            const std::function<bool(ManagedObject*)>& needs,
                                            std::vector<ManagedObjectPtr>& held) const;

    // What an object asks for when it is read.
    void fireFault(ManagedObject* object);
    // Reads one attribute for the object and the faults fetched with it, leaving them faults.
    void fireColumnFault(ManagedObject* object, int attribute);
    void fireRelationshipFault(ManagedObject* object, int relationship);
    qsizetype relationshipCount(ManagedObject* object, int relationship);
    ManagedObjectPtr currentToOne(ManagedObject* object, int relationship);

    VoidResult prefetch(const std::vector<ManagedObjectPtr>& objects,
                        const QStringList& relationshipKeyPaths);

private:
    // The SELECT of the source keys (and, with members, the related keys) of a to-many relationship.
    struct RelatedKeys {
        QByteArray select;
        QByteArray keyColumn;
    };

    const ObjectModel& model() const;
    // Sorts the objects by key, drops repeats, and answers the keys in that order.
    static std::vector<qint64> sortedKeys(std::vector<ManagedObject*>& objects);
    // The group that the related objects reached from the source's group join.
    static std::shared_ptr<FetchGroup> destinationGroup(const EntityDescription& entity, int relationship,
                                                        const EntityDescription& destination,
                                                        const ManagedObject& source);
    VoidResult loadToOne(const EntityDescription& entity, int relationship,
                         const EntityDescription& destination, const std::shared_ptr<FetchGroup>& group,
                         const std::vector<ManagedObject*>& sources);
    VoidResult loadToMany(const EntityDescription& entity, int relationship,
                          const EntityDescription& destination, const std::shared_ptr<FetchGroup>& group,
                          const std::vector<ManagedObject*>& sources);
    static RelatedKeys relatedKeys(const RelationshipDescription& relationship,
                                   const EntityDescription& destination, bool withMembers);

    ManagedObjectContext& m_context;
};

} // namespace platform
