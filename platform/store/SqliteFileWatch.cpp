#include "platform/store/SqliteFileWatch.h"

#include <QHash>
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

OpenCall systemOpen = nullptr;
StatusCall systemStatus = nullptr;

thread_local SqliteFileWatch::Capture* capturing = nullptr;

struct Expected {
    FileIdentity identity;
    int count = 0;
};

struct ExpectedNames {
    std::shared_mutex mutex;
    QHash<QByteArray, Expected> byName;
};

ExpectedNames& expectedNames() {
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
    if (result == 0 && capturing && !capturing->m_opened && S_ISREG(info->st_mode))
        capturing->m_opened = Capture::Opened{identityOf(*info), qint64(info->st_nlink)};
    return result;
}

int SqliteFileWatch::watchedOpen(const char* name, int flags, int mode) {
    const int descriptor = systemOpen(name, flags, mode);
    if (descriptor < 0 || expectedCount.load(std::memory_order_acquire) == 0)
        return descriptor;
    std::optional<FileIdentity> wanted;
    {
        std::shared_lock lock(expectedNames().mutex);
        const auto found = expectedNames().byName.constFind(QByteArray(name));
        if (found != expectedNames().byName.constEnd())
            wanted = found->identity;
    }
    struct stat info {};
    if (!wanted || (systemStatus(descriptor, &info) == 0 && identityOf(info) == *wanted))
        return descriptor;
    // Another file than the store's own stands at the name (or it cannot be looked at): SQLite must not
    // take it for the store's log or index. Nothing of it was read; this process holds no lock on it.
    ::close(descriptor);
    ++refusedOpens;
    errno = ESTALE;
    return -1;
}

void SqliteFileWatch::install() {
    static const bool installed = [] {
        sqlite3_vfs* files = sqlite3_vfs_find(nullptr);
        if (!files || files->iVersion < 3 || !files->xGetSystemCall || !files->xSetSystemCall)
            return false;
        systemOpen = reinterpret_cast<OpenCall>(files->xGetSystemCall(files, "open"));
        systemStatus = reinterpret_cast<StatusCall>(files->xGetSystemCall(files, "fstat"));
        if (!systemOpen || !systemStatus)
            return false;
        return files->xSetSystemCall(files, "fstat", reinterpret_cast<sqlite3_syscall_ptr>(&watchedStatus)) ==
                   SQLITE_OK &&
               files->xSetSystemCall(files, "open", reinterpret_cast<sqlite3_syscall_ptr>(&watchedOpen)) ==
                   SQLITE_OK;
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

void SqliteFileWatch::expect(const QByteArray& name, const FileIdentity& identity) {
    std::unique_lock lock(expectedNames().mutex);
    Expected& expected = expectedNames().byName[name];
    expected.identity = identity;
    if (expected.count++ == 0)
        ++expectedCount;
}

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

int SqliteFileWatch::refusals() {
    return refusedOpens.load();
}

} // namespace platform
