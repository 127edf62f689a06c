/*
 * Turns a file's device, inode and birth time into one preferences key and keeps the time of its
 * last passed check under it. Asking, noting and dropping each build that key afresh from the
 * path, so they meet on the same entry. Without a key, asking answers that the file is due, while
 * noting and dropping change nothing.
 */
#include "platform/store/StoreCheckRecord.h"

#include "platform/store/StoreDamageRecord.h"
#include "platform/store/StoreWriteGate.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

QString StoreCheckRecord::key(const QString& path) {
    const std::optional<StoreWriteGate::PassIdentity> file = StoreWriteGate::passIdentity(path);
    if (!file)
        return {};
    return QStringLiteral("storeCheckPassed:%1:%2:%3")
        .arg(file->file.device)
        .arg(file->file.inode)
        .arg(file->birth);
}

bool StoreCheckRecord::isDue(const UserDefaults& preferences, const QString& path, const QDateTime& now) {
    // A pass never outlives damage found after it: while anything stands where damage is recorded, the
    // file is due (a whole check that passes removes a record).
    if (StoreDamageRecord::read(path).kind != StoreDamageRecord::Kind::none)
        return true;
    const QString passKey = key(path);
    if (passKey.isEmpty())
        return true;
    const std::optional<QDateTime> passed = preferences.date(passKey);
    if (!passed || !passed->isValid())
        return true;
    const qint64 since = passed->secsTo(now);
    // With validSeconds at 86400, a pass 86399 seconds old still holds and one of exactly 86400 is
    // due; a negative age is a pass dated after `now`.
    return since < 0 || since >= validSeconds;
}

void StoreCheckRecord::notePassed(UserDefaults& preferences, const QString& path, const QDateTime& now) {
    if (const QString passKey = key(path); !passKey.isEmpty())
        preferences.set(passKey, now);
}

QStringList StoreCheckRecord::dropPasses(UserDefaults& own, const QString& path) {
    const QString passKey = key(path);
    QStringList failures;
    if (passKey.isEmpty())
        return failures;
    const auto drop = [&](UserDefaults& preferences) {
        if (auto removed = preferences.remove(passKey); !removed)
            failures.append(removed.error().message());
    };
    // Preferences without a file path have no folder to search, so only `own` is handled then.
    if (!own.filePath().isEmpty()) {
        const QFileInfo ownFile(own.filePath());
        const QDir folder = ownFile.dir();
        for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
            const QFileInfo file(folder.filePath(name));
            // This program's own file is left to `own` itself, below, instead of being changed
            // through a second object.
            if (file.absoluteFilePath() == ownFile.absoluteFilePath())
                continue;
            UserDefaults other(file.absoluteFilePath());
            if (!other.contains(passKey))
                continue;
            // Another program's file is written now or never: this object goes at once.
            if (auto removed = other.remove(passKey); !removed)
                failures.append(removed.error().message());
            else if (auto written = other.writeUnsaved(); !written)
                failures.append(written.error().message());
        }
    }
    // Reached even when another program's file failed, since failures are collected and do not end
    // the loop.
    drop(own);
    return failures;
}

} // namespace platform
