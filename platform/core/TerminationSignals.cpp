#include "platform/core/TerminationSignals.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the signal handler (all it may safely do besides resetting a disposition), read on the main
// thread.
int signalPipe[2] = {-1, -1};
// Written by the signal handler on the first request, read by the thread that keeps the bound.
std::atomic<int> boundPipe{-1};
std::atomic<bool> requested{false};
// When the first request came (CLOCK_MONOTONIC, in nanoseconds; 0 before it).
std::atomic<std::int64_t> firstRequestAt{0};

std::int64_t monotonicNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void wake(int descriptor) {
    const char byte = 1;
    if (descriptor >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(descriptor, &byte, 1);
    }
}

// True for the first request only; async-signal-safe.
bool takeFirstRequest(std::int64_t now, std::int64_t& first) {
    first = 0;
    if (!firstRequestAt.compare_exchange_strong(first, now))
        return false;
    requested.store(true);
    wake(signalPipe[1]);
    wake(boundPipe.load());
    return true;
}

void onTermination(int signal) {
    const int savedErrno = errno;
    const std::int64_t now = monotonicNow();
    std::int64_t first = 0;
    if (!takeFirstRequest(now, first) &&
        now - first >= std::chrono::nanoseconds(TerminationSignals::oneRequest).count()) {
        // A later request is not waited for: it takes the default course, which ends the process as soon
        // as this handler returns (the signal is held back while it runs).
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
    }
    // Otherwise it came with the first (a session's stop sends several at once): one request, heard once.
    errno = savedErrno;
}

} // namespace

void TerminationSignals::hear() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : handledSignals)
        sigaddset(&held, signal);
    // A launcher may have held the requests back until now (while the system loaded the program): one that
    // came meanwhile is heard once they are let through, and so they are whatever happens here: should the
    // handlers not be set up, the requests still end the process as they do by default, and neither it nor
    // what it starts keeps them held back.
    struct LetThrough {
        const sigset_t& held;
        ~LetThrough() { ::sigprocmask(SIG_UNBLOCK, &held, nullptr); }
    } letThrough{held};
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onTermination;
    action.sa_mask = held;
    action.sa_flags = SA_RESTART;
    for (const int signal : handledSignals) {
        // A signal that whoever started the program chose to ignore stays ignored: `nohup` ignores SIGHUP so
        // that the program outlives its terminal, a shell starts a background job with SIGINT ignored.
        struct sigaction inherited {};
        if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

void TerminationSignals::quitOnTermination(QCoreApplication& application, std::function<void()> end) {
    static bool given = false;
    if (given)
        return;
    hear();
    if (signalPipe[0] < 0)
        return;
    given = true;
    // A request that came before is in the pipe already: the notifier hears it as soon as an event loop runs.
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [notifier, end = std::move(end)] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        // Heard once; the signals of the same request change nothing, and a later one ends the process.
        notifier->setEnabled(false);
        if (end)
            end();
        else
            QCoreApplication::exit(0);
    });
}

void TerminationSignals::endWithin(std::chrono::milliseconds bound, void (*overrun)()) {
    int descriptors[2] = {-1, -1};
    if (boundPipe.load() >= 0 || ::pipe2(descriptors, O_CLOEXEC) != 0)
        return;
    boundPipe.store(descriptors[1]);
    // Asked before the bound was kept.
    if (received())
        wake(descriptors[1]);
    // The main thread may be the one held up (by a store statement waiting for another program's write
    // lock, say, in the start as much as in the end): the bound runs on a thread of its own, which waits
    // for nothing but the first request.
    std::thread([reading = descriptors[0], bound, overrun] {
        ::pthread_setname_np(::pthread_self(), "end-bound");
        char byte = 0;
        ssize_t got = 0;
        do
            got = ::read(reading, &byte, 1);
        while (got < 0 && errno == EINTR);
        if (got != 1)
            return;
        std::this_thread::sleep_for(bound);
        if (overrun)
            overrun();
        ::_exit(0);
    }).detach();
}

void TerminationSignals::request() {
    std::int64_t first = 0;
    takeFirstRequest(monotonicNow(), first);
}

bool TerminationSignals::received() {
    return requested.load();
}

void TerminationSignals::tellStopped(const QString& what) {
    const QString program = QCoreApplication::instance()
                                ? QFileInfo(QCoreApplication::applicationFilePath()).fileName()
                                : QString();
    const QByteArray line = (program.isEmpty() ? QStringLiteral("shelvara") : program).toLocal8Bit() + ": " +
                            what.toLocal8Bit() + '\n';
    // One write, so that lines of several threads do not interleave.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.constData(), size_t(line.size()));
}

} // namespace platform
