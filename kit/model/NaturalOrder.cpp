/*
 * Orders names through prepared keys: a single comparison builds both keys on the spot, while
 * sorting builds one key per name first and then compares only keys.
 */
#include "kit/model/NaturalOrder.h"

#include "kit/model/Hasher.h"
#include "kit/model/TextHelpers.h"

#include <algorithm>
#include <numeric>

namespace shelvara {

QString NaturalOrder::key(const QString& name) {
    return canonicalText(TextHelpers::lowercased(name));
}

int NaturalOrder::compare(const QString& a, const QString& b) {
    return compareKeys(key(a), key(b));
}

int NaturalOrder::compareKeys(const QString& a, const QString& b) {
    return TextHelpers::compareNumericCanonical(a, b);
}

QList<qsizetype> NaturalOrder::sortedPositions(const QStringList& names) {
    QStringList keys;
    keys.reserve(names.size());
    for (const QString& name : names)
        keys.append(key(name));
    // Positions are sorted instead of the names, so a caller can reorder a parallel list: 'b',
    // 'A', 'c' gives 1, 0, 2.
    QList<qsizetype> positions(names.size());
    std::iota(positions.begin(), positions.end(), qsizetype(0));
    std::stable_sort(positions.begin(), positions.end(), [&keys](qsizetype a, qsizetype b) {
        return compareKeys(keys.at(a), keys.at(b)) < 0;
    });
    return positions;
}

} // namespace shelvara
