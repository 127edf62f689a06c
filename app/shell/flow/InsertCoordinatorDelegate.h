#pragma once
// Told by the book form's flow that the book was saved, with the book as it was written, just before the
// flow ends. The book details adopt it to show the edited book (a new book from a list has no listener).

#include "kit/model/Book.h"

namespace shelvara {

class InsertCoordinatorDelegate {
public:
    virtual ~InsertCoordinatorDelegate() = default;
    virtual void didSaveBook(const Book& book) = 0;
};

} // namespace shelvara
