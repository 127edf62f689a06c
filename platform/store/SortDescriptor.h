#pragma once
// One ordering rule of a fetch: a key path (an attribute, or a to-one relationship followed by a key),
// the direction, and how texts compare. Absent values come first in ascending order.

#include <QString>

namespace platform {

struct SortDescriptor {
    enum class Comparison {
        standard,          // texts by code point, numbers and dates by value
        caseInsensitive,   // texts after case folding
        localizedStandard, // texts case-insensitively with digit runs compared by value
    };

    QString key;
    bool ascending = true;
    Comparison comparison = Comparison::standard;

    SortDescriptor(QString keyPath, bool isAscending = true, Comparison how = Comparison::standard)
        : key(std::move(keyPath)), ascending(isAscending), comparison(how) {}
};

} // namespace platform
