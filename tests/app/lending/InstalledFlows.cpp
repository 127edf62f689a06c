// The details the lending flow opens, without the camera and pictures the book form would bring.

#include "app/shell/InstalledFlows.h"
#include "app/details/DetailsScreenProviders.h"
#include "app/lending/LendingScreenProviders.h"

using namespace shelvara;

namespace {

[[maybe_unused]] const bool flows =
    testsupport::installFlows({installDetailsProviders, installLendingProviders});

} // namespace
