/*
 * Keeps the newest task for each address, using tickets to tell a replaced request's late
 * completion from the current one's.
 */
#include "kit/remote/RunningRequests.h"

namespace shelvara {

quint64 RunningRequests::nextTicket() {
    std::lock_guard lock(m_mutex);
    return m_nextTicket++;
}

void RunningRequests::start(const QUrl& url, quint64 ticket,
                            const std::shared_ptr<platform::UrlSessionDataTask>& task) {
    std::shared_ptr<platform::UrlSessionDataTask> replaced;
    {
        // The old task must be copied out before insert overwrites its entry.
        std::lock_guard lock(m_mutex);
        const auto found = m_entries.find(url);
        if (found != m_entries.end())
            replaced = found->task;
        m_entries.insert(url, Entry{ticket, task});
    }
    // Outside the lock: the cancelled task's completion removes nothing, its ticket is no longer recorded.
    if (replaced)
        replaced->cancel();
    // Started only after being recorded and with the lock released, so a completion calling
    // finished() finds its entry and can take the non-recursive mutex.
    task->resume();
}

// If ticket 2 has replaced ticket 1, finished(url, 1) leaves the entry and finished(url, 2) erases
// it.
void RunningRequests::finished(const QUrl& url, quint64 ticket) {
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(url);
    if (found != m_entries.end() && found->ticket == ticket)
        m_entries.erase(found);
}

qsizetype RunningRequests::count() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

} // namespace shelvara
