/*
 * Passes reload requests to the session bus and subscribes to them, using the same path, interface
 * and member on both sides so that they match.
 */
#include "kit/persistence/WidgetCenter.h"

#include "kit/persistence/SessionBus.h"

namespace shelvara {

const QString WidgetCenter::busPath = QStringLiteral("/com/quandrel/shelvara/Widgets");
const QString WidgetCenter::busInterface = QStringLiteral("com.quandrel.shelvara.Widgets");
const QString WidgetCenter::busMember = QStringLiteral("reloadAllTimelines");

WidgetCenter& WidgetCenter::shared() {
    static WidgetCenter* center = new WidgetCenter(); // lives for the process
    return *center;
}

void WidgetCenter::reloadAllTimelines() {
    // Counted before sending and whatever send() returns, so the count covers requests made
    // without a bus.
    ++m_requests;
    SessionBus::shared().send(busPath, busInterface, busMember, {});
}

bool WidgetCenter::listen(std::function<void()> handler) {
    // The handler takes no arguments, so those of the signal are dropped.
    return SessionBus::shared().listen(busPath, busInterface, busMember,
                                       [handler = std::move(handler)](const QVariantList&) { handler(); });
}

} // namespace shelvara
