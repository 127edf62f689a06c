#pragma once
// Books that share an id folded into one: the most recently updated copy stays (among equal times, the one
// stored last) and the others are deleted. Done by every write of a book for the copies of its id (the
// store's open folds what another program wrote: BookDuplicatesStep), so that reads find each book once.

#include "kit/persistence/CDBook.h"
#include "platform/core/Error.h"

#include <QString>
#include <memory>

namespace platform {
class ManagedObjectContext;
} // namespace platform

namespace shelvara {

class BookDuplicates {
public:
    // Deletes, in the context (unsaved), the copies of the id other than the one that stays. The record may
    // be one of them, just written: the newest copy it is then.
    static platform::Result<int> merge(const QString& id, platform::ManagedObjectContext& context);

private:
    // Deletes all but the survivor of a group of records sharing an id, in store order.
    static int fold(std::vector<CDBookPtr> copies, platform::ManagedObjectContext& context);
};

} // namespace shelvara
