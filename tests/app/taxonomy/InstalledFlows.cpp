// The pickers and managers, and the details, lists and settings that open them.

#include "app/shell/InstalledFlows.h"
#include "app/details/DetailsScreenProviders.h"
#include "app/lists/ListScreenProviders.h"
#include "app/settings/SettingsScreenProviders.h"
#include "app/taxonomy/TaxonomyScreenProviders.h"

using namespace shelvara;

namespace {

[[maybe_unused]] const bool flows = testsupport::installFlows(
    {installDetailsProviders, installListProviders, installSettingsProviders, installTaxonomyProviders});

} // namespace
