/*
 * Keeps registrations in a shared list guarded by a mutex and delivers a post to those that match.
 * A post first drops entries whose observer has expired, collects the matches under the lock and
 * then calls their handlers without it. Tokens hold the list weakly and their entry strongly, so a
 * token may outlive its centre. The active flag joins both sides: removal clears it, and a post
 * under way checks it right before calling a handler.
 */
#include "platform/core/NotificationCenter.h"

#include <algorithm>

namespace platform {

struct NotificationEntry {
    QString name;
    const void* sender = nullptr;
    NotificationCenter::Handler handler;
    bool tiedToObserver = false;
    const void* observerKey = nullptr;
    // Weak, so that a registration does not keep its observer alive; the plain address above
    // serves to match removals.
    std::weak_ptr<const void> observer;
    std::atomic<bool> active{true};
};

struct NotificationRegistry {
    std::mutex mutex;
    std::vector<std::shared_ptr<NotificationEntry>> entries;

    void remove(const std::shared_ptr<NotificationEntry>& entry) {
        // Cleared first, so that a post that has collected the entry but not yet reached it leaves
        // it out.
        entry->active = false;
        std::lock_guard lock(mutex);
        std::erase(entries, entry);
    }
};

NotificationCenter::Observation::Observation(std::weak_ptr<NotificationRegistry> registry,
                                             std::shared_ptr<NotificationEntry> entry)
    : m_registry(std::move(registry)), m_entry(std::move(entry)) {}

NotificationCenter::Observation::~Observation() {
    cancel();
}

// Takes effect once: the entry is let go at the end, so a second call, or the destructor after it,
// returns at once. A handler already running on another thread is not waited for.
void NotificationCenter::Observation::cancel() {
    if (!m_entry)
        return;
    m_entry->active = false;
    if (auto registry = m_registry.lock())
        registry->remove(m_entry);
    m_entry.reset();
}

NotificationCenter::NotificationCenter() : m_registry(std::make_shared<NotificationRegistry>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter(); // lives for the process
    return *center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, const void* sender,
                                                          Handler handler) {
    auto entry = std::make_shared<NotificationEntry>();
    entry->name = name;
    entry->sender = sender;
    entry->handler = std::move(handler);
    {
        std::lock_guard lock(m_registry->mutex);
        m_registry->entries.push_back(entry);
    }
    return Token(new Observation(m_registry, entry));
}

void NotificationCenter::addObserver(const std::shared_ptr<const void>& observer, const QString& name,
                                     const void* sender, Handler handler) {
    if (!observer)
        return;
    auto entry = std::make_shared<NotificationEntry>();
    entry->name = name;
    entry->sender = sender;
    entry->handler = std::move(handler);
    entry->tiedToObserver = true;
    entry->observerKey = observer.get();
    entry->observer = observer;
    std::lock_guard lock(m_registry->mutex);
    m_registry->entries.push_back(std::move(entry));
}

void NotificationCenter::removeObserver(const void* observer, const std::optional<QString>& name) {
    std::lock_guard lock(m_registry->mutex);
    std::erase_if(m_registry->entries, [&](const std::shared_ptr<NotificationEntry>& entry) {
        // Entries held by a token have a null key, so the tie is tested first; otherwise a null
        // observer would match them.
        const bool match =
            entry->tiedToObserver && entry->observerKey == observer && (!name || *name == entry->name);
        if (match)
            entry->active = false;
        return match;
    });
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<NotificationEntry>> matching;
    {
        std::lock_guard lock(m_registry->mutex);
        // Registrations whose observer is gone are dropped here, so observers never have to unregister.
        std::erase_if(m_registry->entries, [](const std::shared_ptr<NotificationEntry>& entry) {
            return entry->tiedToObserver && entry->observer.expired();
        });
        // Matches keep the order of registration. What a handler registers during this post is not
        // among them and first hears a later one.
        for (const auto& entry : m_registry->entries) {
            if (!entry->name.isEmpty() && entry->name != notification.name)
                continue;
            if (entry->sender && entry->sender != notification.object)
                continue;
            matching.push_back(entry);
        }
    }
    // Handlers run outside the lock, so they may register, remove and post themselves.
    for (const auto& entry : matching) {
        if (!entry->active)
            continue;
        if (entry->tiedToObserver) {
            // Held for the whole call, so that the observer cannot be destroyed while its handler
            // runs.
            std::shared_ptr<const void> alive = entry->observer.lock();
            if (!alive)
                continue;
            entry->handler(notification);
        } else {
            entry->handler(notification);
        }
    }
}

void NotificationCenter::post(const QString& name, const void* sender, const QVariantMap& userInfo) {
    post(Notification{name, sender, userInfo});
}

} // namespace platform
