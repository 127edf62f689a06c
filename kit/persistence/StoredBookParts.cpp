/*
 * Turns a record's relationships into plain values in a single pass. Authors and categories each
 * come from the relationship when it has entries, otherwise from the legacy names; the two sources
 * are not mixed. Tags, series and loan have no such fallback.
 */
#include "kit/persistence/StoredBookParts.h"

#include "kit/model/Colors.h"
#include "kit/model/DisplayOrder.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CDContact.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"
#include "platform/core/Uuid.h"

namespace shelvara {

StoredBookParts StoredBookParts::read(const CDBook& book) {
    StoredBookParts parts;

    const auto writers = book.authors();
    if (!writers.empty()) {
        for (const auto& writer : writers)
            parts.authors.append(Author(writer->id(), writer->name(), writer->surname()));
    } else if (auto names = book._deprecatedAuthors()) {
        for (const QString& name : *names)
            parts.authors.append(Author::fromCompleteName(name));
    }
    // Sorted after both branches, so legacy authors are ordered too, unlike legacy categories.
    DisplayOrder::sortAuthors(parts.authors);

    // Legacy categories have no stored identifier and get one from makeUuidString at each read, so
    // don't match them by identifier between reads.
    const auto categories = book.categoryList();
    if (!categories.empty()) {
        for (const auto& category : categories)
            parts.categories.append(Category(category->id(), category->name()));
        DisplayOrder::sortCategories(parts.categories);
    } else if (auto names = book._deprecatedCategories()) {
        // Legacy names keep the order they were stored in.
        for (const QString& name : *names)
            parts.categories.append(Category(platform::makeUuidString(), name));
    }

    // A tag without a stored colour is shown in dark green.
    for (const auto& tag : book.tagList())
        parts.tags.append(
            Tag(tag->id(), tag->name(), tag->color().value_or(Colors::darkGreen()), tag->bookListCount()));
    DisplayOrder::sortTags(parts.tags);

    if (auto series = book.series(); series && series->id() != CDSeries::placeholderId)
        parts.series = Series(series->id(), series->name());

    const auto loans = book.loanedList();
    if (!loans.empty()) {
        // A book has a single loan contact here: the first of the list is taken and further ones
        // are ignored.
        const auto& contact = loans.front();
        parts.loaned = Contact(contact->id(), contact->name(), contact->surname(), contact->bookListCount());
    }
    return parts;
}

} // namespace shelvara
