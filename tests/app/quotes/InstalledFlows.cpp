// The flows around the quote editor: the details and the book form that open it, and text recognition.

#include "app/shell/InstalledFlows.h"
#include "app/details/DetailsScreenProviders.h"
#include "app/insert/InsertScreenProviders.h"
#include "app/insert/capture/CaptureScreenProviders.h"
#include "app/quotes/QuoteScreenProviders.h"

using namespace shelvara;

namespace {

[[maybe_unused]] const bool flows = testsupport::installFlows(
    {installDetailsProviders, installInsertProviders, installCaptureProviders, installQuoteProviders});

} // namespace
