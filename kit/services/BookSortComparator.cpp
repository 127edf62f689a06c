#include "kit/services/BookSortComparator.h"

#include "kit/model/Author.h"
#include "kit/model/TextHelpers.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/CDWriter.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace shelvara {

namespace {

int threeWay(const QDateTime& lhs, const QDateTime& rhs) {
    if (lhs == rhs)
        return 0;
    return lhs < rhs ? -1 : 1;
}

std::optional<QDateTime> validDate(const std::optional<QDateTime>& date) {
    if (date && date->isValid())
        return date;
    return std::nullopt;
}

std::optional<QString> lowercasedTitle(const CDBook& book) {
    if (auto title = book.title())
        return TextHelpers::lowercased(*title);
    return std::nullopt;
}

// The placeholder series of a book that left its series counts as no series.
std::optional<QString> lowercasedSeriesName(const CDBook& book) {
    const auto series = book.series();
    if (!series || series->isPlaceholder())
        return std::nullopt;
    return TextHelpers::lowercased(series->name());
}

QString lowercasedSurname(const std::optional<QString>& surname) {
    return TextHelpers::lowercased(surname.value_or(QString()));
}

} // namespace

BookSortComparator::BookSortComparator(QList<Sort> rules) : m_rules(std::move(rules)) {}

bool BookSortComparator::operator()(const CDBook& lhs, const CDBook& rhs) const {
    for (const Sort& rule : m_rules) {
        switch (compare(rule, lhs, rhs)) {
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

std::optional<QString> BookSortComparator::authorKey(const CDBook& book) {
    auto writers = book.authors();
    if (!writers.empty()) {
        std::stable_sort(writers.begin(), writers.end(), [](const auto& a, const auto& b) {
            return lowercasedSurname(a->surname()) < lowercasedSurname(b->surname());
        });
        return writers.front()->completeSurnameName();
    }
    if (const auto names = book._deprecatedAuthors(); names && !names->isEmpty()) {
        QList<Author> authors;
        for (const QString& name : *names)
            authors.append(Author::fromCompleteName(name));
        std::stable_sort(authors.begin(), authors.end(), [](const Author& a, const Author& b) {
            return lowercasedSurname(a.surname()) < lowercasedSurname(b.surname());
        });
        return authors.first().completeSurnameName();
    }
    return std::nullopt;
}

BookSortComparator::Step BookSortComparator::compare(const Sort& rule, const CDBook& lhs, const CDBook& rhs) {
    // Any order other than ascending is descending, so that a stored rule with an odd value still gives an
    // ordering.
    const bool ascending = rule.order == Sort::orderedAscending;
    const auto directed = [ascending](int comparison) {
        if (comparison == 0)
            return Step::next;
        return (ascending ? comparison < 0 : comparison > 0) ? Step::before : Step::after;
    };
    // A book without the key follows every book with it, in either direction; two books without it are
    // equivalent, and later rules do not separate them.
    const auto optionalKeys = [&directed](const auto& left, const auto& right, auto threeWayCompare) {
        if (!left)
            return right ? Step::after : Step::same;
        if (!right)
            return Step::before;
        return directed(threeWayCompare(*left, *right));
    };
    const auto texts = [](const QString& a, const QString& b) { return TextHelpers::compareNumeric(a, b); };

    switch (rule.type) {
    case SortType::byName:
        return optionalKeys(lowercasedTitle(lhs), lowercasedTitle(rhs), texts);
    case SortType::byAuthor:
        // Compared as written: the case of the author key is significant.
        return optionalKeys(authorKey(lhs), authorKey(rhs), texts);
    case SortType::bySeries:
        return optionalKeys(lowercasedSeriesName(lhs), lowercasedSeriesName(rhs), texts);
    case SortType::byInsertionDate: {
        // Equal creation dates are not separated by later rules.
        const int comparison = threeWay(lhs.createdAt(), rhs.createdAt());
        return comparison == 0 ? Step::same : directed(comparison);
    }
    case SortType::byPublicationDate:
        return optionalKeys(validDate(lhs.releaseDate()), validDate(rhs.releaseDate()), threeWay);
    case SortType::byReadingDate:
        return optionalKeys(validDate(lhs.endReadingDate()), validDate(rhs.endReadingDate()), threeWay);
    case SortType::byRating: {
        // A rating that is not a number counts as 0, so that every pair of books compares.
        const auto rating = [](const CDBook& book) {
            const double value = book.averageRating();
            return std::isnan(value) ? 0.0 : value;
        };
        const double left = rating(lhs);
        const double right = rating(rhs);
        return directed(left < right ? -1 : (left > right ? 1 : 0));
    }
    }
    return Step::next;
}

} // namespace shelvara
