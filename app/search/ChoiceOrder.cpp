#include "app/search/ChoiceOrder.h"

#include "kit/model/TextHelpers.h"

#include <algorithm>
#include <vector>

namespace shelvara {

namespace {

// Sorts by the key, computed once per value.
template <class T, class Key> QList<T> sortedBy(QList<T> values, Key key) {
    std::vector<std::pair<QString, qsizetype>> keys;
    keys.reserve(size_t(values.size()));
    for (qsizetype index = 0; index < values.size(); ++index)
        keys.emplace_back(TextHelpers::lowercased(key(values.at(index))), index);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return TextHelpers::compareNumeric(a.first, b.first) < 0;
    });
    QList<T> result;
    result.reserve(values.size());
    for (const auto& entry : keys)
        result.append(values.at(entry.second));
    return result;
}

} // namespace

QList<Tag> ChoiceOrder::sorted(QList<Tag> tags) {
    return sortedBy(std::move(tags), [](const Tag& tag) { return tag.name(); });
}

QList<Category> ChoiceOrder::sorted(QList<Category> categories) {
    return sortedBy(std::move(categories), [](const Category& category) { return category.name(); });
}

QList<Author> ChoiceOrder::sorted(QList<Author> authors) {
    return sortedBy(std::move(authors), [](const Author& author) { return author.completeSurnameName(); });
}

QList<Series> ChoiceOrder::sorted(QList<Series> series) {
    return sortedBy(std::move(series), [](const Series& value) { return value.name(); });
}

} // namespace shelvara
