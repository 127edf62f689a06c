#pragma once
// Installs the flows of this area into the screen providers: the online search and the sort and filter
// flows of the lists.

namespace shelvara {

struct ScreenProviders;

void installSearchProviders(ScreenProviders& providers);

} // namespace shelvara
