/*
 * Sends one save notification through the shared notification center each time post is called.
 */
#include "intents/IntentSaveAnnouncement.h"

#include "kit/persistence/DarwinNotificationCenter.h"

namespace shelvara {

void IntentSaveAnnouncement::post() {
    DarwinNotificationCenter::shared().postNotification(
        DarwinNotification::Name::didSaveManagedObjectContextLocally());
}

} // namespace shelvara
