#pragma once
// Installs the details of a book into the screen providers: opened from the lists, the search, the
// lending flow and the barcode scanner.

namespace shelvara {

struct ScreenProviders;

void installDetailsProviders(ScreenProviders& providers);

} // namespace shelvara
