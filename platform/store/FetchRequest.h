#pragma once
// What a context fetch asks for: the records of one entity that match the predicate, in the order of the
// sort descriptors, after skipping fetchOffset and keeping at most fetchLimit (0: no limit). A fetch reads
// saved records only; unsaved changes of the context neither add records nor make them match.

#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"
#include "platform/store/SqlValue.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace platform {

struct FetchRequest {
    QString entityName;
    std::optional<Predicate> predicate;
    std::vector<SortDescriptor> sortDescriptors;
    int fetchLimit = 0;
    int fetchOffset = 0;
    // False: the records come back with their attributes loaded. True: only their identity is read and
    // the attributes are loaded, in one batch for the whole result, on first access.
    bool returnsObjectsAsFaults = false;
    // Relationships to load for the whole result in the same read (batched, never one query per record).
    QStringList relationshipKeyPathsForPrefetching;
    // Conditions (ANDed with the predicate) and order terms (before the sort descriptors) over the entity's
    // table under the alias t0, for the columns a program keeps beside the model's (DerivedColumns).
    std::vector<SqlTerm> sqlConditions;
    std::vector<SqlTerm> sqlOrder;

    FetchRequest() = default;
    explicit FetchRequest(QString entity) : entityName(std::move(entity)) {}
};

} // namespace platform
