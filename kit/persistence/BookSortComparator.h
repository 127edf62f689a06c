#pragma once
// The order of stored books under a list's sort rules: title, author key, series name, insertion,
// publication and reading dates, rating. A strict weak ordering for a stable sort, called where the
// records may be read (inside the book repository's fetch).

#include "kit/model/Sort.h"

#include <QList>
#include <QString>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace shelvara {

class CDBook;

class BookSortComparator {
public:
    explicit BookSortComparator(QList<Sort> rules);

    // Whether lhs goes before rhs.
    bool operator()(const CDBook& lhs, const CDBook& rhs) const;

    // Stable sort of the books by the rules, reading each book's keys once instead of on every comparison.
    // Only the first `needed` positions are guaranteed to be in order (the rest are left in an unspecified
    // order), so the page of a long list costs n log(needed) comparisons instead of a full sort.
    void sort(std::vector<std::shared_ptr<CDBook>>& books, std::size_t needed) const;

    // The surname and name of the writer with the lowest lower-cased surname (or, without writers, of the
    // legacy author names); none without any author (BookSortKey::authorKey).
    static std::optional<QString> authorKey(const CDBook& book);

private:
    // What one rule says of a pair: lhs first, rhs first, the two are equivalent under every remaining
    // rule, or a tie that the next rule decides.
    enum class Step { before, after, same, next };

    // What one rule reads of a book, prepared for comparison: texts lower-cased (where the rule says) and in
    // canonical form, dates as milliseconds, the rating with NaN as 0.
    struct Key {
        bool present = false;
        QString text;
        qint64 number = 0;
        double rating = 0;
    };
    static Key key(const Sort& rule, const CDBook& book);
    static Step compare(const Sort& rule, const Key& lhs, const Key& rhs);
    // Whether the keys of one book go before those of another under all the rules.
    bool less(const Key* lhs, const Key* rhs) const;

    QList<Sort> m_rules;
};

} // namespace shelvara
