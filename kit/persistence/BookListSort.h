#pragma once
// A book list's sort rules as an order of stored books (LocalBookRepository::BookSort) that also says which
// rules it follows, so that the book repository can have the store sort by the books' kept keys instead of
// sorting every book in memory (BookListQuery). FilterService makes it.

#include "kit/model/Sort.h"

#include <QList>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace shelvara {

class CDBook;

class BookListSort {
public:
    using Order = std::function<void(std::vector<std::shared_ptr<CDBook>>& books, std::size_t needed)>;

    BookListSort(QList<Sort> rules, Order order) : m_rules(std::move(rules)), m_order(std::move(order)) {}

    void operator()(std::vector<std::shared_ptr<CDBook>>& books, std::size_t needed) const {
        m_order(books, needed);
    }
    const QList<Sort>& rules() const { return m_rules; }

private:
    QList<Sort> m_rules;
    Order m_order;
};

} // namespace shelvara
