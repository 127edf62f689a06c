#pragma once
// Installs the Quotes tab and the quote editor (opened from the details and the book form) into the shell's
// screen providers.

namespace shelvara {

struct ScreenProviders;

void installQuoteProviders(ScreenProviders& providers);

} // namespace shelvara
