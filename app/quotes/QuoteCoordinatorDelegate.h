#pragma once
// Told by the quote editor what became of the quote it edited: saved (same identifier, new text) or
// deleted. The book form and the book details adopt it.

#include "kit/model/Quote.h"

namespace shelvara {

class QuoteCoordinatorDelegate {
public:
    virtual ~QuoteCoordinatorDelegate() = default;
    virtual void didSaveQuote(const Quote& quote) = 0;
    virtual void didDeleteQuote(const Quote& quote) = 0;
};

} // namespace shelvara
