#pragma once
// Told by the category list which categories were chosen when the reader saves (the picker's coordinator).

#include "kit/model/Category.h"

#include <QList>

namespace shelvara {

class CategoryListPresenterDelegate {
public:
    virtual ~CategoryListPresenterDelegate() = default;
    virtual void categoryListDidFinish(const QList<Category>& selectedCategories) = 0;
};

} // namespace shelvara
