#pragma once
// Installs the book form into the screen providers: opened from the lists' add entries for a new book
// and from the details for the book shown there.

namespace shelvara {

struct ScreenProviders;

void installInsertProviders(ScreenProviders& providers);

} // namespace shelvara
