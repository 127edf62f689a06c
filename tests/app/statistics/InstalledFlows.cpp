// The book lists the statistics open.

#include "app/shell/InstalledFlows.h"
#include "app/lists/ListScreenProviders.h"
#include "app/statistics/StatisticsScreenProviders.h"

using namespace shelvara;

namespace {

[[maybe_unused]] const bool flows =
    testsupport::installFlows({installListProviders, installStatisticsProviders});

} // namespace
