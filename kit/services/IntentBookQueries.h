#pragma once
// The two store queries every intent handler shares: finding the stored book a request names (by any of
// its five identifiers, one book at most), and the stored books offered as choices, in title order.

#include "kit/model/Book.h"
#include "kit/persistence/BookLite.h"
#include "kit/persistence/LocalBookRepository.h"
#include "platform/core/Error.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace shelvara {

class IntentBookQueries {
public:
    using Lookup = std::function<void(std::optional<Book>)>;
    using Choices = std::function<void(platform::Result<QList<BookLite>>)>;

    // The first stored book whose id, ISBN-10, ISBN-13, Google Books id or Goodreads id equals the
    // identifier; nullopt when none does or the fetch fails. Completes where the repository completes.
    static void lookup(LocalBookRepository& repository, const QString& identifier, std::optional<int> skip,
                       Lookup completion);
    // What the lookup selects the book with: a change of the book the request names
    // (LocalBookRepository::modify of its first book) finds the same book.
    static BookListRequest identifies(const QString& identifier);
    // Every stored book in title order (untitled last), or the repository's error; completes on the main
    // queue.
    static void choices(LocalBookRepository& repository, Choices completion);

    // The title order of the choices: A before B when A has a title and B has none, or both have titles
    // and A's comes first in natural order (NaturalOrder); untitled books compare equal.
    static bool titleOrder(const BookLite& left, const BookLite& right);
    // Stable sort by titleOrder, each title prepared once.
    static void sortByTitle(QList<BookLite>& books);
};

} // namespace shelvara
