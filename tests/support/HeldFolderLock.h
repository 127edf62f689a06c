#pragma once
// The lock of a folder (the flock that the preferences' writers take) held by another process, a child forked
// for it, until it is let go: as a writer stopped by Ctrl+Z, or hung in its write, holds it. Before it lets
// go, that process may replace a file of the folder with what it wrote meanwhile (what the test gives it,
// at the start or later: a change made before the lock was taken, as a writer's own, or one made after
// another's change, as a writer that gets the lock first once it is let go).

#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace testsupport {

class HeldFolderLock {
public:
    // Held once this returns, unless held() says otherwise. `file`, when given, is replaced with `written`
    // (through a new file renamed over it) just before the lock is let go.
    explicit HeldFolderLock(const QString& folder, const QString& file = QString(),
                            const QByteArray& written = QByteArray());
    ~HeldFolderLock();
    HeldFolderLock(const HeldFolderLock&) = delete;
    HeldFolderLock& operator=(const HeldFolderLock&) = delete;

    bool held() const { return m_held; }
    // What replaces `file` just before the lock is let go, in place of what was given at the start (nothing,
    // when empty).
    void write(const QByteArray& written) { m_written = written; }
    // The other process writes what it has to, lets the lock go and ends; returns once it has ended.
    void letGo();

private:
    pid_t m_child = -1;
    int m_go = -1;
    bool m_held = false;
    QByteArray m_written;
};

} // namespace testsupport
