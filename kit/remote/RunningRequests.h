#pragma once
// The table of a catalogue repository's running requests, one per request address, guarded by a lock. A
// new request for an address cancels the earlier one; an entry goes when its own task completes.

#include "platform/net/UrlSessionDataTask.h"

#include <QHash>
#include <QUrl>
#include <memory>
#include <mutex>

namespace shelvara {

class RunningRequests {
public:
    // A ticket for a request about to start; its completion hands it back to finished().
    quint64 nextTicket();
    // Records the task under its address, cancelling the task recorded there before; then starts it.
    void start(const QUrl& url, quint64 ticket, const std::shared_ptr<platform::UrlSessionDataTask>& task);
    // Removes the entry of the address when it still belongs to this ticket.
    void finished(const QUrl& url, quint64 ticket);
    qsizetype count() const;

private:
    struct Entry {
        quint64 ticket = 0;
        std::shared_ptr<platform::UrlSessionDataTask> task;
    };
    mutable std::mutex m_mutex;
    quint64 m_nextTicket = 1;
    QHash<QUrl, Entry> m_entries;
};

} // namespace shelvara
