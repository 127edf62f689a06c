#pragma once
// The check of a whole store file: every table with its indexes (SQLite's integrity check), one table at a
// time, then the owners of every page (a page claimed twice, by two tables or by a table and the free-page
// list), on a read-only connection of its own that neither maps the file into the process nor keeps more
// than a little of it in memory. Between tables it lets a caller hold it back (while the user works), and
// it can be stopped at once from any thread. A damage found is reported to StoreDamage.

#include <QString>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

class Error;
class SqliteConnection;

class StoreIntegrityCheck {
public:
    enum class Outcome {
        sound,      // every table and index was read whole and found whole, and every page has one owner
        damaged,    // damage was found (and reported)
        stopped,    // stop() was called before the check was done
        unreadable, // the file could not be read for another reason (a missing file, say)
    };

    explicit StoreIntegrityCheck(QString path);
    ~StoreIntegrityCheck();
    StoreIntegrityCheck(const StoreIntegrityCheck&) = delete;
    StoreIntegrityCheck& operator=(const StoreIntegrityCheck&) = delete;

    // Called on the checking thread before each table and before the pass over the pages, with no read of
    // the file under way; it may wait (for the user to leave the program idle again). stop() does not end
    // that wait: the hook waits for stopped() too.
    void setBetweenTables(std::function<void()> hook);
    // A condition that stops the check as stop() does (a request to end the program, say): looked at from
    // another thread every few hundredths of a second while run() reads, whatever step SQLite is in.
    void setStopWhen(std::function<bool()> condition);
    // Runs the check on the calling thread. A check runs once.
    Outcome run();
    // Ends the check at the next step of SQLite, from any thread; run() then answers `stopped`.
    void stop();
    bool stopped() const;

private:
    // Each table with its indexes, then the owners of every page.
    Outcome checkTables(SqliteConnection& connection);
    // One of SQLite's checks, whose rows are its findings; a damage found is reported as `what`'s.
    Outcome runCheck(SqliteConnection& connection, const QByteArray& sql, const QString& what);
    // What a read that failed with the error means.
    Outcome failed(const Error& error);

    QString m_path;
    std::function<void()> m_betweenTables;
    std::function<bool()> m_stopWhen;
    mutable std::mutex m_mutex;
    bool m_stopped = false;
    SqliteConnection* m_connection = nullptr; // while run() reads
};

} // namespace platform
