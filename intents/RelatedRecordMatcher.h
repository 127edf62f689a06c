#pragma once
// Gives the authors, categories, tags and series of a request the identifiers of the stored records they
// name, so that repeated requests reuse records instead of piling up copies. An object's identifier is,
// in this order: its id property or its object identifier when a stored record has it; the identifier of
// a stored record of the same name (name and surname for authors); its id property; a new UUID. A tag that
// is stored keeps its colour; a new one gets the default tint. Objects without a name (blank counts as
// none) give no category, tag or series.

#include "kit/model/Author.h"
#include "kit/model/Category.h"
#include "kit/model/INAuthor.h"
#include "kit/model/INCategory.h"
#include "kit/model/INSeries.h"
#include "kit/model/INTag.h"
#include "kit/model/Series.h"
#include "kit/model/Tag.h"
#include "platform/store/Predicate.h"

#include <QList>
#include <optional>

namespace shelvara {

class RelatedRecordMatcher {
public:
    // The stored records that may be named; filled from the stores with the predicates below.
    QList<Author> storedAuthors;
    QList<Category> storedCategories;
    QList<Tag> storedTags;
    QList<Series> storedSeries;

    // The stored records an object list may name: by identifier or by name. Nullopt when the list names
    // nothing, so that nothing needs to be read.
    static std::optional<platform::Predicate> authorsPredicate(const std::optional<QList<INAuthor>>& authors);
    static std::optional<platform::Predicate>
    categoriesPredicate(const std::optional<QList<INCategory>>& categories);
    static std::optional<platform::Predicate> tagsPredicate(const std::optional<QList<INTag>>& tags);
    static std::optional<platform::Predicate> seriesPredicate(const std::optional<INSeries>& series);

    Author author(const INAuthor& author) const;
    std::optional<Category> category(const INCategory& category) const;
    std::optional<Tag> tag(const INTag& tag) const;
    std::optional<Series> series(const INSeries& series) const;
};

} // namespace shelvara
