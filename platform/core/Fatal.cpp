#include "platform/core/Fatal.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void fatalError(const char* source, const QString& message) {
    std::fprintf(stderr, "%s: %s\n", source, message.toLocal8Bit().constData());
    std::fflush(stderr);
    std::abort();
}

} // namespace platform
