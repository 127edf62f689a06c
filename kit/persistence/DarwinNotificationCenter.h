#pragma once
// System-wide named notifications between the programs: the application and the extensions tell each
// other about their saves. One shared instance per process. Observers are held weakly and dropped once
// gone; handlers run on the centre's serial queue. The names travel as D-Bus session-bus signals.

#include "platform/dispatch/DispatchQueue.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace shelvara {

class DarwinNotification {
public:
    class Name {
    public:
        explicit Name(QString rawValue) : m_rawValue(std::move(rawValue)) {}
        const QString& rawValue() const { return m_rawValue; }
        bool operator==(const Name& other) const = default;

        // The name this process posts after saving: "com.quandrel.shelvara.app-did-save" in the
        // application, "com.quandrel.shelvara.extension-did-save" in an extension.
        static Name didSaveManagedObjectContextLocally();
        // The name the other kind of process posts.
        static Name didSaveManagedObjectContextExternally();

    private:
        QString m_rawValue;
    };

    explicit DarwinNotification(Name notificationName) : name(std::move(notificationName)) {}
    Name name;
};

class DarwinNotificationCenter {
public:
    using Handler = std::function<void(const DarwinNotification&)>;

    static DarwinNotificationCenter& shared();

    // Registers on the centre's queue and returns at once. The observer is held weakly; an equal
    // registration (same observer and name) is stored once.
    void addObserver(const std::shared_ptr<const void>& observer, const DarwinNotification::Name& name,
                     Handler handler);
    // Ends the observer's registrations for the name, or for every name; returns at once.
    void removeObserver(const void* observer,
                        const std::optional<DarwinNotification::Name>& name = std::nullopt);
    // Waits until what was handed to the queue so far has been done (joining the session bus among it), so
    // that a program may end; must not be called from a handler.
    void waitForQueue();
    // Waits for the queue; must not be called from a handler.
    bool isObserver(const void* observer, const std::optional<DarwinNotification::Name>& name = std::nullopt);
    // Broadcasts the name to every process of this group container, this one included; does not wait for
    // any handler.
    void postNotification(const DarwinNotification::Name& name);

    // What the bus hands over for each posting: the handlers of that name run on the queue.
    void deliver(const QString& name);

private:
    DarwinNotificationCenter();
    struct Observation {
        Handler handler;
        DarwinNotification::Name name;
        std::weak_ptr<const void> observer;
        const void* key = nullptr;
    };
    void prune(); // on the queue
    void ensureListening();

    platform::DispatchQueue m_queue;
    std::vector<Observation> m_observations; // touched only on the queue
    bool m_listening = false;                // touched only on the queue
};

} // namespace shelvara
