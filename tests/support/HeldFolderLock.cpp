/*
 * Forks a child that takes a folder's lock and keeps it until the parent closes a pipe. One pipe
 * carries a single byte back to say whether the lock was taken, so the constructor waits for that
 * answer; the other carries the replacement bytes, and its end of file tells the child to finish.
 * The destructor goes through letGo(), which sends the bytes, closes the pipe and reaps the child.
 */
#include "support/HeldFolderLock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

HeldFolderLock::HeldFolderLock(const QString& folder, const QString& file, const QByteArray& written)
    : m_written(written) {
    // Everything the child needs is made here: between the fork and its end it makes only system calls.
    const QByteArray folderName = QFile::encodeName(folder);
    const QByteArray fileName = QFile::encodeName(file);
    const QByteArray temporary = fileName + ".other";
    int ready[2];
    int go[2];
    if (::pipe2(ready, O_CLOEXEC) != 0)
        return;
    if (::pipe2(go, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    m_child = ::fork();
    // The child drops its copy of the write end of go, or its own read would never see end of
    // file.
    if (m_child == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        const int descriptor = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const char held = descriptor >= 0 && ::flock(descriptor, LOCK_EX) == 0 ? 'h' : 'x';
        [[maybe_unused]] ssize_t done = ::write(ready[1], &held, 1);
        // Held until the test lets go (or ends, however it ends): what it sends meanwhile is what this
        // process writes before it lets go.
        char buffer[4096];
        int out = -1;
        for (;;) {
            const ssize_t got = ::read(go[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            // Opened at the first bytes only, so empty input leaves the file untouched.
            if (out < 0 && !fileName.isEmpty())
                out = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            for (ssize_t put = 0; out >= 0 && put < got;) {
                const ssize_t wrote = ::write(out, buffer + put, size_t(got - put));
                if (wrote < 0 && errno != EINTR)
                    break;
                put += wrote > 0 ? wrote : 0;
            }
        }
        // The rename comes before the exit, which drops the lock, so the file changes while the
        // lock is still held.
        if (out >= 0) {
            ::close(out);
            ::rename(temporary.constData(), fileName.constData());
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    m_go = go[1];
    char held = 0;
    // A child that dies before answering gives a read of 0, which counts as not held.
    m_held = m_child > 0 && ::read(ready[0], &held, 1) == 1 && held == 'h';
    ::close(ready[0]);
}

HeldFolderLock::~HeldFolderLock() {
    letGo();
}

void HeldFolderLock::letGo() {
    if (m_go >= 0) {
        for (qsizetype sent = 0; m_child > 0 && sent < m_written.size();) {
            const ssize_t wrote =
                ::write(m_go, m_written.constData() + sent, size_t(m_written.size() - sent));
            if (wrote < 0 && errno != EINTR)
                break;
            sent += wrote > 0 ? wrote : 0;
        }
        ::close(m_go);
    }
    // With both members back at -1, a second call, such as the destructor's, does nothing.
    m_go = -1;
    if (m_child > 0)
        ::waitpid(m_child, nullptr, 0);
    m_child = -1;
    m_held = false;
}

} // namespace testsupport
