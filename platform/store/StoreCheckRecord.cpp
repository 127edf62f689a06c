#include "platform/store/StoreCheckRecord.h"

#include "platform/store/StoreDamageRecord.h"

#include <QFileInfo>

namespace platform {

QString StoreCheckRecord::key(const QString& path) {
    return u"storeCheckPassed:"_qs + QFileInfo(path).absoluteFilePath();
}

bool StoreCheckRecord::isDue(const UserDefaults& preferences, const QString& path, const QDateTime& now) {
    // A pass never outlives damage found after it: while anything stands where damage is recorded, the
    // file is due (a whole check that passes removes a record).
    if (StoreDamageRecord::read(path).kind != StoreDamageRecord::Kind::none)
        return true;
    const std::optional<QDateTime> passed = preferences.date(key(path));
    if (!passed || !passed->isValid())
        return true;
    const qint64 since = passed->secsTo(now);
    return since < 0 || since >= validSeconds;
}

void StoreCheckRecord::notePassed(UserDefaults& preferences, const QString& path, const QDateTime& now) {
    preferences.set(key(path), now);
}

} // namespace platform
