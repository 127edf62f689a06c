/*
 * Sorts the values of a filter choice list by giving NaturalOrder one key per value: the name for
 * tags, categories and series, the combined surname and name for authors. Each overload takes its
 * list by value and returns that copy sorted.
 */
#include "app/search/ChoiceOrder.h"

#include "kit/model/NaturalOrder.h"

namespace shelvara {

QList<Tag> ChoiceOrder::sorted(QList<Tag> tags) {
    NaturalOrder::sort(tags, [](const Tag& tag) { return tag.name(); });
    return tags;
}

QList<Category> ChoiceOrder::sorted(QList<Category> categories) {
    NaturalOrder::sort(categories, [](const Category& category) { return category.name(); });
    return categories;
}

QList<Author> ChoiceOrder::sorted(QList<Author> authors) {
    NaturalOrder::sort(authors, [](const Author& author) { return author.completeSurnameName(); });
    return authors;
}

QList<Series> ChoiceOrder::sorted(QList<Series> series) {
    NaturalOrder::sort(series, [](const Series& value) { return value.name(); });
    return series;
}

} // namespace shelvara
