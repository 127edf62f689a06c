#pragma once
// Told by the book picker of a quote which book the user chose.

#include "kit/model/Book.h"

namespace shelvara {

class InsertQuoteBookListSelectPresenterDelegate {
public:
    virtual ~InsertQuoteBookListSelectPresenterDelegate() = default;
    virtual void didSelect(const Book& book) = 0;
};

} // namespace shelvara
