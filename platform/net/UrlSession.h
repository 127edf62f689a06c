#pragma once
// Runs HTTP(S) GET requests on a network thread of its own (QNetworkAccessManager with an optional
// QNetworkDiskCache). Completions run exactly once, on the session's serial callback queue, never on
// the GUI thread. Only http and https addresses are loaded; bodies are capped in size.

#include "platform/dispatch/DispatchQueue.h"
#include "platform/net/DataTaskResult.h"
#include "platform/net/UrlRequest.h"
#include "platform/net/UrlSessionConfiguration.h"

#include <functional>
#include <memory>

namespace platform {

class UrlSessionDataTask;

enum class UrlSessionError {
    // The address is not a valid http or https address.
    unsupportedUrl,
    cancelled,
    // The transfer made no progress for the request's timeout.
    timedOut,
    // The body grew beyond the allowed size.
    responseTooLarge,
    // The connection could not be made or broke off (refused, reset, closed early, TLS, DNS).
    connectionFailed,
    // Only the cache was allowed and it held no answer.
    notCached,
};

class UrlSession {
public:
    using Completion = std::function<void(DataTaskResult)>;

    explicit UrlSession(UrlSessionConfiguration configuration = {});
    // Cancels every running task (their completions report cancelled) and stops the network thread.
    ~UrlSession();
    UrlSession(const UrlSession&) = delete;
    UrlSession& operator=(const UrlSession&) = delete;

    // The session of the program: disk cache in $XDG_CACHE_HOME/shelvara/urlcache (SHELVARA_CACHE_DIR
    // overrides the folder), made on first use.
    static std::shared_ptr<UrlSession> shared();

    // A suspended task; resume() starts it. The completion runs exactly once, on callbackQueue().
    std::shared_ptr<UrlSessionDataTask> dataTask(UrlRequest request, Completion completion) const;
    // dataTask(...) and resume() in one call.
    std::shared_ptr<UrlSessionDataTask> get(UrlRequest request, Completion completion) const;

    const UrlSessionConfiguration& configuration() const;
    DispatchQueue callbackQueue() const;

    struct Impl;

private:
    friend class UrlSessionDataTask;
    // Hand a resumed task to the network thread, and stop its transfer there.
    static void start(Impl& session, std::shared_ptr<UrlSessionDataTask> task);
    static void stop(Impl& session, std::shared_ptr<const UrlSessionDataTask> task);

    std::shared_ptr<Impl> m_impl;
};

} // namespace platform
