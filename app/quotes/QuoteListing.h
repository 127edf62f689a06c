#pragma once
// The Quotes tab flow as its presenter sees it: open the quote editor for a quote, or for a new quote
// without a book, reporting to the delegate.

#include "app/shell/flow/QuoteCoordinatorDelegate.h"
#include "kit/model/Quote.h"

#include <memory>
#include <optional>

namespace shelvara {

class QuoteListing {
public:
    virtual ~QuoteListing() = default;
    // The flow holds the delegate weakly.
    virtual void showQuote(const std::optional<Quote>& quote,
                           const std::shared_ptr<QuoteCoordinatorDelegate>& delegate) = 0;
};

} // namespace shelvara
