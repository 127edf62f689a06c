#pragma once
// A book list's library filter and search text as a test over stored books (LocalBookRepository::
// BookFilter) that also says what it stands for, so that the book repository can ask the store for the
// same books instead of testing every book in memory (BookListQuery). FilterService makes it.

#include "kit/model/Filter.h"

#include <QString>
#include <functional>
#include <optional>

namespace shelvara {

class CDBook;

class BookListFilter {
public:
    using Test = std::function<bool(const CDBook&)>;

    BookListFilter(std::optional<Filter> filter, std::optional<QString> search, Test test)
        : m_filter(std::move(filter)), m_search(std::move(search)), m_test(std::move(test)) {}

    bool operator()(const CDBook& book) const { return m_test(book); }
    const std::optional<Filter>& filter() const { return m_filter; }
    const std::optional<QString>& search() const { return m_search; }

private:
    std::optional<Filter> m_filter;
    std::optional<QString> m_search;
    Test m_test;
};

} // namespace shelvara
