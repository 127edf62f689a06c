/*
 * Prints what was on show when a wait gave up, once a test failure follows it. Objects register a
 * describing function for as long as they live, and gaveUp() notes the length of the wait. The
 * listener, which listen() must have added, takes that note at the next failure on the main thread
 * and prints the registered descriptions and the program's windows. A note that no failure takes
 * is dropped when the next test starts.
 */
#include "support/ShownOnGiveUp.h"

#include "support/ShownTexts.h"

#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <vector>

namespace testsupport {

namespace {

struct Source {
    quint64 id;
    QString name;
    ShownOnGiveUp::Describe describe;
};

// Held for every use of sources, lastId and givenUp.
std::mutex guard;
std::vector<Source> sources;
quint64 lastId = 0;
// How long the last wait that gave up waited, until a failure told what was shown, or the test ended.
std::optional<std::chrono::milliseconds> givenUp;

// False as well when no application object exists, so nothing is then noted or printed.
bool onMainThread() {
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

void print(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

class Listener : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        std::lock_guard lock(guard);
        givenUp.reset();
    }
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (!result.failed() || !onMainThread())
            return;
        std::vector<Source> asked;
        std::chrono::milliseconds waited{};
        {
            std::lock_guard lock(guard);
            if (!givenUp)
                return;
            waited = *givenUp;
            // Cleared at once, so further failures after the same wait print nothing more.
            givenUp.reset();
            // A copy, so that the describing functions run without the lock: one that made or
            // destroyed a ShownOnGiveUp would otherwise deadlock.
            asked = sources;
        }
        print(QStringLiteral("What was shown when the wait gave up (after %1 ms):").arg(waited.count()));
        bool any = false;
        for (const Source& source : asked) {
            const QStringList lines = source.describe();
            if (lines.isEmpty())
                continue;
            any = true;
            print(QStringLiteral("%1:").arg(source.name));
            for (const QString& line : lines)
                print(QStringLiteral("  ") + line);
        }
        const QStringList windows = ShownTexts::lines();
        if (!windows.isEmpty()) {
            any = true;
            print(QStringLiteral("this test program's windows:"));
            for (const QString& line : windows)
                print(QStringLiteral("  ") + line);
        }
        if (!any)
            print(QStringLiteral("  (nothing that the test registered, and no window)"));
        std::fflush(stdout);
    }
};

} // namespace

ShownOnGiveUp::ShownOnGiveUp(QString name, Describe describe) {
    std::lock_guard lock(guard);
    m_id = ++lastId;
    sources.push_back({m_id, std::move(name), std::move(describe)});
}

ShownOnGiveUp::~ShownOnGiveUp() {
    std::lock_guard lock(guard);
    // Matched by id, since two sources may share a name.
    std::erase_if(sources, [this](const Source& source) { return source.id == m_id; });
}

void ShownOnGiveUp::gaveUp(std::chrono::milliseconds waited) {
    if (!onMainThread())
        return;
    std::lock_guard lock(guard);
    givenUp = waited;
}

void ShownOnGiveUp::listen() {
    // The listener list takes ownership and deletes the listener.
    testing::UnitTest::GetInstance()->listeners().Append(new Listener);
}

} // namespace testsupport
