/*
 * Remembers, for each notification centre, the highest change value claimed per store. forCenter
 * hands every caller the same live record, and claim tests and raises its marks under one lock.
 */
#include "kit/persistence/AnnouncedChanges.h"

#include <map>

namespace shelvara {

std::shared_ptr<AnnouncedChanges> AnnouncedChanges::forCenter(const platform::NotificationCenter& center) {
    static std::mutex mutex;
    static std::map<const platform::NotificationCenter*, std::weak_ptr<AnnouncedChanges>> records;
    std::lock_guard lock(mutex);
    std::erase_if(records, [](const auto& entry) { return entry.second.expired(); });
    // Held weakly: the marks vanish with the last holder.
    std::weak_ptr<AnnouncedChanges>& record = records[&center];
    auto held = record.lock();
    if (!held) {
        held = std::make_shared<AnnouncedChanges>();
        record = held;
    }
    return held;
}

bool AnnouncedChanges::claim(const std::optional<platform::HistoryToken>& change) {
    if (!change)
        return true;
    std::lock_guard lock(m_mutex);
    const auto newest = m_newest.constFind(change->storeIdentifier);
    // After 7, both 5 and 7 are refused; 8 passes.
    if (newest != m_newest.constEnd() && change->value <= *newest)
        return false;
    m_newest.insert(change->storeIdentifier, change->value);
    return true;
}

} // namespace shelvara
