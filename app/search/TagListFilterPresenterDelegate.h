#pragma once
// Told by the tag choice list of the filter flow which values the reader ticked (the filter screen's
// presenter), whenever the list leaves the screen.

#include "kit/model/Tag.h"

#include <QList>

namespace shelvara {

class TagListFilterPresenterDelegate {
public:
    virtual ~TagListFilterPresenterDelegate() = default;
    virtual void didSelectTags(const QList<Tag>& tags) = 0;
};

} // namespace shelvara
