#pragma once
// The description of one stored entity: its attributes with their types, its relationships with their
// inverses, and its indexes. The store builds one table per entity from it; every name a request may
// use comes from here, so no outside text ever becomes part of the SQL.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class ManagedObject;

enum class AttributeType {
    string,
    integer64,
    doubleType,
    boolean,
    date, // stored as milliseconds since the epoch, UTC
    binary,
    stringList,    // stored as a JSON array of texts
    transformable, // stored as the bytes of a named ValueTransformer
};

struct AttributeDescription {
    QString name;
    AttributeType type = AttributeType::string;
    bool optional = true;
    QString valueTransformerName;
};

struct RelationshipDescription {
    enum class Storage {
        foreignKey,        // to-one: a column of this entity's table holds the destination's key
        inverseForeignKey, // to-many whose inverse is a to-one: the destination's column points here
        joinTable,         // to-many whose inverse is to-many: one row per link in a join table
    };

    QString name;
    QString destinationName;
    QString inverseName;
    bool toMany = false;

    // Worked out by the model.
    int destination = -1; // entity index
    int inverse = -1;     // relationship index in the destination
    Storage storage = Storage::foreignKey;
    QByteArray joinTable;    // quoted table name, for join-table storage
    bool joinSource = true;  // this side's key is the "src" column of the join table
    int foreignKeySlot = -1; // for a foreign key: its place among the entity's key columns
};

struct IndexDescription {
    QStringList keys; // attribute names or to-one relationship names
};

class EntityDescription {
public:
    using Factory = std::function<std::shared_ptr<ManagedObject>()>;

    explicit EntityDescription(QString name, Factory factory = {});

    EntityDescription& attribute(const QString& name, AttributeType type, bool optional = true,
                                 const QString& valueTransformerName = {});
    EntityDescription& toOne(const QString& name, const QString& destination, const QString& inverse);
    EntityDescription& toMany(const QString& name, const QString& destination, const QString& inverse);
    EntityDescription& index(const QStringList& keys);

    const QString& name() const { return m_name; }
    int entityIndex() const { return m_index; }
    const std::vector<AttributeDescription>& attributes() const { return m_attributes; }
    const std::vector<RelationshipDescription>& relationships() const { return m_relationships; }
    const std::vector<IndexDescription>& indexes() const { return m_indexes; }
    const AttributeDescription& attribute(int index) const { return m_attributes[size_t(index)]; }
    const RelationshipDescription& relationship(int index) const { return m_relationships[size_t(index)]; }
    // -1 when the entity has no attribute (relationship) of that name.
    int attributeIndex(const QString& name) const;
    int relationshipIndex(const QString& name) const;

    std::shared_ptr<ManagedObject> instantiate() const;

    // SQL pieces, worked out by the model.
    const QByteArray& tableName() const { return m_table; }
    // The to-one relationships stored as key columns, in column order.
    const std::vector<int>& foreignKeys() const { return m_foreignKeys; }
    // "Z_PK", the attribute columns and the key columns, for SELECT lists.
    const QByteArray& selectColumns() const { return m_selectColumns; }
    static QByteArray quoted(const QString& name);
    // Appends the name as quoted() quotes it, without texts of its own (queries name their columns anew).
    static void appendQuoted(QByteArray& sql, const QString& name);

private:
    friend class ObjectModel;
    QString m_name;
    Factory m_factory;
    int m_index = -1;
    std::vector<AttributeDescription> m_attributes;
    std::vector<RelationshipDescription> m_relationships;
    std::vector<IndexDescription> m_indexes;
    QByteArray m_table;
    std::vector<int> m_foreignKeys;
    QByteArray m_selectColumns;
};

} // namespace platform
