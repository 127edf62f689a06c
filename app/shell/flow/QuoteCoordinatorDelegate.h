#pragma once
// What the quote editor flow reports to the screen that opened it: a saved quote or a deleted one. The
// screens that hold quotes (the Quotes tab, the book details, the book form) decide what that means for
// their book.

#include "kit/model/Quote.h"

#include <functional>

namespace shelvara {

class QuoteCoordinatorDelegate {
public:
    virtual ~QuoteCoordinatorDelegate() = default;
    // The user saved a quote that differs from the one opened; its text is trimmed of white space and line
    // breaks at both ends, and may be empty.
    virtual void didSaveQuote(const Quote& quote) = 0;
    // As didSaveQuote, and `done` runs on the main queue once the quote is where it belongs: true when it
    // is, false when it could not be stored (the delegate told the user). A delegate that only keeps the
    // quote answers at once; one that stores it answers when the store did, which may wait for another
    // program's write.
    virtual void saveQuote(const Quote& quote, std::function<void(bool saved)> done) {
        didSaveQuote(quote);
        if (done)
            done(true);
    }
    // The user deleted the quote: the edited quote as it stands (its current text, untrimmed, and book).
    virtual void didDeleteQuote(const Quote& quote) = 0;
};

} // namespace shelvara
