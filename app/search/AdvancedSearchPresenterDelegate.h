#pragma once
// Told by the advanced search form which query the reader asked for (the online results presenter).

#include "app/search/AdvancedSearch.h"

namespace shelvara {

class AdvancedSearchPresenterDelegate {
public:
    virtual ~AdvancedSearchPresenterDelegate() = default;
    virtual void search(const AdvancedSearch& advancedSearch) = 0;
};

} // namespace shelvara
