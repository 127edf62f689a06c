#pragma once
// The whole-file check of the library (StoreIntegrityCheck) at a cost nobody waits for: it starts once the
// program has had no input for a while, at most once a day per library (the last pass is noted in the
// program's preferences), holds back between tables while the user works again, and is stopped at once
// when this object goes (the program ends). After a writing program ended uncleanly it is started at once
// instead. What it finds is reported to StoreDamage, whose observer tells the user; a pass takes away the
// record of damage beside the file (StoreDamageRecord) that stood when the check began, and while one stands
// the check is due whatever the day's pass.

#include "platform/store/StoreIntegrityCheck.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>

namespace platform {
class UserDefaults;
}

namespace shelvara {

class IdleStoreCheck : public QObject {
public:
    // How long without input the program counts as left alone.
    static constexpr std::chrono::milliseconds defaultIdle{10000};

    // Watches the application's input from now on (on the main thread, once the application object exists).
    IdleStoreCheck(QString storePath, platform::UserDefaults& record,
                   std::chrono::milliseconds idle = defaultIdle);
    // Stops a check under way and waits for it to let the file go.
    ~IdleStoreCheck() override;
    IdleStoreCheck(const IdleStoreCheck&) = delete;
    IdleStoreCheck& operator=(const IdleStoreCheck&) = delete;

    // Starts the check now, whether or not it passed today (unless one has started already); `passed` is
    // called on the checking thread when the file was found sound.
    void startNow(std::function<void()> passed = nullptr);
    // Called on the main thread with the outcome of a check that ran to its end (not when stopped by the
    // object's end).
    void setFinished(std::function<void(platform::StoreIntegrityCheck::Outcome)> finished);
    // Writes that wait for the day's check to have passed (the planner's statistics): run once, off the main
    // thread, after this program's check found the file sound, or when the program is first left alone and
    // the file had passed one within a day; never when it did not pass. The work is handed whether the
    // object is going (the program ends), at which it is to end at once; the object waits for it.
    using AfterPass = std::function<void(const std::function<bool()>& ending)>;
    void setAfterPass(AfterPass work);
    // Whether a check has started in this program.
    bool hasStarted() const;
    // Whether nothing more is to be done: a check ran to its end, or the file had passed one within a day
    // when the program was first left alone.
    bool isSettled() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct State;
    void becameIdle();
    void start(std::function<void()> passed);
    // Runs the work on a background thread that the object's end waits for (unless it is going already).
    void runInBackground(std::function<void(State& state)> work);

    QString m_storePath;
    platform::UserDefaults& m_record;
    QTimer m_idle;
    std::shared_ptr<State> m_state;
    std::function<void(platform::StoreIntegrityCheck::Outcome)> m_finished;
    AfterPass m_afterPass;
    bool m_started = false;
    bool m_done = false;
};

} // namespace shelvara
