/*
 * Registers the resources once, even when several threads call together.
 */
#include "platform/core/Resources.h"

#include <QtCore/qglobal.h>
#include <mutex>

// Stands outside the namespace because Q_INIT_RESOURCE does not work inside one.
static void initShelvaraResources() { Q_INIT_RESOURCE(shelvara_resources); }

namespace platform {

void ensureResources() {
    static std::once_flag once;
    std::call_once(once, initShelvaraResources);
}

} // namespace platform
