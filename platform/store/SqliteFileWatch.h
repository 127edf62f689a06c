#pragma once
// What SQLite opens in this process, seen as it opens it (through SQLite's own system-call table, which its
// Unix file layer lets a program replace): the file a connection has open, by the descriptor SQLite got
// rather than by its name, and the log and index SQLite opens by name beside a store file, which are refused
// when another file stands at that name than the one the store uses (unless SQLite removed that one itself).
// SQLite finds a file's log and index by the file's name and takes whatever stands there for the file's own;
// a connection must neither read another file's log nor write its own log into another file. And a file
// another program wrote anew takes no more writes of SQLite's once that is known, not even the rest of a
// checkpoint under way.

#include "platform/core/FileIdentity.h"

#include <QByteArray>
#include <optional>
#include <sys/types.h>

struct stat;

namespace platform {

class SqliteFileWatch {
public:
    // Puts the watch in SQLite's system-call table: before the process's first connection, once.
    static void install();

    // The main file a connection opens on this thread while it lives: the first regular file SQLite looks at
    // through a descriptor as it opens the connection (it looks at every main file it opens, a descriptor it
    // reuses too). Nested captures each see their own open.
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;

        struct Opened {
            FileIdentity identity;
            qint64 links = 1;
        };
        const std::optional<Opened>& opened() const { return m_opened; }

    private:
        friend class SqliteFileWatch;
        Capture* m_previous = nullptr;
        std::optional<Opened> m_opened;
    };

    // From now on SQLite opens `name` (its encoded path, as SQLite names it) only where `identity` stands
    // there: another file is closed at once and the open fails (ESTALE). Counted per name.
    static void expect(const QByteArray& name, const FileIdentity& identity);
    static void forget(const QByteArray& name);
    // Whether SQLite removed the file expected at `name` itself: it does so as the last connection anywhere
    // that uses a log lets it go (all of it copied into the file), and the next connection starts a new one
    // there, which is no other file's.
    static bool removedBySqlite(const QByteArray& name, const FileIdentity& identity);
    // From now on no write of SQLite's reaches this file (it fails as a write error does).
    static void refuseWrites(const FileIdentity& file);
    // While it lives, the checkpoint this thread runs writes into `file` only while the file is at least
    // `floor` bytes long: smaller, something else cut it short (a backup copied over it, which empties it
    // first), and the write is refused, the file noted as found cut short (MappedFileGuard) and refused any
    // further write. A checkpoint makes the file smaller only once its writes are done.
    class CheckpointFloor {
    public:
        CheckpointFloor(const FileIdentity& file, qint64 floor);
        ~CheckpointFloor();
        CheckpointFloor(const CheckpointFloor&) = delete;
        CheckpointFloor& operator=(const CheckpointFloor&) = delete;

    private:
        friend class SqliteFileWatch;
        CheckpointFloor* m_previous = nullptr;
        FileIdentity m_file;
        qint64 m_floor = 0;
    };
    // How many opens were refused so far (for the tests).
    static int refusals();

private:
    // The replacements of SQLite's calls.
    static int watchedOpen(const char* name, int flags, int mode);
    static int watchedStatus(int descriptor, struct stat* info);
    static int watchedUnlink(const char* name);
    static ssize_t watchedWrite(int descriptor, const void* bytes, size_t size, off_t offset);
    static int watchedTruncate(int descriptor, off_t size);
    // Whether SQLite may write to, or change the length of, the file open at `descriptor` now.
    static bool mayChange(int descriptor);
};

} // namespace platform
