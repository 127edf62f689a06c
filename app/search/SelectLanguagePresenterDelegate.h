#pragma once
// Told by the search language picker which language the reader chose (the advanced search form).

#include "kit/model/Language.h"

namespace shelvara {

class SelectLanguagePresenterDelegate {
public:
    virtual ~SelectLanguagePresenterDelegate() = default;
    virtual void didSelectLanguage(const Language& language) = 0;
};

} // namespace shelvara
