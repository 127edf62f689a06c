#include "app/shell/window/SidebarDropHandler.h"

#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/SidebarContent.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalSeriesRepository.h"
#include "kit/persistence/LocalTagRepository.h"
#include "kit/services/FeedbackService.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/store/Predicate.h"
#include "platform/ui/LocalDragData.h"

namespace shelvara {

namespace {

using platform::Predicate;

// The feedback service is not made for several threads: every report is given on the main queue.
void report(const std::shared_ptr<FeedbackService>& feedback, platform::Result<bool> result) {
    if (!feedback)
        return;
    platform::DispatchQueue::main().async(
        [feedback, result = std::move(result)] { feedback->feedback(result); });
}

platform::Error notFound(const QString& what) {
    return platform::Error(SidebarMoveError::itemNotFound, what);
}

std::vector<Predicate> byId(const QString& id) {
    return {Predicate::equal(QStringLiteral("id"), id)};
}

// The stored copy of the book, absent when the store has none.
void fetchStored(const std::shared_ptr<LocalBookRepository>& books, const QString& id,
                 std::function<void(platform::Result<std::optional<Book>>)> completion) {
    books->fetch(BookListRequest(BookListRequest::Books::withIds({id})).page(1),
                 [completion = std::move(completion)](platform::Result<QList<Book>> result) {
                     if (!result)
                         completion(platform::fail(result.error()));
                     else if (result->isEmpty())
                         completion(std::optional<Book>());
                     else
                         completion(std::optional<Book>(result->first()));
                 });
}

} // namespace

SidebarDropHandler::SidebarDropHandler(std::shared_ptr<RepositoryFactory> repositoryFactory)
    : m_repositoryFactory(std::move(repositoryFactory)) {}

const Book* SidebarDropHandler::draggedBook(const QMimeData* data) {
    if (const auto* book = platform::LocalDragData::localObject<Book>(data))
        return book;
    if (const auto* books = platform::LocalDragData::localObject<QList<Book>>(data))
        return books->isEmpty() ? nullptr : &books->first();
    return nullptr;
}

bool SidebarDropHandler::canHandle(const QMimeData* data) {
    return platform::LocalDragData::localObject<Book>(data) ||
           platform::LocalDragData::localObject<QList<Book>>(data);
}

platform::DropOperation SidebarDropHandler::proposal(std::optional<SidebarSection> section,
                                                     const SidebarItem* item) {
    if (!section || !item)
        return platform::DropOperation::forbidden;
    switch (*section) {
    case SidebarSection::main: {
        const auto tab = SidebarContent::tabIndex(item->id);
        return tab && (*tab == 0 || *tab == 1) ? platform::DropOperation::copy
                                               : platform::DropOperation::forbidden;
    }
    case SidebarSection::readingStatus:
    case SidebarSection::tags:
    case SidebarSection::series:
        return item->type == SidebarItemType::header ? platform::DropOperation::forbidden
                                                     : platform::DropOperation::copy;
    }
    return platform::DropOperation::forbidden;
}

void SidebarDropHandler::drop(const Book& book, SidebarSection section, const SidebarItem& entry) {
    if (!m_repositoryFactory || entry.type == SidebarItemType::header)
        return;
    switch (section) {
    case SidebarSection::main:
        if (const auto tab = SidebarContent::tabIndex(entry.id); tab && (*tab == 0 || *tab == 1))
            addToList(book, *tab == 0);
        return;
    case SidebarSection::readingStatus:
        if (const auto status = SidebarContent::readStatus(entry.id))
            setReadStatus(book, *status);
        return;
    case SidebarSection::tags:
        addTag(book, entry.id);
        return;
    case SidebarSection::series:
        setSeries(book, entry.id);
        return;
    }
}

void SidebarDropHandler::addToList(const Book& dragged, bool library) {
    auto books = m_repositoryFactory->localBookRepository();
    auto feedback = m_repositoryFactory->feedbackService();
    const BookState state = library ? BookState::library : BookState::wishlist;
    std::weak_ptr<SidebarDropHandler> weakSelf = weak_from_this();
    fetchStored(books, dragged.id, [weakSelf, books, feedback, state, dragged](auto stored) {
        if (!weakSelf.lock())
            return;
        if (!stored) {
            report(feedback, platform::fail(stored.error()));
            return;
        }
        // A book that is not stored yet (a search result) is stored as dragged; a stored one keeps what the
        // store holds and only changes its list.
        books->add(state, stored->value_or(dragged),
                   [feedback](platform::Result<bool> result) { report(feedback, std::move(result)); });
    });
}

void SidebarDropHandler::setReadStatus(const Book& dragged, ReadStatus status) {
    auto books = m_repositoryFactory->localBookRepository();
    auto feedback = m_repositoryFactory->feedbackService();
    // The status is changed in the book as stored when the store is locked for the write; a book made read
    // then gets its reading record to its last page.
    changeStoredBook(
        dragged.id,
        [status](Book& stored) {
            if (stored.readStatus == status)
                return false;
            stored = LocalBookRepository::withReadStatus(stored, status);
            return true;
        },
        [books, feedback, status](const Book& written) {
            books->set(written, status, [feedback](platform::Result<Book> recorded) {
                report(feedback, recorded ? platform::Result<bool>(true)
                                          : platform::Result<bool>(platform::fail(recorded.error())));
            });
        });
}

void SidebarDropHandler::addTag(const Book& dragged, const QString& tagId) {
    auto books = m_repositoryFactory->localBookRepository();
    std::weak_ptr<SidebarDropHandler> weakSelf = weak_from_this();
    const QString bookId = dragged.id;
    fetchTarget<Tag>(m_repositoryFactory->localTagRepository(), tagId,
                     QStringLiteral("The tag no longer exists."), [weakSelf, books, bookId](const Tag& tag) {
                         if (auto self = weakSelf.lock())
                             self->changeStoredBook(bookId, [tag](Book& book) {
                                 for (const Tag& carried : book.tagList)
                                     if (carried.id() == tag.id())
                                         return false;
                                 book.tagList.append(tag);
                                 return true;
                             });
                     });
}

void SidebarDropHandler::setSeries(const Book& dragged, const QString& seriesId) {
    std::weak_ptr<SidebarDropHandler> weakSelf = weak_from_this();
    const QString bookId = dragged.id;
    fetchTarget<Series>(m_repositoryFactory->localSeriesRepository(), seriesId,
                        QStringLiteral("The series no longer exists."),
                        [weakSelf, bookId](const Series& series) {
                            if (auto self = weakSelf.lock())
                                self->changeStoredBook(bookId, [series](Book& book) {
                                    if (book.series && book.series->id() == series.id())
                                        return false;
                                    book.series = series;
                                    return true;
                                });
                        });
}

template <class Record, class Repository>
void SidebarDropHandler::fetchTarget(const std::shared_ptr<Repository>& repository, const QString& id,
                                     const QString& missing, std::function<void(const Record&)> use) {
    auto feedback = m_repositoryFactory->feedbackService();
    std::weak_ptr<SidebarDropHandler> weakSelf = weak_from_this();
    repository->fetch(
        byId(id), std::nullopt, {}, {}, 1, 0,
        [weakSelf, feedback, missing, use = std::move(use)](platform::Result<QList<Record>> fetched) {
            if (!weakSelf.lock())
                return;
            if (!fetched)
                report(feedback, platform::fail(fetched.error()));
            else if (fetched->isEmpty())
                report(feedback, platform::fail(notFound(missing)));
            else
                use(fetched->first());
        });
}

void SidebarDropHandler::changeStoredBook(const QString& bookId, std::function<bool(Book&)> change,
                                          std::function<void(const Book&)> then) {
    auto books = m_repositoryFactory->localBookRepository();
    auto feedback = m_repositoryFactory->feedbackService();
    // The book as stored when the store is locked for the write: what others changed meanwhile stays.
    books->modify(
        BookListRequest(BookListRequest::Books::withIds({bookId})).page(1),
        [change = std::move(change)](Book& stored) -> platform::Result<bool> { return change(stored); },
        [feedback, then = std::move(then)](platform::Result<LocalBookRepository::ChangedBooks> changed) {
            if (!changed)
                report(feedback, platform::fail(changed.error()));
            else if (changed->books.isEmpty())
                report(feedback, platform::fail(notFound(QStringLiteral("The book is not in the library."))));
            else if (changed->written == 0)
                return;
            else if (then)
                then(changed->books.first());
            else
                report(feedback, true);
        });
}

} // namespace shelvara
