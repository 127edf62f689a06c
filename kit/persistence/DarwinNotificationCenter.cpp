/*
 * Carries named notifications over the session bus and hands them to the observers registered in
 * this process. A posting goes out as a bus signal, and the bus listener passes each arriving name
 * to deliver, which runs the matching handlers on the serial queue. Registrations are read and
 * changed only on that queue, so they need no lock. Listening starts with the first registration.
 */
#include "kit/persistence/DarwinNotificationCenter.h"

#include "kit/persistence/ProcessKind.h"
#include "kit/persistence/SessionBus.h"

namespace shelvara {

namespace {

const QString appDidSave = QStringLiteral("com.quandrel.shelvara.app-did-save");
const QString extensionDidSave = QStringLiteral("com.quandrel.shelvara.extension-did-save");
const QString busPath = QStringLiteral("/com/quandrel/shelvara/Darwin");
const QString busInterface = QStringLiteral("com.quandrel.shelvara.Darwin");
const QString busMember = QStringLiteral("notification");

} // namespace

// Mirrors the external name below: what the application posts as local is what an extension
// observes as external. One extension's save is therefore not external to another extension, as
// both use the same local name.
DarwinNotification::Name DarwinNotification::Name::didSaveManagedObjectContextLocally() {
    return Name(isAppExtension() ? extensionDidSave : appDidSave);
}

DarwinNotification::Name DarwinNotification::Name::didSaveManagedObjectContextExternally() {
    return Name(isAppExtension() ? appDidSave : extensionDidSave);
}

DarwinNotificationCenter::DarwinNotificationCenter()
    : m_queue(QStringLiteral("com.quandrel.shelvara.darwin-notification-center")) {}

DarwinNotificationCenter& DarwinNotificationCenter::shared() {
    // Never deleted, so queued blocks can capture a bare this.
    static DarwinNotificationCenter* center = new DarwinNotificationCenter(); // lives for the process
    return *center;
}

void DarwinNotificationCenter::prune() {
    std::erase_if(m_observations,
                  [](const Observation& observation) { return observation.observer.expired(); });
}

void DarwinNotificationCenter::ensureListening() {
    if (m_listening)
        return;
    m_listening = true;
    SessionBus::shared().listen(busPath, busInterface, busMember, [](const QVariantList& arguments) {
        if (arguments.isEmpty())
            return; // a signal without a name is ignored
        DarwinNotificationCenter::shared().deliver(arguments.front().toString());
    });
}

void DarwinNotificationCenter::addObserver(const std::shared_ptr<const void>& observer,
                                           const DarwinNotification::Name& name, Handler handler) {
    if (!observer)
        return;
    // The raw address identifies the observer without locking the weak pointer. A new object may
    // reuse a dead one's address, so each queued block prunes before it compares keys.
    Observation observation{std::move(handler), name, observer, observer.get()};
    m_queue.async([this, observation = std::move(observation)]() mutable {
        prune();
        ensureListening();
        // The first handler stays; registering the same pair again does not replace it.
        for (const Observation& stored : m_observations)
            if (stored.key == observation.key && stored.name == observation.name)
                return; // an equal registration is kept once
        m_observations.push_back(std::move(observation));
    });
}

// The pointer is only compared, never dereferenced, so it may belong to an object already being
// destroyed.
void DarwinNotificationCenter::removeObserver(const void* observer,
                                              const std::optional<DarwinNotification::Name>& name) {
    m_queue.async([this, observer, name] {
        prune();
        std::erase_if(m_observations, [&](const Observation& observation) {
            return observation.key == observer && (!name || observation.name == *name);
        });
    });
}

void DarwinNotificationCenter::waitForQueue() {
    m_queue.sync([] {});
}

bool DarwinNotificationCenter::isObserver(const void* observer,
                                          const std::optional<DarwinNotification::Name>& name) {
    bool found = false;
    // Runs after the registrations and removals queued earlier, so their effect is seen here.
    m_queue.sync([&] {
        prune();
        for (const Observation& observation : m_observations)
            if (observation.key == observer && (!name || observation.name == *name))
                found = true;
    });
    return found;
}

void DarwinNotificationCenter::postNotification(const DarwinNotification::Name& name) {
    m_queue.async([this] { prune(); });
    SessionBus::shared().send(busPath, busInterface, busMember, {name.rawValue()});
}

void DarwinNotificationCenter::deliver(const QString& name) {
    if (name.isEmpty())
        return;
    m_queue.async([this, name] {
        prune();
        // Handlers of that name, in registration order; each runs while its observer is held.
        std::vector<std::pair<Handler, std::shared_ptr<const void>>> matching;
        // Matches are collected with strong references before any handler runs. A handler that
        // removes another observer only queues the removal, so the other's handler still runs in
        // this round. The references last until the block ends, so an observer may be destroyed on
        // this queue.
        for (const Observation& observation : m_observations) {
            if (observation.name.rawValue() != name)
                continue;
            if (auto alive = observation.observer.lock())
                matching.emplace_back(observation.handler, std::move(alive));
        }
        const DarwinNotification notification{DarwinNotification::Name(name)};
        for (auto& [handler, alive] : matching)
            handler(notification);
    });
}

} // namespace shelvara
