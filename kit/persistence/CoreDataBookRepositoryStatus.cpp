// Reading status and progress changes of the book repository, and the removal of books with their
// reading records.

#include "kit/persistence/CoreDataBookRepository.h"

#include "kit/persistence/CDProgress.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/persistence/NotificationCenterName.h"
#include "kit/persistence/RepositorySupport.h"
#include "platform/core/Clock.h"
#include "platform/core/Uuid.h"
#include "platform/dispatch/DispatchQueue.h"

namespace shelvara {

using platform::ManagedObjectContext;

namespace {

bool isToday(const QDateTime& date) {
    return platform::Clock::day(date) == platform::Clock::today();
}

} // namespace

void CoreDataBookRepository::set(const Book& book, ReadStatus readStatus, Completion<Book> completion) {
    Book result = withReadStatus(book, readStatus);
    if (readStatus != ReadStatus::read || !book.pageCount) {
        completion(result);
        return;
    }
    PageReading reading;
    reading.page = double(*book.pageCount);
    reading.now = platform::Clock::now();
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    auto context = m_dataPersistorService->privateManagedObjectContext();
    context->perform([weak, context, result, bookId = book.id, reading = std::move(reading),
                      completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
            return;
        }
        // The newest record is read and the day's written under the store's write lock, so that a record
        // another program writes meanwhile is continued, not doubled.
        platform::UndoPoint undo(*context);
        ManagedObjectContext::WriteScope locked(*context);
        if (locked.error()) {
            completion(platform::fail(*locked.error()));
            return;
        }
        if (auto stored = self->storePageRecord(bookId, reading, *context); !stored) {
            undo.rollback();
            completion(platform::fail(stored.error()));
            return;
        }
        if (auto saved = saveChanges(undo); !saved)
            completion(platform::fail(saved.error()));
        else
            completion(result);
    });
}

platform::VoidResult CoreDataBookRepository::storePageRecord(const QString& bookId,
                                                             const PageReading& reading,
                                                             ManagedObjectContext& context) {
    auto records = m_dataPersistorService->getSyncObjects<CDProgress>(
        std::vector<platform::SortDescriptor>{platform::SortDescriptor(u"date"_qs, false)},
        std::vector<platform::Predicate>{platform::Predicate::equal(u"bookId"_qs, bookId)}, std::nullopt,
        std::nullopt, context);
    if (!records)
        return platform::fail(records.error());
    const auto today = [&reading](const QDateTime& date) {
        return reading.isToday ? reading.isToday(date) : isToday(date);
    };
    for (const auto& record : *records) {
        if (today(record->date())) {
            record->setEndReadPages(reading.page);
            return {};
        }
    }
    const platform::EntityDescription* entity = context.entityDescription(CDProgress::entityName);
    if (!entity)
        return platform::fail(CoreDataProgressRepositoryError::entityDescriptionInstantiation);
    auto record = std::static_pointer_cast<CDProgress>(context.insertNewObject(*entity));
    record->setId(platform::makeUuidString());
    record->setBookId(bookId);
    record->setDate(reading.now.isValid() ? reading.now : platform::Clock::now());
    record->setStartReadPages(records->empty() ? 0 : records->front()->endReadPages());
    record->setEndReadPages(reading.page);
    return {};
}

void CoreDataBookRepository::recordPage(BookListRequest request, PageReading reading, BookChange change,
                                        Completion<RecordedPage> completion) {
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    auto context = m_dataPersistorService->privateManagedObjectContext();
    request.page(1);
    context->perform([weak, context, request = std::move(request), reading = std::move(reading),
                      change = std::move(change), completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
            return;
        }
        std::optional<RecordedPage> recorded;
        std::optional<platform::Error> bookFailure;
        platform::UndoPoint undo(*context);
        auto done = self->withLockedBooks(
            request, *context, [&](const std::vector<CDBookPtr>& rows) -> platform::VoidResult {
                recorded.reset();
                bookFailure.reset();
                if (rows.empty())
                    return platform::fail(CoreDataBookRepositoryError::notFound);
                CDBook& row = *rows.front();
                Book book(row, self->m_imageRepository);
                auto changed = change(book);
                if (!changed)
                    return platform::fail(changed.error());
                // The records are kept under the stored book's id, whichever identifier selected it.
                if (auto stored = self->storePageRecord(row.id(), reading, *context); !stored)
                    return stored;
                recorded = RecordedPage{book, false};
                if (*changed) {
                    // A book that cannot be written leaves the record to be stored alone.
                    platform::UndoPoint bookPart(*context);
                    if (auto written = self->rewriteBook(row, book, *context); !written) {
                        bookPart.rollback();
                        bookFailure = written.error();
                    } else {
                        bookPart.keep();
                        recorded->bookWritten = true;
                    }
                }
                return undo.save();
            });
        if (!done) {
            undo.rollback();
            completion(platform::fail(done.error()));
            return;
        }
        if (bookFailure)
            completion(platform::fail(*bookFailure));
        else
            completion(*recorded);
    });
}

void CoreDataBookRepository::storeEdit(BookEdit edit, Completion<bool> completion) {
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    auto context = m_dataPersistorService->privateManagedObjectContext();
    context->perform([weak, context, edit = std::move(edit), completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
            return;
        }
        platform::UndoPoint undo(*context);
        // The book and its record are looked up, written and saved under one write lock: one wait for
        // another program's write, and the two are stored together or not at all.
        auto done = self->withLockedBooks(
            BookListRequest(BookListRequest::Books::withIds({edit.from.id})).page(1), *context,
            [&](const std::vector<CDBookPtr>& rows) -> platform::VoidResult {
                if (rows.empty()) {
                    // A book that was in a list when the screen read it was deleted since: storing it again
                    // would bring back what the user (or another program) deleted.
                    if (edit.from.state != BookState::none)
                        return platform::fail(platform::Error(LocalBookRepositoryError::deleted,
                                                              u"the book has been deleted meanwhile"_qs));
                    if (auto written = self->upsertStoredBook(edit.to, *context); !written)
                        return platform::fail(written.error());
                } else if (!(edit.from == edit.to)) {
                    CDBook& row = *rows.front();
                    Book book(row, self->m_imageRepository);
                    book.takeChanges(edit.from, edit.to);
                    if (auto written = self->rewriteBook(row, book, *context); !written)
                        return written;
                }
                if (edit.record) {
                    if (auto written = CoreDataProgressRepository::writeRecord(*self->m_dataPersistorService,
                                                                               *edit.record, *context);
                        !written)
                        return written;
                }
                return undo.save();
            });
        if (!done) {
            undo.rollback();
            completion(platform::fail(done.error()));
            return;
        }
        completion(true);
    });
}

void CoreDataBookRepository::set(const Book& book, std::optional<Progress> oldProgress,
                                 std::optional<Progress> newProgress, ReadStatus readStatus,
                                 Completion<std::pair<Book, std::optional<Progress>>> completion) {
    Book result = withReadStatus(book, readStatus);
    if (readStatus == ReadStatus::reading && oldProgress && newProgress)
        newProgress->setEndReadPages(oldProgress->endReadPages());
    if (readStatus == ReadStatus::read && book.pageCount && newProgress)
        newProgress->setEndReadPages(double(*book.pageCount));
    completion(std::make_pair(std::move(result), std::move(newProgress)));
}

void CoreDataBookRepository::remove(const Book& book, Completion<bool> completion) {
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    auto context = m_dataPersistorService->privateManagedObjectContext();
    context->perform([weak, context, book, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
            return;
        }
        // The book and its reading records are looked up and deleted holding the write lock, in one
        // transaction: a record another program adds meanwhile is not left behind. The lock ends before
        // the completion runs.
        const auto removeLocked = [&]() -> platform::Result<bool> {
            ManagedObjectContext::WriteScope locked(*context);
            if (locked.error())
                return platform::fail(*locked.error());
            auto found = self->storedBook(book, *context);
            if (!found) {
                if (found.error().is(CoreDataBookRepositoryError::notFound))
                    return true; // nothing to delete
                return platform::fail(found.error());
            }
            platform::UndoPoint undo(*context);
            const QString storedId = (*found)->id();
            context->deleteObject(*found);
            // The reading records whose bookId is the book's go with it.
            auto records = self->m_dataPersistorService->getSyncObjects<CDProgress>(
                std::vector<platform::SortDescriptor>{platform::SortDescriptor(u"date"_qs, false)},
                std::vector<platform::Predicate>{platform::Predicate::equal(u"bookId"_qs, storedId)},
                std::nullopt, std::nullopt, *context);
            if (!records) {
                undo.rollback(); // no pending deletion for a later save to commit
                return platform::fail(records.error());
            }
            for (const auto& record : *records)
                context->deleteObject(record);
            return saveChanges(undo);
        };
        completion(removeLocked());
    });
}

void CoreDataBookRepository::listLeft() {
    auto context = m_dataPersistorService->privateManagedObjectContext();
    if (!context)
        return;
    context->perform([weak = std::weak_ptr<platform::ManagedObjectContext>(context)] {
        if (auto self = weak.lock())
            self->releaseScannedPages();
    });
}

void CoreDataBookRepository::removeAll(Completion<bool> completion) {
    auto service = m_dataPersistorService;
    auto context = service->privateManagedObjectContext();
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    // A delete-all that found the store service gone deleted nothing: not a success.
    const auto failed = [](const platform::Result<bool>& result) -> std::optional<platform::Error> {
        if (!result)
            return result.error();
        if (!*result)
            return platform::Error(DataPersistorServiceError::selfNotFound);
        return std::nullopt;
    };
    // The books and their reading records in one transaction: a delete that cannot have the store (another
    // program holding it past the wait) leaves both, and one that can leaves no record of a deleted book.
    service->asyncDeleteAll(
        {CDBook::entityName, CDProgress::entityName}, context,
        [weak, failed, completion = std::move(completion)](platform::Result<bool> deleted) {
            platform::DispatchQueue::main().async([weak, completion, error = failed(deleted)] {
                if (error) {
                    completion(platform::fail(*error));
                    return;
                }
                if (auto self = weak.lock())
                    postNotification(*self->m_notificationCenter, NotificationCenterName::booksDidUpdate);
                completion(true);
            });
        });
}

} // namespace shelvara
