#pragma once
// Names the long work that runs on other threads (an import, a check of the whole library, a text
// recognition) for as long as it runs, so that an end that cannot wait for it any longer can say what it
// cut short. Kept without a lock or an allocation: the names are read by a thread that ends the process
// while the others run on.

#include <cstddef>

namespace platform {

class LongWork {
public:
    // Names the calling thread's work while the scope lives. `name` is a literal (it outlives every thread),
    // said as it is: "the import".
    class Scope {
    public:
        explicit Scope(const char* name);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        int m_slot;
    };

    // What runs now, each name once with how many of it run when more than one ("the import, the text
    // recognition (2)"), into `text` (always ended by a NUL); the length written. 0 when nothing named runs.
    // Any thread.
    static std::size_t describe(char* text, std::size_t size);
};

} // namespace platform
