#pragma once
// Columns a program keeps in an entity's table beside the model's attributes: values made from a record and
// from the records it is related to (sort keys, a search text), never read into objects. Once added to a
// coordinator, every save of every context writes them, in the save's transaction, for each record whose
// values may have changed (inserted or changed records of the entity, and those whose related records
// changed what the values read). The store keeps whether they are complete: a store that was never filled,
// or that a program without them wrote to, is filled again in batches (ManagedObjectContext::
// fillDerivedColumns) and answers derivedColumnsCurrent() with false until then.

#include "platform/store/SqlValue.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

class ManagedObject;

class DerivedColumns {
public:
    struct Column {
        QByteArray name; // a plain SQL name, not quoted
        QByteArray type; // its declared type: INTEGER, REAL, TEXT or BLOB
    };
    // What the values read of the records one relationship of the entity leads to.
    struct Dependency {
        QString relationship;
        QStringList attributes;
    };

    virtual ~DerivedColumns() = default;

    // The entity whose table holds the columns.
    virtual QString entityName() const = 0;
    // The set's name: its state is kept in the store under it.
    virtual QString name() const = 0;
    // Raised whenever the values are made differently, so that stores holding older values are filled again.
    virtual int version() const = 0;
    virtual std::vector<Column> columns() const = 0;
    // Statements run once the columns exist, every time the store is opened (indexes, tables, triggers):
    // each must leave an existing object as it is (IF NOT EXISTS).
    virtual QByteArray schema() const = 0;
    // Statements (one each) run at the end of every transaction that wrote values or deleted records of the
    // entity (a search index brought up to date from what triggers of the schema logged, say), prepared once;
    // the saves of a bulk write leave them to one transaction at its end
    // (ManagedObjectContext::BulkWriteScope). None by default.
    virtual std::vector<QByteArray> syncStatements() const { return {}; }
    // Statements run after every record of the entity was deleted at once (instead of syncStatements).
    virtual std::vector<QByteArray> clearStatements() const { return {}; }
    // Statements run once a save has inserted records of the entity (with their values), their keys bound
    // as a JSON array to the first parameter: what a program keeps beside new records, at once for all.
    virtual std::vector<QByteArray> insertedStatements() const { return {}; }
    // Statements run when a fill begins: what is kept beside the records, made anew from them.
    virtual std::vector<QByteArray> fillStatements() const { return {}; }
    // The attributes of the entity the values read, and the relationships with what they read there.
    virtual QStringList attributes() const = 0;
    virtual std::vector<Dependency> dependencies() const = 0;
    // The values, in column order, of a record as it is about to be saved. It may read the record's
    // relationships and the related records its dependencies() name; it runs on the record's context
    // queue, or, for the records of a large save, on several threads at once while the queue waits, each
    // record and those related records then being in memory whole: it reads nothing else, and changes
    // nothing.
    virtual std::vector<SqlValue> values(const ManagedObject& object) const = 0;
};

} // namespace platform
