#pragma once
// How the quote editor's presenter reports a saved or a deleted quote to its flow.

#include "kit/model/Quote.h"

#include <functional>

namespace shelvara {

class InsertQuotePresenterDelegate {
public:
    virtual ~InsertQuotePresenterDelegate() = default;
    virtual void didSave(const Quote& quote) = 0;
    // As didSave, and `done` runs on the main queue once the quote was kept or stored (true) or could not
    // be (false); by default at once.
    virtual void save(const Quote& quote, std::function<void(bool saved)> done) {
        didSave(quote);
        if (done)
            done(true);
    }
    virtual void didDelete(const Quote& quote) = 0;
};

} // namespace shelvara
