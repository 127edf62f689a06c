// The flows the details open over themselves, and the lists and search that open the details.

#include "app/shell/InstalledFlows.h"
#include "app/details/DetailsScreenProviders.h"
#include "app/insert/InsertScreenProviders.h"
#include "app/lending/LendingScreenProviders.h"
#include "app/lists/ListScreenProviders.h"
#include "app/quotes/QuoteScreenProviders.h"
#include "app/search/SearchScreenProviders.h"
#include "app/taxonomy/TaxonomyScreenProviders.h"

using namespace shelvara;

namespace {

[[maybe_unused]] const bool flows = testsupport::installFlows(
    {installDetailsProviders, installInsertProviders, installLendingProviders, installListProviders,
     installQuoteProviders, installSearchProviders, installTaxonomyProviders});

} // namespace
