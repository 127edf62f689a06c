#pragma once
// The running program's lock on the library's file itself, beside the lock in the state folder: an flock on
// an open descriptor of the file. Every path, mount and move of that file meets it, while a copy is another
// file; removing or replacing a folder cannot free it; SQLite's own locks (POSIX record locks) do not meet
// it. A library that has no file yet gets it here, made as the store makes it (empty, private to the user, a
// log left at its name by another file set aside), so that it is locked before anything is written to it.
// Only a regular file is opened (links to it followed, as the store follows them), without waiting: nothing
// is read from a FIFO. The descriptor stays open for as long as the lock is held: closing any descriptor of
// the library's file drops this process's record locks on it, which would break SQLite's locking under the
// store's connections; so a program that opened the store holds the lock until its last connection has
// closed, and to its end when it cannot tell. Where the file system carries flock out with its record locks
// (NFS, SMB, 9P, Lustre), the lock would meet SQLite's own and keep the other programs out of the library:
// there it is not taken, and one machine keeps one program per library through the state folder's lock
// alone.

#include "app/shell/startup/FileDescriptor.h"
#include "platform/core/FileIdentity.h"

#include <QString>
#include <optional>

namespace shelvara {

class LibraryFileLock {
public:
    enum class Taken {
        taken,
        // Another open file of the library's file holds it: a program that reached the library another way.
        heldElsewhere,
        // Nothing to lock (no file given, no regular file there, one that cannot be opened or made, or a file
        // system where the lock would meet SQLite's): the store, opening the file, says what is wrong with
        // it.
        notTaken,
    };

    using Identity = platform::FileIdentity;

    explicit LibraryFileLock(QString path) : m_path(std::move(path)) {}
    // Lets the lock go, unless it is held to the process's end.
    ~LibraryFileLock();
    LibraryFileLock(const LibraryFileLock&) = delete;
    LibraryFileLock& operator=(const LibraryFileLock&) = delete;

    const QString& path() const { return m_path; }
    // Takes the lock without waiting, making the file when there is none; when it is not taken, why is in
    // `problem`. The file locked is the one at the path once the lock was taken.
    Taken take(QString* problem);
    bool isHeld() const { return bool(m_held); }
    // The file locked, from the descriptor held (nothing is opened: a program with the store open may ask).
    std::optional<Identity> heldIdentity() const;
    // The file the path names now (links followed, as the store follows them), looked at without opening it.
    static std::optional<Identity> identityAt(const QString& path);
    // Whether another descriptor of this process has the locked file open (a store's connection, whose
    // record locks closing the lock's descriptor would drop): looked at through /proc/self/fd, nothing
    // opened; true when that cannot be told.
    bool isOpenBesideTheLock() const;
    // Only while no other descriptor of this process has the file open: before this process opened the
    // library's store, or once every connection to it has closed (see above).
    void release() { m_held.reset(); }
    // The lock stays held after this object is gone, until the process ends.
    void holdUntilTheProcessEnds() { m_holdToTheEnd = true; }

private:
    QString m_path;
    FileDescriptor m_held;
    bool m_holdToTheEnd = false;
};

} // namespace shelvara
