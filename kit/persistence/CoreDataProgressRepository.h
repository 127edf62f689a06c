#pragma once
// The repository of reading records (CDProgress): the most recent record of a book, all its records
// newest first, and the insertion or update of the record of one calendar day. Reads fold records of one
// book with the identical date into one, from the lowest start page to the highest end page.

#include "kit/persistence/CDProgress.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/persistence/LocalProgressRepository.h"

#include <memory>

namespace shelvara {

enum class CoreDataProgressRepositoryError { entityDescriptionInstantiation, notFound, selfNotFound };

class CoreDataProgressRepository : public LocalProgressRepository,
                                   public std::enable_shared_from_this<CoreDataProgressRepository> {
public:
    explicit CoreDataProgressRepository(std::shared_ptr<DataPersistorService> dataPersistorService);

    void fetchMostRecent(const QString& bookId, Completion<Progress> completion) override;
    void fetch(const QString& bookId, Completion<QList<Progress>> completion) override;
    void upsert(const Progress& progress, Completion<bool> completion) override;

    // What upsert writes, in the context and not saved, for a caller that writes it together with other
    // changes: the book's record of the progress's calendar day goes on to its end page, or the progress
    // is added. To be called holding the store's write lock, so that the day never gets two records.
    static platform::VoidResult writeRecord(DataPersistorService& service, const Progress& progress,
                                            platform::ManagedObjectContext& context);

private:
    using Records = std::vector<std::shared_ptr<CDProgress>>;
    static platform::Result<Records> records(DataPersistorService& service, const QString& bookId,
                                             bool newestFirst, platform::ManagedObjectContext& context);
    // Folds one group of identical dates into its survivor, which it returns; deletes the others.
    static std::shared_ptr<CDProgress> fold(Records group, platform::ManagedObjectContext& context);
    // Runs the body on the store's queue with the book's records, newest first; a repository that is gone
    // or a failing read is answered here.
    template <class T, class Body>
    void readNewestFirst(const QString& bookId, Completion<T> completion, Body body);
    static std::vector<Records> dateGroups(const Records& records);

    std::shared_ptr<DataPersistorService> m_service;
};

} // namespace shelvara
