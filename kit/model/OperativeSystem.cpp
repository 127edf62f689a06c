/*
 * Answers the platform question with a constant; nothing is detected at run time.
 */
#include "kit/model/OperativeSystem.h"

namespace shelvara {

OperativeSystem currentOperativeSystem() {
    return OperativeSystem::macOS;
}

} // namespace shelvara
