#pragma once
// The interface through which every screen, service, intent handler and widget reads and writes books.
// Every operation completes exactly once; completions run on the store's private queue unless stated.

#include "kit/model/Book.h"
#include "kit/model/BookState.h"
#include "kit/model/ImportResponse.h"
#include "kit/model/Progress.h"
#include "kit/model/ReadStatus.h"
#include "kit/persistence/BookLite.h"
#include "kit/persistence/StatisticsTally.h"
#include "platform/core/Error.h"
#include "platform/store/Predicate.h"
#include "platform/store/SortDescriptor.h"

#include <QList>
#include <QTimeZone>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace shelvara {

class CDBook;

class LocalBookRepository {
public:
    using Predicates = std::optional<std::vector<platform::Predicate>>;
    using SortDescriptors = std::optional<std::vector<platform::SortDescriptor>>;
    // Optional in-memory test and order over stored books, run on the store's queue (empty: none).
    using BookFilter = std::function<bool(const CDBook&)>;
    // The order puts the books in stable-sort order; only the first `needed` positions must be final,
    // which lets one page of a long list be ordered without sorting all of it.
    using BookSort = std::function<void(std::vector<std::shared_ptr<CDBook>>& books, std::size_t needed)>;
    using LiteFilter = std::function<bool(const BookLite&)>;
    using LiteSort = std::function<bool(const BookLite&, const BookLite&)>;
    template <class T> using Completion = std::function<void(platform::Result<T>)>;

    // A cover found for a stored book after it was stored: the picture's web address and the catalogue
    // volume id it was found by.
    struct FoundCover {
        QString bookId;
        QString coverAddress;
        QString volumeId;
    };

    virtual ~LocalBookRepository() = default;

    // Matching stored books (AND of the predicates) in the order of the sort descriptors; duplicates
    // merged; then the filter, the stable sort, skip and limit, in memory.
    virtual void fetch(Predicates predicates, SortDescriptors sortDescriptors, BookFilter filter,
                       BookSort sort, std::optional<int> limit, std::optional<int> skip,
                       Completion<QList<Book>> completion) = 0;
    // The number of books a fetch with these predicates and this filter gives.
    virtual void count(Predicates predicates, BookFilter filter, Completion<int> completion);
    // The same for light values; limit and skip act in the store, before merging and filtering.
    virtual void fetchLite(Predicates predicates, SortDescriptors sortDescriptors, LiteFilter filter,
                           LiteSort sort, std::optional<int> limit, std::optional<int> skip,
                           Completion<QList<BookLite>> completion) = 0;
    // The statistics screen's figures of the books of the library and the wishlist (books sharing an id
    // count once, as the fetches merge them), finished dates in the time zone. Counted here over the light
    // books of a fetch; a store counts them itself.
    virtual void statistics(const QTimeZone& timeZone, Completion<StatisticsTally> completion);
    // The books of the library and the wishlist.
    static platform::Predicate listedBooks();
    virtual void add(BookState to, const Book& book, Completion<bool> completion) = 0;
    // The save argument has no effect: the book is saved in every case.
    virtual void insert(const Book& book, bool save, Completion<bool> completion) = 0;
    virtual void insert(const QList<Book>& books, Completion<ImportResponse> completion) = 0;
    virtual void update(const Book& book, Completion<bool> completion) = 0;
    // Writes found covers in one transaction holding the store's write lock: each stored book (found by
    // its identifier as the bulk insert finds it) that still has no cover address gets the address, and
    // the volume id as googleId when it has none; nothing else of it changes, so what the user or another
    // program changed meanwhile stays, and a book that got a cover meanwhile keeps its own. Completes with
    // the number of books given a cover. A repository that cannot do this fails.
    virtual void storeFoundCovers(const QList<FoundCover>& covers, Completion<int> completion);
    virtual void update(const QList<Book>& books, Completion<bool> completion) = 0;
    virtual void remove(const Book& book, Completion<bool> completion) = 0;
    virtual void removeAll(Completion<bool> completion) = 0;
    // The book with the new status and adjusted reading dates (not stored; the caller updates it).
    virtual void set(const Book& book, ReadStatus readStatus, Completion<Book> completion) = 0;
    virtual void set(const Book& book, std::optional<Progress> oldProgress,
                     std::optional<Progress> newProgress, ReadStatus readStatus,
                     Completion<std::pair<Book, std::optional<Progress>>> completion) = 0;
};

} // namespace shelvara
