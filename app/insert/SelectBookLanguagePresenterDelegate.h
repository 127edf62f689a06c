#pragma once
// Told by the book form's language picker which language the reader chose.

#include "kit/model/Language.h"

namespace shelvara {

class SelectBookLanguagePresenterDelegate {
public:
    virtual ~SelectBookLanguagePresenterDelegate() = default;
    virtual void didSelectLanguage(const Language& language) = 0;
};

} // namespace shelvara
