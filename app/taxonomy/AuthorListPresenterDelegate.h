#pragma once
// Told by the author list which authors were chosen, once every author of the list is stored (the picker's
// coordinator).

#include "kit/model/Author.h"

#include <QList>

namespace shelvara {

class AuthorListPresenterDelegate {
public:
    virtual ~AuthorListPresenterDelegate() = default;
    virtual void authorListDidFinish(const QList<Author>& selectedAuthors) = 0;
};

} // namespace shelvara
