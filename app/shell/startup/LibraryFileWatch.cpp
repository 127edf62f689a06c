#include "app/shell/startup/LibraryFileWatch.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/store/StoreWriteGate.h"

#include <QFileInfo>

namespace shelvara {

LibraryFileWatch::LibraryFileWatch(QString storePath) : m_storePath(std::move(storePath)) {
    // Changes of the files themselves (their writes, their names, their links): each is looked at, and a
    // rename over one reaches the watch as its last link going. The log and index are named after the file
    // that links at the path lead to, as SQLite names them.
    const QString file = QFileInfo(m_storePath).canonicalFilePath();
    m_watcher.addPath(m_storePath);
    if (!file.isEmpty())
        m_watcher.addPaths({file + QStringLiteral("-wal"), file + QStringLiteral("-shm")});
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { look(); });
    m_timer.setInterval(lookMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
    m_timer.start();
}

void LibraryFileWatch::stop() {
    m_timer.stop();
    if (const QStringList files = m_watcher.files(); !files.isEmpty())
        m_watcher.removePaths(files);
}

void LibraryFileWatch::look() {
    if (m_found)
        return;
    if (platform::StoreWriteGate::lost(m_storePath)) {
        m_found = true;
        m_timer.stop();
        return;
    }
    if (m_looking->exchange(true))
        return;
    // The look is a few stats; taking a loss up may wait for other programs' readers and copy the library:
    // neither on the thread that answers the user.
    platform::DispatchQueue::global(platform::QualityOfService::userInitiated)
        .async([path = m_storePath, looking = m_looking] {
            platform::StoreWriteGate::verify(path);
            *looking = false;
        });
}

} // namespace shelvara
