// The settings' managers and lending flow, and the library list that opens the settings and the welcome
// sheet.

#include "app/shell/InstalledFlows.h"
#include "app/lending/LendingScreenProviders.h"
#include "app/lists/ListScreenProviders.h"
#include "app/settings/SettingsScreenProviders.h"
#include "app/taxonomy/TaxonomyScreenProviders.h"

using namespace shelvara;

namespace {

[[maybe_unused]] const bool flows = testsupport::installFlows(
    {installLendingProviders, installListProviders, installSettingsProviders, installTaxonomyProviders});

} // namespace
