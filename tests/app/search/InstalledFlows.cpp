// The search, sort and filter flows, and the library list that opens them.

#include "app/shell/InstalledFlows.h"
#include "app/lists/ListScreenProviders.h"
#include "app/search/SearchScreenProviders.h"

using namespace shelvara;

namespace {

[[maybe_unused]] const bool flows = testsupport::installFlows({installListProviders, installSearchProviders});

} // namespace
