/*
 * Supplies the contact-specific steps that the record repository template calls. A write matches
 * by identifier alone, so two contacts with one name and different identifiers stay apart until a
 * fetch merges them by name and surname.
 */
#include "kit/persistence/CoreDataContactRepository.h"

namespace shelvara {

using platform::Predicate;

platform::Predicate CoreDataContactRepository::searchPredicate(const Contact& value) const {
    return Predicate::equal(u"id"_qs, value.id());
}

void CoreDataContactRepository::write(CDContact& record, const Contact& value) const {
    record.setId(value.id());
    record.setName(value.name());
    record.setSurname(value.surname());
}

Contact CoreDataContactRepository::read(CDContact& record) const {
    return Contact(record.id(), record.name(), record.surname(), record.bookListCount());
}

QStringList CoreDataContactRepository::mergeKey(CDContact& record) const {
    // Name and surname as a pair, so that "Anne-Marie"/"Smith" and "Anne"/"Marie-Smith" stay two people.
    return {keyPart(record.name()), keyPart(record.surname())};
}

void CoreDataContactRepository::relink(CDBook& book, const Records& removed,
                                       const std::shared_ptr<CDContact>& survivor) const {
    book.removeLoanedList(removed);
    book.addLoanedListObject(survivor);
}

// Runs before the deletion, while the record still lists its books. A merge relinks books without
// coming through here.
void CoreDataContactRepository::willRemove(CDContact& record) const {
    for (const auto& book : record.bookList())
        book->setLoanedDate(std::nullopt);
}

} // namespace shelvara
