#include "app/shell/startup/ProgramTeardown.h"

#include "app/shell/startup/AppRepositoryFactory.h"
#include "app/shell/startup/IdleStoreCheck.h"
#include "app/shell/startup/SceneDelegate.h"
#include "kit/persistence/BookIndexFill.h"
#include "kit/persistence/DataPersistorService.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/store/PersistentStoreCoordinator.h"

#include <QFileInfo>
#include <QTextStream>

namespace shelvara {

namespace {

using Clock = std::chrono::steady_clock;

// The log that stays beside the file is part of the library until a later program copies it in.
void tellLogKept(const QString& storePath) {
    const QFileInfo file(storePath);
    QTextStream(stderr) << QStringLiteral(
                               "shelvara: another program kept using the library, so its latest "
                               "edits are still in %1-wal beside %1: keep the two files together\n")
                               .arg(file.fileName());
}

} // namespace

bool ProgramTeardown::letGo(Held held) {
    // Nothing started in the background keeps the library busy any more: the whole-file check stops (and lets
    // the file go), the imports stop at their next batch, the cover pass stops, and the index fill ends
    // after its batch. None of them waits for another program's write any more.
    held.damageCheck.reset();
    if (held.scene)
        if (const auto factory =
                std::dynamic_pointer_cast<AppRepositoryFactory>(held.scene->repositoryFactory()))
            factory->shutDown();
    if (held.store)
        if (const auto fill = held.store->bookIndexFill())
            fill->stop();
    // What the screens asked of the main queue before the loop ended (a sheet's dismissal, the teardown of a
    // flow that ended with it), and the answers of the work that stopped, run while the screens still stand.
    // Each wait for answers has its patience of its own, counted from its start: the stops above return
    // once their work has ended, however long that took (a large import's pending covers let go), and what
    // the window's end starts below is short work that answers at once, not work that failed to stop.
    platform::DispatchQueue::runMainUntilIdle(Clock::now() + workPatience);
    // The window goes, and with it the root controllers, every flow and screen, and the factory they hold.
    held.scene.reset();
    bool idle = platform::DispatchQueue::runMainUntilIdle(Clock::now() + workPatience);
    if (!held.store)
        return idle;
    // The library goes last, here on the main thread: what the program wrote is copied into its file, even
    // while another program still reads it, then the notifications stop and each connection closes.
    {
        const auto& coordinator = *held.store->persistentContainer()->persistentStoreCoordinator();
        if (coordinator.copyLogIntoFile(readerPatience) ==
            platform::PersistentStoreCoordinator::LogCopy::partly)
            tellLogKept(coordinator.storeDescription().url);
    }
    const std::weak_ptr<DataPersistorService> library = held.store;
    held.store.reset();
    // Work that still runs may hold the library: it lets it go once it has answered.
    if (!library.expired())
        idle = platform::DispatchQueue::runMainUntilIdle(Clock::now() + workPatience / 2);
    return idle && library.expired();
}

} // namespace shelvara
