#pragma once
// List operations of the kit: removing repeats while keeping the first occurrence, and moving an element
// to another position.

#include <QHashFunctions>
#include <QList>
#include <algorithm>
#include <unordered_set>

namespace shelvara {

namespace detail {
struct QtHash {
    template <class T> size_t operator()(const T& value) const { return qHash(value, size_t(0)); }
};
} // namespace detail

// The first occurrence of every element, in list order (elements need == and qHash).
template <class T> QList<T> uniques(const QList<T>& list) {
    std::unordered_set<T, detail::QtHash> seen;
    QList<T> result;
    result.reserve(list.size());
    for (const T& element : list) {
        if (seen.insert(element).second)
            result.append(element);
    }
    return result;
}

// Moves the element at `from` so that it ends up at `to`. Neighbours are swapped; otherwise the element is
// taken out and inserted at `to` of the shortened list. Positions outside the list change nothing.
template <class T> void move(QList<T>& list, qsizetype from, qsizetype to) {
    if (from < 0 || to < 0 || from >= list.size() || to >= list.size() || from == to)
        return;
    if (from - to == 1 || to - from == 1) {
        list.swapItemsAt(from, to);
        return;
    }
    T element = list.takeAt(from);
    list.insert(to, std::move(element));
}

// Moves the first element equal to the given one to `to`; nothing happens when there is none.
template <class T> void move(QList<T>& list, const T& element, qsizetype to) {
    const qsizetype from = list.indexOf(element);
    if (from >= 0)
        move(list, from, to);
}

} // namespace shelvara
