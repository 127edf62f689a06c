#pragma once
// The interface of the contact repository: list the stored contacts (duplicates merged), write them by
// find-or-create, update and remove. Completions run on the store's private queue, exactly once.

#include "kit/model/Contact.h"
#include "kit/persistence/CDContact.h"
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

class LocalContactRepository {
public:
    using Predicates = std::optional<std::vector<platform::Predicate>>;
    using SortDescriptors = std::optional<std::vector<platform::SortDescriptor>>;
    using Filter = std::function<bool(const Contact&)>;
    using Sort = std::function<bool(const Contact&, const Contact&)>;
    using Records = std::vector<std::shared_ptr<CDContact>>;
    template <class T> using Completion = std::function<void(platform::Result<T>)>;

    virtual ~LocalContactRepository() = default;

    // Limit and skip act in the store; then duplicates are merged, the filter and the stable sort run.
    virtual void fetch(Predicates predicates, SortDescriptors sortDescriptors, Filter filter, Sort sort,
                       std::optional<int> limit, std::optional<int> skip,
                       Completion<QList<Contact>> completion) = 0;
    // Finds or creates one record per value, in order, and saves.
    virtual void insertAndGet(const QList<Contact>& contacts, Completion<Records> completion) = 0;
    // The same in the given context, on its queue, without saving (used inside the book repository's work).
    virtual platform::Result<Records> insertAndGet(const QList<Contact>& contacts,
                                                   platform::ManagedObjectContext& context) = 0;
    virtual void insert(const QList<Contact>& contacts, Completion<bool> completion) = 0;
    virtual void insert(const Contact& contact, Completion<bool> completion) = 0;
    virtual void update(const Contact& contact, Completion<bool> completion) = 0;
    virtual void remove(const Contact& contact, Completion<bool> completion) = 0;
};

} // namespace shelvara
