#pragma once
// Files a book dropped on a sidebar entry: into the library or the wishlist, to a reading status, a tag
// or a series. Only drags made inside this program are accepted (they carry the Book value). The book is
// read again from the store by its identifier and only the change is applied to that fresh copy, so a
// stale dragged copy never overwrites newer fields. The outcome is reported to the feedback service
// only (success, or the error, which shows the failure notice); a drop that changes nothing reports
// nothing. While the store has not answered, the book is being written (PendingBookWrites): every list shows
// it and takes no second action on it, and a second drop of it is refused. A failure's notice names the book
// and what was not done. Repository work runs on the store's queue; the feedback is given on the main queue.

#include "app/shell/flow/PendingBookWrites.h"
#include "app/shell/window/SidebarItem.h"
#include "kit/model/Book.h"
#include "kit/persistence/LocalBookRepository.h"
#include "platform/ui/CollectionDropDelegate.h"

#include <functional>
#include <memory>
#include <optional>

class QMimeData;

namespace shelvara {

class RepositoryFactory;

// The target tag or series (or the dropped book) is no longer stored.
enum class SidebarMoveError { itemNotFound };

class SidebarDropHandler : public std::enable_shared_from_this<SidebarDropHandler> {
public:
    explicit SidebarDropHandler(std::shared_ptr<RepositoryFactory> repositoryFactory);

    // The first dragged book of drag data made inside this program (a Book, or a QList<Book> of which
    // the first counts); null otherwise.
    static const Book* draggedBook(const QMimeData* data);
    // True for drag data made inside this program that carries books (an empty list included).
    static bool canHandle(const QMimeData* data);
    // Copy into the entry for the library and wishlist entries and every reading-status, tag and series
    // entry; forbidden on headers, the statistics and quotes entries and outside any entry.
    static platform::DropOperation proposal(std::optional<SidebarSection> section, const SidebarItem* item);

    // Files the book under the entry of that section (the main section: library or wishlist only).
    void drop(const Book& book, SidebarSection section, const SidebarItem& entry);

private:
    using Answer = PendingBookWrites::Answer;
    // Each answers the write of the drop, which answers once: done, false when nothing needed writing, or
    // the failure.
    std::function<void(Answer)> addToList(const Book& dragged, BookState state);
    std::function<void(Answer)> setReadStatus(const Book& dragged, ReadStatus status);
    std::function<void(Answer)> addTag(const Book& dragged, const QString& tagId);
    std::function<void(Answer)> setSeries(const Book& dragged, const QString& seriesId);

    // The stored tag or series with that identifier for `use`; a failed read, or `missing` when there is
    // none, is the drop's answer.
    template <class Record, class Repository>
    static void fetchTarget(const std::shared_ptr<Repository>& repository, const QString& id,
                            const QString& missing, const Answer& finish,
                            std::function<void(const Record&)> use);

    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
};

} // namespace shelvara
