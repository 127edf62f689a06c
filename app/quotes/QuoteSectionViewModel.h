#pragma once
// One section of the quote list with the quotes of its book, in the book's stored order.

#include "app/quotes/QuoteSection.h"
#include "kit/model/Quote.h"

#include <QList>

namespace shelvara {

struct QuoteSectionViewModel {
    QuoteSection section;
    QList<Quote> items;

    bool operator==(const QuoteSectionViewModel& other) const = default;
};

} // namespace shelvara
