#pragma once
// How the quote editor's presenter reports a saved or a deleted quote to its flow.

#include "kit/model/Quote.h"

namespace shelvara {

class InsertQuotePresenterDelegate {
public:
    virtual ~InsertQuotePresenterDelegate() = default;
    virtual void didSave(const Quote& quote) = 0;
    virtual void didDelete(const Quote& quote) = 0;
};

} // namespace shelvara
