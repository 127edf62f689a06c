// The flows the book form and the scanner open, and the lists and details that open them.

#include "app/shell/InstalledFlows.h"
#include "app/details/DetailsScreenProviders.h"
#include "app/insert/InsertScreenProviders.h"
#include "app/insert/capture/CaptureScreenProviders.h"
#include "app/lists/ListScreenProviders.h"
#include "app/quotes/QuoteScreenProviders.h"
#include "app/taxonomy/TaxonomyScreenProviders.h"

using namespace shelvara;

namespace {

[[maybe_unused]] const bool flows =
    testsupport::installFlows({installDetailsProviders, installInsertProviders, installCaptureProviders,
                               installListProviders, installQuoteProviders, installTaxonomyProviders});

} // namespace
