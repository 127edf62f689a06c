/*
 * Wraps the mmap, munmap and mremap calls in SQLite's table so that a fixed table of slots mirrors
 * the file mappings in place. The wrappers edit that table under a mutex, while the SIGBUS handler
 * reads it through atomics alone to decide whether a fault belongs to a recorded mapping. If it
 * does, the handler swaps in a zero page and counts it against the file's device and inode, which
 * callers query later. Installation has to come before SQLite maps anything, since earlier
 * mappings have no slot.
 */
#include "platform/store/MappedFileGuard.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using MapCall = void* (*)(void*, size_t, int, int, int, off_t);
using UnmapCall = int (*)(void*, size_t);
using RemapCall = void* (*)(void*, size_t, size_t, int, ...);

MapCall systemMap = nullptr;
UnmapCall systemUnmap = nullptr;
RemapCall systemRemap = nullptr;

// The file mappings SQLite has in place. Read by the signal handler without a lock, so a slot is emptied
// (its length set to 0) before it is written and given its length last.
struct MappingSlot {
    std::atomic<std::uintptr_t> start{0};
    std::atomic<size_t> length{0};
    std::atomic<int> protection{0};
    std::atomic<quint64> device{0};
    std::atomic<quint64> inode{0};
};
struct Mapping {
    int protection = 0;
    FileIdentity file;
};
// A connection maps its file once and the index beside it in a few regions; far fewer than this are in place
// at any time. A mapping that finds no slot is not guarded.
constexpr int mappingSlotCount = 256;
MappingSlot mappingSlots[mappingSlotCount];
// Serializes the writers of the slots. The signal handler must not take it: the thread it
// interrupted could be the holder, and would then wait on itself.
std::mutex editing;

std::atomic<int> replaced{0};
// The files found cut short, noted by the signal handler: a few at most in a process's life.
struct CutShortFile {
    std::atomic<quint64> device{0};
    std::atomic<quint64> inode{0};
    std::atomic<bool> noted{false};
    std::atomic<int> pages{0};
};
constexpr int cutShortCount = 64;
CutShortFile cutShortFiles[cutShortCount];
// Entries handed out so far. It can climb past cutShortCount once the table is full, so readers
// clamp it before using it as a bound.
std::atomic<int> cutShortUsed{0};
std::uintptr_t pageSize = 4096;
struct sigaction previousHandler;

// Callers hold the editing mutex, otherwise two of them could pick the same free slot. A zero
// length is refused because it is the mark of an empty slot.
void put(std::uintptr_t start, size_t length, const Mapping& mapping) {
    if (length == 0)
        return;
    for (MappingSlot& slot : mappingSlots) {
        if (slot.length.load() != 0)
            continue;
        slot.start.store(start);
        slot.protection.store(mapping.protection);
        slot.device.store(mapping.file.device);
        slot.inode.store(mapping.file.inode);
        slot.length.store(length);
        return;
    }
}

Mapping mappingOf(const MappingSlot& slot) {
    return Mapping{slot.protection.load(), FileIdentity{slot.device.load(), slot.inode.load()}};
}

// Takes [start, start + length) out of every mapping it overlaps; what is left of each on either side stays.
void take(std::uintptr_t start, size_t length) {
    const std::uintptr_t end = start + length;
    for (MappingSlot& slot : mappingSlots) {
        const size_t slotLength = slot.length.load();
        if (slotLength == 0)
            continue;
        const std::uintptr_t slotStart = slot.start.load();
        const std::uintptr_t slotEnd = slotStart + slotLength;
        if (slotEnd <= start || end <= slotStart)
            continue;
        const Mapping mapping = mappingOf(slot);
        // Emptying the slot first lets put reuse it for a remaining piece. Taking 0x1000 bytes at
        // 0x11000 out of 0x10000-0x14000 leaves 0x10000-0x11000 and 0x12000-0x14000. A piece may
        // land in a slot the loop has yet to reach, but it no longer overlaps the range and is
        // passed over.
        slot.length.store(0);
        if (slotStart < start)
            put(slotStart, start - slotStart, mapping);
        if (end < slotEnd)
            put(end, slotEnd - end, mapping);
    }
}

bool find(std::uintptr_t address, Mapping* mapping) {
    for (const MappingSlot& slot : mappingSlots) {
        const size_t length = slot.length.load();
        if (length == 0)
            continue;
        const std::uintptr_t start = slot.start.load();
        // Subtracting after the first test avoids computing an end that could overflow. With start
        // 0x10000 and length 0x2000, 0x11fff matches and 0x12000 does not.
        if (address >= start && address - start < length) {
            *mapping = mappingOf(slot);
            return true;
        }
    }
    return false;
}

CutShortFile* cutShortEntry(const FileIdentity& file) {
    const int used = std::min(cutShortUsed.load(), cutShortCount);
    for (int index = 0; index < used; ++index)
        if (cutShortFiles[index].noted.load() && cutShortFiles[index].device.load() == file.device &&
            cutShortFiles[index].inode.load() == file.inode)
            return &cutShortFiles[index];
    return nullptr;
}

void noteFileCutShort(const FileIdentity& file) {
    CutShortFile* entry = cutShortEntry(file);
    if (!entry) {
        // The atomic increment gives each caller an index of its own without a lock, as the signal
        // handler needs. Once the table is full, further files go uncounted.
        const int index = cutShortUsed.fetch_add(1);
        if (index >= cutShortCount)
            return;
        entry = &cutShortFiles[index];
        entry->device.store(file.device);
        entry->inode.store(file.inode);
        // Set last, so that a concurrent lookup does not match an entry whose identity is half
        // written.
        entry->noted.store(true);
    }
    entry->pages.fetch_add(1);
}

void onBusError(int signal, siginfo_t* info, void* context) {
    Mapping mapping;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    if (info->si_code == BUS_ADRERR && find(address, &mapping)) {
        // Rounds down to the page boundary, as MAP_FIXED requires: with 4096-byte pages, 0x7123
        // becomes 0x7000.
        void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
        if (mmap(page, pageSize, mapping.protection, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) !=
            MAP_FAILED) {
            noteFileCutShort(mapping.file);
            replaced.fetch_add(1);
            // Returning runs the faulting instruction again, and this time it reads zeros. The new
            // page is private and anonymous, so nothing reaches the file through it.
            return;
        }
    }
    // The flag tells which of the two handler members is the valid one; they may share storage.
    if (previousHandler.sa_flags & SA_SIGINFO) {
        if (previousHandler.sa_sigaction) {
            previousHandler.sa_sigaction(signal, info, context);
            return;
        }
    } else if (previousHandler.sa_handler != SIG_DFL && previousHandler.sa_handler != SIG_IGN) {
        previousHandler.sa_handler(signal);
        return;
    }
    // As it would have been without the guard: the access faults again and ends the process.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGBUS, &fallback, nullptr);
}

} // namespace

void* MappedFileGuard::watchedMap(void* address, size_t length, int protection, int flags, int descriptor,
                                  off_t offset) {
    void* mapped = systemMap(address, length, protection, flags, descriptor, offset);
    struct stat info {};
    // Identity comes from the open descriptor rather than a path, so it still names the mapped
    // file if the path is later given to another one.
    if (mapped != MAP_FAILED && descriptor >= 0 && ::fstat(descriptor, &info) == 0) {
        std::lock_guard lock(editing);
        // Clears older records over the same addresses, so that a lookup there cannot report a
        // previous file.
        take(reinterpret_cast<std::uintptr_t>(mapped), length);
        put(reinterpret_cast<std::uintptr_t>(mapped), length,
            Mapping{protection, FileIdentity{quint64(info.st_dev), quint64(info.st_ino)}});
    }
    return mapped;
}

int MappedFileGuard::watchedUnmap(void* address, size_t length) {
    {
        std::lock_guard lock(editing);
        // The record goes before the memory does. Once unmapped, the range may be given to another
        // thread, and a later take would erase that thread's new record.
        take(reinterpret_cast<std::uintptr_t>(address), length);
    }
    return systemUnmap(address, length);
}

void* MappedFileGuard::watchedRemap(void* address, size_t length, size_t newLength, int flags, ...) {
    void* wanted = nullptr;
    // The fifth argument is passed only with MREMAP_FIXED; reading it otherwise is undefined.
    if (flags & MREMAP_FIXED) {
        va_list rest;
        va_start(rest, flags);
        wanted = va_arg(rest, void*);
        va_end(rest);
    }
    // Held across the system call: another thread may be given the vacated range at once, and its
    // record must wait until the old one is taken out.
    std::lock_guard lock(editing);
    Mapping mapping;
    const bool known = find(reinterpret_cast<std::uintptr_t>(address), &mapping);
    void* moved = (flags & MREMAP_FIXED) ? systemRemap(address, length, newLength, flags, wanted)
                                         : systemRemap(address, length, newLength, flags);
    if (moved != MAP_FAILED) {
        // The old range goes first because a mapping resized in place overlaps its new one. If the
        // call fails, the records stay as they were.
        take(reinterpret_cast<std::uintptr_t>(address), length);
        if (known)
            put(reinterpret_cast<std::uintptr_t>(moved), newLength, mapping);
    }
    return moved;
}

void MappedFileGuard::install() {
    // The static initializer runs once, even with concurrent callers; later calls reuse its
    // result.
    static const bool installed = [] {
        sqlite3_vfs* files = sqlite3_vfs_find(nullptr);
        // The version is tested first because the system-call members exist only from version 3 of
        // the structure.
        if (!files || files->iVersion < 3 || !files->xGetSystemCall || !files->xSetSystemCall)
            return false;
        systemMap = reinterpret_cast<MapCall>(files->xGetSystemCall(files, "mmap"));
        systemUnmap = reinterpret_cast<UnmapCall>(files->xGetSystemCall(files, "munmap"));
        systemRemap = reinterpret_cast<RemapCall>(files->xGetSystemCall(files, "mremap"));
        // A missing mremap is accepted, since not every platform has it.
        if (!systemMap || !systemUnmap)
            return false;
        pageSize = std::uintptr_t(sysconf(_SC_PAGESIZE));
        struct sigaction handler = {};
        handler.sa_sigaction = &onBusError;
        handler.sa_flags = SA_SIGINFO;
        sigemptyset(&handler.sa_mask);
        // The handler is in place before the first watched mapping can be made, and the same call
        // saves the one to pass other faults to.
        if (sigaction(SIGBUS, &handler, &previousHandler) != 0)
            return false;
        // The three are replaced together: a mapping moved or removed by a call that is not watched would
        // keep its old place here.
        return files->xSetSystemCall(files, "mmap", reinterpret_cast<sqlite3_syscall_ptr>(&watchedMap)) ==
                   SQLITE_OK &&
               files->xSetSystemCall(files, "munmap", reinterpret_cast<sqlite3_syscall_ptr>(&watchedUnmap)) ==
                   SQLITE_OK &&
               (!systemRemap ||
                files->xSetSystemCall(files, "mremap",
                                      reinterpret_cast<sqlite3_syscall_ptr>(&watchedRemap)) == SQLITE_OK);
    }();
    if (!installed) {
        static std::once_flag said;
        std::call_once(said, [] {
            std::fprintf(stderr,
                         "shelvara: SQLite's mappings of the library cannot be watched: a library cut "
                         "short by another program while this one reads it may end this program\n");
        });
    }
}

void MappedFileGuard::noteCutShort(const FileIdentity& file) {
    noteFileCutShort(file);
}

int MappedFileGuard::pagesFoundPastEnd(const FileIdentity& file) {
    // A file with no entry yields 0, the same as one never found short.
    const CutShortFile* entry = cutShortEntry(file);
    return entry ? entry->pages.load() : 0;
}

int MappedFileGuard::replacedPages() {
    return replaced.load();
}

} // namespace platform
