#pragma once
// Told by the catalogue completion list which book the form now holds: the form's book with an edition
// merged into it or written over it.

#include "kit/model/Book.h"

namespace shelvara {

class BookFillInfoListPresenterDelegate {
public:
    virtual ~BookFillInfoListPresenterDelegate() = default;
    virtual void didFillBook(const Book& book) = 0;
};

} // namespace shelvara
