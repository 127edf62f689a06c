#pragma once
// Told by the author picker which authors the reader chose, once, when the choice is done (the book form).

#include "kit/model/Author.h"

#include <QList>

namespace shelvara {

class AuthorAddingCoordinatorDelegate {
public:
    virtual ~AuthorAddingCoordinatorDelegate() = default;
    virtual void didSelectAuthors(const QList<Author>& authors) = 0;
};

} // namespace shelvara
