/*
 * Supplies the series-specific steps the shared record repository works with, such as lookup by
 * identifier and moving books to a merged record, and adds insertAndGet, which hands back the
 * record itself. The asynchronous form runs on the service's private context, calls the
 * synchronous one there and then saves. The synchronous form does not call saveChanges, so its
 * caller has to.
 */
#include "kit/persistence/CoreDataSeriesRepository.h"

namespace shelvara {

using platform::Predicate;

platform::Predicate CoreDataSeriesRepository::searchPredicate(const Series& value) const {
    return Predicate::equal(u"id"_qs, value.id());
}

void CoreDataSeriesRepository::write(CDSeries& record, const Series& value) const {
    record.setId(value.id());
    record.setName(value.name());
}

Series CoreDataSeriesRepository::read(CDSeries& record) const {
    return Series(record.id(), record.name());
}

// The identifier is left out, so two ordinary records with ids 1 and 2 and the same name get equal
// keys.
QStringList CoreDataSeriesRepository::mergeKey(CDSeries& record) const {
    // Placeholder records merge only among themselves, never with a user's series that is named "NULL".
    return {record.isPlaceholder() ? u"placeholder"_qs : u"series"_qs, keyPart(record.name())};
}

void CoreDataSeriesRepository::relink(CDBook& book, const Records&,
                                      const std::shared_ptr<CDSeries>& survivor) const {
    // A book has a single series, so setting the survivor replaces the old link and the removed
    // records need no handling.
    book.setSeries(survivor);
}

bool CoreDataSeriesRepository::isListed(CDSeries& record) const {
    return !record.isPlaceholder();
}

void CoreDataSeriesRepository::insertAndGet(const Series& series,
                                            Completion<std::shared_ptr<CDSeries>> completion) {
    // Weak, so that a waiting insert does not keep the repository alive; if it is gone by then,
    // the completion still gets selfNotFound.
    auto weak = weak_from_this();
    auto context = m_service->privateManagedObjectContext();
    context->perform([weak, context, series, completion = std::move(completion)] {
        auto self = std::static_pointer_cast<CoreDataSeriesRepository>(weak.lock());
        if (!self) {
            completion(platform::fail(CoreDataSeriesRepositoryError::selfNotFound));
            return;
        }
        platform::UndoPoint undo(*context);
        auto record = self->insertAndGet(series, *context);
        if (!record) {
            undo.rollback();
            completion(platform::fail(record.error()));
            return;
        }
        if (auto saved = saveChanges(undo); !saved) {
            completion(platform::fail(saved.error()));
            return;
        }
        completion(*record);
    });
}

platform::Result<std::shared_ptr<CDSeries>>
CoreDataSeriesRepository::insertAndGet(const Series& series, platform::ManagedObjectContext& context) {
    platform::UndoPoint undo(context);
    auto record = findOrCreate(series, context);
    if (record)
        undo.keep();
    return record;
}

} // namespace shelvara
