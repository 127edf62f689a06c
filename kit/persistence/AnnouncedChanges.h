#pragma once
// The store changes announced on one notification centre, shared by every book repository of the process
// that posts there (the widgets program keeps one per widget): a change is announced once, whichever
// repository and whichever notice of it (the store's change monitor, another program's save notice) comes
// first, and a change older than one announced already was taken in with it.

#include "platform/core/NotificationCenter.h"
#include "platform/store/HistoryToken.h"

#include <QHash>
#include <memory>
#include <mutex>
#include <optional>

namespace shelvara {

class AnnouncedChanges {
public:
    // The record of the centre, made when no repository of the process holds it any more.
    static std::shared_ptr<AnnouncedChanges> forCenter(const platform::NotificationCenter& center);

    // Whether the change is still to be announced; it counts as announced from now on. A change without a
    // token is always announced.
    bool claim(const std::optional<platform::HistoryToken>& change);

private:
    std::mutex m_mutex;
    QHash<QString, qint64> m_newest; // by store identifier
};

} // namespace shelvara
