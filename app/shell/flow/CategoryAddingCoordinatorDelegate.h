#pragma once
// Told by the category picker which categories the reader chose, once, when the choice is done (the book
// form).

#include "kit/model/Category.h"

#include <QList>

namespace shelvara {

class CategoryAddingCoordinatorDelegate {
public:
    virtual ~CategoryAddingCoordinatorDelegate() = default;
    virtual void didSelectCategories(const QList<Category>& categories) = 0;
};

} // namespace shelvara
