#pragma once
// The one "natural" order of names in lists (tags, series, categories, authors, titles): names are
// lower-cased without a locale, runs of decimal digits compare by their value ('Vol 9' before 'Vol 10'),
// everything else compares code point by code point, and names that compare equal keep their order (every
// sort here is stable). Sorting many names prepares each key once.

#include <QList>
#include <QString>
#include <QStringList>

namespace shelvara {

class NaturalOrder {
public:
    // The form a name is compared in: lower-cased and in canonical (NFC) form.
    static QString key(const QString& name);
    // Three-way comparison (-1, 0, 1) of two names.
    static int compare(const QString& a, const QString& b);
    // The same for two prepared keys.
    static int compareKeys(const QString& a, const QString& b);
    static bool lessThan(const QString& a, const QString& b) { return compare(a, b) < 0; }

    // The positions of the names in natural order; equal names keep their relative order.
    static QList<qsizetype> sortedPositions(const QStringList& names);

    // Sorts the list stably by the name of each element (a function of the element that gives a QString).
    template <class T, class NameOf> static void sort(QList<T>& list, NameOf nameOf) {
        QStringList names;
        names.reserve(list.size());
        for (const T& element : list)
            names.append(nameOf(element));
        const QList<qsizetype> positions = sortedPositions(names);
        QList<T> sorted;
        sorted.reserve(list.size());
        for (qsizetype position : positions)
            sorted.append(list.at(position));
        list = std::move(sorted);
    }
};

} // namespace shelvara
