#pragma once
// Told by the tag list which tags were chosen when the reader saves (the picker's coordinator).

#include "kit/model/Tag.h"

#include <QList>

namespace shelvara {

class TagListPresenterDelegate {
public:
    virtual ~TagListPresenterDelegate() = default;
    // The selection in the order the tags joined it: the caller's tags first.
    virtual void tagListDidFinish(const QList<Tag>& selectedTags) = 0;
};

} // namespace shelvara
