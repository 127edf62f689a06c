#pragma once
// The QuoteListing role as presenters hold it: a weak forwarder to the coordinator (see WeakRole).

#include "app/quotes/QuoteListing.h"
#include "app/shell/flow/WeakRole.h"

namespace shelvara {

class WeakQuoteListing : public WeakRole<QuoteListing> {
public:
    using WeakRole::WeakRole;

    void showQuote(const std::optional<Quote>& quote,
                   const std::shared_ptr<QuoteCoordinatorDelegate>& delegate) override {
        forward(&QuoteListing::showQuote, quote, delegate);
    }
};

} // namespace shelvara
