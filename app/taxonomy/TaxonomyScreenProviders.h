#pragma once
// Installs the flows of this area into the screen providers: the pickers of a book's tags, series,
// authors and categories, and the managers the settings show.

namespace shelvara {

struct ScreenProviders;

void installTaxonomyProviders(ScreenProviders& providers);

} // namespace shelvara
