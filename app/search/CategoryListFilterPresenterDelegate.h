#pragma once
// Told by the category choice list of the filter flow which values the reader ticked (the filter screen's
// presenter), whenever the list leaves the screen.

#include "kit/model/Category.h"

#include <QList>

namespace shelvara {

class CategoryListFilterPresenterDelegate {
public:
    virtual ~CategoryListFilterPresenterDelegate() = default;
    virtual void didSelectCategories(const QList<Category>& categories) = 0;
};

} // namespace shelvara
