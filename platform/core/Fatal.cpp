#include "platform/core/Fatal.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void fatalError(const char* source, const QString& message) {
    std::fprintf(stderr, "%s: %s\n", source, message.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

void exitWithError(const char* source, const QString& message) {
    std::fprintf(stderr, "%s: %s\n", source, message.toLocal8Bit().constData());
    // Other threads may still run: no static destructors, only what was written is handed on.
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace platform
