#include "app/shell/startup/ProgramTeardown.h"

#include "app/shell/startup/AppRepositoryFactory.h"
#include "app/shell/startup/IdleStoreCheck.h"
#include "app/shell/startup/SceneDelegate.h"
#include "kit/persistence/BookIndexFill.h"
#include "kit/persistence/DataPersistorService.h"
#include "platform/dispatch/DispatchQueue.h"

namespace shelvara {

void ProgramTeardown::letGo(Held held) {
    // Nothing started in the background keeps the library busy any more: the whole-file check stops (and lets
    // the file go), imports are stored, the cover pass stops, and the index fill ends after its batch.
    held.damageCheck.reset();
    if (held.scene)
        if (const auto factory =
                std::dynamic_pointer_cast<AppRepositoryFactory>(held.scene->repositoryFactory()))
            factory->shutDown();
    if (held.store)
        if (const auto fill = held.store->bookIndexFill())
            fill->stop();
    // What the screens asked of the main queue before the loop ended (a sheet's dismissal, the teardown of a
    // flow that ended with it) runs while they still stand.
    platform::DispatchQueue::runMainUntilIdle();
    // The window goes, and with it the root controllers, every flow and screen, and the factory they hold.
    held.scene.reset();
    platform::DispatchQueue::runMainUntilIdle();
    // The library goes last, here on the main thread: what the program wrote is copied into its file, even
    // while another program still reads it, then the notifications stop and each connection closes.
    if (held.store)
        held.store->persistentContainer()->persistentStoreCoordinator()->copyLogIntoFile();
    held.store.reset();
}

} // namespace shelvara
