#pragma once
// The files that the store has open for a library (its file, the log and the log's index), which nothing else
// in the process may open: closing any other descriptor of one of them drops every lock that SQLite holds on
// it in the process, and another program could then write under those locks. A file that a user or a caller
// names (to import, to read a picture from, to write to) is looked at by its identity first, and refused when
// it is one of them. Any thread.

#include <QString>
#include <QtGlobal>

namespace platform {

class ProtectedFiles {
public:
    // What every path to a file shares.
    struct Identity {
        quint64 device = 0;
        quint64 inode = 0;
        bool operator==(const Identity&) const = default;
    };

    // Counted: a file added twice is protected until removed twice.
    static void add(const Identity& file);
    static void remove(const Identity& file);
    // Whether the path (links followed) names one of them now.
    static bool contains(const QString& path);
};

} // namespace platform
