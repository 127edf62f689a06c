#pragma once
// Told by the tag picker which tags the reader chose, once, when the choice is done.

#include "kit/model/Tag.h"

#include <QList>

namespace shelvara {

class TaggingCoordinatorDelegate {
public:
    virtual ~TaggingCoordinatorDelegate() = default;
    virtual void didSelectTags(const QList<Tag>& tags) = 0;
};

} // namespace shelvara
