#pragma once
// The library filter: the chosen tags, authors, categories and series, and the read status.

#include "kit/model/Author.h"
#include "kit/model/Category.h"
#include "kit/model/ReadFilter.h"
#include "kit/model/Series.h"
#include "kit/model/Tag.h"

#include <QHashFunctions>
#include <QList>
#include <functional>

namespace shelvara {

class Filter {
public:
    Filter() = default; // nothing chosen, read status all

    QList<Tag> tagList;
    QList<Author> authorList;
    QList<Category> categoryList;
    QList<Series> seriesList;
    ReadFilter readStatus = ReadFilter::all;

    // True when any list holds something or the read status is not all.
    bool isFilterApplied() const;

    // All five fields; lists compare position by position (tags without their book counts).
    bool operator==(const Filter& other) const = default;
};

size_t qHash(const Filter& filter, size_t seed = 0);

} // namespace shelvara

template <> struct std::hash<shelvara::Filter> {
    size_t operator()(const shelvara::Filter& value) const { return shelvara::qHash(value); }
};
