#pragma once
// When each store file last passed the whole-file check (StoreIntegrityCheck), kept in a program's
// preferences and not in the store, which programs that only read may open: the check runs at most once a
// day per file. A pass is the file's, whatever path it was reached by: it is kept under the file's identity
// and birth time (StoreWriteGate::passIdentity), so that every path to the file (through a link, a bind
// mount) finds it, a pass taken away is gone for all of them, and a file made in the place of a removed one
// with the same inode number has none. A pass is held by nothing while damage is recorded beside the
// file (StoreDamageRecord), whichever program found it: the file is due again until a check passes.

#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace platform {

class StoreCheckRecord {
public:
    // How long a passed check holds.
    static constexpr qint64 validSeconds = 24 * 60 * 60;

    // Whether the file has not passed the check within a day of `now` (never, or a record from the future,
    // which a clock set back leaves), or anything stands where its damage is recorded, or no file can be
    // looked at there. As `preferences` hold it now: a program already running asks StoreWriteGate.
    static bool isDue(const UserDefaults& preferences, const QString& path,
                      const QDateTime& now = Clock::now());
    // Nothing is noted when the path no longer names the file this process opened there.
    static void notePassed(UserDefaults& preferences, const QString& path,
                           const QDateTime& now = Clock::now());

    // Takes away every pass of the file that this process can reach, for damage that cannot be recorded
    // beside the file: the pass in `own` (this program's preferences) and those in the other programs'
    // preferences beside it (the JSON files of its folder), each written over what it holds at that moment
    // (UserDefaults), so that a program writing its preferences meanwhile keeps its change and not the pass.
    // The next run of every program then checks the whole file before it writes. Answers a sentence for
    // each preferences file that still holds a pass (naming it and why).
    static QStringList dropPasses(UserDefaults& own, const QString& path);

private:
    // The preferences key of the file's pass; empty when there is no file to key it by.
    static QString key(const QString& path);
};

} // namespace platform
