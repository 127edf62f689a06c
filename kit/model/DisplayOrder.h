#pragma once
// The order in which a book's authors, categories and tags are shown when read from the store: stable
// sorts on lower-cased keys, compared without locale.

#include "kit/model/Author.h"
#include "kit/model/Category.h"
#include "kit/model/Tag.h"

#include <QList>

namespace shelvara {

class DisplayOrder {
public:
    // By lower-cased surname (absent counts as empty, so first), code point by code point.
    static void sortAuthors(QList<Author>& authors);
    // By lower-cased name, code point by code point.
    static void sortCategories(QList<Category>& categories);
    // In natural order of their names (NaturalOrder).
    static void sortTags(QList<Tag>& tags);
};

} // namespace shelvara
