#pragma once
// The files that the store has open for a library (its file, the log and the log's index), which nothing else
// in the process may open: closing any other descriptor of one of them drops every lock that SQLite holds on
// it in the process, and another program could then write under those locks. A file that a user or a caller
// names (to import, to read a picture from, to write to) is looked at by its identity first, and refused when
// it is one of them. Any thread.

#include "platform/core/FileIdentity.h"

#include <QString>

namespace platform {

class ProtectedFiles {
public:
    // Counted: a file added twice is protected until removed twice.
    static void add(const FileIdentity& file);
    static void remove(const FileIdentity& file);
    // Whether the path (links followed) names one of them now.
    static bool contains(const QString& path);
};

} // namespace platform
