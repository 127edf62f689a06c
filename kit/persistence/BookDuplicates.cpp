/*
 * Reduces the books sharing an id to one within a context. merge fetches the copies and passes the
 * live ones to fold, which sorts the survivor to the end and deletes the rest.
 */
#include "kit/persistence/BookDuplicates.h"

#include "kit/persistence/DataPersistorService.h"
#include "platform/store/ManagedObjectContext.h"

#include <QHash>
#include <algorithm>

namespace shelvara {

using platform::ManagedObjectContext;

int BookDuplicates::fold(std::vector<CDBookPtr> copies, ManagedObjectContext& context) {
    if (copies.size() < 2)
        return 0;
    // Key order comes first because the next sort is stable: times 5, 9, 9 under keys 1, 2, 3
    // leave key 3 last.
    std::stable_sort(copies.begin(), copies.end(), [](const CDBookPtr& a, const CDBookPtr& b) {
        return a->objectID().primaryKey() < b->objectID().primaryKey();
    });
    // The most recently updated copy stays; among equal times, the one stored last.
    std::stable_sort(copies.begin(), copies.end(),
                     [](const CDBookPtr& a, const CDBookPtr& b) { return a->updatedAt() < b->updatedAt(); });
    for (size_t i = 0; i + 1 < copies.size(); ++i)
        context.deleteObject(copies[i]);
    return int(copies.size() - 1);
}

platform::Result<int> BookDuplicates::merge(const QString& id, ManagedObjectContext& context) {
    platform::FetchRequest request(CDBook::entityName);
    request.predicate = platform::Predicate::equal(u"id"_qs, id);
    auto copies = DataPersistorService::cast<CDBook>(context.fetch(request));
    if (!copies)
        return platform::fail(copies.error());
    // A record already deleted must not take part: sorted last, it would survive in place of a
    // live copy.
    std::erase_if(*copies, [](const CDBookPtr& copy) { return copy->isDeleted(); });
    return fold(std::move(*copies), context);
}

} // namespace shelvara
