#pragma once
// Installs the Statistics tab into the shell's screen providers.

namespace shelvara {

struct ScreenProviders;

void installStatisticsProviders(ScreenProviders& providers);

} // namespace shelvara
