#pragma once
// One request of a URL session: made suspended, started by resume(), stopped by cancel(). Its completion
// runs exactly once, whatever happens (finished, failed, cancelled, session gone).

#include "platform/net/UrlSession.h"

#include <memory>
#include <mutex>

namespace platform {

class UrlSessionDataTask : public std::enable_shared_from_this<UrlSessionDataTask> {
public:
    enum class State { suspended, running, completed };

    UrlSessionDataTask(std::weak_ptr<UrlSession::Impl> session, DispatchQueue callbackQueue,
                       UrlRequest request, UrlSession::Completion completion);

    const UrlRequest& request() const { return m_request; }
    State state() const;

    // Starts the transfer; does nothing unless the task is still suspended.
    void resume();
    // Reports cancelled to the completion (unless it already ran) and stops the transfer.
    void cancel();

    // Hands the result to the completion on the callback queue unless it already ran; true when it did.
    bool complete(DataTaskResult result);
    bool isCompleted() const { return state() == State::completed; }

private:
    std::weak_ptr<UrlSession::Impl> m_session;
    DispatchQueue m_callbackQueue;
    UrlRequest m_request;
    mutable std::mutex m_mutex;
    State m_state = State::suspended;
    UrlSession::Completion m_completion;
};

} // namespace platform
