#pragma once
// The interface of the series repository: list the stored series (duplicates merged), write them by
// find-or-create, update and remove. Completions run on the store's private queue, exactly once.

#include "kit/model/Series.h"
#include "kit/persistence/CDSeries.h"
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

class LocalSeriesRepository {
public:
    using Predicates = std::optional<std::vector<platform::Predicate>>;
    using SortDescriptors = std::optional<std::vector<platform::SortDescriptor>>;
    using Filter = std::function<bool(const Series&)>;
    using Sort = std::function<bool(const Series&, const Series&)>;
    using Records = std::vector<std::shared_ptr<CDSeries>>;
    template <class T> using Completion = std::function<void(platform::Result<T>)>;

    virtual ~LocalSeriesRepository() = default;

    // Limit and skip act in the store; then duplicates are merged, the filter and the stable sort run.
    virtual void fetch(Predicates predicates, SortDescriptors sortDescriptors, Filter filter, Sort sort,
                       std::optional<int> limit, std::optional<int> skip,
                       Completion<QList<Series>> completion) = 0;
    // Finds or creates one record per value, in order, and saves.
    virtual void insertAndGet(const QList<Series>& seriesList, Completion<Records> completion) = 0;
    // The same in the given context, on its queue, without saving (used inside the book repository's work).
    virtual platform::Result<Records> insertAndGet(const QList<Series>& seriesList,
                                                   platform::ManagedObjectContext& context) = 0;
    // One series, found or created, and saved.
    virtual void insertAndGet(const Series& series, Completion<std::shared_ptr<CDSeries>> completion) = 0;
    virtual platform::Result<std::shared_ptr<CDSeries>>
    insertAndGet(const Series& series, platform::ManagedObjectContext& context) = 0;
    virtual void insert(const QList<Series>& seriesList, Completion<bool> completion) = 0;
    virtual void insert(const Series& series, Completion<bool> completion) = 0;
    virtual void update(const Series& series, Completion<bool> completion) = 0;
    virtual void remove(const Series& series, Completion<bool> completion) = 0;
};

} // namespace shelvara
