/*
 * Carries one request from suspended through running to completed. resume() checks the address and
 * hands the task to the session, cancel() completes the task before it stops the transfer, and
 * both report through complete(), where a mutex lets only the first result through.
 */
#include "platform/net/UrlSessionDataTask.h"

namespace platform {

UrlSessionDataTask::UrlSessionDataTask(std::weak_ptr<UrlSession::Impl> session, DispatchQueue callbackQueue,
                                       UrlRequest request, UrlSession::Completion completion)
    : m_session(std::move(session)), m_callbackQueue(std::move(callbackQueue)), m_request(std::move(request)),
      m_completion(std::move(completion)) {}

UrlSessionDataTask::State UrlSessionDataTask::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void UrlSessionDataTask::resume() {
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::suspended)
            return;
        m_state = State::running;
    }
    const QUrl& url = m_request.url;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        complete(DataTaskResult::failure(Error(UrlSessionError::unsupportedUrl, url.toString())));
        return;
    }
    // The task holds its session weakly, so a waiting task does not keep the session alive; the
    // locked pointer holds it for the length of start().
    const auto session = m_session.lock();
    if (!session) {
        complete(DataTaskResult::failure(UrlSessionError::cancelled));
        return;
    }
    UrlSession::start(*session, shared_from_this());
}

// Also works on a suspended task: it becomes completed, so a later resume() does nothing.
void UrlSessionDataTask::cancel() {
    if (!complete(DataTaskResult::failure(UrlSessionError::cancelled)))
        return;
    if (const auto session = m_session.lock())
        UrlSession::stop(*session, shared_from_this());
}

bool UrlSessionDataTask::complete(DataTaskResult result) {
    UrlSession::Completion completion;
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::completed)
            return false;
        m_state = State::completed;
        // Moved out under the lock, so that a second caller finds nothing to run and the task lets
        // go of what the completion captured.
        completion = std::move(m_completion);
    }
    if (completion)
        m_callbackQueue.async([completion = std::move(completion), result = std::move(result)]() mutable {
            completion(std::move(result));
        });
    return true;
}

} // namespace platform
