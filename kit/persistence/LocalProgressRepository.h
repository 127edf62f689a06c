#pragma once
// The interface of the reading records: the most recent record of a book, all its records newest first,
// and the insertion or update of the record of one calendar day. Completions run on the store's queue.

#include "kit/model/Progress.h"
#include "platform/core/Error.h"

#include <QList>
#include <functional>

namespace shelvara {

class LocalProgressRepository {
public:
    template <class T> using Completion = std::function<void(platform::Result<T>)>;

    virtual ~LocalProgressRepository() = default;

    virtual void fetchMostRecent(const QString& bookId, Completion<Progress> completion) = 0;
    virtual void fetch(const QString& bookId, Completion<QList<Progress>> completion) = 0;
    virtual void upsert(const Progress& progress, Completion<bool> completion) = 0;
};

} // namespace shelvara
