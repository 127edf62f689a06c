#pragma once
// Told which book of the strip of series books the reader tapped.

#include "kit/model/Book.h"

namespace shelvara {

class BooksHorizontalListViewDelegate {
public:
    virtual ~BooksHorizontalListViewDelegate() = default;
    virtual void didSelectBook(const Book& book) = 0;
};

} // namespace shelvara
