#pragma once
// What the quote editor flow reports to the screen that opened it: a saved quote or a deleted one. The
// screens that hold quotes (the Quotes tab, the book details, the book form) decide what that means for
// their book.

#include "kit/model/Quote.h"

namespace shelvara {

class QuoteCoordinatorDelegate {
public:
    virtual ~QuoteCoordinatorDelegate() = default;
    // The user saved a quote that differs from the one opened; its text is trimmed of white space and line
    // breaks at both ends, and may be empty.
    virtual void didSaveQuote(const Quote& quote) = 0;
    // The user deleted the quote: the edited quote as it stands (its current text, untrimmed, and book).
    virtual void didDeleteQuote(const Quote& quote) = 0;
};

} // namespace shelvara
