#pragma once
// The one place that decides whether this process may write to a store file now, and whether it may still
// read it. Every write asks it first (a write transaction as it begins and as it commits, a checkpoint, the
// log copied at the end, the upgrade at the open); a read transaction asks as it begins, which costs one look
// at the path at most (the folder's changes, which the store's change monitor hears of from the system, and
// a tenth of a second since the last look, call for one). A write may go when the store's path still names
// the file the process opened (the same device and inode: a copy is another file, a link or a move of the
// folder is not), the file has no other name (a hard link, through which another program would write it
// beside a log of its own), the log and its index beside it are the ones the process uses, no damage is known
// of the file (StoreDamage) and, for a write that follows the day's whole-file check (an import, a request's
// change), that check passed within a day.
//
// A file found moved, replaced or removed, or whose log or index beside it was removed or replaced, is lost
// to the process for good: SQLite finds the log and index by the file's name, so a program that opens the
// file where it now is, or the file that now stands at its path, keeps a log and index of their own, and both
// writing would damage it. At once nothing more is read from it or written to it (this process's reads under
// way stop). Then every write the process made is put where a name reaches it: the log is folded into the
// file through a connection that has it open (a checkpoint needs no name) while a name still reaches it,
// tried again as the reads that hold its latest part back end, within foldBound. Unless that emptied the log
// into a file that still has a name this process can see, a copy of the library as this process reads it
// (through its own log, whatever stands at the old names) is written: beside the old path as
// "<file>-kept-DATE" while its folder is there, else in the state folder, the home folder or the runtime
// folder; a file that needs nothing beside it. Only once that copy exists are a log and index that still hold
// something taken away from the old names (or moved along beside the file where it now is), so that no file
// put at the path takes them for its own; where no copy could be written they stay with what they hold (set
// aside, where another file stands at the path).
//
// A file whose content was changed in place by something other than a checkpoint (a backup copied over it,
// an editor, another tool) is lost as well: SQLite copies its log into the file only through a checkpoint,
// which changes the checkpoint record of the log's index before it writes the file (LogIndexView), so a
// change of the file's size or time that no change of that record accounts for was made by something else.
// Nothing more is written into it (no log folded, no checkpoint, no copy through the old log, which would mix
// two files), and a program that wrote sets the old log and index aside, so that the next start opens the
// file as it was written.
// The observer is told once; the sentence says what happened, which file holds what was saved, and what to
// do with which files to go on.
//
// The day's pass of the check belongs to the file, not to a path: it is kept and dropped under the file's
// identity and birth time (a file made at once in the place of a removed one may get the same inode number),
// and a program already running sees a pass that another program dropped before its next write that the pass
// would let through.

#include "platform/core/Error.h"
#include "platform/core/FileIdentity.h"
#include "platform/store/LogIndexView.h"
#include "platform/store/SqliteFileWatch.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct sqlite3;

namespace platform {

class SqliteConnection;
class UserDefaults;

class StoreWriteGate {
public:
    using FileIdentity = platform::FileIdentity;

    enum class Loss {
        moved,       // the path names nothing, and the file has another name (nowAt)
        removed,     // the path names nothing, and no name of the file can be seen (removed, or moved to
                     // another disk, which copies it and removes it)
        replaced,    // another file stands at the path
        logReplaced, // the log or its index beside the file (logFile) was removed or replaced
        overwritten, // the file at the path was written by something other than a checkpoint
    };
    struct Lost {
        QString path; // absolute
        Loss loss = Loss::moved;
        // The file this process had open.
        FileIdentity file;
        // Where the file is now, when this process can still see a name of it; empty otherwise.
        QString nowAt;
        // For logReplaced: the log or index that is no longer the one this process used.
        QString logFile;
        // The whole copy of the library kept (beside the old path, or in another of keptCopyFolders), when
        // the file's own name did not take everything; empty otherwise.
        QString keptAt;
        // Why no copy could be written, when one was needed, place by place; empty otherwise.
        QString keptFailure;
        // Where the old log, which still held something, was set aside from the names beside the path (a file
        // overwritten in place, or another file at the path where no copy could be written); empty otherwise.
        QString logSetAside;
        // Whether the log, which still holds what this process saved and which no copy holds, stays at the
        // old names beside the path (nothing stands at the path, or the folder took no change).
        bool logLeft = false;
        // Whether the file this process had open holds everything it saved (its log emptied into it).
        bool folded = false;
        // Whether the log, which still held what the fold could not copy, and its index went along to the
        // names beside the file where it now is (nowAt), or stood there already, so that the file holds
        // everything with them.
        bool logMovedAlong = false;
        // Whether the file moved away was put back at its path (nowAt names it there).
        bool putBack = false;
        // Whether this process had the file open for writing (a program that only reads keeps nothing).
        bool wrote = false;
        // Whether the fold and the copy are still under way.
        bool takingUp = false;
    };

    // What a coordinator that has the file open does for the gate once the file is lost, each through a
    // connection of its own that has it open: `fold` copies the whole log into the file and empties it,
    // trying again until `deadline`, and answers whether the log is empty; `keep` writes a copy of the whole
    // store as that connection reads it to a new file at `base` (or base-2, base-3... where something stands
    // there already) and answers its name. `index` shows the checkpoint record of the log's index as the
    // coordinator's held connection maps it (for a program that only reads too).
    struct Keeper {
        std::function<bool(std::chrono::steady_clock::time_point deadline)> fold;
        std::function<Result<QString>(const QString& base)> keep;
        std::shared_ptr<const LogIndexView> index;
    };
    // How long the fold waits for the reads that hold the log's latest part back.
    static constexpr std::chrono::milliseconds foldBound{2000};

    // The store at `path` was opened by this process on the file the path named then (`identity`). `owner`
    // lets it go (release).
    static void adopt(const QString& path, const FileIdentity& identity, const void* owner, Keeper keeper);
    // The log and index SQLite opened beside the store's file (`sqliteName`, the name it opened the file by,
    // links followed), once a connection read the store: from then on a write also looks at them, no
    // connection of the process opens another file at their names (SqliteFileWatch), and a change of the
    // file that no checkpoint accounts for is looked for from the file's state now on.
    static void noteLogFiles(const QString& path, const QString& sqliteName);
    // Why a connection just opened on the store's path may not be used: the file SQLite opened there
    // (`opened`, as its descriptor shows it) is not the store's file. Its loss is taken up. Nothing for a
    // store this process has not adopted.
    static std::optional<Error> connectionRefusal(const QString& path, const FileIdentity& opened);
    // Whether this process may copy its log into the file now (a checkpoint, automatic or at a connection's
    // close): the file is the store's, with its one name, its own log and index, no change of it unaccounted
    // for and no damage known. A look, without taking a loss up. For a store not adopted here: whether no
    // damage is known.
    static bool mayCopyLogIntoFile(const QString& path);
    // A checkpoint of this process (through `db`), let through by a look just before it (mayCopyLogIntoFile,
    // refusal), has copied its log into the file: the file as it is now is what later looks compare with.
    // Without this, a checkpoint after each save (as an import makes) would account for any change between
    // two looks, a backup copied over the file among them. Where the whole log is in the file now, the file's
    // header must give the database's size as the log does: a header that does not was written by another
    // program while the checkpoint ran, and the next look finds the file overwritten.
    static void checkpointed(const QString& path, sqlite3* db);
    // Around a checkpoint of this process into the store's file, on the thread that runs it, made before the
    // look that lets the checkpoint through: its writes go into the file only while it is no shorter than it
    // was then (or than the database's size in the log, where that is less),
    // SqliteFileWatch::CheckpointFloor. A change before the look is the look's to find.
    class CheckpointScope {
    public:
        explicit CheckpointScope(const QString& path);

    private:
        std::optional<SqliteFileWatch::CheckpointFloor> m_floor;
    };
    static void release(const QString& path, const void* owner);
    // The identity the store was opened with, when it is open in this process.
    static std::optional<FileIdentity> adopted(const QString& path);
    // Whether any store of this process has that file open.
    static bool isOpenHere(const FileIdentity& identity);

    // Why nothing may be written to the store now: the file lost (StoreError::lost), given another name
    // (StoreError::linked), not to be looked at (StoreError::openFailed), or damaged (StoreError::damaged).
    // Nothing when it may. A look at the path, the log and its index, and at the record of damage; a loss
    // found is taken up as verify() does, unless `takeUpLoss` is false: a caller that holds the write lock
    // (which the fold of the log needs) lets it go first, then calls verify(). Any thread.
    static std::optional<Error> refusal(const QString& path, const SqliteConnection* connection = nullptr,
                                        bool takeUpLoss = true);
    // Why nothing may be read from the store now: the file lost (a read of a damaged file goes on, and so
    // does one while the path cannot be looked at). One look at the path at most, and none when a read looked
    // less than readLookInterval ago and no change of the names in the file's folder was seen since
    // (namesChanged); a loss found is taken up.
    static std::optional<Error> lossOf(const QString& path, const SqliteConnection* connection = nullptr);
    static constexpr std::chrono::milliseconds readLookInterval{100};
    // Another interval while it lives (a test that sees the monitor's word alone call for a look).
    class ReadLookScope {
    public:
        explicit ReadLookScope(std::chrono::milliseconds interval);
        ~ReadLookScope();
        ReadLookScope(const ReadLookScope&) = delete;
        ReadLookScope& operator=(const ReadLookScope&) = delete;

    private:
        std::chrono::milliseconds m_previous;
    };
    // A name in the store file's folder changed (the file's, its log's or its index's: moved, removed, made,
    // linked), the folder itself was moved, or the file was written, as the system tells the store's change
    // monitor: the next read looks at the path. Any thread.
    static void namesChanged(const QString& path);
    // Looks at the path, the log and its index now: a loss found is taken up (reads stopped, the log folded,
    // a copy kept when needed, the observer told). Any thread.
    static std::optional<Lost> verify(const QString& path);
    // The loss of the store's file taken up in this process, without looking at the path again.
    static std::optional<Lost> lost(const QString& path);
    // Whether a loss of any file was found in this process (cheap: for checks made many times a second).
    static bool anyLoss();
    // The first loss taken up in this process.
    static std::optional<Lost> firstLost();
    // Waits until no loss is being taken up (its fold and copy done), at most `bound`: a program ends only
    // once what it saved has a name. Answers whether none is.
    static bool waitForTakeUps(std::chrono::milliseconds bound);
    // Replaces the observer (none: nobody is told). It hears of each loss once, after the fold and the copy,
    // on the thread that found it.
    static void setObserver(std::function<void(const Lost&)> observer);
    // The sentence that tells the user: the file, what happened to it (where it is as it is said: a file put
    // back is said to be back), which file holds what was saved, that nothing more is written to it, and
    // what to do with which files to go on.
    static QString message(const Lost& lost);
    // The sentence that tells why nothing is written through `file` (the library file, its log or its
    // index), which has `names` names (or through each of `files`): how to list them on its own file system,
    // and how to give it its own name again without removing the others (a backup, say).
    static QString linkedMessage(const QString& file, qint64 names);
    struct LinkedFile {
        QString file;
        qint64 names = 1;
    };
    static QString linkedMessage(const QList<LinkedFile>& files);
    // Where a copy of a lost library is kept, in the order tried: the library's folder while it is there,
    // the state folder (shelvara/kept, made when missing), the home folder and the runtime folder.
    static QStringList keptCopyFolders(const QString& path);

    // The identity under which the day's pass of the file at `path` is kept: the file this process opened
    // there while its path still names it, else the file the path names now; none when there is none (or the
    // file was lost).
    struct PassIdentity {
        FileIdentity file;
        qint64 birth = 0; // nanoseconds since the epoch; 0 where the file system keeps none
    };
    static std::optional<PassIdentity> passIdentity(const QString& path);
    // Whether a write that follows the day's whole-file check must check the file first: it did not pass
    // within a day by `preferences` (read again first when another program rewrote them since), or damage
    // is recorded beside it. A lost file is not checked: nothing more is written to it.
    static bool wholeCheckIsDue(const UserDefaults& preferences, const QString& path);
};

} // namespace platform
