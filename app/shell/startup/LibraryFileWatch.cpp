#include "app/shell/startup/LibraryFileWatch.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/store/StoreWriteGate.h"

namespace shelvara {

LibraryFileWatch::LibraryFileWatch(QString storePath) : m_storePath(std::move(storePath)) {
    // Changes of the file itself (its writes, its name, its links): each is looked at, and a rename over it
    // reaches the watch as the old file's last link going.
    m_watcher.addPath(m_storePath);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { look(); });
    m_timer.setInterval(lookMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
    m_timer.start();
}

void LibraryFileWatch::look() {
    if (m_found)
        return;
    const auto adopted = platform::StoreWriteGate::adopted(m_storePath);
    if (!adopted || platform::StoreWriteGate::identityAt(m_storePath) == adopted)
        return;
    m_found = true;
    m_timer.stop();
    // The fold may wait a moment for other programs' readers: not on the thread that answers the user.
    platform::DispatchQueue::global(platform::QualityOfService::userInitiated).async([path = m_storePath] {
        platform::StoreWriteGate::verify(path);
    });
}

} // namespace shelvara
