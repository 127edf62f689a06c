#pragma once
// Asks the widgets program to reload every timeline: a D-Bus session-bus signal, interface
// "com.quandrel.shelvara.Widgets", member "reloadAllTimelines", path "/com/quandrel/shelvara/Widgets",
// with the group container as its one argument. The widgets program listens with listen().

#include <QString>
#include <atomic>
#include <functional>

namespace shelvara {

class WidgetCenter {
public:
    static const QString busPath;
    static const QString busInterface;
    static const QString busMember;

    static WidgetCenter& shared();

    void reloadAllTimelines();
    // Calls the handler (on the bus receiver thread) for every reload request of this group container.
    bool listen(std::function<void()> handler);
    // How many reloads this process has asked for, for tests.
    quint64 requestCount() const { return m_requests.load(); }

private:
    WidgetCenter() = default;
    std::atomic<quint64> m_requests{0};
};

} // namespace shelvara
