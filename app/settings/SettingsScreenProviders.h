#pragma once
// Installs the settings flow into the shell's screen providers: opened from the sidebar, the menu and the
// library lists as a sheet, or shown as a tab where the toolbar switches the screens; and the welcome sheet
// of a first start, opened by the library list.

namespace shelvara {

struct ScreenProviders;

void installSettingsProviders(ScreenProviders& providers);

} // namespace shelvara
