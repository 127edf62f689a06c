// Reading status and progress changes of the book repository, and the removal of books with their
// reading records.

#include "kit/persistence/CoreDataBookRepository.h"

#include "kit/persistence/CDProgress.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/persistence/NotificationCenterName.h"
#include "kit/persistence/RepositorySupport.h"
#include "platform/core/Clock.h"
#include "platform/core/Uuid.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"

namespace shelvara {

namespace {

// The book with the new status, and the reading dates that the status implies filled in when missing.
Book adjusted(const Book& book, ReadStatus status) {
    Book copy = book;
    copy.readStatus = status;
    const QDateTime now = platform::Clock::now();
    if (status == ReadStatus::reading || status == ReadStatus::read) {
        if (!copy.startReadingDate)
            copy.startReadingDate = now;
    }
    if (status == ReadStatus::read && !copy.endReadingDate)
        copy.endReadingDate = now;
    return copy;
}

bool isToday(const QDateTime& date) {
    return platform::Clock::day(date) == platform::Clock::today();
}

} // namespace

void CoreDataBookRepository::set(const Book& book, ReadStatus readStatus, Completion<Book> completion) {
    Book result = adjusted(book, readStatus);
    if (readStatus != ReadStatus::read || !book.pageCount) {
        completion(result);
        return;
    }
    const double pages = double(*book.pageCount);
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    m_localProgressRepository->fetchMostRecent(book.id, [weak, result, pages, bookId = book.id,
                                                         completion = std::move(completion)](
                                                            platform::Result<Progress> latest) {
        const QDateTime now = platform::Clock::now();
        std::optional<Progress> record;
        if (!latest) {
            if (!latest.error().is(CoreDataProgressRepositoryError::notFound)) {
                completion(platform::fail(latest.error()));
                return;
            }
            record = Progress(platform::makeUuidString(), bookId, now, 0, pages);
        } else if (isToday(latest->date())) {
            record = *latest;
            record->setEndReadPages(pages);
        } else {
            record = Progress(platform::makeUuidString(), bookId, now, latest->endReadPages(), pages);
        }
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
            return;
        }
        self->m_localProgressRepository->upsert(*record, [result, completion](platform::Result<bool> stored) {
            if (!stored)
                completion(platform::fail(stored.error()));
            else
                completion(result);
        });
    });
}

void CoreDataBookRepository::set(const Book& book, std::optional<Progress> oldProgress,
                                 std::optional<Progress> newProgress, ReadStatus readStatus,
                                 Completion<std::pair<Book, std::optional<Progress>>> completion) {
    Book result = adjusted(book, readStatus);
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
        auto found = self->storedBook(book, *context);
        if (!found) {
            if (found.error().is(CoreDataBookRepositoryError::notFound))
                completion(true); // nothing to delete
            else
                completion(platform::fail(found.error()));
            return;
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
            completion(platform::fail(records.error()));
            return;
        }
        for (const auto& record : *records)
            context->deleteObject(record);
        completion(saveChanges(undo));
    });
}

void CoreDataBookRepository::removeAll(Completion<bool> completion) {
    struct State {
        platform::DispatchQueue queue{u"updatebook-queue"_qs, platform::DispatchQueue::Kind::concurrent,
                                      platform::QualityOfService::userInitiated};
        platform::DispatchGroup group;
        std::vector<platform::Result<bool>> results; // appended by barrier blocks only
    };
    auto state = std::make_shared<State>();
    auto context = m_dataPersistorService->privateManagedObjectContext();
    for (const QString& entity : {CDBook::entityName, CDProgress::entityName}) {
        state->group.enter();
        m_dataPersistorService->asyncDeleteAll(entity, context, [state](platform::Result<bool> result) {
            state->queue.asyncBarrier([state, result] {
                state->results.push_back(result);
                state->group.leave();
            });
        });
    }
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    state->group.notify(state->queue, [state, weak, completion = std::move(completion)] {
        state->queue.asyncBarrier([state, weak, completion] {
            for (const auto& result : state->results) {
                if (!result) {
                    completion(platform::fail(result.error()));
                    return;
                }
                // A delete-all that found the store service gone deleted nothing: not a success.
                if (!*result) {
                    completion(platform::fail(DataPersistorServiceError::selfNotFound));
                    return;
                }
            }
            if (state->results.empty()) {
                completion(false);
                return;
            }
            platform::DispatchQueue::main().async([weak, completion] {
                if (auto self = weak.lock())
                    postNotification(*self->m_notificationCenter, NotificationCenterName::booksDidUpdate);
                completion(true);
            });
        });
    });
}

} // namespace shelvara
