/*
 * Supplies the category-specific steps that the record repository template calls: how a stored
 * category is searched, filled, read, compared and moved between books. A write searches by
 * identifier and then by name, while merging compares names alone.
 */
#include "kit/persistence/CoreDataCategoryRepository.h"

namespace shelvara {

using platform::Predicate;

platform::Predicate CoreDataCategoryRepository::searchPredicate(const Category& value) const {
    return Predicate::equal(u"id"_qs, value.id());
}

std::optional<platform::Predicate>
CoreDataCategoryRepository::fallbackPredicate(const Category& value) const {
    return Predicate::equal(u"name"_qs, value.name());
}

// A category found by name also takes the value's identifier: a stored "a"/"Poetry" written with
// "b"/"Poetry" becomes "b"/"Poetry".
void CoreDataCategoryRepository::write(CDCategory& record, const Category& value) const {
    record.setId(value.id());
    record.setName(value.name());
}

Category CoreDataCategoryRepository::read(CDCategory& record) const {
    return Category(record.id(), record.name());
}

QStringList CoreDataCategoryRepository::mergeKey(CDCategory& record) const {
    return {keyPart(record.storedName())};
}

bool CoreDataCategoryRepository::hasMergeKeyOf(CDCategory& record, const Category& value) const {
    // A record without a stored name compares as one with an empty name.
    return textEquals(record.storedName().value_or(QString()), value.name());
}

QStringList CoreDataCategoryRepository::mergeKeyOf(const Category& value) const {
    return {canonicalText(value.name())};
}

void CoreDataCategoryRepository::relink(CDBook& book, const Records& removed,
                                        const std::shared_ptr<CDCategory>& survivor) const {
    book.removeCategoryList(removed);
    book.addCategoryListObject(survivor);
}

} // namespace shelvara
