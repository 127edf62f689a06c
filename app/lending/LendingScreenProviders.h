#pragma once
// Installs the flows of this area into the screen providers: the contact picker of a loan (from the
// details) and the lending flow (from the settings).

namespace shelvara {

struct ScreenProviders;

void installLendingProviders(ScreenProviders& providers);

} // namespace shelvara
