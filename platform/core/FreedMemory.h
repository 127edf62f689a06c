#pragma once
// Gives back to the system the memory that large work freed. The C library keeps what a program frees for
// its next allocations, and a heap that many small allocations were spread over keeps its pages even once
// nearly all of it is free again: after work that made and freed hundreds of megabytes (an export or an
// import of a large library) the program would go on holding them for as long as it runs. The work asks
// for it once it has let go of what it made; the allocator keeps its own settings, which the reads between
// such work are fastest with.

namespace platform {

class FreedMemory {
public:
    // Returns the free pages of every heap of the process shortly: half a second after the last request, on
    // a background queue, so that a run of requests costs one pass, and again two seconds later. Cheap to
    // call.
    static void returnSoon();
    // The same at once, on the calling thread (the pass holds each heap for a moment).
    static void returnNow();
};

} // namespace platform
