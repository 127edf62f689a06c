// The flows the lists open: the details of a book, and their sort, filter and picker sheets.

#include "app/shell/InstalledFlows.h"
#include "app/details/DetailsScreenProviders.h"
#include "app/lists/ListScreenProviders.h"
#include "app/search/SearchScreenProviders.h"
#include "app/taxonomy/TaxonomyScreenProviders.h"

using namespace shelvara;

namespace {

[[maybe_unused]] const bool flows = testsupport::installFlows(
    {installDetailsProviders, installListProviders, installSearchProviders, installTaxonomyProviders});

} // namespace
