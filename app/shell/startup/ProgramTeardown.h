#pragma once
// What the program lets go of once its event loop has returned, in order, while the application object
// still lives: the library's background work is stopped (it stops at once, as the request to end came
// before), the answers it queued for the main thread run, the window goes with every flow and screen (and
// the repositories they hold), and last the library itself, whose log is copied into its file and whose
// connections all close. Work that cannot finish soon is not waited for: the end keeps to a short time
// whatever runs.

#include <chrono>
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

    // How long each of the end's waits for work on other threads to answer, once it was asked to stop.
    static constexpr std::chrono::milliseconds workPatience{1000};
    // How long the end waits for other programs' readers that hold part of the library's log back.
    static constexpr std::chrono::milliseconds readerPatience{2000};

    // On the main thread, after the event loop. True when everything was let go; false when work on another
    // thread still runs (and may hold the library): then the process must end without running the
    // destructors of statics under that work.
    static bool letGo(Held held);
};

} // namespace shelvara
