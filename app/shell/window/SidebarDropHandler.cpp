/*
 * Decides which sidebar entries take a dragged book and carries out the drop as an asynchronous
 * write. drop picks one of four builders by section; each returns a function that starts its store
 * work when PendingBookWrites is given it to run. That function ends by answering true, false or
 * an error, and the answer decides whether the feedback service is told. The functions capture
 * repositories and values instead of the handler, so a write under way does not depend on the
 * handler staying alive.
 */
#include "app/shell/window/SidebarDropHandler.h"

#include "app/shell/books/BookActionText.h"
#include "app/shell/books/StoredBookChange.h"
#include "app/shell/flow/NotSaved.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/SidebarContent.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalSeriesRepository.h"
#include "kit/persistence/LocalTagRepository.h"
#include "kit/services/FeedbackService.h"
#include "platform/store/Predicate.h"
#include "platform/ui/LocalDragData.h"

namespace shelvara {

namespace {

using platform::Predicate;

platform::Error notFound(const QString& what) {
    return platform::Error(SidebarMoveError::itemNotFound, what);
}

std::vector<Predicate> byId(const QString& id) {
    return {Predicate::equal(QStringLiteral("id"), id)};
}

// The stored copy of the book, absent when the store has none.
void fetchStored(const std::shared_ptr<LocalBookRepository>& books, const QString& id,
                 std::function<void(platform::Result<std::optional<Book>>)> completion) {
    // A book the store lacks is a success with an empty optional, not an error, because the
    // callers differ: addToList then stores the dragged copy, while setReadStatus answers that the
    // book is gone.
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
    // An empty list passes canHandle but gives null here, so callers must check the pointer. For a
    // list it points at the first element and is valid only as long as that list.
    if (const auto* books = platform::LocalDragData::localObject<QList<Book>>(data))
        return books->isEmpty() ? nullptr : &books->first();
    return nullptr;
}

bool SidebarDropHandler::canHandle(const QMimeData* data) {
    return platform::LocalDragData::localObject<Book>(data) ||
           platform::LocalDragData::localObject<QList<Book>>(data);
}

// Gives the verdict from the entry alone, without looking at the book, so an entry the book is
// already filed under still offers a copy; the write then finds nothing to change.
platform::DropOperation SidebarDropHandler::proposal(std::optional<SidebarSection> section,
                                                     const SidebarItem* item) {
    if (!section || !item)
        return platform::DropOperation::forbidden;
    switch (*section) {
    case SidebarSection::main: {
        // Library is tab 0 and wishlist tab 1. Quotes gives 3 and an unknown id gives no value,
        // and both are forbidden.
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

// Checks the entry again instead of relying on proposal: a header returns at once, and an entry
// that stands for no list or status leaves the write empty.
void SidebarDropHandler::drop(const Book& book, SidebarSection section, const SidebarItem& entry) {
    if (!m_repositoryFactory || entry.type == SidebarItemType::header)
        return;
    // Each case that applies fills both the write and the text for its failure; an empty write
    // means there is nothing to file.
    std::function<void(Answer)> write;
    QString notDone;
    switch (section) {
    case SidebarSection::main:
        if (const auto tab = SidebarContent::tabIndex(entry.id); tab && (*tab == 0 || *tab == 1)) {
            const BookState state = *tab == 0 ? BookState::library : BookState::wishlist;
            // Worded now, while the book and the target are at hand, because the answer below
            // carries neither.
            notDone = BookActionText::notMoved({book}, state);
            write = addToList(book, state);
        }
        break;
    case SidebarSection::readingStatus:
        if (const auto status = SidebarContent::readStatus(entry.id)) {
            notDone = BookActionText::statusNotSet(book, *status);
            write = setReadStatus(book, *status);
        }
        break;
    case SidebarSection::tags:
        // This Tag only names the target in the message. The one put on the book is fetched by id
        // in addTag, so an outdated entry title is not stored.
        notDone = BookActionText::tagNotAdded(book, Tag(entry.id, entry.title, 0));
        write = addTag(book, entry.id);
        break;
    case SidebarSection::series:
        notDone = BookActionText::seriesNotSet({book});
        write = setSeries(book, entry.id);
        break;
    }
    if (!write)
        return;
    // The book's cell in every list shows that it is being written and takes nothing more until the store
    // has answered; a book being written already is not dropped again. A failure is told once, naming the
    // book and what was not done; a drop that changes nothing tells nothing.
    auto feedback = m_repositoryFactory->feedbackService();
    // The callback owns copies of the service and the text, so it can run after this method has
    // returned.
    PendingBookWrites::shared().write({book.id}, std::move(write),
                                      [feedback, notDone](platform::Result<bool> answer) {
                                          // Only a successful answer of false stays silent. For
                                          // true the inner test fails and the success is told; for
                                          // an error the answer itself is false, so the failure is
                                          // told.
                                          if (feedback && !(answer && !*answer))
                                              feedback->feedback(toldAsNotSaved(answer, notDone));
                                      });
}

// Moves a stored book to the given list, or stores a new one there. The repository is taken now,
// so that the returned function needs nothing from the handler later.
std::function<void(SidebarDropHandler::Answer)> SidebarDropHandler::addToList(const Book& dragged,
                                                                              BookState state) {
    auto books = m_repositoryFactory->localBookRepository();
    return [books, state, dragged](Answer finish) {
        fetchStored(books, dragged.id, [books, state, dragged, finish](auto stored) {
            // Two levels to test: the result says whether the read worked, and the optional inside
            // it whether the book was found.
            if (!stored) {
                finish(platform::fail(stored.error()));
                return;
            }
            if (*stored && (*stored)->state == state) {
                finish(false); // there already
                return;
            }
            // A book that is not stored yet (a search result) is stored as dragged; a stored one keeps what
            // the store holds and only changes its list.
            books->add(state, stored->value_or(dragged), finish);
        });
    };
}

// Reads the book once to learn its pages, then leaves the change itself to StoredBookChange, which
// applies it to the stored copy.
std::function<void(SidebarDropHandler::Answer)> SidebarDropHandler::setReadStatus(const Book& dragged,
                                                                                  ReadStatus status) {
    auto books = m_repositoryFactory->localBookRepository();
    const QString bookId = dragged.id;
    return [books, bookId, status](Answer finish) {
        const auto change = [status](Book& stored) -> platform::Result<bool> {
            // Compared inside the change and not after the first read, since the status may have
            // become the wanted one between that read and the write.
            if (stored.readStatus == status)
                return false;
            stored = LocalBookRepository::withReadStatus(stored, status);
            return true;
        };
        // The status is changed in the book as stored when the store is locked for the write. A book made
        // read gets its reading record to its last page in the same write, so that no one sees it read at
        // no page: its pages are read first.
        fetchStored(books, bookId, [books, bookId, status, change, finish](auto stored) {
            if (!stored) {
                finish(platform::fail(stored.error()));
                return;
            }
            // Unlike addToList, a search result that is not stored is refused here, so a status
            // drop never adds a book.
            if (!*stored) {
                finish(platform::fail(StoredBookChange::bookGone()));
                return;
            }
            std::optional<double> readToPage;
            // Set only when the book turns read now and its page count is known: 320 pages give
            // 320.0. For another status, a book already read or an unknown page count it stays
            // empty, and no page is passed on.
            if (status == ReadStatus::read && (*stored)->pageCount && (*stored)->readStatus != status)
                readToPage = double(*(*stored)->pageCount);
            StoredBookChange::write(books, bookId, change, readToPage, finish);
        });
    };
}

// Two steps in order: the tag is fetched first, so that a deleted one ends the drop before the
// book is touched, then it is added to the stored book.
std::function<void(SidebarDropHandler::Answer)> SidebarDropHandler::addTag(const Book& dragged,
                                                                           const QString& tagId) {
    auto books = m_repositoryFactory->localBookRepository();
    auto tags = m_repositoryFactory->localTagRepository();
    const QString bookId = dragged.id;
    return [books, tags, bookId, tagId](Answer finish) {
        // On a failed read or a missing tag fetchTarget gives the answer itself and does not call
        // the function passed here, so finish is not reached by both paths.
        fetchTarget<Tag>(tags, tagId, QStringLiteral("The tag no longer exists."), finish,
                         [books, bookId, finish](const Tag& tag) {
                             StoredBookChange::write(
                                 books, bookId,
                                 [tag](Book& book) -> platform::Result<bool> {
                                     // Duplicates are told by id, so a tag renamed since it was
                                     // put on the book still counts as carried and nothing is
                                     // written.
                                     for (const Tag& carried : book.tagList)
                                         if (carried.id() == tag.id())
                                             return false;
                                     // Appended to the stored book's list, which keeps the tags it
                                     // has gained since the drag began.
                                     book.tagList.append(tag);
                                     return true;
                                 },
                                 std::nullopt, finish);
                         });
    };
}

// Works as addTag does, except that a book has a single series, so the chosen one replaces any
// earlier one instead of joining it.
std::function<void(SidebarDropHandler::Answer)> SidebarDropHandler::setSeries(const Book& dragged,
                                                                              const QString& seriesId) {
    auto books = m_repositoryFactory->localBookRepository();
    auto series = m_repositoryFactory->localSeriesRepository();
    const QString bookId = dragged.id;
    return [books, series, bookId, seriesId](Answer finish) {
        fetchTarget<Series>(series, seriesId, QStringLiteral("The series no longer exists."), finish,
                            [books, bookId, finish](const Series& chosen) {
                                StoredBookChange::write(
                                    books, bookId,
                                    [chosen](Book& book) -> platform::Result<bool> {
                                        // Only the id is compared: dropping the book on the series
                                        // it is in answers false and leaves the stored series
                                        // value as it is.
                                        if (book.series && book.series->id() == chosen.id())
                                            return false;
                                        book.series = chosen;
                                        return true;
                                    },
                                    std::nullopt, finish);
                            });
    };
}

// The template's body is in this source file, so it can be used only here; addTag and setSeries
// are its two uses.
template <class Record, class Repository>
void SidebarDropHandler::fetchTarget(const std::shared_ptr<Repository>& repository, const QString& id,
                                     const QString& missing, const Answer& finish,
                                     std::function<void(const Record&)> use) {
    // For each result exactly one of finish and use is called, which keeps the drop to a single
    // answer as long as use passes its own on. The text and finish are captured by copy, because
    // the fetch may answer after the references passed in have gone.
    repository->fetch(byId(id), std::nullopt, {}, {}, 1, 0,
                      [missing, finish, use = std::move(use)](platform::Result<QList<Record>> fetched) {
                          if (!fetched)
                              finish(platform::fail(fetched.error()));
                          else if (fetched->isEmpty())
                              finish(platform::fail(notFound(missing)));
                          else
                              use(fetched->first());
                      });
}

} // namespace shelvara
