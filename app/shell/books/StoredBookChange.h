#pragma once
// Writes a quick action's change of one book (from a list, a card, the sidebar or a context menu): the
// change is made to the book as stored once the write lock is taken, so that what other programs changed
// meanwhile stays, and a book made read gets its reading record to its last page in the same write.

#include "app/shell/flow/PendingBookWrites.h"
#include "kit/persistence/LocalBookRepository.h"

#include <QString>
#include <memory>
#include <optional>

namespace shelvara {

// Why a quick action's write did not happen.
enum class StoredBookChangeError { bookGone };

class StoredBookChange {
public:
    // Answers true when the book was written, false when it already was as asked (nothing to tell), or
    // why not: the store's reason, or `bookGone()`.
    static void write(const std::shared_ptr<LocalBookRepository>& books, const QString& bookId,
                      LocalBookRepository::BookChange change, std::optional<double> readToPage,
                      const PendingBookWrites::Answer& finish);
    // The error of a book no longer stored.
    static platform::Error bookGone();
};

} // namespace shelvara
