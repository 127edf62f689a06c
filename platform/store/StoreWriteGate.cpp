#include "platform/store/StoreWriteGate.h"

#include "platform/core/Clock.h"
#include "platform/core/Paths.h"
#include "platform/core/ProtectedFiles.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/MappedFileGuard.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/SqliteFileWatch.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreLossRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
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
using Lost = StoreWriteGate::Lost;
using Loss = StoreWriteGate::Loss;

// A log or index beside the file, as this process opened it.
struct LogFile {
    QByteArray name;
    FileIdentity identity;
};

struct GateOwner {
    const void* owner = nullptr;
    StoreWriteGate::Keeper keeper;
};

// The file's size and the time of its last change, as the system tells them.
struct FileState {
    qint64 size = -1;
    qint64 changed = 0; // nanoseconds since the epoch
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const struct stat& info) {
    return FileState{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// The file as far as this process accounts for its changes: its state, and the checkpoint record of the log's
// index that went with it (none where the index cannot be read).
struct Content {
    FileState state;
    std::optional<LogIndexView::Record> record;
    int pagesPastEnd = 0;     // of this file's pages mapped here, found past its end (MappedFileGuard)
    bool overwritten = false; // found so by what a checkpoint of this process left
    bool operator==(const Content&) const = default;
};

struct GateEntry {
    QByteArray encodedPath;
    FileIdentity identity;
    std::vector<LogFile> logFiles;
    std::vector<GateOwner> owners;
    std::shared_ptr<const LogIndexView> index;
    std::optional<Content> content;
    std::optional<Lost> lost;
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
    std::optional<Lost> first;
    std::function<void(const Lost&)> observer;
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
        linked,      // that file, or its log or index, with more than one name (`linked`)
        unseen,      // the path or a log file cannot be looked at (`error`): nothing is known
        missing,     // nothing stands at the path
        other,       // another file stands at the path
        logReplaced, // `logFile` is missing or another file
        overwritten, // the file's content changed, and no checkpoint accounts for it
    };
    Kind kind = Kind::same;
    int error = 0;
    QString logFile;
    // linked: the files that have more than one name.
    QList<StoreWriteGate::LinkedFile> linked;
    // The file changed and a checkpoint accounts for it: what this process accounts for from now on.
    std::optional<Content> accounted;
};

bool isMissing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

bool isLoss(Look::Kind kind) {
    return kind == Look::Kind::missing || kind == Look::Kind::other || kind == Look::Kind::logReplaced ||
           kind == Look::Kind::overwritten;
}

FileIdentity identityOf(const struct stat& info) {
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino)};
}

// A copy of what a look needs of the entry, taken under the registry's lock.
struct Snapshot {
    QByteArray encodedPath;
    FileIdentity identity;
    std::vector<LogFile> logFiles;
    std::shared_ptr<const LogIndexView> index;
    std::optional<Content> content;
    std::optional<Lost> lost;
};

// A read needs only the path's look: the log files are not copied for it.
std::optional<Snapshot> snapshot(const QString& key, bool withLogFiles) {
    std::lock_guard lock(gateRegistry().mutex);
    const auto entry = gateRegistry().entries.constFind(key);
    if (entry == gateRegistry().entries.constEnd())
        return std::nullopt;
    Snapshot taken{entry->encodedPath, entry->identity, {}, entry->index, entry->content, entry->lost};
    if (withLogFiles)
        taken.logFiles = entry->logFiles;
    return taken;
}

// Looks at the path (and, for a write, at the log and index) without holding the registry's lock: a stat
// may take long on a network file system.
Look look(const Snapshot& entry, bool withLogFiles) {
    Look found;
    // The checkpoint record before the file: a checkpoint changes the record before it writes the file, so a
    // change of the file that this look sees is accounted for by a record read first, whenever it was made.
    const std::optional<LogIndexView::Record> record =
        entry.content && entry.index ? entry.index->record() : std::nullopt;
    struct stat info {};
    if (::stat(entry.encodedPath.constData(), &info) != 0) {
        found.error = errno;
        found.kind = isMissing(found.error) ? Look::Kind::missing : Look::Kind::unseen;
        return found;
    }
    if (identityOf(info) != entry.identity) {
        found.kind = Look::Kind::other;
        return found;
    }
    QList<StoreWriteGate::LinkedFile> linkedLogs;
    if (withLogFiles) {
        for (const LogFile& log : entry.logFiles) {
            // Removed by SQLite as the last connection let the file go: the next one starts a log of its own.
            if (SqliteFileWatch::removedBySqlite(log.name, log.identity))
                continue;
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
            if (logInfo.st_nlink > 1)
                linkedLogs.append({QFile::decodeName(log.name), qint64(logInfo.st_nlink)});
        }
    }
    // A file another program wrote anew takes nothing more of this process from the moment that is seen (by
    // whichever look sees it first), not even the rest of a checkpoint under way.
    if (entry.content) {
        // A page mapped here was found past the file's end since: another program cut the file short as it
        // wrote it anew (SQLite never reads past an end it set).
        if (entry.content->overwritten ||
            MappedFileGuard::pagesFoundPastEnd(entry.identity) != entry.content->pagesPastEnd) {
            found.kind = Look::Kind::overwritten;
            SqliteFileWatch::refuseWrites(entry.identity);
            return found;
        }
        const FileState now = stateOf(info);
        if (now != entry.content->state) {
            // Changed while no checkpoint wrote it since the state last accounted for, or left as no
            // checkpoint leaves it: something else did.
            if (record && entry.content->record &&
                (!LogIndexView::checkpointBetween(*entry.content->record, *record) ||
                 !LogIndexView::sizeLeftByCheckpoints(*entry.content->record, *record,
                                                      entry.content->state.size, now.size))) {
                found.kind = Look::Kind::overwritten;
                SqliteFileWatch::refuseWrites(entry.identity);
                return found;
            }
            found.accounted =
                Content{now, record ? record : entry.content->record, entry.content->pagesPastEnd};
        } else if (record && record != entry.content->record) {
            // Unchanged: the record as it is now goes with it (the log may start over without a write).
            found.accounted = Content{now, record, entry.content->pagesPastEnd};
        }
    }
    if (info.st_nlink > 1)
        found.linked.append({QFile::decodeName(entry.encodedPath), qint64(info.st_nlink)});
    found.linked.append(linkedLogs);
    if (!found.linked.isEmpty())
        found.kind = Look::Kind::linked;
    return found;
}

// The file's changes that a look found accounted for by checkpoints.
void account(const QString& key, const Look& found) {
    if (!found.accounted)
        return;
    std::lock_guard lock(gateRegistry().mutex);
    const auto entry = gateRegistry().entries.find(key);
    if (entry != gateRegistry().entries.end() && !entry->lost && entry->content)
        entry->content = found.accounted;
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

Error lossError(const Lost& lost) {
    return Error(StoreError::lost, StoreWriteGate::message(lost));
}

// The log and index that the process used, where they still stand at their names.
std::vector<LogFile> standingLogFiles(const std::vector<LogFile>& logFiles) {
    std::vector<LogFile> standing;
    for (const LogFile& log : logFiles) {
        struct stat info {};
        if (::lstat(log.name.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            identityOf(info) == log.identity)
            standing.push_back(log);
    }
    return standing;
}

// Takes the log and index that the process used away from the old names, when they still stand there, so
// that a file put at the path does not take them for its own. Programs that still read through them keep them
// open.
void removeOldLogFiles(const std::vector<LogFile>& logFiles) {
    for (const LogFile& log : standingLogFiles(logFiles))
        ::unlink(log.name.constData());
}

// Sets the log that the process used aside from its name, when it still stands there and holds something,
// under a name of its own beside it ("-left-DATE"), and removes its index (which SQLite makes again from a
// log): no file at the path takes them for its own, and what the log holds stays. The name it was set aside
// as; empty when there was nothing to set aside.
QString setOldLogAside(const std::vector<LogFile>& logFiles) {
    QString aside;
    for (const LogFile& log : standingLogFiles(logFiles)) {
        struct stat info {};
        if (!log.name.endsWith("-wal") || (::lstat(log.name.constData(), &info) == 0 && info.st_size == 0)) {
            ::unlink(log.name.constData());
            continue;
        }
        const QByteArray base = log.name + "-left-" + Clock::now().toString(u"yyyyMMdd-HHmmss"_qs).toLatin1();
        for (int attempt = 1; attempt < 100; ++attempt) {
            const QByteArray name = attempt == 1 ? base : base + '-' + QByteArray::number(attempt);
            if (::renameat2(AT_FDCWD, log.name.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE) ==
                0) {
                aside = QFile::decodeName(name);
                break;
            }
            if (errno != EEXIST)
                break;
        }
    }
    return aside;
}

// The entry's files are let go of: nothing of the process has them open any more.
void unprotect(const GateEntry& entry) {
    if (entry.encodedPath.isEmpty())
        return;
    ProtectedFiles::remove(entry.identity);
    for (const LogFile& log : entry.logFiles) {
        ProtectedFiles::remove(log.identity);
        // A lost file's names were let go of when its loss was taken up.
        if (!entry.lost)
            SqliteFileWatch::forget(log.name);
    }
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

// Writes a copy of the library as this process reads it, in the first of the folders that takes it. The
// copy's name, or why no folder took one.
void keepCopy(Lost& lost, const std::vector<StoreWriteGate::Keeper>& keepers) {
    const QString name = QFileInfo(lost.path).fileName() + QStringLiteral("-kept-") +
                         Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QStringList failures;
    for (const QString& folder : StoreWriteGate::keptCopyFolders(lost.path)) {
        // The state folder's own folder for them is made when missing, private to the user; no other is.
        if (!QFileInfo(folder).isDir() &&
            !(folder.startsWith(Paths::stateHome()) && QDir().mkpath(folder) &&
              QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))) {
            failures.append(QStringLiteral("%1: the folder cannot be made").arg(folder));
            continue;
        }
        QString failure = QStringLiteral("no connection of this program has the library open");
        for (const StoreWriteGate::Keeper& keeper : keepers) {
            if (!keeper.keep)
                continue;
            auto kept = keeper.keep(folder + QLatin1Char('/') + name);
            if (kept) {
                lost.keptAt = *kept;
                return;
            }
            failure = kept.error().message();
        }
        failures.append(QStringLiteral("%1: %2").arg(folder, failure));
    }
    lost.keptFailure = failures.join(QStringLiteral("; "));
}

// Takes up the loss that `found` shows, once per file: from now on nothing is read from it or written to it;
// its log goes into it, a copy is kept where that does not leave everything under a name, the old names are
// cleared and the observer told.
Lost takeUp(const QString& key, const Look& found) {
    Lost lost;
    lost.path = key;
    lost.loss = found.kind == Look::Kind::other         ? Loss::replaced
                : found.kind == Look::Kind::logReplaced ? Loss::logReplaced
                : found.kind == Look::Kind::overwritten ? Loss::overwritten
                                                        : Loss::removed;
    lost.logFile = found.logFile;
    std::vector<StoreWriteGate::Keeper> keepers;
    std::vector<LogFile> logFiles;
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
        lost.file = entry->identity;
        logFiles = entry->logFiles;
        for (const GateOwner& owner : entry->owners)
            keepers.push_back(owner.keeper);
        // A program that only reads has nothing to put anywhere.
        lost.wrote = std::any_of(keepers.begin(), keepers.end(),
                                 [](const StoreWriteGate::Keeper& keeper) { return bool(keeper.keep); });
        // Refused from now on, before anything else: nothing more is read from the file or written to it.
        lost.takingUp = true;
        entry->lost = lost;
        ++entry->takingUp;
        ++gateRegistry().takingUp;
        lossFound = true;
    }
    // Left for other starts at once, before the fold's wait and the copy: a program started on the path
    // meanwhile makes no new library where this one was.
    QString record;
    if (lost.wrote)
        if (auto left = StoreLossRecord::leave(lost))
            record = *left;
    if (lost.loss == Loss::overwritten) {
        // Its content is another program's now: nothing of this process goes into it, and a copy read through
        // the old log would mix two files. The old log goes from beside it, so that the next start opens it
        // as it was written; what the log still holds is set aside, not removed.
        if (lost.wrote)
            lost.logSetAside = setOldLogAside(logFiles);
    } else {
        // The log into the file, retried as the reads that hold its latest part back end; only into a file
        // that a name reaches: emptied into one that has none, the log would hold nothing any more of what
        // was saved before a copy holds it.
        const auto deadline = std::chrono::steady_clock::now() + StoreWriteGate::foldBound;
        bool emptied = false;
        if (lost.loss == Loss::logReplaced || !openFileNameOf(lost.file).isEmpty())
            for (const StoreWriteGate::Keeper& keeper : keepers)
                if (keeper.fold && keeper.fold(deadline))
                    emptied = true;
        // The file keeps everything only where a name reaches it: at the path still (its log or index went),
        // or where this process sees it now, looked at once the fold is over (it may have moved on
        // meanwhile).
        if (lost.loss != Loss::logReplaced) {
            lost.nowAt = openFileNameOf(lost.file);
            if (lost.loss != Loss::replaced)
                lost.loss = lost.nowAt.isEmpty() ? Loss::removed : Loss::moved;
        }
        const bool named = lost.loss == Loss::logReplaced || !lost.nowAt.isEmpty();
        lost.folded = emptied && named;
        if (lost.wrote && !lost.folded) {
            // A file that needs nothing beside it, before anything is done with the log that still holds what
            // this process saved.
            keepCopy(lost, keepers);
            // The file where it now is takes its log and index along (SQLite finds them by its name): whole
            // there too, whatever the fold could not copy yet or left half copied.
            if (!emptied && named && lost.loss != Loss::logReplaced) {
                lost.logMovedAlong = moveLogFilesAlong(logFiles, lost.file, lost.nowAt);
                if (!lost.logMovedAlong && lost.loss == Loss::moved && lost.nowAt.isEmpty())
                    lost.loss = Loss::removed;
            }
        }
        lost.putBack =
            lost.loss == Loss::moved && !lost.nowAt.isEmpty() && FileIdentity::at(key) == lost.file;
        // What stays at the old names is no file's log any more: no file put at the path takes it. An emptied
        // log goes where nothing stands there (a program of a file put there since may already use it,
        // harmlessly); one that still holds something goes once a copy holds it too. Without a copy, it
        // stays where nothing stands at the path, and is set aside where another file stands there. The
        // file's own log stays beside it when only its index went.
        if (lost.wrote && lost.loss != Loss::logReplaced && !lost.logMovedAlong) {
            const bool otherFileThere = FileIdentity::at(key).has_value();
            if (emptied || !lost.keptAt.isEmpty()) {
                if (!emptied || !otherFileThere)
                    removeOldLogFiles(logFiles);
            } else if (otherFileThere) {
                lost.logSetAside = setOldLogAside(logFiles);
                // Where the folder takes no change, it stays beside the file now at the path, which it does
                // not fit: said so.
                lost.logLeft = lost.logSetAside.isEmpty() && !standingLogFiles(logFiles).empty();
            } else {
                lost.logLeft = !standingLogFiles(logFiles).empty();
            }
        }
    }
    lost.takingUp = false;
    // Nothing of this process opens the store's files any more (the gate refuses its connections): whatever
    // stands at the old names of the log and index from now on is no concern of the process.
    {
        std::lock_guard lock(gateRegistry().mutex);
        const auto entry = gateRegistry().entries.constFind(key);
        if (entry != gateRegistry().entries.constEnd())
            for (const LogFile& log : entry->logFiles)
                SqliteFileWatch::forget(log.name);
    }
    // Left for the next starts on the path before anyone is told: a program told may end at once.
    if (lost.wrote)
        if (auto left = StoreLossRecord::leave(lost, record); !left)
            std::fprintf(stderr, "%s: the next start cannot be told of this: %s\n",
                         qPrintable(QCoreApplication::applicationName()), qPrintable(left.error().message()));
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
    Lost lost;
    lost.path = key;
    lost.loss = FileIdentity::at(key) ? Loss::replaced : Loss::removed;
    return lossError(lost);
}

// The topmost folder above `file` on the file system it is on: where a search for its other names starts.
QString fileSystemTop(const QString& file) {
    QString folder = QFileInfo(QFileInfo(file).absolutePath()).canonicalFilePath();
    struct stat info {};
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return QStringLiteral("/");
    while (folder != QLatin1String("/")) {
        const QString parent = QFileInfo(folder).absolutePath();
        struct stat above {};
        if (::stat(QFile::encodeName(parent).constData(), &above) != 0 || above.st_dev != info.st_dev)
            break;
        folder = parent;
    }
    return folder;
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
        entry.index.reset();
        entry.content.reset();
        entry.lost.reset();
        ProtectedFiles::add(identity);
    }
    if (!entry.index)
        entry.index = keeper.index;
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
    const QString key = gateKey(path);
    std::shared_ptr<const LogIndexView> index;
    {
        std::lock_guard lock(gateRegistry().mutex);
        const auto entry = gateRegistry().entries.constFind(key);
        if (entry == gateRegistry().entries.constEnd() || entry->lost)
            return;
        index = entry->index;
    }
    // The file's content from now on: the record first, as a look reads it.
    Content content;
    content.record = index ? index->record() : std::nullopt;
    struct stat info {};
    const bool seen = ::stat(QFile::encodeName(key).constData(), &info) == 0;
    content.state = stateOf(info);
    if (seen)
        content.pagesPastEnd = MappedFileGuard::pagesFoundPastEnd(identityOf(info));
    std::lock_guard lock(gateRegistry().mutex);
    const auto entry = gateRegistry().entries.find(key);
    if (entry == gateRegistry().entries.end() || entry->lost)
        return;
    for (const LogFile& log : entry->logFiles) {
        ProtectedFiles::remove(log.identity);
        SqliteFileWatch::forget(log.name);
    }
    entry->logFiles = std::move(logFiles);
    for (const LogFile& log : entry->logFiles) {
        ProtectedFiles::add(log.identity);
        SqliteFileWatch::expect(log.name, log.identity);
    }
    if (seen && identityOf(info) == entry->identity)
        entry->content = content;
}

std::optional<Error> StoreWriteGate::connectionRefusal(const QString& path, const FileIdentity& opened) {
    const QString key = gateKey(path);
    const std::optional<Snapshot> entry = snapshot(key, false);
    if (!entry)
        return std::nullopt;
    if (entry->lost)
        return lossError(*entry->lost);
    if (opened == entry->identity)
        return std::nullopt;
    // Another file stood at the path as SQLite opened it: the store's file was replaced, if only for that
    // moment, and a program of that file may use the names beside it now.
    Look found;
    found.kind = Look::Kind::other;
    return lossError(takeUp(key, found));
}

bool StoreWriteGate::mayCopyLogIntoFile(const QString& path) {
    const QString key = gateKey(path);
    const std::optional<Snapshot> entry = snapshot(key, true);
    if (!entry)
        return !StoreDamage::findBeforeWrite(path);
    if (entry->lost)
        return false;
    const Look found = look(*entry, true);
    account(key, found);
    return found.kind == Look::Kind::same && !StoreDamage::findBeforeWrite(path);
}

void StoreWriteGate::checkpointed(const QString& path, sqlite3* db) {
    const QString key = gateKey(path);
    const std::optional<Snapshot> entry = snapshot(key, false);
    if (!entry || entry->lost || !entry->content)
        return;
    // The record before the file, as a look reads them.
    const std::optional<LogIndexView::Record> record = entry->index ? entry->index->record() : std::nullopt;
    struct stat info {};
    if (::stat(entry->encodedPath.constData(), &info) != 0 || identityOf(info) != entry->identity)
        return;
    // Read through the connection's own descriptor: another one of this process, once closed, would drop
    // the locks the store holds on the file.
    bool overwritten = false;
    sqlite3_file* file = nullptr;
    if (record && record->frames > 0 && record->copied == record->frames && !record->underWay() &&
        record->pages > 0 &&
        sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
        file->pMethods) {
        unsigned char header[32] = {};
        const int read = file->pMethods->xRead(file, header, sizeof header, 0);
        overwritten = read != SQLITE_OK || std::memcmp(header, "SQLite format 3", 16) != 0 ||
                      qFromBigEndian<quint32>(header + 28) != record->pages;
    }
    std::lock_guard lock(gateRegistry().mutex);
    const auto found = gateRegistry().entries.find(key);
    if (found == gateRegistry().entries.end() || found->lost || !found->content ||
        found->identity != entry->identity)
        return;
    if (overwritten) {
        SqliteFileWatch::refuseWrites(entry->identity);
        found->content->overwritten = true;
        return;
    }
    found->content =
        Content{stateOf(info), record ? record : found->content->record, found->content->pagesPastEnd};
}

StoreWriteGate::CheckpointScope::CheckpointScope(const QString& path) {
    const std::optional<Snapshot> entry = snapshot(gateKey(path), false);
    if (!entry || entry->lost || !entry->content)
        return;
    qint64 logSize = -1; // the database's size in the log
    if (entry->index)
        if (const auto record = entry->index->record(); record && record->pages > 0 && record->pageSize > 0)
            logSize = qint64(record->pages) * record->pageSize;
    struct stat info {};
    if (::stat(entry->encodedPath.constData(), &info) != 0 || identityOf(info) != entry->identity)
        return;
    m_floor.emplace(entry->identity, logSize >= 0 ? std::min(qint64(info.st_size), logSize) : info.st_size);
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
    // The checkpoint record is read through an owner's mapping of the index, which goes with that owner: the
    // owners left read it through one of theirs, or every change of the file would pass unaccounted for.
    if (!found->owners.empty() &&
        std::none_of(found->owners.begin(), found->owners.end(),
                     [&](const GateOwner& left) { return left.keeper.index == found->index; }))
        found->index = found->owners.front().keeper.index;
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
    // A store let go may still have connections open a moment (closing on another thread, say).
    if (SqliteConnection::hasOpen(identity))
        return true;
    std::lock_guard lock(gateRegistry().mutex);
    for (const GateEntry& entry : std::as_const(gateRegistry().entries))
        if (entry.identity == identity && !entry.owners.empty())
            return true;
    return false;
}

std::optional<StoreWriteGate::Lost> StoreWriteGate::verify(const QString& path) {
    const QString key = gateKey(path);
    const std::optional<Snapshot> entry = snapshot(key, true);
    if (!entry)
        return std::nullopt;
    if (entry->lost)
        return entry->lost;
    const Look found = look(*entry, true);
    if (!isLoss(found.kind)) {
        account(key, found);
        return std::nullopt;
    }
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

QStringList StoreWriteGate::keptCopyFolders(const QString& path) {
    QStringList folders;
    // The library's folder only while it is there: a folder the user moved away is not made again.
    const QString library = QFileInfo(gateKey(path)).absolutePath();
    if (QFileInfo(library).isDir())
        folders.append(library);
    folders.append(Paths::stateHome() + QStringLiteral("/shelvara/kept"));
    const QString home = QDir::homePath();
    if (QDir::isAbsolutePath(home) && home != QLatin1String("/"))
        folders.append(home);
    if (const QString runtime = Paths::runtimeFolder(); !runtime.isEmpty())
        folders.append(runtime);
    folders.removeDuplicates();
    return folders;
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
        const Look found = look(*entry, true);
        if (isLoss(found.kind)) {
            if (takeUpLoss)
                return lossError(takeUp(key, found));
            return Error(StoreError::lost,
                         QStringLiteral("the library file %1, or its log, was moved, replaced, removed or "
                                        "overwritten")
                             .arg(key));
        }
        account(key, found);
        if (found.kind == Look::Kind::linked)
            return Error(StoreError::linked, linkedMessage(found.linked));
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
        entry.index = found->index;
        entry.content = found->content;
    }
    const Look found = look(entry, false);
    if (found.kind == Look::Kind::missing || found.kind == Look::Kind::other ||
        found.kind == Look::Kind::overwritten)
        return lossError(takeUp(key, found));
    account(key, found);
    return std::nullopt;
}

QString StoreWriteGate::linkedMessage(const QString& file, qint64 names) {
    return linkedMessage({LinkedFile{file, names}});
}

QString StoreWriteGate::linkedMessage(const QList<LinkedFile>& files) {
    QStringList which;
    QStringList listing;
    QStringList steps;
    for (const LinkedFile& linked : files) {
        const bool index = linked.file.endsWith(QLatin1String("-shm"));
        const QString what = linked.file.endsWith(QLatin1String("-wal"))
                                 ? QStringLiteral("the library's log %1")
                             : index ? QStringLiteral("the library's log index %1")
                                     : QStringLiteral("the library file %1");
        which.append(QStringLiteral("%1 has %2 names").arg(what.arg(linked.file)).arg(linked.names));
        listing.append(
            QStringLiteral("`find %1 -xdev -samefile %2`").arg(fileSystemTop(linked.file), linked.file));
        steps.append(index
                         ? QStringLiteral("remove %1 (Shelvara makes it again from the log)").arg(linked.file)
                         : QStringLiteral("`cp -p %1 %1.own && mv %1.own %1`").arg(linked.file));
    }
    QString sentence = which.join(QStringLiteral("; "));
    sentence[0] = sentence[0].toUpper();
    return sentence +
           QStringLiteral(" (hard links, such as a backup made with `cp -al` or a snapshot leaves): Shelvara "
                          "writes nothing to a library through a file that has another name, since programs "
                          "writing it through two names would damage it. %1 lists the names. To give %2 "
                          "own names again and keep the other names as they are (the backup), quit every "
                          "Shelvara program, then %3. Removing the other names instead would remove the "
                          "backup.")
               .arg(listing.join(QStringLiteral(" and ")),
                    files.size() > 1 ? QStringLiteral("them their") : QStringLiteral("it its"),
                    steps.join(QStringLiteral("; ")));
}

QString StoreWriteGate::message(const Lost& lost) {
    const QString path = lost.path;
    const QString folder = QFileInfo(path).absolutePath();
    // Where the file this process had open is as this is said: it may have been moved back, or on, since.
    QString nowAt;
    if (lost.loss == Loss::moved || lost.loss == Loss::replaced || lost.loss == Loss::removed) {
        nowAt = lost.file == FileIdentity{} ? QString() : openFileNameOf(lost.file);
        if (nowAt.isEmpty() && !lost.nowAt.isEmpty() && FileIdentity::at(lost.nowAt) == lost.file)
            nowAt = lost.nowAt;
        // Said by a later start, which has no descriptor of the file: where it was put back.
        if (nowAt.isEmpty() && lost.file != FileIdentity{} && FileIdentity::at(path) == lost.file)
            nowAt = path;
    }
    const std::optional<FileIdentity> atPath = FileIdentity::at(path);
    const bool back = !nowAt.isEmpty() && atPath && *atPath == lost.file;
    const bool otherAtPath = atPath && *atPath != lost.file;
    QString what;
    switch (lost.loss) {
    case Loss::moved:
    case Loss::removed:
        if (back)
            what =
                QStringLiteral("The library file %1 was moved away while Shelvara had it open, and is back "
                               "in its place now")
                    .arg(path);
        else if (!nowAt.isEmpty())
            what = QStringLiteral("The library file %1 was moved to %2 while Shelvara had it open")
                       .arg(path, nowAt);
        else
            what = QStringLiteral("The library file %1 was removed, or moved to another disk, while Shelvara "
                                  "had it open")
                       .arg(path);
        break;
    case Loss::replaced:
        what = QStringLiteral("The library file %1 was replaced by another file while Shelvara had it open")
                   .arg(path);
        if (back)
            what += QStringLiteral(" (the file Shelvara had open is back in its place now)");
        else if (!nowAt.isEmpty())
            what += QStringLiteral(" (the file Shelvara had open is now %1)").arg(nowAt);
        break;
    case Loss::logReplaced:
        what = QStringLiteral("%1, the %2 of the library file %3, was removed or replaced while Shelvara had "
                              "the library open")
                   .arg(lost.logFile,
                        lost.logFile.endsWith(QLatin1String("-shm")) ? QStringLiteral("log's index")
                                                                     : QStringLiteral("log"),
                        path);
        break;
    case Loss::overwritten:
        what = QStringLiteral("The library file %1 was overwritten by another program while Shelvara had it "
                              "open (a backup copied over it, say)")
                   .arg(path);
        break;
    }
    // What stands at the path now, which putting a file there replaces, and how to keep it.
    const QString clearPath =
        otherAtPath ? QStringLiteral("first move the file now at %1 away to keep that version (with %1-wal "
                                     "and %1-shm, where they stand beside it), then ")
                          .arg(path)
        : QFileInfo(folder).isDir() ? QString()
                                    : QStringLiteral("first make the folder %1 again, then ").arg(folder);
    const QString startAgain = QStringLiteral("start Shelvara again");
    QString kept;
    if (!lost.wrote) {
        // A program that only reads: it saved nothing, and reads the library again at its next start.
        if (lost.loss == Loss::overwritten || lost.loss == Loss::logReplaced || back)
            kept =
                QStringLiteral("nothing more is read from it. Start the program again to read the library as "
                               "it is now.");
        else
            kept = QStringLiteral(
                       "nothing more is read from it. Shelvara reads its library only at %1: once the "
                       "library is there again, start the program again.")
                       .arg(path);
    } else if (lost.takingUp) {
        kept =
            QStringLiteral("nothing more is written to it, and what Shelvara saved is being put into a file "
                           "that needs nothing beside it.");
    } else if (lost.loss == Loss::overwritten) {
        kept = QStringLiteral("Shelvara leaves it as that program wrote it and writes nothing more to it, so "
                              "what Shelvara saved after the file now in its place was made is not in it");
        if (!lost.logSetAside.isEmpty())
            kept += QStringLiteral(" (its old log, which only fits the file as it was, is set aside as %1)")
                        .arg(lost.logSetAside);
        kept += QStringLiteral(". To go on with the library as it is now, %1.").arg(startAgain);
    } else if (lost.folded && lost.loss == Loss::logReplaced) {
        kept = QStringLiteral("everything Shelvara saved is in the library file, and nothing more is written "
                              "to it now. To go on, %1: it opens the file as it is.")
                   .arg(startAgain);
    } else if ((lost.folded || (lost.logMovedAlong && lost.nowAt == path)) && back) {
        kept =
            QStringLiteral("everything Shelvara saved is in it, and nothing more is written to it now. To go "
                           "on, %1.")
                .arg(startAgain);
    } else if (lost.folded && !nowAt.isEmpty()) {
        kept = QStringLiteral("everything Shelvara saved is in %1, and nothing more is written to it now. "
                              "Shelvara opens the library only at %2: to go on with it, %3move %1 to %2 and "
                              "%4.")
                   .arg(nowAt, path, clearPath, startAgain);
    } else if (!lost.keptAt.isEmpty()) {
        kept = QStringLiteral("everything Shelvara saved is kept in the copy %1, a whole library file that "
                              "needs nothing beside it")
                   .arg(lost.keptAt);
        if (lost.logMovedAlong && !back && !nowAt.isEmpty())
            kept += QStringLiteral(" (and in %1 together with its log %1-wal and %1-shm, which went along "
                                   "with it)")
                        .arg(nowAt);
        if (!Paths::runtimeFolder().isEmpty() &&
            lost.keptAt.startsWith(Paths::runtimeFolder() + QLatin1Char('/')))
            kept += QStringLiteral(" (a folder emptied when you log out: move the copy elsewhere first)");
        kept += QStringLiteral(". Nothing more is written to the library now. To go on with what Shelvara "
                               "saved, %1put %2 at %3 and %4.")
                    .arg(back ? QStringLiteral("first move the file now at %1 away (with %1-wal and %1-shm "
                                               "beside it; it may lack the latest changes), then ")
                                    .arg(path)
                              : clearPath,
                         lost.keptAt, path, startAgain);
    } else {
        kept = QStringLiteral("Shelvara could not keep a copy of what it saved (%1). ").arg(lost.keptFailure);
        if (lost.logMovedAlong && !nowAt.isEmpty())
            kept += QStringLiteral("Everything it saved is in %1 together with its log %1-wal and %1-shm "
                                   "beside it: keep the three files together. To go on with it, %2move the "
                                   "three to %3, %3-wal and %3-shm and %4.")
                        .arg(nowAt, back ? QString() : clearPath, path, startAgain);
        else if (lost.logLeft && otherAtPath)
            kept +=
                QStringLiteral("Its latest changes are only in the log %1-wal and its index %1-shm, which "
                               "could not be moved away from beside the file now at %1: they belong to the "
                               "file Shelvara had open, not to that one, "
                               "so move the two away together (and keep them) before any program opens %1.")
                    .arg(path);
        else if (lost.logLeft)
            kept +=
                QStringLiteral("Its latest changes are only in the log %1-wal and its index %1-shm, which "
                               "stay where they are: they belong to the file that was there, so put that "
                               "file back at %1 before Shelvara opens anything else there, and %2.")
                    .arg(path, startAgain);
        else if (!lost.logSetAside.isEmpty())
            kept +=
                QStringLiteral("Its latest changes are only in its old log, set aside as %1; they fit only "
                               "the file Shelvara had open, which has no name any more.")
                    .arg(lost.logSetAside);
        else
            kept += QStringLiteral("Its latest changes may be lost.");
        kept += QStringLiteral(" Nothing more is written to the library now.");
    }
    return what + QStringLiteral(": ") + kept;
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
