#pragma once
// One row of the grouped reorderable list: an identity text, a title and a description. Two rows are the
// same row only when all three agree.

#include <QHashFunctions>
#include <QString>
#include <functional>

namespace shelvara {

struct GroupedItem {
    QString id;
    QString title;
    QString description;

    bool operator==(const GroupedItem& other) const = default;
};

inline size_t qHash(const GroupedItem& item, size_t seed = 0) {
    return qHashMulti(seed, item.id, item.title, item.description);
}

// The one section of the grouped list.
enum class GroupedSection { main };

inline size_t qHash(GroupedSection section, size_t seed = 0) {
    return ::qHash(static_cast<int>(section), seed);
}

} // namespace shelvara
