#pragma once
// The interface of the tag repository: list the stored tags (duplicates merged), write them by
// find-or-create, update and remove. Completions run on the store's private queue, exactly once.

#include "kit/model/Tag.h"
#include "kit/persistence/CDTag.h"
#include "platform/core/Error.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"

#include <QList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace shelvara {

class LocalTagRepository {
public:
    using Predicates = std::optional<std::vector<platform::Predicate>>;
    using SortDescriptors = std::optional<std::vector<platform::SortDescriptor>>;
    using Filter = std::function<bool(const Tag&)>;
    using Sort = std::function<bool(const Tag&, const Tag&)>;
    using Records = std::vector<std::shared_ptr<CDTag>>;
    template <class T> using Completion = std::function<void(platform::Result<T>)>;

    virtual ~LocalTagRepository() = default;

    // Limit and skip act in the store; then duplicates are merged, the filter and the stable sort run.
    virtual void fetch(Predicates predicates, SortDescriptors sortDescriptors, Filter filter, Sort sort,
                       std::optional<int> limit, std::optional<int> skip,
                       Completion<QList<Tag>> completion) = 0;
    // Finds or creates one record per value, in order, and saves.
    virtual void insertAndGet(const QList<Tag>& tags, Completion<Records> completion) = 0;
    // The same in the given context, on its queue, without saving (used inside the book repository's work).
    virtual platform::Result<Records> insertAndGet(const QList<Tag>& tags,
                                                   platform::ManagedObjectContext& context) = 0;
    virtual void insert(const QList<Tag>& tags, Completion<bool> completion) = 0;
    virtual void insert(const Tag& tag, Completion<bool> completion) = 0;
    virtual void update(const Tag& tag, Completion<bool> completion) = 0;
    virtual void remove(const Tag& tag, Completion<bool> completion) = 0;
};

} // namespace shelvara
