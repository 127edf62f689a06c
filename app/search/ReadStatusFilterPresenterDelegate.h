#pragma once
// Told by the read-status choice list of the filter flow which read status the reader chose (the filter
// screen's presenter), whenever the list leaves the screen.

#include "kit/model/ReadFilter.h"

namespace shelvara {

class ReadStatusFilterPresenterDelegate {
public:
    virtual ~ReadStatusFilterPresenterDelegate() = default;
    virtual void didSelectReadStatus(ReadFilter readStatus) = 0;
};

} // namespace shelvara
