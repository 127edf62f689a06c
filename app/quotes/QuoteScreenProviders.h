#pragma once
// Installs the Quotes tab into the shell's screen providers.

namespace shelvara {

struct ScreenProviders;

void installQuoteProviders(ScreenProviders& providers);

} // namespace shelvara
