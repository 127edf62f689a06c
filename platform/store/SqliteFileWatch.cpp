/*
 * Puts wrappers around five of the system calls SQLite's Unix file layer makes (fstat, open,
 * unlink, pwrite64, ftruncate) and lets them note or refuse what SQLite does to files. Installing
 * saves the former call pointers first, and the wrappers pass on through them. Two kinds of state
 * steer the wrappers: per-thread pointers to the innermost Capture and CheckpointFloor, and
 * process-wide tables of expected names and refused files. Files are compared by device and inode
 * taken from the open descriptor where there is one, since a name can come to stand for another
 * file. With nothing expected, refused or under checkpoint, the open and write wrappers add little
 * more than an atomic load.
 */
#include "platform/store/SqliteFileWatch.h"

#include "platform/store/MappedFileGuard.h"

#include <QHash>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using OpenCall = int (*)(const char*, int, int);
using StatusCall = int (*)(int, struct stat*);
using UnlinkCall = int (*)(const char*);
using WriteCall = ssize_t (*)(int, const void*, size_t, off_t);
using TruncateCall = int (*)(int, off_t);

// Null until install() fills them, and the wrappers call them unchecked, so they must be set
// before a wrapper enters the table. The checks in this code call systemStatus rather than
// watchedStatus, so their own looks never fill a Capture.
OpenCall systemOpen = nullptr;
StatusCall systemStatus = nullptr;
UnlinkCall systemUnlink = nullptr;
WriteCall systemWrite = nullptr;
TruncateCall systemTruncate = nullptr;

// The files no write may reach any more: a few at most in a process's life.
struct RefusedFile {
    // Atomic because mayChange() reads the slots without a lock. A slot counts only when its index
    // is below refusedFilesUsed, so zero is no marker for a free one.
    std::atomic<quint64> device{0};
    std::atomic<quint64> inode{0};
};
constexpr int refusedFileCount = 16;
RefusedFile refusedFiles[refusedFileCount];
std::atomic<int> refusedFilesUsed{0};

// Each points to the innermost live object on its thread, which keeps the one before it and puts
// it back when destroyed. Such objects must therefore end in reverse order, on the thread that
// made them.
thread_local SqliteFileWatch::Capture* capturing = nullptr;
thread_local SqliteFileWatch::CheckpointFloor* checkpointing = nullptr;

struct Expected {
    FileIdentity identity;
    // Calls of expect() not yet matched by forget(); the entry goes when it reaches 0.
    int count = 0;
    // SQLite removed the file itself, as the last connection anywhere to use the log let it go: a connection
    // opened now starts a log of its own there, and none holds the old one.
    bool removed = false;
};

struct ExpectedNames {
    std::shared_mutex mutex;
    QHash<QByteArray, Expected> byName;
};

ExpectedNames& expectedNames() {
    // Never deleted, so a file SQLite opens or removes while the process's static objects are
    // being destroyed still finds the map.
    static ExpectedNames* shared = new ExpectedNames(); // lives for the process
    return *shared;
}

// Read on every open without the lock: most opens name nothing expected.
std::atomic<int> expectedCount{0};
std::atomic<int> refusedOpens{0};

FileIdentity identityOf(const struct stat& info) {
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino)};
}

} // namespace

int SqliteFileWatch::watchedStatus(int descriptor, struct stat* info) {
    const int result = systemStatus(descriptor, info);
    // Only the first regular file is kept: once m_opened is set, later looks, such as those at a
    // log, leave it alone.
    if (result == 0 && capturing && !capturing->m_opened && S_ISREG(info->st_mode))
        capturing->m_opened = Capture::Opened{identityOf(*info), qint64(info->st_nlink)};
    return result;
}

// Opens first and checks the descriptor afterwards: a check of the name beforehand could pass just
// before another file took its place.
int SqliteFileWatch::watchedOpen(const char* name, int flags, int mode) {
    const int descriptor = systemOpen(name, flags, mode);
    if (descriptor < 0 || expectedCount.load(std::memory_order_acquire) == 0)
        return descriptor;
    std::optional<FileIdentity> wanted;
    {
        // The identity is copied out so that the system calls below run without the lock.
        std::shared_lock lock(expectedNames().mutex);
        const auto found = expectedNames().byName.constFind(QByteArray(name));
        if (found != expectedNames().byName.constEnd() && !found->removed)
            wanted = found->identity;
    }
    struct stat info {};
    if (!wanted || (systemStatus(descriptor, &info) == 0 && identityOf(info) == *wanted))
        return descriptor;
    // Another file than the store's own stands at the name (or it cannot be looked at): SQLite must not
    // take it for the store's log or index. Nothing of it was read; this process holds no lock on it.
    ::close(descriptor);
    // errno is set after the close, which may change it, because the caller reads it for the
    // reason of the failure.
    ++refusedOpens;
    errno = ESTALE;
    return -1;
}

int SqliteFileWatch::watchedUnlink(const char* name) {
    struct stat info {};
    // The identity must be read before the unlink, as the name leads nowhere afterwards. lstat
    // looks at a symbolic link itself, which is also what unlink removes.
    const bool seen = expectedCount.load(std::memory_order_acquire) > 0 && ::lstat(name, &info) == 0;
    const int result = systemUnlink(name);
    if (result != 0 || !seen)
        return result;
    const int error = errno;
    {
        std::unique_lock lock(expectedNames().mutex);
        const auto found = expectedNames().byName.find(QByteArray(name));
        // Removing some other file that stood at the name leaves the expectation in force.
        if (found != expectedNames().byName.end() && found->identity == identityOf(info))
            found->removed = true;
    }
    errno = error;
    return result;
}

// Tests the running checkpoint's floor first, then the table of refused files. Without either it
// returns before the fstat, which would otherwise be added to each write.
bool SqliteFileWatch::mayChange(int descriptor) {
    const int used = std::min(refusedFilesUsed.load(std::memory_order_acquire), refusedFileCount);
    if (used == 0 && !checkpointing)
        return true;
    struct stat info {};
    if (systemStatus(descriptor, &info) != 0)
        return true;
    // With a floor of 8192, a file now 4096 bytes long is refused and one of exactly 8192 passes.
    // The file also enters the refused table, so the refusal outlasts this checkpoint and holds
    // for other threads.
    if (checkpointing && checkpointing->m_file == identityOf(info) && info.st_size < checkpointing->m_floor) {
        MappedFileGuard::noteCutShort(checkpointing->m_file);
        refuseWrites(checkpointing->m_file);
        return false;
    }
    // The count is loaded again so that a file added since the first load is found too. Both
    // numbers must match, since an inode number is unique only within its device.
    for (int index = 0; index < std::min(refusedFilesUsed.load(), refusedFileCount); ++index)
        if (refusedFiles[index].device.load() == quint64(info.st_dev) &&
            refusedFiles[index].inode.load() == quint64(info.st_ino))
            return false;
    return true;
}

ssize_t SqliteFileWatch::watchedWrite(int descriptor, const void* bytes, size_t size, off_t offset) {
    if (!mayChange(descriptor)) {
        errno = EIO;
        return -1;
    }
    return systemWrite(descriptor, bytes, size, offset);
}

// The floor is held against the file's present length, not the new size. With a floor of 8192,
// cutting a file of 12288 bytes to 4096 passes, but a further write under the same floor would
// then be refused.
int SqliteFileWatch::watchedTruncate(int descriptor, off_t size) {
    // A checkpoint makes the file as long as it will be before it writes the pages (where SQLite maps it):
    // not a file something else has cut short meanwhile.
    if (!mayChange(descriptor)) {
        errno = EIO;
        return -1;
    }
    return systemTruncate(descriptor, size);
}

SqliteFileWatch::CheckpointFloor::CheckpointFloor(const FileIdentity& file, qint64 floor)
    : m_previous(checkpointing), m_file(file), m_floor(floor) {
    // Only the innermost floor is tested; an outer one rests until this object ends.
    checkpointing = this;
}

SqliteFileWatch::CheckpointFloor::~CheckpointFloor() {
    checkpointing = m_previous;
}

void SqliteFileWatch::refuseWrites(const FileIdentity& file) {
    static std::mutex adding;
    // Serialises the adders only, so that two of them cannot take the same slot or enter one file
    // twice; readers do not wait for it.
    std::lock_guard lock(adding);
    const int used = std::min(refusedFilesUsed.load(), refusedFileCount);
    for (int index = 0; index < used; ++index)
        if (refusedFiles[index].device.load() == file.device &&
            refusedFiles[index].inode.load() == file.inode)
            return;
    if (used == refusedFileCount)
        return;
    refusedFiles[used].device.store(file.device);
    refusedFiles[used].inode.store(file.inode);
    // Stored last, with release order: a reader that sees the new count through its acquire load
    // also sees the identity in the slot.
    refusedFilesUsed.store(used + 1, std::memory_order_release);
}

void SqliteFileWatch::install() {
    // The static initialiser runs once even when several threads call, and later calls reuse its
    // result.
    static const bool installed = [] {
        sqlite3_vfs* files = sqlite3_vfs_find(nullptr);
        // The version is tested before the two members are read, because they exist only from
        // version 3 of the VFS structure on.
        if (!files || files->iVersion < 3 || !files->xGetSystemCall || !files->xSetSystemCall)
            return false;
        // The pointers are fetched before the first replacement: afterwards the table would hand
        // back the wrappers, which would then call themselves. A call missing from the table gives
        // null, and the table is left untouched.
        systemOpen = reinterpret_cast<OpenCall>(files->xGetSystemCall(files, "open"));
        systemStatus = reinterpret_cast<StatusCall>(files->xGetSystemCall(files, "fstat"));
        systemUnlink = reinterpret_cast<UnlinkCall>(files->xGetSystemCall(files, "unlink"));
        systemWrite = reinterpret_cast<WriteCall>(files->xGetSystemCall(files, "pwrite64"));
        systemTruncate = reinterpret_cast<TruncateCall>(files->xGetSystemCall(files, "ftruncate"));
        if (!systemOpen || !systemStatus || !systemUnlink || !systemWrite || !systemTruncate)
            return false;
        return files->xSetSystemCall(files, "fstat", reinterpret_cast<sqlite3_syscall_ptr>(&watchedStatus)) ==
                   SQLITE_OK &&
               files->xSetSystemCall(files, "open", reinterpret_cast<sqlite3_syscall_ptr>(&watchedOpen)) ==
                   SQLITE_OK &&
               files->xSetSystemCall(files, "unlink",
                                     reinterpret_cast<sqlite3_syscall_ptr>(&watchedUnlink)) == SQLITE_OK &&
               files->xSetSystemCall(files, "pwrite64",
                                     reinterpret_cast<sqlite3_syscall_ptr>(&watchedWrite)) == SQLITE_OK &&
               files->xSetSystemCall(files, "ftruncate",
                                     reinterpret_cast<sqlite3_syscall_ptr>(&watchedTruncate)) == SQLITE_OK;
    }();
    if (!installed) {
        static std::once_flag said;
        std::call_once(said, [] {
            std::fprintf(stderr, "shelvara: SQLite's file layer cannot be watched: a connection is checked "
                                 "against the store's file by its name only\n");
        });
    }
}

SqliteFileWatch::Capture::Capture() : m_previous(capturing) {
    capturing = this;
}

SqliteFileWatch::Capture::~Capture() {
    capturing = m_previous;
}

// A repeated call for a name replaces the identity for its earlier callers too, and clears the
// removal mark so that a newly started log is watched again. Two calls need two of forget().
void SqliteFileWatch::expect(const QByteArray& name, const FileIdentity& identity) {
    std::unique_lock lock(expectedNames().mutex);
    Expected& expected = expectedNames().byName[name];
    expected.identity = identity;
    expected.removed = false;
    // Counts distinct names rather than calls, so it returns to 0, and opens skip the lookup, once
    // the last name is gone.
    if (expected.count++ == 0)
        ++expectedCount;
}

// An unknown name is ignored. The last forget() also drops the removal mark, after which
// removedBySqlite() answers false for the name.
void SqliteFileWatch::forget(const QByteArray& name) {
    std::unique_lock lock(expectedNames().mutex);
    const auto found = expectedNames().byName.find(name);
    if (found == expectedNames().byName.end())
        return;
    if (--found->count > 0)
        return;
    expectedNames().byName.erase(found);
    --expectedCount;
}

bool SqliteFileWatch::removedBySqlite(const QByteArray& name, const FileIdentity& identity) {
    if (expectedCount.load(std::memory_order_acquire) == 0)
        return false;
    std::shared_lock lock(expectedNames().mutex);
    const auto found = expectedNames().byName.constFind(name);
    // The identity is compared as well, because expect() may since have put another file at the
    // name.
    return found != expectedNames().byName.constEnd() && found->removed && found->identity == identity;
}

int SqliteFileWatch::refusals() {
    return refusedOpens.load();
}

} // namespace platform
