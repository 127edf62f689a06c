#include "platform/store/StoreChangeMonitor.h"

#include "platform/core/NotificationCenter.h"
#include "platform/store/HistoryToken.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreNotifications.h"
#include "platform/store/StoreWriteGate.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <atomic>
#include <cerrno>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <system_error>
#include <unistd.h>

namespace platform {

namespace {

struct Monitors {
    std::mutex mutex;
    QHash<QString, std::weak_ptr<StoreChangeMonitor>> byPath;
};

Monitors& monitors() {
    static Monitors* shared = new Monitors(); // lives for the process
    return *shared;
}

// Set once the application object is being destroyed: no handler runs after that.
std::atomic<bool> programEnding{false};

// Run by the application object's destructor, on the main thread: waits for a notice being handled and
// lets no later one through. A handler holds what it observes (a repository, the store service) while it
// runs; were it still running as the program ends, the last of them would be let go on the monitor's
// thread while the main thread destroys the application object and the program's static objects.
void endNotifications() {
    programEnding = true;
    std::vector<std::shared_ptr<StoreChangeMonitor>> running;
    {
        std::lock_guard lock(monitors().mutex);
        for (const auto& weak : std::as_const(monitors().byPath))
            if (auto monitor = weak.lock())
                running.push_back(std::move(monitor));
    }
    for (const auto& monitor : running)
        monitor->waitForNotice();
}

constexpr int quietMilliseconds = 15; // a burst of writes ends after this much silence
constexpr int longestBurstMilliseconds = 150;

} // namespace

std::shared_ptr<StoreChangeMonitor> StoreChangeMonitor::forStore(const QString& path) {
    std::lock_guard lock(monitors().mutex);
    static bool endRegistered = false;
    if (!endRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(endNotifications);
        endRegistered = true;
    }
    if (auto existing = monitors().byPath.value(path).lock())
        return existing;
    std::shared_ptr<StoreChangeMonitor> monitor(new StoreChangeMonitor(path));
    monitors().byPath.insert(path, monitor);
    monitor->start();
    return monitor;
}

StoreChangeMonitor::StoreChangeMonitor(QString path) : m_path(std::move(path)) {}

StoreChangeMonitor::~StoreChangeMonitor() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stopping.notify_all();
    if (m_wakeFd >= 0) {
        const quint64 one = 1;
        [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach(); // the last owner let go from a notification handler
        else
            m_thread.join();
    }
    // The close of the inotify descriptor waits in the kernel until the marks it held are freed (a grace
    // period of the system's, seconds on a busy machine): it runs on a thread of its own, so that what the
    // program lets go of after the monitor (the store's connections, its writer's mark, the library's locks)
    // never waits behind it. The thread touches nothing of the program's, and may outlive the rest of the
    // process's end.
    if (m_inotify >= 0) {
        try {
            std::thread([descriptor = m_inotify] {
                ::pthread_setname_np(::pthread_self(), "inotify-close");
                ::close(descriptor);
            }).detach();
        } catch (const std::system_error&) {
            ::close(m_inotify);
        }
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void StoreChangeMonitor::openConnection() {
    // It only reads: a program that reads the store only never writes it through the monitor either.
    auto connection = SqliteConnection::openReadOnly(m_path);
    if (!connection)
        return;
    m_connection = std::move(*connection);
    // It reads a row or two after each commit: without a mapping of the file, which a reader drops and
    // remakes whenever another connection has changed the file (costly on a large library).
    m_connection->exec("PRAGMA mmap_size=0");
    if (auto statement = m_connection->prepare("SELECT max(token) FROM Z_HISTORY")) {
        if (auto row = statement->step(); row && *row)
            m_lastToken = statement->int64(0);
    }
    if (auto statement = m_connection->prepare("SELECT value FROM Z_METADATA WHERE key = 'identifier'")) {
        if (auto row = statement->step(); row && *row)
            m_identifier = statement->text(0);
    }
}

void StoreChangeMonitor::start() {
    {
        std::lock_guard reading(m_readMutex);
        openConnection();
    }
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_inotify >= 0) {
        const QByteArray folder = QFileInfo(m_path).absolutePath().toLocal8Bit();
        // Besides the writes, the names of the file, its log and its index coming and going (a move, a
        // removal, a link, another file put in the place of one) and the folder's own move: the store looks
        // at its path at the next read then (StoreWriteGate::namesChanged).
        ::inotify_add_watch(m_inotify, folder.constData(),
                            IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF);
    }
    // The thread holds the monitor weakly, so that the last coordinator's release ends it.
    std::weak_ptr<StoreChangeMonitor> weak = weak_from_this();
    m_thread = std::thread([this, weak] {
        ::pthread_setname_np(::pthread_self(), "store-monitor");
        run(weak);
    });
}

void StoreChangeMonitor::addCoordinator(std::weak_ptr<PersistentStoreCoordinator> coordinator,
                                        const void* key) {
    {
        std::lock_guard lock(m_mutex);
        m_coordinators.push_back(Registration{std::move(coordinator), key});
    }
    // The monitor of a file whose coordinators had all gone reads it again.
    std::lock_guard reading(m_readMutex);
    if (!m_connection)
        openConnection();
}

void StoreChangeMonitor::removeCoordinator(const void* key) {
    bool none = false;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_coordinators,
                      [&](const Registration& registration) { return registration.key == key; });
        none = m_coordinators.empty();
    }
    // With nobody to tell, the file is read no more: the connection closes now (after a check reading it),
    // not whenever the monitor's thread lets the monitor go, so that the last connection of the program to
    // close is one that writes, which copies the log into the file.
    if (none) {
        std::lock_guard reading(m_readMutex);
        m_connection.reset();
    }
}

void StoreChangeMonitor::removeCoordinatorAndWait(const void* key) {
    removeCoordinator(key);
    waitForNotice();
}

void StoreChangeMonitor::waitForNotice() {
    if (std::this_thread::get_id() != m_thread.get_id())
        std::lock_guard wait(m_postMutex);
}

void StoreChangeMonitor::wake() {
    if (m_wakeFd < 0)
        return;
    const quint64 one = 1;
    [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
}

void StoreChangeMonitor::run(const std::weak_ptr<StoreChangeMonitor>& weak) {
    const QByteArray fileName = QFileInfo(m_path).fileName().toLocal8Bit();
    const QByteArray walName = fileName + "-wal";
    const QByteArray shmName = fileName + "-shm";
    constexpr uint32_t namesChange = IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;
    char buffer[8192];
    for (;;) {
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_inotify, POLLIN, 0}};
        const int count = m_inotify >= 0 ? 2 : 1;
        if (::poll(fds, nfds_t(count), -1) < 0 && errno != EINTR)
            return;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop)
                return;
        }
        bool relevant = false;
        if (fds[0].revents & POLLIN) {
            quint64 value = 0;
            [[maybe_unused]] auto read = ::read(m_wakeFd, &value, sizeof value);
            relevant = true;
        }
        auto drainInotify = [&] {
            bool touched = false;
            for (;;) {
                const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
                if (length <= 0)
                    break;
                for (ssize_t offset = 0; offset < length;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                    if (event->len > 0) {
                        const QByteArray name(event->name);
                        const bool ours = name == fileName || name == walName || name == shmName;
                        // A write of the file itself is looked at too: a checkpoint accounts for it, or
                        // something else overwrote the file.
                        if (ours && ((event->mask & namesChange) ||
                                     (name == fileName && (event->mask & (IN_MODIFY | IN_CLOSE_WRITE)))))
                            StoreWriteGate::namesChanged(m_path);
                        if ((name == fileName || name == walName) &&
                            (event->mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO)))
                            touched = true;
                    } else if (event->mask & (IN_MOVE_SELF | IN_DELETE_SELF)) {
                        StoreWriteGate::namesChanged(m_path);
                    }
                    offset += ssize_t(sizeof(inotify_event)) + event->len;
                }
            }
            return touched;
        };
        if (count == 2 && (fds[1].revents & POLLIN))
            relevant = drainInotify() || relevant;
        if (!relevant)
            continue;
        // Let the burst of writes settle, so that one notification covers it. The thread sleeps through each
        // quiet interval instead of waiting on the descriptors: a writer's every page written to the file
        // would wake a waiting thread (a commit writes many), and a burst is one wake-up this way.
        int waited = 0;
        while (waited < longestBurstMilliseconds) {
            {
                std::unique_lock lock(m_mutex);
                if (m_stopping.wait_for(lock, std::chrono::milliseconds(quietMilliseconds),
                                        [this] { return m_stop; }))
                    return;
            }
            waited += quietMilliseconds;
            bool more = false;
            quint64 value = 0;
            if (::read(m_wakeFd, &value, sizeof value) > 0)
                more = true;
            if (count == 2)
                more = drainInotify() || more;
            if (!more)
                break;
        }
        // Handlers may let go of the last coordinator and so of this monitor: hold it while checking,
        // and touch nothing of it once the thread's own reference was the last.
        auto self = weak.lock();
        if (!self)
            return;
        self->check();
        std::weak_ptr<StoreChangeMonitor> watch = self;
        self.reset();
        if (watch.expired())
            return;
    }
}

void StoreChangeMonitor::check() {
    qint64 newest = 0;
    QString identifier;
    {
        std::lock_guard reading(m_readMutex);
        // Nothing more is read from a file that was moved, replaced or removed: what its old names hold may
        // be another file's now.
        if (!m_connection || (StoreWriteGate::anyLoss() && StoreWriteGate::lost(m_path)))
            return;
        auto statement = m_connection->prepare("SELECT max(token) FROM Z_HISTORY");
        if (!statement)
            return;
        auto row = statement->step();
        if (!row || !*row)
            return;
        newest = statement->int64(0);
        if (newest <= m_lastToken)
            return;
        m_lastToken = newest;
        identifier = m_identifier;
    }
    // The coordinators are held, and let go, inside the posting, which those who wait for it see end.
    std::lock_guard posting(m_postMutex);
    if (programEnding)
        return;
    std::vector<std::shared_ptr<PersistentStoreCoordinator>> coordinators;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& registration : m_coordinators)
            if (auto coordinator = registration.coordinator.lock())
                coordinators.push_back(std::move(coordinator));
    }
    QVariantMap userInfo;
    userInfo.insert(historyTokenKey, QVariant::fromValue(HistoryToken{identifier, newest}));
    userInfo.insert(storeURLKey, m_path);
    for (const auto& coordinator : coordinators)
        NotificationCenter::defaultCenter().post(persistentStoreRemoteChangeNotification, coordinator.get(),
                                                 userInfo);
}

} // namespace platform
