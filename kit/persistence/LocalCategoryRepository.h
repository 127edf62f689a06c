#pragma once
// The interface of the category repository: list the stored categories (duplicates merged), write them by
// find-or-create, update and remove. Completions run on the store's private queue, exactly once.

#include "kit/model/Category.h"
#include "kit/persistence/CDCategory.h"
#include "kit/persistence/RecordRun.h"
#include "platform/core/Error.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"

#include <QList>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace shelvara {

class LocalCategoryRepository {
public:
    using Predicates = std::optional<std::vector<platform::Predicate>>;
    using SortDescriptors = std::optional<std::vector<platform::SortDescriptor>>;
    using Filter = std::function<bool(const Category&)>;
    using Sort = std::function<bool(const Category&, const Category&)>;
    using Records = std::vector<std::shared_ptr<CDCategory>>;
    template <class T> using Completion = std::function<void(platform::Result<T>)>;

    virtual ~LocalCategoryRepository() = default;

    // Limit and skip act in the store; then duplicates are merged, the filter and the stable sort run.
    virtual void fetch(Predicates predicates, SortDescriptors sortDescriptors, Filter filter, Sort sort,
                       std::optional<int> limit, std::optional<int> skip,
                       Completion<QList<Category>> completion) = 0;
    // Finds or creates one record per value, in order, and saves.
    virtual void insertAndGet(const QList<Category>& categories, Completion<Records> completion) = 0;
    // The same in the given context, on its queue, without saving (used inside the book repository's work).
    virtual platform::Result<Records> insertAndGet(const QList<Category>& categories,
                                                   platform::ManagedObjectContext& context) = 0;
    // For a run of writes in the context that saves nothing between them (a batch of the bulk insert): asks
    // the store once which identifiers of the run's values stored records have (RecordRun). False when it
    // cannot be told; the run then writes with insertAndGet.
    virtual bool beginRun(const QList<Category>& categories, platform::ManagedObjectContext& context,
                          RecordRun& run) {
        (void)run;
        (void)categories;
        (void)context;
        return false;
    }
    // insertAndGet in the context within such a run: a value whose identifier no stored record has is not
    // looked for by it, only by what else identifies it; a record the run made is found through the run.
    virtual platform::Result<Records> insertAndGetInRun(const QList<Category>& categories,
                                                        platform::ManagedObjectContext& context,
                                                        RecordRun& run) {
        (void)run;
        return insertAndGet(categories, context);
    }
    virtual void insert(const QList<Category>& categories, Completion<bool> completion) = 0;
    virtual void insert(const Category& category, Completion<bool> completion) = 0;
    virtual void update(const Category& category, Completion<bool> completion) = 0;
    virtual void remove(const Category& category, Completion<bool> completion) = 0;
};

} // namespace shelvara
