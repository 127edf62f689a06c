#pragma once
// The program's end when the process is asked to end (TerminationSignals): whatever is on screen, alerts
// and dialogs are turned down (their own event loops end, before the main loop has started too), the
// windows are closed as the menu's Quit closes them (sheets are asked to go as their close button asks),
// and the event loops are left. Work that runs on stops at a point where what it stored is whole, and the
// end as a whole has a bound, kept from the request on (in the start too): past it the process ends without
// waiting more, saying so on standard error.

#include <chrono>

namespace shelvara {

class ProgramEnd {
public:
    // From the request to the process's end at most (longer in a build with the address sanitizer, which
    // makes everything several times slower).
#ifdef __SANITIZE_ADDRESS__
    static constexpr std::chrono::seconds bound{60};
#else
    static constexpr std::chrono::seconds bound{10};
#endif
    // How long sheets may take to go before their windows are taken down all the same (an alert whose only
    // button does more than close it stays when asked to close).
    static constexpr std::chrono::milliseconds sheetGrace{1000};
    // How long the end waits besides for the copy of a library whose file was lost (it grows with the
    // library), and for the record of damage found (a small file).
    static constexpr std::chrono::seconds keepPatience{120};
    static constexpr std::chrono::seconds recordPatience{10};

    // Waits, within those bounds, until what the program saved has a name and the damage it found is
    // recorded; says on standard error what is not. Before the program ends, however it ends. Any thread.
    static void settleTheLibrary();

    // Starts the end; on the application's thread, in whichever event loop runs, once the process was asked
    // to end (TerminationSignals: a signal, or the program's own request from its menu's Quit, its Quit key
    // or its window's close button), which also keeps the bound and stops the work under way.
    static void begin();
    // Ends the process once the bound has passed since the request (TerminationSignals::endWithin runs it,
    // on a thread of its own): says on standard error that the end did not come in time, naming the
    // library's work only when store work was still under way, as cutShort does.
    [[noreturn]] static void endAtTheBound();
    // The last resort, for an end that cannot wait any longer for work on other threads (the ordered end's
    // patience, or its bound, has passed): says on standard error `why` and what still ran (the long work
    // named by platform::LongWork), lets the program's writer marks go when none of its writes is under way
    // (and from then on none begins), and ends the process at once with `status`, without the destructors of
    // statics, which that work may still use. A write under way keeps its mark, so that the next start
    // checks the file. Any thread.
    [[noreturn]] static void cutShort(const char* why, int status);
};

} // namespace shelvara
