#pragma once
// What a test's wait had in front of it when it gave up, told with the failure that follows: a wait that
// ends without what it waited for (testsupport::waitUntil, and the waits built on it) notes so, and the next
// failure of the test prints, once, what each source registered here shows (a stand-in view's last calls, a
// started program's windows as its driver reads them) and the windows of this process (ShownTexts). A wait
// that gave up on purpose (nothing was to happen) costs nothing while the test passes.

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

namespace testsupport {

class ShownOnGiveUp {
public:
    using Describe = std::function<QStringList()>;

    // While it lives, `describe` (asked on the main thread) tells what `name` shows.
    ShownOnGiveUp(QString name, Describe describe);
    ~ShownOnGiveUp();
    ShownOnGiveUp(const ShownOnGiveUp&) = delete;
    ShownOnGiveUp& operator=(const ShownOnGiveUp&) = delete;

    // A wait on the main thread gave up after `waited`.
    static void gaveUp(std::chrono::milliseconds waited);
    // Hears the tests' failures (once, from the test programs' main).
    static void listen();

private:
    quint64 m_id;
};

} // namespace testsupport
