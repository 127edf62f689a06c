/*
 * Reads a book's progress newest first and updates or adds the record of a calendar day. Both
 * reads go through readNewestFirst; dateGroups then gathers records of the same instant, and fold
 * reduces a group to one record, so a read can also change the store. A write holds the store's
 * write lock from the search to the save, and matches by calendar day, not by instant.
 */
#include "kit/persistence/CoreDataProgressRepository.h"

#include "kit/persistence/RepositorySupport.h"
#include "platform/core/Clock.h"

#include <algorithm>

namespace shelvara {

using platform::Predicate;
using platform::SortDescriptor;

CoreDataProgressRepository::CoreDataProgressRepository(
    std::shared_ptr<DataPersistorService> dataPersistorService)
    : m_service(std::move(dataPersistorService)) {}

// Without newestFirst no sort is passed, so the caller must not rely on the order.
platform::Result<CoreDataProgressRepository::Records>
CoreDataProgressRepository::records(DataPersistorService& service, const QString& bookId, bool newestFirst,
                                    platform::ManagedObjectContext& context) {
    DataPersistorService::OptionalSorts sorts;
    if (newestFirst)
        sorts = std::vector<SortDescriptor>{SortDescriptor(u"date"_qs, false)};
    // The records whose bookId equals the book's identifier.
    return service.getSyncObjects<CDProgress>(sorts,
                                              std::vector<Predicate>{Predicate::equal(u"bookId"_qs, bookId)},
                                              std::nullopt, std::nullopt, context);
}

// Groups stand in the order in which their first record appears, so input sorted newest first puts
// the newest group at the front. Dates are compared in milliseconds: two records one millisecond
// apart fall into separate groups, even on one day.
std::vector<CoreDataProgressRepository::Records>
CoreDataProgressRepository::dateGroups(const Records& records) {
    std::vector<Records> groups;
    QHash<qint64, size_t> groupOf;
    for (const auto& record : records) {
        const qint64 instant = record->date().toMSecsSinceEpoch();
        auto found = groupOf.constFind(instant);
        if (found == groupOf.constEnd()) {
            // The size before the push is the index of the new group; an index stays valid when
            // the vector grows, where a pointer would not.
            groupOf.insert(instant, groups.size());
            groups.push_back({record});
        } else {
            groups[*found].push_back(record);
        }
    }
    return groups;
}

// The group must hold at least one record; a single one is returned unchanged. With pages 30–40
// and 10–50, the sort puts 10–50 first and 30–40 last; the last survives and becomes 10–50, and
// the other is deleted.
std::shared_ptr<CDProgress> CoreDataProgressRepository::fold(Records group,
                                                             platform::ManagedObjectContext& context) {
    if (group.size() < 2)
        return group.front();
    std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) {
        if (a->startReadPages() != b->startReadPages())
            return a->startReadPages() < b->startReadPages();
        return a->endReadPages() < b->endReadPages();
    });
    const auto& donor = group.front();
    const auto& survivor = group.back();
    // The last record has the highest start page but not necessarily the highest end page, so the
    // whole group is searched.
    double highestEnd = survivor->endReadPages();
    for (const auto& record : group)
        highestEnd = std::max(highestEnd, record->endReadPages());
    // The folded record covers the whole group: its lowest start page and its highest end page.
    survivor->setStartReadPages(donor->startReadPages());
    survivor->setEndReadPages(highestEnd);
    for (auto record = group.begin(); record != group.end() - 1; ++record)
        context.deleteObject(*record);
    return survivor;
}

// The queued block holds only a weak reference, so it does not keep the repository alive. After a
// successful read nothing here answers the caller: the body must call the completion on each of
// its paths.
template <class T, class Body>
void CoreDataProgressRepository::readNewestFirst(const QString& bookId, Completion<T> completion, Body body) {
    auto weak = weak_from_this();
    auto context = m_service->privateManagedObjectContext();
    context->perform([weak, context, bookId, completion = std::move(completion), body = std::move(body)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(CoreDataProgressRepositoryError::selfNotFound));
            return;
        }
        auto found = records(*self->m_service, bookId, true, *context);
        if (!found) {
            completion(platform::fail(found.error()));
            return;
        }
        body(*found, *context, completion);
    });
}

void CoreDataProgressRepository::fetchMostRecent(const QString& bookId, Completion<Progress> completion) {
    readNewestFirst(bookId, std::move(completion),
                    [](const Records& records, platform::ManagedObjectContext& context,
                       const Completion<Progress>& completion) {
                        // Has to come before the grouping: no records give no groups, and front()
                        // needs one.
                        if (records.empty()) {
                            completion(platform::fail(CoreDataProgressRepositoryError::notFound));
                            return;
                        }
                        const Records newest = dateGroups(records).front();
                        if (newest.size() == 1) {
                            completion(Progress(*newest.front()));
                            return;
                        }
                        // Opened before the fold so that it covers the fold's changes. The answer
                        // is built before the save, but a failing save is reported in its place,
                        // unlike in fetch.
                        platform::UndoPoint undo(context);
                        const Progress survivor(*fold(newest, context));
                        // A program that only reads answers the merged record without saving the merge.
                        auto saved = undo.saveTidying();
                        if (!saved) {
                            completion(platform::fail(saved.error()));
                            return;
                        }
                        completion(survivor);
                    });
}

// A book without records gives an empty list here, not notFound.
void CoreDataProgressRepository::fetch(const QString& bookId, Completion<QList<Progress>> completion) {
    readNewestFirst(bookId, std::move(completion),
                    [](const Records& records, platform::ManagedObjectContext& context,
                       const Completion<QList<Progress>>& completion) {
                        platform::UndoPoint undo(context);
                        // Records of one date stand next to each other, newest first: one value a group.
                        QList<Progress> values;
                        for (const Records& group : dateGroups(records))
                            values.append(Progress(*fold(group, context)));
                        // A failing save is not reported: the duplicates stay stored for a later read to fold
                        // (as they do for a program that only reads).
                        undo.saveTidying();
                        completion(values);
                    });
}

void CoreDataProgressRepository::upsert(const Progress& progress, Completion<bool> completion) {
    auto weak = weak_from_this();
    auto context = m_service->privateManagedObjectContext();
    context->perform([weak, context, progress, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(CoreDataProgressRepositoryError::selfNotFound));
            return;
        }
        // The day's record is looked for and written under the store's write lock: another program
        // recording the same day meanwhile either comes first and is found, or waits; the day never gets
        // two records.
        platform::ManagedObjectContext::WriteScope locked(*context);
        if (locked.error()) {
            completion(platform::fail(*locked.error()));
            return;
        }
        platform::UndoPoint undo(*context);
        if (auto written = writeRecord(*self->m_service, progress, *context); !written) {
            undo.rollback();
            completion(platform::fail(written.error()));
            return;
        }
        completion(saveChanges(undo));
    });
}

// For a day already recorded only the end page changes: a stored 10–30 followed by a progress of
// 30–45 gives 10–45, with the stored identifier, date and start page kept. The new end page
// replaces the old one even when it is lower. The first match is taken and later ones are left as
// they are.
platform::VoidResult CoreDataProgressRepository::writeRecord(DataPersistorService& service,
                                                             const Progress& progress,
                                                             platform::ManagedObjectContext& context) {
    auto found = records(service, progress.bookId(), false, context);
    if (!found)
        return platform::fail(found.error());
    // The same calendar day in the user's time zone.
    const QDate day = platform::Clock::day(progress.date());
    for (const auto& record : *found) {
        // Records at 09:00 and 21:00 of one day match here, though dateGroups would keep them
        // apart.
        if (platform::Clock::day(record->date()) == day) {
            record->setEndReadPages(progress.endReadPages());
            return {};
        }
    }
    // Reached only when no record has that day. The entity is looked up before the insertion, so
    // this failure leaves no new record in the context.
    const platform::EntityDescription* entity = context.entityDescription(CDProgress::entityName);
    if (!entity)
        return platform::fail(CoreDataProgressRepositoryError::entityDescriptionInstantiation);
    auto record = std::static_pointer_cast<CDProgress>(context.insertNewObject(*entity));
    record->setId(progress.id());
    record->setBookId(progress.bookId());
    record->setDate(progress.date());
    record->setStartReadPages(progress.startReadPages());
    record->setEndReadPages(progress.endReadPages());
    return {};
}

} // namespace shelvara
