#pragma once
// The order of stored books under a list's sort rules: title, author key, series name, insertion,
// publication and reading dates, rating. A strict weak ordering for a stable sort, called where the
// records may be read (inside the book repository's fetch).

#include "kit/model/Sort.h"

#include <QList>
#include <QString>
#include <optional>

namespace shelvara {

class CDBook;

class BookSortComparator {
public:
    explicit BookSortComparator(QList<Sort> rules);

    // Whether lhs goes before rhs.
    bool operator()(const CDBook& lhs, const CDBook& rhs) const;

    // The surname and name of the writer with the lowest lower-cased surname (or, without writers, of the
    // legacy author names); none without any author.
    static std::optional<QString> authorKey(const CDBook& book);

private:
    // What one rule says of a pair: lhs first, rhs first, the two are equivalent under every remaining
    // rule, or a tie that the next rule decides.
    enum class Step { before, after, same, next };
    static Step compare(const Sort& rule, const CDBook& lhs, const CDBook& rhs);

    QList<Sort> m_rules;
};

} // namespace shelvara
