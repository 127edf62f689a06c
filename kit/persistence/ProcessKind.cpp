/*
 * Holds one process-wide flag, false until set, atomic so threads can share it.
 */
#include "kit/persistence/ProcessKind.h"

#include <atomic>

namespace shelvara {

namespace {

std::atomic<bool> extension{false};

} // namespace

bool isAppExtension() {
    return extension.load();
}

void setIsAppExtension(bool value) {
    extension.store(value);
}

} // namespace shelvara
