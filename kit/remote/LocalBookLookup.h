#pragma once
// What the catalogue repositories need of the stored library: the stored books that carry any of the given
// identifiers as their store identifier, ISBN-10, ISBN-13, Google Books or Goodreads identifier. The
// application passes an adapter over its book repository; completions may come on any thread.

#include "kit/model/Book.h"
#include "platform/core/Error.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace shelvara {

class LocalBookLookup {
public:
    using Completion = std::function<void(platform::Result<QList<Book>>)>;

    virtual ~LocalBookLookup() = default;
    // The matching stored books in the store's order, at most `limit` of them when a limit is given.
    virtual void fetchBooks(const QList<QString>& identifiers, std::optional<int> limit,
                            Completion completion) = 0;
};

} // namespace shelvara
