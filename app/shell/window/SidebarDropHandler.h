#pragma once
// Files a book dropped on a sidebar entry: into the library or the wishlist, to a reading status, a tag
// or a series. Only drags made inside this program are accepted (they carry the Book value). The book is
// read again from the store by its identifier and only the change is applied to that fresh copy, so a
// stale dragged copy never overwrites newer fields. The outcome is reported to the feedback service
// only (success, or the error, which shows the failure notice); a drop that changes nothing reports
// nothing. Repository work runs on the store's queue; the feedback is given on the main queue.

#include "app/shell/window/SidebarItem.h"
#include "kit/model/Book.h"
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
    void addToList(const Book& dragged, bool library);
    void setReadStatus(const Book& dragged, ReadStatus status);
    void addTag(const Book& dragged, const QString& tagId);
    void setSeries(const Book& dragged, const QString& seriesId);

    // The stored tag or series with that identifier for `use`; a failed read, or `missing` when there is
    // none, goes to the feedback service.
    template <class Record, class Repository>
    void fetchTarget(const std::shared_ptr<Repository>& repository, const QString& id, const QString& missing,
                     std::function<void(const Record&)> use);
    // Applies `change` to the book as stored under the store's write lock and writes it, unless `change`
    // answers that nothing changed; then runs `then` with the written book, or reports success. A failed
    // write, or a book no longer stored, goes to the feedback service.
    void changeStoredBook(const QString& bookId, std::function<bool(Book&)> change,
                          std::function<void(const Book&)> then = {});

    std::shared_ptr<RepositoryFactory> m_repositoryFactory;
};

} // namespace shelvara
