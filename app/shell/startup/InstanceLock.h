#pragma once
// The lock that belongs to a library: an flock on the file "lock" in its instance folder (InstanceFolder),
// taken without waiting and held by one process at a time; the system lets it go with a process that ends or
// is killed. What stands in the lock's place and is no lock file of this user's (a link, a FIFO) is replaced,
// never followed nor read. A lock file removed or replaced between its open and its lock is not held: holding
// it would let a later start take the one now at the path, so that one is tried instead.

#include "app/shell/startup/FileDescriptor.h"

#include <QString>

namespace shelvara {

class InstanceLock {
public:
    enum class Taken { taken, heldElsewhere, failed };

    explicit InstanceLock(QString path) : m_path(std::move(path)) {}
    // Lets the lock go, unless it is held to the process's end.
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    const QString& path() const { return m_path; }
    // Takes the lock, its folders mended first; on failure the reason is in `problem`.
    Taken take(QString* problem);
    bool isHeld() const { return bool(m_held); }
    // Whether another process (or another object of this one) holds the lock now: looked at without taking
    // it for longer than the look (a shared lock, let go at once), nothing made or mended, nothing followed.
    // False when the lock or its folders are not there, or are not the program's own.
    bool isHeldElsewhere() const;
    void release() { m_held.reset(); }
    // While held, about once a second: the lock's folders are mended, and when the file at the path is no
    // longer the one held (removed, replaced), the one there (made when missing) is taken as soon as it is
    // free. Until then the old one stays held: it still tells the system that this process runs.
    void keep();
    // The lock stays held after this object is gone, until the process ends.
    void holdUntilTheProcessEnds() { m_holdToTheEnd = true; }

private:
    // Takes the lock in its folder, opened as `folder`.
    Taken takeIn(int folder, QString* problem);

    QString m_path;
    FileDescriptor m_held;
    bool m_holdToTheEnd = false;
};

} // namespace shelvara
