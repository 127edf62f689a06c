/*
 * Fills two of the shell's provider slots with callables: one builds the Quotes tab's coordinator,
 * the other starts the quote editor flow. Installing creates neither; each is built when its
 * callable runs.
 */
#include "app/quotes/QuoteScreenProviders.h"

#include "app/quotes/QuoteCoordinator.h"
#include "app/quotes/QuoteListCoordinator.h"
#include "app/shell/flow/ScreenProviders.h"

namespace shelvara {

void installQuoteProviders(ScreenProviders& providers) {
    providers.quotes = [](ScreenProviders::Navigation navigation, ScreenProviders::Factory factory,
                          const AppLinks&) -> std::shared_ptr<Coordinator> {
        return std::make_shared<QuoteListCoordinator>(std::move(navigation), std::move(factory));
    };
    // Quote and book are passed on as given, either possibly empty; the delegate stays weak.
    providers.quoteEditor = [](ScreenProviders::Factory factory, const std::optional<Quote>& quote,
                               const std::optional<Book>& book,
                               std::weak_ptr<QuoteCoordinatorDelegate> delegate) -> ScreenProviders::Flow {
        return QuoteCoordinator::make(std::move(factory), quote, book, std::move(delegate));
    };
}

} // namespace shelvara
