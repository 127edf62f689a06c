#pragma once
// A small model for the store's own tests: books with authors and tags (join tables) and a series (key
// column), and helpers that open a fresh store file in a temporary folder.

#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ObjectModel.h"
#include "platform/store/PersistentStoreCoordinator.h"

#include <QString>
#include <memory>

namespace storetest {

// Attribute and relationship indexes of the test entities, in declaration order.
namespace BookKeys {
enum Attribute { id, title, state, createdAt, rating, pages, read, cover, quotes, color };
enum Relationship { authors, tags, series };
} // namespace BookKeys
namespace AuthorKeys {
enum Attribute { id, name, surname };
enum Relationship { books };
} // namespace AuthorKeys
namespace TagKeys {
enum Attribute { id, name };
enum Relationship { books };
} // namespace TagKeys
namespace SeriesKeys {
enum Attribute { id, name };
enum Relationship { books };
} // namespace SeriesKeys

std::shared_ptr<const platform::ObjectModel> makeModel(bool withExtraAttribute = false);

struct Store {
    QString path;
    std::shared_ptr<platform::PersistentStoreCoordinator> coordinator;
    std::shared_ptr<platform::ManagedObjectContext> context;

    // Another coordinator and context on the same file, as a second process would have.
    Store sibling(bool remoteChanges = false) const;
};

// A new store file in a fresh temporary folder.
Store openStore(bool remoteChanges = false);
Store openStoreAt(const QString& path, bool remoteChanges = false, bool withExtraAttribute = false);

// Runs the block on the context's queue and waits for it.
void on(const Store& store, const std::function<void()>& block);

platform::ManagedObjectPtr insertBook(platform::ManagedObjectContext& context, const QString& id,
                                      const QString& title);

} // namespace storetest
