#pragma once
// Installs the library lists into the shell's screen providers: the Library and Wishlist tabs, the lists
// of a reading status, series or tag opened from the sidebar, and the opening of a book by a link.

namespace shelvara {

struct ScreenProviders;

void installListProviders(ScreenProviders& providers);

} // namespace shelvara
