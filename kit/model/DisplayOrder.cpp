/*
 * Sorts lists of authors, categories and tags in place for display. Authors and categories are
 * compared by lowercased surname or name, while tags go through the natural order of their names.
 */
#include "kit/model/DisplayOrder.h"

#include "kit/model/NaturalOrder.h"
#include "kit/model/TextHelpers.h"

#include <algorithm>

namespace shelvara {

void DisplayOrder::sortAuthors(QList<Author>& authors) {
    // An absent surname is compared as an empty text. The sort is stable, so authors whose
    // lowercased surnames compare equal keep their earlier order.
    std::stable_sort(authors.begin(), authors.end(), [](const Author& a, const Author& b) {
        return TextHelpers::compareLiteral(TextHelpers::lowercased(a.surname().value_or(QString())),
                                           TextHelpers::lowercased(b.surname().value_or(QString()))) < 0;
    });
}

void DisplayOrder::sortCategories(QList<Category>& categories) {
    // Both sides are lowercased inside the comparison, so the stored names keep their case.
    std::stable_sort(categories.begin(), categories.end(), [](const Category& a, const Category& b) {
        return TextHelpers::compareLiteral(TextHelpers::lowercased(a.name()),
                                           TextHelpers::lowercased(b.name())) < 0;
    });
}

void DisplayOrder::sortTags(QList<Tag>& tags) {
    NaturalOrder::sort(tags, [](const Tag& tag) { return tag.name(); });
}

} // namespace shelvara
