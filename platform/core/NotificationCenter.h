#pragma once
// In-process named notifications. Observers register a handler for a name (and, optionally, for one
// sender); a post calls every matching handler on the posting thread before it returns. A registration
// ends when its token is destroyed, or by itself once the observer object it is tied to is gone.

#include <QString>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

struct NotificationRegistry;
struct NotificationEntry;

struct Notification {
    QString name;
    // Identity of the sender; compared by address only, never dereferenced by the centre.
    const void* object = nullptr;
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    // Keeps a registration alive; destroying it (or calling cancel) removes the registration.
    class Observation {
    public:
        ~Observation();
        Observation(const Observation&) = delete;
        Observation& operator=(const Observation&) = delete;
        void cancel();

    private:
        friend class NotificationCenter;
        Observation(std::weak_ptr<NotificationRegistry> registry, std::shared_ptr<NotificationEntry> entry);
        std::weak_ptr<NotificationRegistry> m_registry;
        std::shared_ptr<NotificationEntry> m_entry;
    };
    using Token = std::unique_ptr<Observation>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The centre of the process, where the store posts its remote-change notifications.
    static NotificationCenter& defaultCenter();

    // An empty name matches every name; a null sender matches every sender.
    [[nodiscard]] Token addObserver(const QString& name, const void* sender, Handler handler);
    // Tied to the observer: the handler is not called once the observer is destroyed, and the
    // registration is dropped at the next post. removeObserver(observer.get()) ends it early.
    void addObserver(const std::shared_ptr<const void>& observer, const QString& name, const void* sender,
                     Handler handler);
    // Ends the observer's registrations for the name, or for every name when none is given.
    void removeObserver(const void* observer, const std::optional<QString>& name = std::nullopt);

    void post(const Notification& notification);
    void post(const QString& name, const void* sender = nullptr, const QVariantMap& userInfo = {});

private:
    std::shared_ptr<NotificationRegistry> m_registry;
};

} // namespace platform
