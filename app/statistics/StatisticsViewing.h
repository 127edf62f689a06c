#pragma once
// What the statistics presenter asks of its coordinator: open the book list behind a card.

#include "kit/model/BookListType.h"

namespace shelvara {

class StatisticsViewing {
public:
    virtual ~StatisticsViewing() = default;

    // Opens the list of that type modally over the statistics.
    virtual void showBookList(const BookListType& listType) = 0;
};

} // namespace shelvara
