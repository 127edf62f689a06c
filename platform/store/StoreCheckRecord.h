#pragma once
// When each store file last passed the whole-file check (StoreIntegrityCheck), kept in a program's
// preferences and not in the store, which programs that only read may open: the check runs at most once a
// day per file. A pass is held by nothing while damage is recorded beside the file (StoreDamageRecord),
// whichever program found it: the file is due again until a check passes.

#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"

#include <QDateTime>
#include <QString>

namespace platform {

class StoreCheckRecord {
public:
    // How long a passed check holds.
    static constexpr qint64 validSeconds = 24 * 60 * 60;

    // Whether the file has not passed the check within a day of `now` (never, or a record from the future,
    // which a clock set back leaves), or anything stands where its damage is recorded.
    static bool isDue(const UserDefaults& preferences, const QString& path,
                      const QDateTime& now = Clock::now());
    static void notePassed(UserDefaults& preferences, const QString& path,
                           const QDateTime& now = Clock::now());

private:
    static QString key(const QString& path);
};

} // namespace platform
