#pragma once
// What SQLite opens in this process, seen as it opens it (through SQLite's own system-call table, which its
// Unix file layer lets a program replace): the file a connection has open, by the descriptor SQLite got
// rather than by its name, and the log and index SQLite opens by name beside a store file, which are refused
// when another file stands at that name than the one the store uses. SQLite finds a file's log and index by
// the file's name and takes whatever stands there for the file's own; a connection must neither read another
// file's log nor write its own log into another file.

#include "platform/core/FileIdentity.h"

#include <QByteArray>
#include <optional>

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
    // How many opens were refused so far (for the tests).
    static int refusals();

private:
    // The replacements of SQLite's calls.
    static int watchedOpen(const char* name, int flags, int mode);
    static int watchedStatus(int descriptor, struct stat* info);
};

} // namespace platform
