/*
 * Carries a book's relationships to the keyed accessors inherited from ManagedObject, and turns
 * stored texts into enumerations and back. The relationship methods keep no copy of what they pass
 * on: a getter asks the base class for typed objects under one Relationship key, and a change
 * hands it the objects under the same key. The state and status readers accept missing or unknown
 * content by falling back to a default, so their callers have no error to handle.
 */
#include "kit/persistence/CDBook.h"

#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CDContact.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"

namespace shelvara {

const QString CDBook::entityName = QStringLiteral("CDBook");

namespace {

// A vector of shared_ptr to a derived type does not convert to a vector of ManagedObjectPtr,
// though each pointer does, so a new vector is built element by element. Order and duplicates are
// kept, and an empty list gives an empty one. The conversion needs the full definition of T.
template <class T>
std::vector<platform::ManagedObjectPtr> upcast(const std::vector<std::shared_ptr<T>>& objects) {
    return std::vector<platform::ManagedObjectPtr>(objects.begin(), objects.end());
}

} // namespace

std::vector<std::shared_ptr<CDWriter>> CDBook::authors() const {
    return toManyAs<CDWriter>(authorsKey);
}
void CDBook::addAuthorsObject(const std::shared_ptr<CDWriter>& writer) {
    addToMany(authorsKey, writer);
}
void CDBook::removeAuthorsObject(const std::shared_ptr<CDWriter>& writer) {
    removeFromMany(authorsKey, writer);
}
void CDBook::removeAuthors(const std::vector<std::shared_ptr<CDWriter>>& writers) {
    removeFromMany(authorsKey, upcast(writers));
}

std::vector<std::shared_ptr<CDCategory>> CDBook::categoryList() const {
    return toManyAs<CDCategory>(categoryListKey);
}
void CDBook::addCategoryListObject(const std::shared_ptr<CDCategory>& category) {
    addToMany(categoryListKey, category);
}
void CDBook::removeCategoryListObject(const std::shared_ptr<CDCategory>& category) {
    removeFromMany(categoryListKey, category);
}
void CDBook::removeCategoryList(const std::vector<std::shared_ptr<CDCategory>>& categories) {
    removeFromMany(categoryListKey, upcast(categories));
}

std::vector<std::shared_ptr<CDTag>> CDBook::tagList() const {
    return toManyAs<CDTag>(tagListKey);
}
void CDBook::addTagListObject(const std::shared_ptr<CDTag>& tag) {
    addToMany(tagListKey, tag);
}
void CDBook::removeTagListObject(const std::shared_ptr<CDTag>& tag) {
    removeFromMany(tagListKey, tag);
}
void CDBook::removeTagList(const std::vector<std::shared_ptr<CDTag>>& tags) {
    removeFromMany(tagListKey, upcast(tags));
}

std::shared_ptr<CDSeries> CDBook::series() const {
    return toOneAs<CDSeries>(seriesKey);
}
void CDBook::setSeries(const std::shared_ptr<CDSeries>& series) {
    setToOne(seriesKey, series);
}

std::vector<std::shared_ptr<CDContact>> CDBook::loanedList() const {
    return toManyAs<CDContact>(loanedListKey);
}
void CDBook::addLoanedListObject(const std::shared_ptr<CDContact>& contact) {
    addToMany(loanedListKey, contact);
}
void CDBook::removeLoanedListObject(const std::shared_ptr<CDContact>& contact) {
    removeFromMany(loanedListKey, contact);
}
void CDBook::removeLoanedList(const std::vector<std::shared_ptr<CDContact>>& contacts) {
    removeFromMany(loanedListKey, upcast(contacts));
}

BookState CDBook::bookState() const {
    // BookState::none therefore stands for a stored NONE as well as for text that names no state;
    // only state() tells them apart.
    return bookStateFromRawValue(state()).value_or(BookState::none);
}

void CDBook::setBookState(BookState state) {
    setState(rawValue(state));
}

ReadStatus CDBook::bookReadStatus() const {
    // A missing text and an unknown one both fall through to the flag: an unknown text with the
    // flag set gives read. ReadStatus::reading can come only from the text. The status expression
    // in BookStatisticsQuery.cpp repeats this rule in SQL, so the two must change together.
    if (auto stored = readStatus())
        if (auto status = readStatusFromRawValue(*stored))
            return *status;
    return read() ? ReadStatus::read : ReadStatus::toRead;
}

void CDBook::setBookReadStatus(ReadStatus status) {
    setReadStatus(rawValue(status));
}

} // namespace shelvara
