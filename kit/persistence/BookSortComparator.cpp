#include "kit/persistence/BookSortComparator.h"

#include "kit/model/TextHelpers.h"
#include "kit/persistence/BookSortKey.h"
#include "kit/persistence/CDBook.h"

#include <algorithm>

namespace shelvara {

BookSortComparator::BookSortComparator(QList<Sort> rules) : m_rules(std::move(rules)) {}

bool BookSortComparator::less(const Key* lhs, const Key* rhs) const {
    for (const Sort& rule : m_rules) {
        switch (compare(rule, *lhs++, *rhs++)) {
        case Step::before:
            return true;
        case Step::after:
        case Step::same:
            return false;
        case Step::next:
            break;
        }
    }
    return false;
}

bool BookSortComparator::operator()(const CDBook& lhs, const CDBook& rhs) const {
    std::vector<Key> left;
    std::vector<Key> right;
    left.reserve(size_t(m_rules.size()));
    right.reserve(size_t(m_rules.size()));
    for (const Sort& rule : m_rules) {
        left.push_back(key(rule, lhs));
        right.push_back(key(rule, rhs));
    }
    return less(left.data(), right.data());
}

void BookSortComparator::sort(std::vector<std::shared_ptr<CDBook>>& books, std::size_t needed) const {
    const size_t count = books.size();
    const size_t rules = size_t(m_rules.size());
    if (count < 2 || rules == 0 || needed == 0)
        return;
    std::vector<Key> keys;
    keys.reserve(count * rules);
    for (const auto& book : books)
        for (const Sort& rule : m_rules)
            keys.push_back(key(rule, *book));
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = i;
    // Ties fall back to the position in the fetched order, which makes the order total: the result is the
    // stable sort's, whether all of it or only its first positions are worked out.
    const auto before = [&](size_t a, size_t b) {
        const Key* left = keys.data() + a * rules;
        const Key* right = keys.data() + b * rules;
        if (less(left, right))
            return true;
        if (less(right, left))
            return false;
        return a < b;
    };
    if (needed < count / 2)
        std::partial_sort(order.begin(), order.begin() + qsizetype(needed), order.end(), before);
    else
        std::sort(order.begin(), order.end(), before);
    std::vector<std::shared_ptr<CDBook>> sorted;
    sorted.reserve(count);
    for (size_t index : order)
        sorted.push_back(std::move(books[index]));
    books = std::move(sorted);
}

std::optional<QString> BookSortComparator::authorKey(const CDBook& book) {
    return BookSortKey::authorKey(book);
}

BookSortComparator::Key BookSortComparator::key(const Sort& rule, const CDBook& book) {
    Key key;
    switch (rule.type) {
    case SortType::byName:
    case SortType::byAuthor:
    case SortType::bySeries:
        if (auto text = BookSortKey::text(rule.type, book)) {
            key.present = true;
            key.text = std::move(*text);
        }
        break;
    case SortType::byInsertionDate:
        key.present = true;
        key.number = BookSortKey::creation(book);
        break;
    case SortType::byPublicationDate:
    case SortType::byReadingDate:
        if (const auto date = BookSortKey::date(rule.type, book)) {
            key.present = true;
            key.number = *date;
        }
        break;
    case SortType::byRating:
        key.present = true;
        key.rating = BookSortKey::rating(book);
        break;
    }
    return key;
}

BookSortComparator::Step BookSortComparator::compare(const Sort& rule, const Key& lhs, const Key& rhs) {
    // Any order other than ascending is descending, so that a stored rule with an odd value still gives an
    // ordering.
    const bool ascending = rule.order == Sort::orderedAscending;
    const auto directed = [ascending](int comparison) {
        if (comparison == 0)
            return Step::next;
        return (ascending ? comparison < 0 : comparison > 0) ? Step::before : Step::after;
    };
    const auto threeWay = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
    switch (rule.type) {
    case SortType::byInsertionDate: {
        // Equal creation dates are not separated by later rules.
        const int comparison = threeWay(lhs.number, rhs.number);
        return comparison == 0 ? Step::same : directed(comparison);
    }
    case SortType::byRating:
        return directed(threeWay(lhs.rating, rhs.rating));
    default:
        break;
    }
    // A book without the key follows every book with it, in either direction; two books without it are
    // equivalent, and later rules do not separate them.
    if (!lhs.present)
        return rhs.present ? Step::after : Step::same;
    if (!rhs.present)
        return Step::before;
    switch (rule.type) {
    case SortType::byPublicationDate:
    case SortType::byReadingDate:
        return directed(threeWay(lhs.number, rhs.number));
    default:
        return directed(TextHelpers::compareNumericCanonical(lhs.text, rhs.text));
    }
}

} // namespace shelvara
