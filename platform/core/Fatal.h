#pragma once
// Ends the process when its environment is unusable (no store, no shared container): the message names
// the source that gave up, as "<source>: <message>", on standard error.

#include <QString>

namespace platform {

[[noreturn]] void fatalError(const char* source, const QString& message);
// Ends the process the same way but with exit status 1 instead of an abort, for an environment that is
// outside input (a damaged or foreign store file): the message, then a clean end.
[[noreturn]] void exitWithError(const char* source, const QString& message);

} // namespace platform
