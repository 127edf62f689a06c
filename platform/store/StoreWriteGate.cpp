#include "platform/store/StoreWriteGate.h"

#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <condition_variable>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

struct GateEntry {
    StoreWriteGate::FileIdentity identity;
    std::vector<std::pair<const void*, std::function<void()>>> folds;
    std::optional<StoreWriteGate::Lost> lost;
    int folding = 0; // folds running now: an owner that lets go waits for them
};

struct GateRegistry {
    std::mutex mutex;
    std::condition_variable folded;
    QHash<QString, GateEntry> entries;
    std::optional<StoreWriteGate::Lost> first;
    std::function<void(const StoreWriteGate::Lost&)> observer;
};

GateRegistry& gateRegistry() {
    static GateRegistry* shared = new GateRegistry(); // lives for the process
    return *shared;
}

QString gateKey(const QString& path) {
    return QFileInfo(path).absoluteFilePath();
}

// A name under which this process still sees the file (through a descriptor it holds open), unless the file
// has none any more.
QString nameOfOpenFile(const StoreWriteGate::FileIdentity& identity) {
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& entry :
         descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString link = descriptors.filePath(entry);
        struct stat info {};
        if (::stat(QFile::encodeName(link).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
            quint64(info.st_dev) != identity.device || quint64(info.st_ino) != identity.inode)
            continue;
        const QString target = QFileInfo(link).symLinkTarget();
        if (!target.isEmpty() && !target.endsWith(QLatin1String(" (deleted)")))
            return target;
    }
    return {};
}

Error lossError(const StoreWriteGate::Lost& lost) {
    return Error(StoreError::lost, StoreWriteGate::message(lost));
}

} // namespace

std::optional<StoreWriteGate::FileIdentity> StoreWriteGate::identityAt(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{quint64(info.st_dev), quint64(info.st_ino)};
}

void StoreWriteGate::adopt(const QString& path, const FileIdentity& identity, const void* owner,
                           std::function<void()> fold) {
    std::lock_guard lock(gateRegistry().mutex);
    GateEntry& entry = gateRegistry().entries[gateKey(path)];
    // Another file opened at the path (a new store where one was removed, in a process that opens many)
    // starts afresh; the same file opened again adds its owner.
    if (entry.identity != identity || entry.lost) {
        entry.identity = identity;
        entry.lost.reset();
    }
    entry.folds.emplace_back(owner, std::move(fold));
}

void StoreWriteGate::release(const QString& path, const void* owner) {
    std::unique_lock lock(gateRegistry().mutex);
    const QString key = gateKey(path);
    gateRegistry().folded.wait(lock, [&] {
        const auto found = gateRegistry().entries.constFind(key);
        return found == gateRegistry().entries.constEnd() || found->folding == 0;
    });
    const auto found = gateRegistry().entries.find(key);
    if (found == gateRegistry().entries.end())
        return;
    std::erase_if(found->folds, [owner](const auto& fold) { return fold.first == owner; });
    // A loss stays known while the process runs: nothing more is written through that path.
    if (found->folds.empty() && !found->lost)
        gateRegistry().entries.erase(found);
}

std::optional<StoreWriteGate::FileIdentity> StoreWriteGate::adopted(const QString& path) {
    std::lock_guard lock(gateRegistry().mutex);
    const auto found = gateRegistry().entries.constFind(gateKey(path));
    if (found == gateRegistry().entries.constEnd())
        return std::nullopt;
    return found->identity;
}

std::optional<StoreWriteGate::Lost> StoreWriteGate::verify(const QString& path) {
    const QString key = gateKey(path);
    Lost found;
    std::vector<std::function<void()>> folds;
    std::function<void(const Lost&)> observer;
    FileIdentity identity;
    {
        std::lock_guard lock(gateRegistry().mutex);
        const auto entry = gateRegistry().entries.find(key);
        if (entry == gateRegistry().entries.end())
            return std::nullopt;
        if (entry->lost)
            return entry->lost;
        const std::optional<FileIdentity> now = identityAt(key);
        if (now && *now == entry->identity)
            return std::nullopt;
        // Refused from now on, before the fold: nothing is written to the file but its own log.
        found = Lost{key, now ? Loss::replaced : Loss::moved, QString()};
        entry->lost = found;
        identity = entry->identity;
        ++entry->folding;
        for (const auto& fold : entry->folds)
            folds.push_back(fold.second);
    }
    for (const auto& fold : folds)
        if (fold)
            fold();
    found.nowAt = nameOfOpenFile(identity);
    {
        std::lock_guard lock(gateRegistry().mutex);
        const auto entry = gateRegistry().entries.find(key);
        if (entry != gateRegistry().entries.end()) {
            entry->lost = found;
            --entry->folding;
        }
        if (!gateRegistry().first)
            gateRegistry().first = found;
        observer = gateRegistry().observer;
        gateRegistry().folded.notify_all();
    }
    if (observer)
        observer(found);
    return found;
}

std::optional<StoreWriteGate::Lost> StoreWriteGate::lost(const QString& path) {
    std::lock_guard lock(gateRegistry().mutex);
    const auto found = gateRegistry().entries.constFind(gateKey(path));
    if (found == gateRegistry().entries.constEnd())
        return std::nullopt;
    return found->lost;
}

std::optional<StoreWriteGate::Lost> StoreWriteGate::firstLost() {
    std::lock_guard lock(gateRegistry().mutex);
    return gateRegistry().first;
}

void StoreWriteGate::setObserver(std::function<void(const Lost&)> observer) {
    std::lock_guard lock(gateRegistry().mutex);
    gateRegistry().observer = std::move(observer);
}

QString StoreWriteGate::message(const Lost& lost) {
    const QString what =
        lost.loss == Loss::moved
            ? QStringLiteral("The library file %1 was moved while Shelvara had it open")
            : QStringLiteral("The library file %1 was replaced by another file while Shelvara had it open");
    const QString where =
        lost.nowAt.isEmpty() ? QString() : QStringLiteral(" (it is now %1)").arg(lost.nowAt);
    return what.arg(lost.path) + where +
           QStringLiteral(": everything saved so far went with it, and nothing more is written to it. Start "
                          "Shelvara again on the library where it now is.");
}

std::optional<Error> StoreWriteGate::refusal(const QString& path, const SqliteConnection* connection) {
    if (auto lost = lossOf(path, connection))
        return lost;
    if (const auto damage = StoreDamage::findBeforeWrite(path))
        return Error(StoreError::damaged, StoreDamage::message(*damage));
    return std::nullopt;
}

std::optional<Error> StoreWriteGate::lossOf(const QString& path, const SqliteConnection* connection) {
    if (const auto found = verify(path))
        return lossError(*found);
    // The connection's own file, should the path have named another one when it was opened.
    if (connection) {
        int moved = 0;
        if (sqlite3_file_control(connection->handle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK &&
            moved)
            return lossError(Lost{gateKey(path), identityAt(path) ? Loss::replaced : Loss::moved, QString()});
    }
    return std::nullopt;
}

std::optional<StoreWriteGate::FileIdentity> StoreWriteGate::passIdentity(const QString& path) {
    const std::optional<FileIdentity> now = identityAt(path);
    std::lock_guard lock(gateRegistry().mutex);
    const auto found = gateRegistry().entries.constFind(gateKey(path));
    if (found == gateRegistry().entries.constEnd())
        return now;
    if (found->lost || !now || *now != found->identity)
        return std::nullopt;
    return found->identity;
}

bool StoreWriteGate::wholeCheckIsDue(const UserDefaults& preferences, const QString& path) {
    if (lost(path))
        return true;
    // Another program that dropped the pass rewrote these preferences: read again only then.
    preferences.refresh();
    return StoreCheckRecord::isDue(preferences, path);
}

} // namespace platform
