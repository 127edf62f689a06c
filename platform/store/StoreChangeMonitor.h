#pragma once
// Watches one store file for new transactions, whoever writes them (this process or another), and posts
// the remote-change notification for each coordinator that asked for it, with the newest history token.
// A thread per store file waits on inotify events of the file's folder (writes of other processes) and on
// wake-ups from local commits; bursts of writes are coalesced into one notification. Handlers run on that
// thread, one at a time, and none once the program's application object is being destroyed.

#include <QString>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class PersistentStoreCoordinator;
class SqliteConnection;

class StoreChangeMonitor : public std::enable_shared_from_this<StoreChangeMonitor> {
public:
    // The monitor of the file at that absolute path, shared by every coordinator of the process.
    static std::shared_ptr<StoreChangeMonitor> forStore(const QString& path);
    ~StoreChangeMonitor();

    void addCoordinator(std::weak_ptr<PersistentStoreCoordinator> coordinator, const void* key);
    // The last coordinator's removal closes the monitor's connection to the file (reopened for a coordinator
    // added afterwards).
    void removeCoordinator(const void* key);
    // Removes the coordinator and, unless called from the monitor's own thread, waits until a
    // notification being posted right now has been handled, so that nothing reaches the program after it.
    void removeCoordinatorAndWait(const void* key);
    // Waits until a notification being posted right now has been handled (nothing on the monitor's own
    // thread). When the application object is destroyed, every monitor is waited for this way and posts
    // nothing afterwards.
    void waitForNotice();
    // Asks for a check now (a local commit happened).
    void wake();

private:
    explicit StoreChangeMonitor(QString path);
    void start();
    // Under m_readMutex.
    void openConnection();
    void run(const std::weak_ptr<StoreChangeMonitor>& weak);
    void check();

    struct Registration {
        std::weak_ptr<PersistentStoreCoordinator> coordinator;
        const void* key = nullptr;
    };

    QString m_path;
    std::mutex m_mutex;
    std::mutex m_postMutex; // held while handlers run
    std::vector<Registration> m_coordinators;
    std::thread m_thread;
    int m_inotify = -1;
    int m_wakeFd = -1;
    std::condition_variable m_stopping;
    bool m_stop = false;
    std::mutex m_readMutex; // held while the connection reads, and while it is opened or closed
    std::unique_ptr<SqliteConnection> m_connection;
    qint64 m_lastToken = 0;
    QString m_identifier;
};

} // namespace platform
