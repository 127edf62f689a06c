#pragma once
// One record of an entity as a context holds it: its attribute values and relationships, loaded from the
// store on first access when the object is a fault, and its unsaved changes. Entity classes derive from
// it and add typed accessors. An object belongs to one context and is used only on that context's queue.

#include "platform/store/EntityDescription.h"
#include "platform/store/ObjectID.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class ManagedObjectContext;
struct FetchGroup;

class ManagedObject : public std::enable_shared_from_this<ManagedObject> {
public:
    virtual ~ManagedObject();
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    const EntityDescription& entity() const { return *m_entity; }
    ObjectID objectID() const { return ObjectID(m_entity, m_key); }
    // The owning context; null once the object was reset away, deleted and saved, or found gone.
    ManagedObjectContext* managedObjectContext() const { return m_context; }

    bool isInserted() const { return m_inserted && !m_deleted; }
    bool isDeleted() const { return m_deleted; }
    bool isUpdated() const;
    bool hasChanges() const { return isInserted() || m_deleted || isUpdated(); }
    // True while the attributes have not been read from the store.
    bool isFault() const { return !m_loaded; }

    // Attributes, by their index in the entity description or by name. Reading a fault loads it.
    QVariant value(int attribute) const;
    QVariant value(const QString& key) const;
    void setValue(int attribute, const QVariant& value);
    void setValue(const QString& key, const QVariant& value);

    // Relationships, by index or name. Changing one side changes the inverse side too.
    std::shared_ptr<ManagedObject> toOne(int relationship) const;
    void setToOne(int relationship, const std::shared_ptr<ManagedObject>& destination);
    const std::vector<std::shared_ptr<ManagedObject>>& toMany(int relationship) const;
    // The number of related records, counted in the store when the relationship is not loaded.
    qsizetype count(int relationship) const;
    void addToMany(int relationship, const std::shared_ptr<ManagedObject>& destination);
    void removeFromMany(int relationship, const std::shared_ptr<ManagedObject>& destination);
    void removeFromMany(int relationship, const std::vector<std::shared_ptr<ManagedObject>>& destinations);

protected:
    ManagedObject();
    friend class EntityDescription;

    // Typed reads and writes for the entity classes; absent values read as the type's empty value or
    // as nullopt.
    QString string(int attribute) const;
    // The stored text without a copy; valid until the attribute changes. Empty for a non-text value.
    QStringView stringView(int attribute) const;
    std::optional<QString> optionalString(int attribute) const;
    qint64 integer(int attribute) const;
    double real(int attribute) const;
    bool boolean(int attribute) const;
    std::optional<QDateTime> optionalDate(int attribute) const;
    std::optional<QByteArray> optionalData(int attribute) const;
    std::optional<QStringList> optionalStringList(int attribute) const;
    void setOptionalString(int attribute, const std::optional<QString>& value);
    void setOptionalDate(int attribute, const std::optional<QDateTime>& value);
    void setOptionalData(int attribute, const std::optional<QByteArray>& value);
    void setOptionalStringList(int attribute, const std::optional<QStringList>& value);

    template <class T> std::vector<std::shared_ptr<T>> toManyAs(int relationship) const {
        const auto& members = toMany(relationship);
        std::vector<std::shared_ptr<T>> out;
        out.reserve(members.size());
        for (const auto& member : members)
            if (auto typed = std::dynamic_pointer_cast<T>(member))
                out.push_back(std::move(typed));
        return out;
    }
    template <class T> std::shared_ptr<T> toOneAs(int relationship) const {
        return std::dynamic_pointer_cast<T>(toOne(relationship));
    }

private:
    friend class ManagedObjectContext;
    friend class ContextRowLoader;
    friend class ContextChangeTracker;
    friend class ContextChangeWriter;
    friend class ContextQuery;
    friend class ContextDerivedValues;

    struct Relation {
        bool loaded = false;
        std::vector<std::shared_ptr<ManagedObject>> members; // to-one: at most one
        qint64 foreignKey = 0;                               // to-one as read from the row; 0: none
        qsizetype cachedCount = -1;
        bool modified = false; // changed by this context since its last save
        // Changes made while the relationship was not loaded; applied when it is.
        std::vector<std::shared_ptr<ManagedObject>> pendingAdds;
        std::vector<std::shared_ptr<ManagedObject>> pendingRemoves;
    };

    // Columns kept one by one (read for a whole fetch, or decoded from the kept row) before a record's
    // whole row is decoded; past this many the whole row is read and decoded.
    static constexpr size_t partialColumnLimit = 6;

    void ensureLoaded() const;
    // Rows are kept as read (one buffer) and turned into values on first access: a big fetch whose rows
    // are mostly never looked at costs one copy per row.
    void decodeRawRow() const;
    const QVariant& loadedValue(int attribute) const;
    const QVariant* partialValue(int attribute) const;
    // A stored value as read from a column: type 1 integer, 2 real, 3 text, 4 blob, 0 NULL.
    static QVariant decodeStoredValue(const AttributeDescription& attribute, quint8 type, const char* data,
                                      quint32 length, qint64 integer, double real);

    const EntityDescription* m_entity = nullptr;
    ManagedObjectContext* m_context = nullptr;
    qint64 m_key = 0;
    bool m_loaded = false;
    bool m_inserted = false;
    bool m_deleted = false;
    bool m_gone = false; // no longer in the store
    bool m_inUpdatedList = false;
    // Among the last objects fetches answered (ManagedObjectContext::keepRecent), and answered again since it
    // entered them or since the last pass that kept only those answered again.
    bool m_recent = false;
    bool m_recentAgain = false;
    quint64 m_dirtyAttributes = 0;
    quint32 m_dirtyToOne = 0;
    size_t m_insertPosition = 0; // undo-log position of the insertion
    mutable std::vector<QVariant> m_values;
    mutable QByteArray m_rawRow; // undecoded row; empty once decoded
    // Columns read or decoded one by one while the rest of the row is not needed; dropped when the row is
    // read or decoded, or the record turns into a fault again.
    mutable std::vector<std::pair<int, QVariant>> m_partialValues;
    mutable std::vector<Relation> m_relations;
    std::shared_ptr<FetchGroup> m_group;
    quint32 m_groupIndex = 0;
    // The count of the identity map the object is registered in (ManagedObjectContext::m_alive): the object
    // counts itself out when it goes. Null while it is not registered.
    std::shared_ptr<std::atomic<qint64>> m_registry;
};

using ManagedObjectPtr = std::shared_ptr<ManagedObject>;

} // namespace platform
