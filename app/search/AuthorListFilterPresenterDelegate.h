#pragma once
// Told by the author choice list of the filter flow which values the reader ticked (the filter screen's
// presenter), whenever the list leaves the screen.

#include "kit/model/Author.h"

#include <QList>

namespace shelvara {

class AuthorListFilterPresenterDelegate {
public:
    virtual ~AuthorListFilterPresenterDelegate() = default;
    virtual void didSelectAuthors(const QList<Author>& authors) = 0;
};

} // namespace shelvara
