#pragma once
// Registers the compiled-in resources (strings, icons, colours). They live in a static library, whose
// automatic registration a linker may drop, so every reader calls this first; later calls do nothing.

namespace platform {

void ensureResources();

} // namespace platform
