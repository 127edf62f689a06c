#pragma once
// The interface of the author repository: list the stored authors (duplicates merged), write them by
// find-or-create, update and remove. Completions run on the store's private queue, exactly once.

#include "kit/model/Author.h"
#include "kit/persistence/CDWriter.h"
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

class LocalAuthorRepository {
public:
    using Predicates = std::optional<std::vector<platform::Predicate>>;
    using SortDescriptors = std::optional<std::vector<platform::SortDescriptor>>;
    using Filter = std::function<bool(const Author&)>;
    using Sort = std::function<bool(const Author&, const Author&)>;
    using Records = std::vector<std::shared_ptr<CDWriter>>;
    template <class T> using Completion = std::function<void(platform::Result<T>)>;

    virtual ~LocalAuthorRepository() = default;

    // Limit and skip act in the store; then duplicates are merged, the filter and the stable sort run.
    virtual void fetch(Predicates predicates, SortDescriptors sortDescriptors, Filter filter, Sort sort,
                       std::optional<int> limit, std::optional<int> skip,
                       Completion<QList<Author>> completion) = 0;
    // Finds or creates one record per value, in order, and saves.
    virtual void insertAndGet(const QList<Author>& authors, Completion<Records> completion) = 0;
    // The same in the given context, on its queue, without saving (used inside the book repository's work).
    virtual platform::Result<Records> insertAndGet(const QList<Author>& authors,
                                                   platform::ManagedObjectContext& context) = 0;
    // For a run of writes in the context that saves nothing between them (a batch of the bulk insert): asks
    // the store once which identifiers of the run's values stored records have (RecordRun). False when it
    // cannot be told; the run then writes with insertAndGet.
    virtual bool beginRun(const QList<Author>& authors, platform::ManagedObjectContext& context,
                          RecordRun& run) {
        (void)run;
        (void)authors;
        (void)context;
        return false;
    }
    // insertAndGet in the context within such a run: a value whose identifier no stored record has is not
    // looked for by it, only by what else identifies it; a record the run made is found through the run.
    virtual platform::Result<Records>
    insertAndGetInRun(const QList<Author>& authors, platform::ManagedObjectContext& context, RecordRun& run) {
        (void)run;
        return insertAndGet(authors, context);
    }
    // The run's batch was saved, or its save failed (and was taken back).
    virtual void endRun(RecordRun& run, bool saved) {
        (void)run;
        (void)saved;
    }
    virtual void insert(const QList<Author>& authors, Completion<bool> completion) = 0;
    virtual void insert(const Author& author, Completion<bool> completion) = 0;
    virtual void update(const Author& author, Completion<bool> completion) = 0;
    virtual void remove(const Author& author, Completion<bool> completion) = 0;
};

} // namespace shelvara
