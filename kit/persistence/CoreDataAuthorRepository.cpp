/*
 * Supplies the author-specific steps of the record repository: finding a stored writer, copying
 * fields both ways, and comparing and relinking duplicates. In a run with a name memo, beginRun
 * loads writers by surname, storedByFallback answers from the memo, and endRun passes it the
 * written records or empties its claims after a failed save. Without a memo those steps add
 * nothing.
 */
#include "kit/persistence/CoreDataAuthorRepository.h"

#include "kit/persistence/WriterNameMemo.h"

namespace shelvara {

using platform::Predicate;

platform::Predicate CoreDataAuthorRepository::searchPredicate(const Author& value) const {
    return Predicate::equal(u"id"_qs, value.id());
}

std::optional<platform::Predicate> CoreDataAuthorRepository::fallbackPredicate(const Author& value) const {
    // The same name and surname (absent matches only absent).
    auto text = [](const std::optional<QString>& part) { return part ? QVariant(*part) : QVariant(); };
    return Predicate::equal(u"surname"_qs, text(value.surname())) &&
           Predicate::equal(u"name"_qs, text(value.name()));
}

bool CoreDataAuthorRepository::beginRun(const QList<Author>& values, platform::ManagedObjectContext& context,
                                        RecordRun& run) {
    if (!beginRunIn(values, context, run))
        return false;
    if (WriterNameMemo* memo = run.writerNames) {
        // The store version goes in first, so that the memo can judge what it holds before naming
        // the surnames still to read.
        memo->checkVersion(context.storeVersion());
        if (const QStringList surnames = memo->surnamesToRead(values); !surnames.isEmpty()) {
            // One query covers all the surnames and brings writers of any first name; the first
            // name counts only later, in find.
            auto writers = m_service->getSyncObjects<CDWriter>(
                std::nullopt, std::vector<Predicate>{Predicate::in(u"surname"_qs, surnames)}, std::nullopt,
                std::nullopt, context);
            // A failed read does not fail the run: the memo is invalidated and beginRun still
            // returns true.
            if (writers)
                memo->didRead(surnames, *writers);
            else
                memo->invalidate();
        }
    }
    return true;
}

void CoreDataAuthorRepository::endRun(RecordRun& run, bool saved) {
    WriterNameMemo* memo = run.writerNames;
    if (!memo)
        return;
    // After a failed save the run's records may not be in the store, so the memo must not go on
    // offering them.
    if (!saved) {
        memo->invalidate();
        return;
    }
    memo->didSave(run.written);
}

std::optional<CoreDataAuthorRepository::Records>
CoreDataAuthorRepository::storedByFallback(const Author& value, const RecordRun& run) const {
    if (!run.writerNames)
        return std::nullopt;
    // The two levels differ: no optional means the memo cannot tell, while a null pointer inside
    // means that no such writer is known. The first returns nullopt, the second an empty list.
    const std::optional<CDWriterPtr> found = run.writerNames->find(value);
    if (!found)
        return std::nullopt;
    return *found ? Records{*found} : Records{};
}

void CoreDataAuthorRepository::write(CDWriter& record, const Author& value) const {
    // The identifier is overwritten too, so a writer reused for its name takes the identifier of
    // the author being written.
    record.setId(value.id());
    record.setName(value.name());
    record.setSurname(value.surname());
}

Author CoreDataAuthorRepository::read(CDWriter& record) const {
    return Author(record.id(), record.name(), record.surname());
}

QStringList CoreDataAuthorRepository::mergeKey(CDWriter& record) const {
    // Name and surname as a pair, so that "Mira-Jo"/"Vale" and "Mira"/"Jo-Vale" stay two people.
    return {keyPart(record.name()), keyPart(record.surname())};
}

bool CoreDataAuthorRepository::hasMergeKeyOf(CDWriter& record, const Author& value) const {
    // As mergeKey: name and surname, each in canonical form, an absent part counting as empty.
    return textEquals(record.name().value_or(QString()), value.name().value_or(QString())) &&
           textEquals(record.surname().value_or(QString()), value.surname().value_or(QString()));
}

// Must keep the order and form of mergeKey, name before surname, or an author and its own record
// would get different keys.
QStringList CoreDataAuthorRepository::mergeKeyOf(const Author& value) const {
    return {keyPart(value.name()), keyPart(value.surname())};
}

void CoreDataAuthorRepository::relink(CDBook& book, const Records& removed,
                                      const std::shared_ptr<CDWriter>& survivor) const {
    // Removal comes first, so the survivor ends up linked even if it is among the removed records.
    book.removeAuthors(removed);
    book.addAuthorsObject(survivor);
}

} // namespace shelvara
