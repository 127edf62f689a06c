#pragma once
// Keeps a process alive when a file SQLite has mapped into it is cut short by another program (a backup
// copied over the library in place truncates it before writing it again). Reading a mapped page past the
// file's new end raises SIGBUS, which would end the process with its log still beside the file. The guard
// follows the mappings SQLite makes (through its system-call table) and, for a fault in one of them, puts a
// page of zeros in place of the missing one and notes the file as cut short: the read goes on, finds a page
// that makes no sense, and the store, looking at its file, learns that another program rewrote it (SQLite
// never reads past an end it set itself). A fault anywhere else is left to whoever handled SIGBUS before.

#include "platform/core/FileIdentity.h"

#include <cstddef>
#include <sys/types.h>

namespace platform {

class MappedFileGuard {
public:
    // Puts the guard in SQLite's system-call table and takes SIGBUS: before the process's first connection,
    // once.
    static void install();
    // How many times this file was found cut short so far: a page SQLite mapped in this process read past the
    // file's end, or a checkpoint's write found it shorter than it was (noteCutShort).
    static int pagesFoundPastEnd(const FileIdentity& file);
    static void noteCutShort(const FileIdentity& file);
    // How many pages were replaced so far (for the tests).
    static int replacedPages();

private:
    static void* watchedMap(void* address, size_t length, int protection, int flags, int descriptor,
                            off_t offset);
    static int watchedUnmap(void* address, size_t length);
    static void* watchedRemap(void* address, size_t length, size_t newLength, int flags, ...);
};

} // namespace platform
