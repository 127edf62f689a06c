#pragma once
// What the program lets go of once its event loop has returned, in order, while the application object
// still lives: the library's background work ends, the work still queued for the main thread runs, the
// window goes with every flow and screen (and the repositories they hold), and last the library itself,
// whose connections all close. The last of them copies the log into the library file as it closes, so that
// the file alone holds everything once the last program using it has ended. Nothing is left for the
// application object's destructor, which would destroy it under the toolkit's lock of posted events.

#include <memory>

namespace shelvara {

class DataPersistorService;
class IdleStoreCheck;
class SceneDelegate;

class ProgramTeardown {
public:
    struct Held {
        std::unique_ptr<IdleStoreCheck> damageCheck;
        std::unique_ptr<SceneDelegate> scene;
        std::shared_ptr<DataPersistorService> store;
    };

    // On the main thread, after the event loop. An import under way is stored first (up to the batch under
    // way when the process was asked to end).
    static void letGo(Held held);
};

} // namespace shelvara
