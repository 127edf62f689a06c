#include "platform/store/StoreIntegrityCheck.h"

#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreError.h"

#include <sqlite3.h>

#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <stop_token>
#include <thread>
#include <vector>

namespace platform {

namespace {

// How many of SQLite's steps run between two looks at whether the check was stopped.
constexpr int stepsBetweenLooks = 1000;
// How often a stop condition is looked at: SQLite walks a whole table's pages in one of its steps.
constexpr std::chrono::milliseconds conditionLooks{50};

struct Table {
    QString name;
    QString what; // how the damage report names it
};

// Keeps the first few findings of a row of SQLite's check: a row may hold several, a line each, under a line
// that names the database.
void addFindings(QStringList& problems, const QString& row) {
    for (const QString& line : row.split(u'\n', Qt::SkipEmptyParts)) {
        if (line == u"ok" || line.startsWith(u"*** "))
            continue;
        if (problems.size() < 3)
            problems.append(line.simplified().left(200));
    }
}

QByteArray quotedName(const QString& name) {
    QString quoted = name;
    quoted.replace(u'"', u"\"\""_qs);
    return '"' + quoted.toUtf8() + '"';
}

} // namespace

StoreIntegrityCheck::StoreIntegrityCheck(QString path) : m_path(std::move(path)) {}

StoreIntegrityCheck::~StoreIntegrityCheck() = default;

void StoreIntegrityCheck::setBetweenTables(std::function<void()> hook) {
    m_betweenTables = std::move(hook);
}

void StoreIntegrityCheck::setStopWhen(std::function<bool()> condition) {
    m_stopWhen = std::move(condition);
}

void StoreIntegrityCheck::stop() {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    if (m_connection)
        sqlite3_interrupt(m_connection->handle());
}

bool StoreIntegrityCheck::stopped() const {
    std::lock_guard lock(m_mutex);
    return m_stopped;
}

StoreIntegrityCheck::Outcome StoreIntegrityCheck::run() {
    if (m_stopWhen && m_stopWhen())
        stop();
    if (stopped())
        return Outcome::stopped;
    auto connection = SqliteConnection::openReadOnly(m_path);
    if (!connection)
        return Outcome::unreadable;
    // Read through a small cache of its own: mapped, the whole file would count as the program's memory.
    if (auto set = (*connection)->exec("PRAGMA mmap_size=0; PRAGMA cache_size=-2048;"); !set)
        return failed(set.error());
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return Outcome::stopped;
        m_connection = connection->get();
    }
    // An interruption that reaches SQLite between two statements is seen by the next one's steps.
    sqlite3_progress_handler(
        (*connection)->handle(), stepsBetweenLooks,
        [](void* check) { return static_cast<StoreIntegrityCheck*>(check)->stopped() ? 1 : 0; }, this);
    // Ended (and joined) before the connection goes.
    std::jthread watcher;
    if (m_stopWhen)
        watcher = std::jthread([this](std::stop_token ending) {
            std::mutex mutex;
            std::condition_variable_any wakes;
            std::unique_lock lock(mutex);
            for (;;) {
                wakes.wait_for(lock, ending, conditionLooks, [] { return false; });
                if (ending.stop_requested())
                    return;
                if (m_stopWhen()) {
                    stop();
                    return;
                }
            }
        });
    const Outcome outcome = checkTables(**connection);
    if (watcher.joinable()) {
        watcher.request_stop();
        watcher.join();
    }
    {
        std::lock_guard lock(m_mutex);
        m_connection = nullptr;
    }
    return outcome;
}

StoreIntegrityCheck::Outcome StoreIntegrityCheck::failed(const Error& error) {
    if (error.is(StoreError::damaged) || StoreDamage::isDamaged(m_path))
        return Outcome::damaged;
    // A read that failed once the condition holds was ended by it (a wait for another connection's lock that
    // a request to end gave up, say), whether or not the condition's own look has come yet: nothing was found
    // either way.
    if (m_stopWhen && m_stopWhen())
        stop();
    return stopped() ? Outcome::stopped : Outcome::unreadable;
}

StoreIntegrityCheck::Outcome StoreIntegrityCheck::checkTables(SqliteConnection& connection) {
    // The schema's own table first, then each table that has pages in the file (a virtual table keeps its
    // rows in tables of its own, named after it: they are named as its parts).
    std::vector<Table> tables{{u"sqlite_schema"_qs, u"the list of tables"_qs}};
    {
        QStringList virtualTables;
        auto schema = connection.prepare(
            "SELECT name, rootpage FROM sqlite_schema WHERE type = 'table' ORDER BY rootpage");
        if (!schema)
            return failed(schema.error());
        for (;;) {
            auto row = schema->step();
            if (!row)
                return failed(row.error());
            if (!*row)
                break;
            const QString name = schema->text(0);
            if (schema->int64(1) == 0) {
                virtualTables.append(name);
                continue;
            }
            QString what = u"the table "_qs + name;
            for (const QString& owner : std::as_const(virtualTables))
                if (name.startsWith(owner + u'_'))
                    what = u"the index of "_qs + owner + u" (its table "_qs + name + u')';
            tables.push_back({name, what});
        }
    }
    for (const Table& table : tables) {
        if (m_betweenTables)
            m_betweenTables();
        if (stopped())
            return Outcome::stopped;
        const Outcome outcome =
            runCheck(connection, "PRAGMA integrity_check(" + quotedName(table.name) + ")", table.what);
        if (outcome != Outcome::sound)
            return outcome;
    }
    // A table's own check walks that table's pages only: a page that the free-page list or another table
    // claims too, which the next write hands out again or writes over, is seen only by a walk of every
    // page's owners. SQLite's quick check of the whole file is that walk (with the rows' own checks, and
    // without those of the indexes, done above).
    if (m_betweenTables)
        m_betweenTables();
    if (stopped())
        return Outcome::stopped;
    return runCheck(connection, "PRAGMA quick_check", u"the pages of the file"_qs);
}

StoreIntegrityCheck::Outcome StoreIntegrityCheck::runCheck(SqliteConnection& connection,
                                                           const QByteArray& sql, const QString& what) {
    auto check = connection.prepare(sql);
    if (!check)
        return failed(check.error());
    QStringList problems;
    for (;;) {
        // Stepped here so that a page too damaged to be checked is named with its table.
        const int stepped = sqlite3_step(check->handle());
        if (stepped == SQLITE_DONE)
            break;
        if (stepped != SQLITE_ROW) {
            const int code = sqlite3_extended_errcode(connection.handle());
            if ((code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB) {
                StoreDamage::report(m_path,
                                    QStringLiteral("%1: %2").arg(
                                        what, QString::fromUtf8(sqlite3_errmsg(connection.handle()))));
                return Outcome::damaged;
            }
            return failed(connection.lastError());
        }
        addFindings(problems, check->text(0));
    }
    if (!problems.isEmpty()) {
        StoreDamage::report(m_path, QStringLiteral("%1: %2").arg(what, problems.join(u"; "_qs)));
        return Outcome::damaged;
    }
    return Outcome::sound;
}

} // namespace platform
