#pragma once
// Ends the program, as a quit from its menu would, when the process is asked to end (SIGTERM, as a session
// that logs out sends, SIGINT, SIGHUP): what the program holds is let go as at any ordinary end, instead of
// the process being cut off where it stands. Signals that come within a moment of the first belong to the
// same request (a session's stop sends SIGTERM and SIGHUP together, a closing terminal may send SIGHUP
// twice) and are heard with it; a signal after that takes its default course, so that a later request ends
// the process at once (what the store has committed stays whole; a write under way is rolled back by the
// store when it is next opened).

#include <chrono>
#include <functional>

class QCoreApplication;
class QString;

namespace platform {

class TerminationSignals {
public:
    // How long after the first signal another one still belongs to the same request.
    static constexpr std::chrono::milliseconds oneRequest{1000};

    // Once, first thing in the process (before the application object is made, which takes a while): from
    // now on a request is heard, received() answers true, and the process is no longer ended where it stands.
    // What the program does then is for its start to see (received()) until quitOnTermination gives the
    // request its end; a request that came before that is heard by it at once. A signal that the process was
    // started with ignored (SIGHUP under `nohup`) stays ignored. The requests are let through (a launcher may
    // hold them back until the program listens), even when they cannot be heard (no pipe to be had): one held
    // back is heard now, or takes its default course.
    static void hear();
    // For the life of the application object; once. `end` runs on the application's thread, in whichever
    // event loop runs when the first request arrives (an alert's own one too), also for a request heard
    // before; it ends the program. Without one, the application's event loops are left as by
    // QCoreApplication::exit(0). Hears the signals from now on, unless hear() came first.
    static void quitOnTermination(QCoreApplication& application, std::function<void()> end = {});
    // Once, after quitOnTermination: from the first request on, the process ends within `bound` whatever
    // holds it up, its main thread too (before its event loop runs as much as in its end). The bound is
    // kept on a thread of its own, armed by the signal itself; `overrun` runs there when the bound has
    // passed and ends the process (it is ended with status 0 should `overrun` come back).
    static void endWithin(std::chrono::milliseconds bound, void (*overrun)());
    // The program's own request to end (its menu's Quit, its window closed), heard as the first signal is:
    // `end` runs, the bound is kept, received() answers true from now on, and signals that follow within
    // oneRequest belong to it. Any thread; a later call changes nothing.
    static void request();
    // Whether the process was asked to end; any thread may ask, and long work stops at a point where what
    // it did is whole.
    static bool received();
    // Says on standard error, as one line after the program's name, what the end stopped before it was done
    // (a change not saved, rows not imported, an export not written). Any thread.
    static void tellStopped(const QString& what);
};

} // namespace platform
