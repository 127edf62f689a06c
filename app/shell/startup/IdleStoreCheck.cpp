/*
 * Waits for a spell without input, then checks the library's file on a background queue. On the
 * main thread the event filter restarts a timer at input, and its firing starts the check, settles
 * that none is due, or lets a held one go on. The main thread and the background work meet in a
 * shared State, whose mutex guards the activity and ending flags and the count of running work.
 * The destructor raises the ending flag and waits for that count to reach zero, so running work
 * may use the object until then.
 */
#include "app/shell/startup/IdleStoreCheck.h"

#include "platform/core/LongWork.h"
#include "platform/core/UserDefaults.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreWriteGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace shelvara {

// Queued work shares ownership of this, so a job the queue reaches after the object has gone can
// still lock the mutex, see ending and return.
struct IdleStoreCheck::State {
    explicit State(const QString& path) : check(path) {}

    platform::StoreIntegrityCheck check;
    std::mutex mutex;
    std::condition_variable changed;
    bool userActive = false; // input came since the program was last left alone
    bool ending = false;     // the object is going: work not begun yet never begins
    int running = 0;         // the background work begun and not yet ended (the check, the work after a pass)

    bool isEnding() {
        std::lock_guard lock(mutex);
        return ending;
    }
};

namespace {

// The work that follows a pass.
constexpr const char* afterPassName = "the library's planner statistics";

bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

} // namespace

IdleStoreCheck::IdleStoreCheck(QString storePath, platform::UserDefaults& record,
                               std::chrono::milliseconds idle)
    : m_storePath(std::move(storePath)), m_record(record), m_state(std::make_shared<State>(m_storePath)) {
    m_idle.setSingleShot(true);
    m_idle.setInterval(idle);
    connect(&m_idle, &QTimer::timeout, this, [this] { becameIdle(); });
    // Holds back between tables while the user works; goes on once the program is left alone again.
    m_state->check.setBetweenTables([state = m_state.get()] {
        // The check keeps this function and the state owns the check, so a plain pointer is
        // captured; a shared one would make the state keep itself alive.
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [state] { return !state->userActive || state->ending; });
    });
    QCoreApplication::instance()->installEventFilter(this);
    m_idle.start();
}

IdleStoreCheck::~IdleStoreCheck() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    {
        // Under this lock a job either has counted itself in running, and is waited for, or will
        // find ending set and not begin. The notify also wakes a check held between tables, which
        // would otherwise sleep on while the destructor waits for it.
        std::lock_guard lock(m_state->mutex);
        m_state->ending = true;
        m_state->changed.notify_all();
        if (m_state->running == 0)
            return;
    }
    m_state->check.stop();
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [this] { return m_state->running == 0; });
}

void IdleStoreCheck::startNow(std::function<void()> passed) {
    if (!m_started)
        start(std::move(passed));
}

void IdleStoreCheck::setFinished(std::function<void(platform::StoreIntegrityCheck::Outcome)> finished) {
    m_finished = std::move(finished);
}

void IdleStoreCheck::setAfterPass(AfterPass work) {
    m_afterPass = std::move(work);
}

bool IdleStoreCheck::hasStarted() const {
    return m_started;
}

bool IdleStoreCheck::isSettled() const {
    return m_done;
}

bool IdleStoreCheck::eventFilter(QObject* watched, QEvent* event) {
    if (!m_done && isInput(event->type())) {
        if (m_started) {
            std::lock_guard lock(m_state->mutex);
            m_state->userActive = true;
        }
        // Each input puts the timeout off: with the default 10000 ms, input 3 s after the timer
        // started moves it from 10 s to 13 s. During a check the restart is also what ends the
        // hold, since userActive is cleared only at the timeout.
        m_idle.start();
    }
    return QObject::eventFilter(watched, event);
}

void IdleStoreCheck::becameIdle() {
    if (m_started) {
        std::lock_guard lock(m_state->mutex);
        m_state->userActive = false;
        m_state->changed.notify_all();
        return;
    }
    if (!platform::StoreWriteGate::wholeCheckIsDue(m_record, m_storePath)) {
        m_done = true;
        QCoreApplication::instance()->removeEventFilter(this);
        // Taken out of the member, so that a check begun later by startNow does not run the same
        // work again.
        if (AfterPass work = std::exchange(m_afterPass, nullptr))
            runInBackground([work = std::move(work)](State& state) {
                const platform::LongWork::Scope named(afterPassName);
                work([&state] { return state.isEnding(); });
            });
        return;
    }
    start(nullptr);
}

void IdleStoreCheck::start(std::function<void()> passed) {
    m_started = true;
    // The object waits for the work to end before it goes: it is there until then.
    runInBackground([this, path = m_storePath, &record = m_record, passed = std::move(passed),
                     afterPass = std::exchange(m_afterPass, nullptr)](State& state) {
        std::optional<platform::LongWork::Scope> named(std::in_place, "the check of the whole library");
        // A record of damage that stood before the check began goes when the file passes it.
        const platform::StoreDamageRecord::Reading before = platform::StoreDamageRecord::read(path);
        const platform::StoreIntegrityCheck::Outcome outcome = state.check.run();
        if (outcome == platform::StoreIntegrityCheck::Outcome::sound) {
            platform::StoreDamage::noteWholeFilePassed(path, before);
            platform::StoreCheckRecord::notePassed(record, path);
            if (passed)
                passed();
        }
        // The members are changed on the object's own thread and so need no lock. The call is
        // queued before the work after a pass begins, so the outcome may be reported while that
        // work still runs. A stopped check queues nothing and leaves m_done false.
        if (outcome != platform::StoreIntegrityCheck::Outcome::stopped)
            QMetaObject::invokeMethod(
                this,
                [this, outcome] {
                    m_done = true;
                    m_idle.stop();
                    QCoreApplication::instance()->removeEventFilter(this);
                    if (m_finished)
                        m_finished(outcome);
                },
                Qt::QueuedConnection);
        if (outcome == platform::StoreIntegrityCheck::Outcome::sound && afterPass) {
            // Replaces the first name: emplace ends the old scope before it opens the new one.
            named.emplace(afterPassName);
            afterPass([&state] { return state.isEnding(); });
        }
    });
}

void IdleStoreCheck::runInBackground(std::function<void(State& state)> work) {
    platform::DispatchQueue::global(platform::QualityOfService::background)
        .async([state = m_state, work = std::move(work)] {
            {
                std::lock_guard lock(state->mutex);
                if (state->ending)
                    return;
                ++state->running;
            }
            // Runs unlocked, because the wait between tables and isEnding lock this same mutex,
            // which is not recursive.
            work(*state);
            std::lock_guard lock(state->mutex);
            --state->running;
            state->changed.notify_all();
        });
}

} // namespace shelvara
