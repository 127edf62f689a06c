#pragma once
// Told by the book form's flow that the book was saved, with the book as it was written, just before the
// flow ends. The book details adopt it to show the edited book (a new book from a list has no listener).
// Told as well when the form's save found the book it modifies deleted meanwhile: nothing was written, and
// the listener ends what showed the book (the form with it) and tells the reader.

#include "kit/model/Book.h"

namespace shelvara {

class InsertCoordinatorDelegate {
public:
    virtual ~InsertCoordinatorDelegate() = default;
    virtual void didSaveBook(const Book& book) = 0;
    virtual void didFindBookDeleted() = 0;
};

} // namespace shelvara
