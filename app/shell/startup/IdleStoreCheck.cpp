#include "app/shell/startup/IdleStoreCheck.h"

#include "platform/core/UserDefaults.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/store/StoreCheckRecord.h"

#include <QCoreApplication>
#include <QEvent>
#include <condition_variable>
#include <mutex>

namespace shelvara {

struct IdleStoreCheck::State {
    explicit State(const QString& path) : check(path) {}

    platform::StoreIntegrityCheck check;
    std::mutex mutex;
    std::condition_variable changed;
    bool userActive = false; // input came since the program was last left alone
    bool ending = false;     // the object is going: a check not begun yet never begins
    bool running = false;    // the check has begun on its thread
    bool finished = false;   // and has let the file go
};

namespace {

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
        std::lock_guard lock(m_state->mutex);
        m_state->ending = true;
        m_state->changed.notify_all();
        if (!m_state->running)
            return;
    }
    m_state->check.stop();
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [this] { return m_state->finished; });
}

void IdleStoreCheck::startNow(std::function<void()> passed) {
    if (!m_started)
        start(std::move(passed));
}

void IdleStoreCheck::setFinished(std::function<void(platform::StoreIntegrityCheck::Outcome)> finished) {
    m_finished = std::move(finished);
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
    if (!platform::StoreCheckRecord::isDue(m_record, m_storePath)) {
        m_done = true;
        QCoreApplication::instance()->removeEventFilter(this);
        return;
    }
    start(nullptr);
}

void IdleStoreCheck::start(std::function<void()> passed) {
    m_started = true;
    platform::DispatchQueue::global(platform::QualityOfService::background)
        .async([this, state = m_state, path = m_storePath, &record = m_record, passed = std::move(passed)] {
            {
                std::lock_guard lock(state->mutex);
                if (state->ending)
                    return;
                state->running = true;
            }
            // The object waits for `finished` before it goes: it is there until then.
            const platform::StoreIntegrityCheck::Outcome outcome = state->check.run();
            if (outcome == platform::StoreIntegrityCheck::Outcome::sound) {
                platform::StoreCheckRecord::notePassed(record, path);
                if (passed)
                    passed();
            }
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
            std::lock_guard lock(state->mutex);
            state->finished = true;
            state->changed.notify_all();
        });
}

} // namespace shelvara
