/*
 * Builds one ScreenProviders for the app tests by passing a single object through the install
 * function of each screen area in turn.
 */
#include "ProgramProviders.h"

#include "app/details/DetailsScreenProviders.h"
#include "app/insert/InsertScreenProviders.h"
#include "app/insert/capture/CaptureScreenProviders.h"
#include "app/lending/LendingScreenProviders.h"
#include "app/lists/ListScreenProviders.h"
#include "app/quotes/QuoteScreenProviders.h"
#include "app/search/SearchScreenProviders.h"
#include "app/settings/SettingsScreenProviders.h"
#include "app/statistics/StatisticsScreenProviders.h"
#include "app/taxonomy/TaxonomyScreenProviders.h"

namespace apptest {

using namespace shelvara;

// Each call fills a new local object and returns it by value, so callers share no ScreenProviders.
ScreenProviders programProviders() {
    ScreenProviders providers;
    // The areas are listed by hand: one without a call here is left out of the result.
    installDetailsProviders(providers);
    installInsertProviders(providers);
    installCaptureProviders(providers);
    installLendingProviders(providers);
    installListProviders(providers);
    installQuoteProviders(providers);
    installSearchProviders(providers);
    installSettingsProviders(providers);
    installStatisticsProviders(providers);
    installTaxonomyProviders(providers);
    return providers;
}

} // namespace apptest
