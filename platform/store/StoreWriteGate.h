#pragma once
// The one place that decides whether this process may write to a store file now; every write asks it first
// (a write transaction as it begins and as it commits, a checkpoint, the log copied at the end, the upgrade
// at the open). It may when the store's path still names the file the process opened (the same device and
// inode: a copy is another file, a link or a move of the folder is not), no damage is known of the file
// (StoreDamage, which reads the record beside it), and, for a write that follows the day's whole-file check
// (an import, a request's change), that check passed within a day.
//
// A file found moved or replaced (another file now at its path, as a sync tool's rename of a copy over it
// leaves) is lost to the process for good: SQLite's log and index go by the file's name, so a program that
// opens the file where it now is keeps a log of its own, and both writing would damage it. At once the log
// this process wrote is folded into the file through a connection that has it open (a checkpoint needs no
// name, so every edit saved goes with the file) and emptied, so that nothing of it is taken for another
// file's log; from then on nothing more is written to it, and the observer is told once.
//
// The day's pass of the check belongs to the file, not to a path: it is kept and dropped under the file's
// identity, and a program already running sees a pass that another program dropped before its next write
// that the pass would let through (a look at its preferences file, read again only when it was rewritten).

#include "platform/core/Error.h"

#include <QString>
#include <functional>
#include <optional>

namespace platform {

class SqliteConnection;
class UserDefaults;

class StoreWriteGate {
public:
    // What every path to a file shares and a copy does not.
    struct FileIdentity {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    // The file the path names now (links followed); none when nothing can be looked at there.
    static std::optional<FileIdentity> identityAt(const QString& path);

    enum class Loss {
        moved,    // nothing stands at the path any more
        replaced, // another file stands at the path
    };
    struct Lost {
        QString path; // absolute
        Loss loss;
        // Where the file is now, when this process can still see a name of it; empty otherwise.
        QString nowAt;
    };

    // The store at `path` was opened by this process on the file the path named then (`identity`). `fold`
    // copies the whole log into that file through a connection that has it open and empties the log; it is
    // run once, on the thread that finds the file lost. `owner` lets it go (release).
    static void adopt(const QString& path, const FileIdentity& identity, const void* owner,
                      std::function<void()> fold);
    static void release(const QString& path, const void* owner);
    // The identity the store was opened with, when it is open in this process.
    static std::optional<FileIdentity> adopted(const QString& path);

    // Why nothing may be written to the store now (through `connection` when given: the file it has open
    // must be the one its path names): the file lost (StoreError::lost), or damaged (StoreError::damaged).
    // Nothing when it may. A stat of the path and a look at the record of damage; a loss found is taken up
    // as verify() does. Any thread.
    static std::optional<Error> refusal(const QString& path, const SqliteConnection* connection = nullptr);
    // The loss part of refusal(): whether the store's file, or the one the connection has open, is no
    // longer the one its path names (a read of a damaged file goes on; of another file it does not).
    static std::optional<Error> lossOf(const QString& path, const SqliteConnection* connection = nullptr);
    // Looks at the path now: a loss found is taken up (the log folded, the observer told). Any thread.
    static std::optional<Lost> verify(const QString& path);
    // The loss of the store's file taken up in this process, without looking at the path again.
    static std::optional<Lost> lost(const QString& path);
    // The first loss taken up in this process.
    static std::optional<Lost> firstLost();
    // Replaces the observer (none: nobody is told). It hears of each loss once, after the fold, on the thread
    // that found it.
    static void setObserver(std::function<void(const Lost&)> observer);
    // The sentence that tells the user: the file, what happened to it, that nothing more is written to it
    // and that Shelvara must be started again on the library where it now is.
    static QString message(const Lost& lost);

    // The identity under which the day's pass of the file at `path` is kept: the file this process opened
    // there while its path still names it, else the file the path names now; none when there is none.
    static std::optional<FileIdentity> passIdentity(const QString& path);
    // Whether a write that follows the day's whole-file check must check the file first: it did not pass
    // within a day by `preferences` (read again first when another program rewrote them since), or damage
    // is recorded beside it, or it is lost.
    static bool wholeCheckIsDue(const UserDefaults& preferences, const QString& path);
};

} // namespace platform
