#include "platform/store/StoreWriteGate.h"

#include "platform/core/Clock.h"
#include "platform/core/ProtectedFiles.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

using FileIdentity = StoreWriteGate::FileIdentity;

// A log or index beside the file, as this process opened it.
struct LogFile {
    QByteArray name;
    FileIdentity identity;
};

struct GateOwner {
    const void* owner = nullptr;
    StoreWriteGate::Keeper keeper;
};

struct GateEntry {
    QByteArray encodedPath;
    FileIdentity identity;
    std::vector<LogFile> logFiles;
    std::vector<GateOwner> owners;
    std::optional<StoreWriteGate::Lost> lost;
    int takingUp = 0; // losses being taken up now: an owner that lets go waits for them
    // When a read last looked at the path, and whether a change of the names in the file's folder was seen
    // since (namesChanged): a read looks again only then, or once readLookInterval has passed.
    std::chrono::steady_clock::time_point lastReadLook;
    bool lookDue = true;
};

struct GateRegistry {
    std::mutex mutex;
    std::condition_variable tookUp;
    QHash<QString, GateEntry> entries;
    std::optional<StoreWriteGate::Lost> first;
    std::function<void(const StoreWriteGate::Lost&)> observer;
    int takingUp = 0; // in the whole process
};

GateRegistry& gateRegistry() {
    static GateRegistry* shared = new GateRegistry(); // lives for the process
    return *shared;
}

std::atomic<bool> lossFound{false};
std::atomic<qint64> readLookMilliseconds{StoreWriteGate::readLookInterval.count()};

QString gateKey(const QString& path) {
    // The store's paths are absolute already; the rest are made so.
    return path.startsWith(QLatin1Char('/')) ? path : QFileInfo(path).absoluteFilePath();
}

// What one look at the store's names found.
struct Look {
    enum class Kind {
        same,        // the file this process opened, with its one name, its log and its index
        linked,      // that file, with more than one name
        unseen,      // the path or a log file cannot be looked at (`error`): nothing is known
        missing,     // nothing stands at the path
        other,       // another file stands at the path
        logReplaced, // `logFile` is missing or another file
    };
    Kind kind = Kind::same;
    int error = 0;
    qint64 links = 1;
    QString logFile;
};

bool isMissing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

FileIdentity identityOf(const struct stat& info) {
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino)};
}

// Looks at the path (and, for a write, at the log and index) without holding the registry's lock: a stat
// may take long on a network file system.
Look look(const QByteArray& path, const FileIdentity& identity, const std::vector<LogFile>* logFiles) {
    Look found;
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        found.error = errno;
        found.kind = isMissing(found.error) ? Look::Kind::missing : Look::Kind::unseen;
        return found;
    }
    if (identityOf(info) != identity) {
        found.kind = Look::Kind::other;
        return found;
    }
    if (logFiles) {
        for (const LogFile& log : *logFiles) {
            struct stat logInfo {};
            const bool seen = ::stat(log.name.constData(), &logInfo) == 0;
            const int error = seen ? 0 : errno;
            if (!seen && !isMissing(error)) {
                found.error = error;
                found.kind = Look::Kind::unseen;
                found.logFile = QFile::decodeName(log.name);
                return found;
            }
            if (!seen || identityOf(logInfo) != log.identity) {
                found.kind = Look::Kind::logReplaced;
                found.logFile = QFile::decodeName(log.name);
                return found;
            }
        }
    }
    found.links = qint64(info.st_nlink);
    if (found.links > 1)
        found.kind = Look::Kind::linked;
    return found;
}

// A copy of what a look needs of the entry, taken under the registry's lock.
struct Snapshot {
    QByteArray encodedPath;
    FileIdentity identity;
    std::vector<LogFile> logFiles;
    std::optional<StoreWriteGate::Lost> lost;
};

// A read needs only the path's look: the log files are not copied for it.
std::optional<Snapshot> snapshot(const QString& key, bool withLogFiles) {
    std::lock_guard lock(gateRegistry().mutex);
    const auto entry = gateRegistry().entries.constFind(key);
    if (entry == gateRegistry().entries.constEnd())
        return std::nullopt;
    Snapshot taken{entry->encodedPath, entry->identity, {}, entry->lost};
    if (withLogFiles)
        taken.logFiles = entry->logFiles;
    return taken;
}

// A name of the file this process opened, as it sees it through a descriptor it holds; none when the file has
// no name any more, or only ones this process did not open it by.
QString openFileNameOf(const FileIdentity& identity) {
    QString found;
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (!descriptors)
        return found;
    while (const dirent* entry = ::readdir(descriptors)) {
        if (entry->d_name[0] == '.')
            continue;
        const QByteArray link = QByteArray("/proc/self/fd/") + entry->d_name;
        struct stat info {};
        if (::stat(link.constData(), &info) != 0 || !S_ISREG(info.st_mode) || identityOf(info) != identity)
            continue;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length <= 0 || length == ssize_t(sizeof target))
            continue;
        const QByteArray name(target, qsizetype(length));
        if (info.st_nlink > 0 && name.startsWith('/') && !name.endsWith(" (deleted)")) {
            found = QFile::decodeName(name);
            break;
        }
    }
    ::closedir(descriptors);
    return found;
}

Error lossError(const StoreWriteGate::Lost& lost) {
    return Error(StoreError::lost, StoreWriteGate::message(lost));
}

QString linkedMessage(const QString& path, qint64 links) {
    return QStringLiteral(
               "The library file %1 has %2 names (hard links): Shelvara writes to a library through "
               "one name only, since programs writing it through two names would damage it. "
               "Remove the other names (`find / -xdev -samefile %1` lists them), then try again.")
        .arg(path)
        .arg(links);
}

// Takes the log and index that the process used away from the old names, when they still stand there and
// still hold something, so that a file put at the path does not take them for its own. Programs that still
// read through them keep them open.
void removeOldLogFiles(const std::vector<LogFile>& logFiles) {
    for (const LogFile& log : logFiles) {
        struct stat info {};
        if (::lstat(log.name.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            identityOf(info) == log.identity)
            ::unlink(log.name.constData());
    }
}

// The entry's files are let go of: nothing of the process has them open any more.
void unprotect(const GateEntry& entry) {
    if (entry.encodedPath.isEmpty())
        return;
    ProtectedFiles::remove(entry.identity);
    for (const LogFile& log : entry.logFiles)
        ProtectedFiles::remove(log.identity);
}

// Moves the log and index that the process used to the names SQLite gives them beside the file where it now
// is (`nowAt`, found anew), when they still stand where they were and nothing stands at the new names; the
// file followed should it move again meanwhile. `logFiles` says afterwards where they stand. False when the
// file has no name this process can see, or its log cannot be put beside it.
bool moveLogFilesAlong(std::vector<LogFile>& logFiles, const FileIdentity& file, QString& nowAt) {
    if (logFiles.empty())
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        nowAt = openFileNameOf(file);
        if (nowAt.isEmpty())
            return false;
        const QByteArray beside = QFile::encodeName(nowAt);
        for (LogFile& log : logFiles) {
            struct stat info {};
            const QByteArray target = beside + log.name.right(4); // "-wal", "-shm"
            if (::lstat(target.constData(), &info) == 0 && identityOf(info) == log.identity) {
                log.name = target; // already there: moved with the file's folder, or before
                continue;
            }
            if (::lstat(log.name.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
                identityOf(info) != log.identity ||
                ::renameat2(AT_FDCWD, log.name.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) !=
                    0)
                return false;
            log.name = target;
        }
        // Still there once its log is beside it; else it moved on meanwhile, and is followed.
        if (FileIdentity::at(nowAt) == file)
            return true;
    }
    return false;
}

} // namespace

void StoreWriteGate::adopt(const QString& path, const FileIdentity& identity, const void* owner,
                           Keeper keeper) {
    const QString key = gateKey(path);
    std::lock_guard lock(gateRegistry().mutex);
    GateEntry& entry = gateRegistry().entries[key];
    // Another file opened at the path (a new store where one was removed, in a process that opens many)
    // starts afresh; the same file opened again adds its owner.
    if (entry.identity != identity || entry.lost || entry.encodedPath.isEmpty()) {
        unprotect(entry);
        entry.identity = identity;
        entry.encodedPath = QFile::encodeName(key);
        entry.logFiles.clear();
        entry.lost.reset();
        ProtectedFiles::add(identity);
    }
    entry.owners.push_back(GateOwner{owner, std::move(keeper)});
}

void StoreWriteGate::noteLogFiles(const QString& path, const QString& sqliteName) {
    std::vector<LogFile> logFiles;
    for (const char* suffix : {"-wal", "-shm"}) {
        const QByteArray name = QFile::encodeName(sqliteName) + suffix;
        struct stat info {};
        if (::stat(name.constData(), &info) == 0)
            logFiles.push_back(LogFile{name, identityOf(info)});
    }
    std::lock_guard lock(gateRegistry().mutex);
    const auto entry = gateRegistry().entries.find(gateKey(path));
    if (entry == gateRegistry().entries.end() || entry->lost)
        return;
    for (const LogFile& log : entry->logFiles)
        ProtectedFiles::remove(log.identity);
    entry->logFiles = std::move(logFiles);
    for (const LogFile& log : entry->logFiles)
        ProtectedFiles::add(log.identity);
}

void StoreWriteGate::release(const QString& path, const void* owner) {
    std::unique_lock lock(gateRegistry().mutex);
    const QString key = gateKey(path);
    gateRegistry().tookUp.wait(lock, [&] {
        const auto found = gateRegistry().entries.constFind(key);
        return found == gateRegistry().entries.constEnd() || found->takingUp == 0;
    });
    const auto found = gateRegistry().entries.find(key);
    if (found == gateRegistry().entries.end())
        return;
    std::erase_if(found->owners, [owner](const GateOwner& entry) { return entry.owner == owner; });
    // A loss stays known while the process runs: nothing more is written through that path (and its files,
    // which the process keeps open to its end, stay protected).
    if (found->owners.empty() && !found->lost) {
        unprotect(*found);
        gateRegistry().entries.erase(found);
    }
}

StoreWriteGate::ReadLookScope::ReadLookScope(std::chrono::milliseconds interval)
    : m_previous(readLookMilliseconds.exchange(interval.count())) {}

StoreWriteGate::ReadLookScope::~ReadLookScope() {
    readLookMilliseconds = m_previous.count();
}

void StoreWriteGate::namesChanged(const QString& path) {
    std::lock_guard lock(gateRegistry().mutex);
    const auto found = gateRegistry().entries.find(gateKey(path));
    if (found != gateRegistry().entries.end())
        found->lookDue = true;
}

std::optional<StoreWriteGate::FileIdentity> StoreWriteGate::adopted(const QString& path) {
    std::lock_guard lock(gateRegistry().mutex);
    const auto found = gateRegistry().entries.constFind(gateKey(path));
    if (found == gateRegistry().entries.constEnd())
        return std::nullopt;
    return found->identity;
}

bool StoreWriteGate::isOpenHere(const FileIdentity& identity) {
    std::lock_guard lock(gateRegistry().mutex);
    for (const GateEntry& entry : std::as_const(gateRegistry().entries))
        if (entry.identity == identity && !entry.owners.empty())
            return true;
    return false;
}

namespace {

// Takes up the loss that `found` shows, once per file: from now on nothing is read from it or written to it;
// its log goes into it, a copy is kept where that does not leave everything under a name, the old names are
// cleared and the observer told.
StoreWriteGate::Lost takeUp(const QString& key, const Look& found) {
    using Lost = StoreWriteGate::Lost;
    using Loss = StoreWriteGate::Loss;
    Lost lost;
    lost.path = key;
    lost.loss = found.kind == Look::Kind::other         ? Loss::replaced
                : found.kind == Look::Kind::logReplaced ? Loss::logReplaced
                                                        : Loss::removed;
    lost.logFile = found.logFile;
    std::vector<StoreWriteGate::Keeper> keepers;
    std::vector<LogFile> logFiles;
    FileIdentity identity;
    {
        std::unique_lock lock(gateRegistry().mutex);
        const auto entry = gateRegistry().entries.find(key);
        if (entry == gateRegistry().entries.end())
            return lost;
        if (entry->lost) {
            // Taken up by another thread: its outcome, once it is known.
            gateRegistry().tookUp.wait(lock, [&] {
                const auto now = gateRegistry().entries.constFind(key);
                return now == gateRegistry().entries.constEnd() || now->takingUp == 0;
            });
            const auto now = gateRegistry().entries.constFind(key);
            return now != gateRegistry().entries.constEnd() && now->lost ? *now->lost : lost;
        }
        // Refused from now on, before anything else: nothing more is read from the file or written to it.
        entry->lost = lost;
        ++entry->takingUp;
        ++gateRegistry().takingUp;
        lossFound = true;
        identity = entry->identity;
        logFiles = entry->logFiles;
        for (const GateOwner& owner : entry->owners)
            keepers.push_back(owner.keeper);
    }
    // A program that only reads has nothing to put anywhere.
    const bool wrote = std::any_of(keepers.begin(), keepers.end(),
                                   [](const StoreWriteGate::Keeper& keeper) { return bool(keeper.keep); });
    lost.wrote = wrote;
    // The log into the file, retried as the reads that hold its latest part back end.
    const auto deadline = std::chrono::steady_clock::now() + StoreWriteGate::foldBound;
    bool emptied = false;
    for (const StoreWriteGate::Keeper& keeper : keepers)
        if (keeper.fold && keeper.fold(deadline))
            emptied = true;
    // The file keeps everything only where a name reaches it: at the path still (its log or index went), or
    // where this process sees it now. A file whose log still holds something takes its log and index along
    // to where it now is (SQLite finds them by its name): the file with them is whole there, whatever the
    // fold could not copy yet or left half copied.
    if (lost.loss != Loss::logReplaced) {
        // Where it is once the fold is over, which may have taken a while: it may have moved on meanwhile.
        lost.nowAt = openFileNameOf(identity);
        if (lost.loss != Loss::replaced)
            lost.loss = lost.nowAt.isEmpty() ? Loss::removed : Loss::moved;
    }
    const bool named = lost.loss == Loss::logReplaced || !lost.nowAt.isEmpty();
    lost.folded = emptied && named;
    if (wrote && !emptied && named && lost.loss != Loss::logReplaced) {
        lost.logMovedAlong = moveLogFilesAlong(logFiles, identity, lost.nowAt);
        if (!lost.logMovedAlong && lost.loss == Loss::moved && lost.nowAt.isEmpty())
            lost.loss = Loss::removed;
    }
    lost.putBack = lost.loss == Loss::moved && !lost.nowAt.isEmpty() && FileIdentity::at(key) == identity;
    if (wrote && !lost.folded && !lost.logMovedAlong) {
        const QFileInfo old(key);
        const QString folder = old.absolutePath();
        // A folder removed with the file is made again for the copy, private to the user.
        if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString base =
            key + QStringLiteral("-kept-") + Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        for (const StoreWriteGate::Keeper& keeper : keepers) {
            if (!keeper.keep)
                continue;
            auto kept = keeper.keep(base);
            if (kept) {
                lost.keptAt = *kept;
                lost.keptFailure.clear();
                break;
            }
            lost.keptFailure = kept.error().message();
        }
        if (lost.keptAt.isEmpty() && lost.keptFailure.isEmpty())
            lost.keptFailure = QStringLiteral("no connection of this program has the library open");
    }
    // What stays at the old names is no file's log any more: no file put at the path takes it. A log that
    // still holds something goes whatever stands at the path; an emptied one goes where nothing stands there
    // (a program of a file put there since may already use it, harmlessly). The file's own log stays beside
    // it when only its index went.
    if (wrote && lost.loss != Loss::logReplaced && !lost.logMovedAlong &&
        (!emptied || !FileIdentity::at(key)))
        removeOldLogFiles(logFiles);
    std::function<void(const Lost&)> observer;
    {
        std::lock_guard lock(gateRegistry().mutex);
        const auto entry = gateRegistry().entries.find(key);
        if (entry != gateRegistry().entries.end()) {
            entry->lost = lost;
            --entry->takingUp;
        }
        --gateRegistry().takingUp;
        if (!gateRegistry().first)
            gateRegistry().first = lost;
        observer = gateRegistry().observer;
        gateRegistry().tookUp.notify_all();
    }
    if (observer)
        observer(lost);
    return lost;
}

bool isLoss(Look::Kind kind) {
    return kind == Look::Kind::missing || kind == Look::Kind::other || kind == Look::Kind::logReplaced;
}

// Whether the connection's own file is no longer the one its path names, for a store this process has not
// adopted (a connection opened on its own).
bool connectionFileMoved(const SqliteConnection* connection) {
    int moved = 0;
    return connection &&
           sqlite3_file_control(connection->handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
           moved;
}

std::optional<Error> movedConnectionError(const QString& key, const SqliteConnection* connection) {
    if (!connectionFileMoved(connection))
        return std::nullopt;
    StoreWriteGate::Lost lost;
    lost.path = key;
    lost.loss = FileIdentity::at(key) ? StoreWriteGate::Loss::replaced : StoreWriteGate::Loss::removed;
    return lossError(lost);
}

} // namespace

std::optional<StoreWriteGate::Lost> StoreWriteGate::verify(const QString& path) {
    const QString key = gateKey(path);
    const std::optional<Snapshot> entry = snapshot(key, true);
    if (!entry)
        return std::nullopt;
    if (entry->lost)
        return entry->lost;
    const Look found = look(entry->encodedPath, entry->identity, &entry->logFiles);
    if (!isLoss(found.kind))
        return std::nullopt;
    return takeUp(key, found);
}

std::optional<StoreWriteGate::Lost> StoreWriteGate::lost(const QString& path) {
    std::lock_guard lock(gateRegistry().mutex);
    const auto found = gateRegistry().entries.constFind(gateKey(path));
    if (found == gateRegistry().entries.constEnd())
        return std::nullopt;
    return found->lost;
}

bool StoreWriteGate::anyLoss() {
    return lossFound.load(std::memory_order_relaxed);
}

std::optional<StoreWriteGate::Lost> StoreWriteGate::firstLost() {
    std::lock_guard lock(gateRegistry().mutex);
    return gateRegistry().first;
}

bool StoreWriteGate::waitForTakeUps(std::chrono::milliseconds bound) {
    std::unique_lock lock(gateRegistry().mutex);
    return gateRegistry().tookUp.wait_for(lock, bound, [] { return gateRegistry().takingUp == 0; });
}

void StoreWriteGate::setObserver(std::function<void(const Lost&)> observer) {
    std::lock_guard lock(gateRegistry().mutex);
    gateRegistry().observer = std::move(observer);
}

QString StoreWriteGate::message(const Lost& lost) {
    QString what;
    switch (lost.loss) {
    case Loss::moved:
        what = lost.putBack ? QStringLiteral("The library file %1 was moved away while Shelvara had it open, "
                                             "and is back in its place now")
                                  .arg(lost.path)
                            : QStringLiteral("The library file %1 was moved to %2 while Shelvara had it open")
                                  .arg(lost.path, lost.nowAt);
        break;
    case Loss::removed:
        what = QStringLiteral("The library file %1 was removed, or moved to another disk, while Shelvara had "
                              "it open")
                   .arg(lost.path);
        break;
    case Loss::replaced:
        what = QStringLiteral("The library file %1 was replaced by another file while Shelvara had it open")
                   .arg(lost.path);
        if (!lost.nowAt.isEmpty())
            what += QStringLiteral(" (the file Shelvara had open is now %1)").arg(lost.nowAt);
        break;
    case Loss::logReplaced:
        what = QStringLiteral("%1, the %2 of the library file %3, was removed or replaced while Shelvara had "
                              "the library open")
                   .arg(lost.logFile,
                        lost.logFile.endsWith(QLatin1String("-shm")) ? QStringLiteral("log's index")
                                                                     : QStringLiteral("log"),
                        lost.path);
        break;
    }
    QString kept;
    if (!lost.wrote)
        kept = QStringLiteral("nothing more is read from it.");
    else if (lost.folded && lost.loss == Loss::logReplaced)
        kept = QStringLiteral("everything Shelvara saved is in the library file. Nothing more is written to "
                              "it: start Shelvara again.");
    else if (lost.folded && lost.putBack)
        kept = QStringLiteral("everything Shelvara saved is in it. Nothing more is written to it: start "
                              "Shelvara again.");
    else if (lost.folded)
        kept = QStringLiteral("everything Shelvara saved is in %1. Nothing more is written to it: start "
                              "Shelvara again on the library where it now is.")
                   .arg(lost.nowAt);
    else if (lost.logMovedAlong && lost.putBack)
        kept =
            QStringLiteral("everything Shelvara saved is in it, with its log (%1-wal and %1-shm) beside it. "
                           "Nothing more is written to it: start Shelvara again, and keep the three files "
                           "together until then.")
                .arg(lost.nowAt);
    else if (lost.logMovedAlong)
        kept =
            QStringLiteral("everything Shelvara saved is in %1, with its log (%1-wal and %1-shm), which "
                           "went along with it. Nothing more is written to it: start Shelvara again on the "
                           "library where it now is, and keep the three files together until then.")
                .arg(lost.nowAt);
    else if (!lost.keptAt.isEmpty())
        kept =
            QStringLiteral("everything Shelvara saved is kept in the copy %1. Nothing more is written to the "
                           "library: to go on with what was saved, put that copy in the library's place "
                           "(as %2) and start Shelvara again.")
                .arg(lost.keptAt, QFileInfo(lost.path).fileName());
    else if (!lost.keptFailure.isEmpty())
        kept =
            QStringLiteral("Shelvara could not keep a copy of what it saved (%1), so its latest changes may "
                           "be lost. Nothing more is written to the library.")
                .arg(lost.keptFailure);
    else
        kept = QStringLiteral("what Shelvara saved is being put into a file that has a name. Nothing more is "
                              "written to the library.");
    return what + QStringLiteral(": ") + kept;
}

std::optional<Error> StoreWriteGate::refusal(const QString& path, const SqliteConnection* connection,
                                             bool takeUpLoss) {
    const QString key = gateKey(path);
    const std::optional<Snapshot> entry = snapshot(key, true);
    if (!entry) {
        if (auto moved = movedConnectionError(key, connection))
            return moved;
    } else if (entry->lost) {
        return lossError(*entry->lost);
    } else {
        const Look found = look(entry->encodedPath, entry->identity, &entry->logFiles);
        if (isLoss(found.kind)) {
            if (takeUpLoss)
                return lossError(takeUp(key, found));
            return Error(
                StoreError::lost,
                QStringLiteral("the library file %1, or its log, was moved, replaced or removed").arg(key));
        }
        if (found.kind == Look::Kind::linked)
            return Error(StoreError::linked, linkedMessage(key, found.links));
        if (found.kind == Look::Kind::unseen)
            return Error(
                StoreError::openFailed,
                QStringLiteral("%1 cannot be looked at (%2): nothing is written to the library until it "
                               "can")
                    .arg(found.logFile.isEmpty() ? key : found.logFile,
                         QString::fromLocal8Bit(std::strerror(found.error))));
    }
    if (const auto damage = StoreDamage::findBeforeWrite(path))
        return Error(StoreError::damaged, StoreDamage::message(*damage));
    return std::nullopt;
}

std::optional<Error> StoreWriteGate::lossOf(const QString& path, const SqliteConnection* connection) {
    const QString key = gateKey(path);
    Snapshot entry;
    {
        // A read looks at the path unless one looked a moment ago and no change of the folder's names was
        // seen since: a look is a system call, which would cost a quick read (a book fetched by its
        // identifier) a tenth of its time.
        std::lock_guard lock(gateRegistry().mutex);
        const auto found = gateRegistry().entries.find(key);
        if (found == gateRegistry().entries.end())
            return movedConnectionError(key, connection);
        if (found->lost)
            return lossError(*found->lost);
        const auto now = std::chrono::steady_clock::now();
        if (!found->lookDue &&
            now - found->lastReadLook < std::chrono::milliseconds(readLookMilliseconds.load()))
            return std::nullopt;
        found->lookDue = false;
        found->lastReadLook = now;
        entry.encodedPath = found->encodedPath;
        entry.identity = found->identity;
    }
    const Look found = look(entry.encodedPath, entry.identity, nullptr);
    if (found.kind == Look::Kind::missing || found.kind == Look::Kind::other)
        return lossError(takeUp(key, found));
    return std::nullopt;
}

std::optional<StoreWriteGate::PassIdentity> StoreWriteGate::passIdentity(const QString& path) {
    struct statx info {};
    if (path.isEmpty() ||
        ::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_INO | STATX_BTIME, &info) != 0)
        return std::nullopt;
    PassIdentity now;
    now.file = FileIdentity{quint64(makedev(info.stx_dev_major, info.stx_dev_minor)), quint64(info.stx_ino)};
    if (info.stx_mask & STATX_BTIME)
        now.birth = qint64(info.stx_btime.tv_sec) * 1000000000 + info.stx_btime.tv_nsec;
    std::lock_guard lock(gateRegistry().mutex);
    const auto found = gateRegistry().entries.constFind(gateKey(path));
    if (found == gateRegistry().entries.constEnd())
        return now;
    // The file this process opened there, only while the path still names it.
    if (found->lost || now.file != found->identity)
        return std::nullopt;
    return now;
}

bool StoreWriteGate::wholeCheckIsDue(const UserDefaults& preferences, const QString& path) {
    // Nothing more is written to a lost file: a check of it, or of what stands at its path now, guards
    // nothing.
    if (lost(path))
        return false;
    // Another program that dropped the pass rewrote these preferences: read again only then.
    preferences.refresh();
    return StoreCheckRecord::isDue(preferences, path);
}

} // namespace platform
