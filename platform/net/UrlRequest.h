#pragma once
// One GET request as a URL session runs it: the address, how the disk cache may answer, and how long
// the transfer may stall before it is given up.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <chrono>
#include <optional>

namespace platform {

enum class UrlRequestCachePolicy {
    // The HTTP rules of the answers decide (revalidation, expiry).
    useProtocolCachePolicy,
    // Never read the cache.
    reloadIgnoringCacheData,
    // A cached answer is used whenever there is one, even a stale one, without revalidation; else load.
    returnCacheDataElseLoad,
    // Only the cache; a miss fails.
    returnCacheDataDontLoad,
};

struct UrlRequest {
    UrlRequest() = default;
    explicit UrlRequest(QUrl address,
                        UrlRequestCachePolicy policy = UrlRequestCachePolicy::useProtocolCachePolicy,
                        std::chrono::milliseconds timeoutInterval = std::chrono::seconds(30))
        : url(std::move(address)), cachePolicy(policy), timeout(timeoutInterval) {}

    QUrl url;
    UrlRequestCachePolicy cachePolicy = UrlRequestCachePolicy::useProtocolCachePolicy;
    // The longest time without any progress (connecting, headers, body bytes) before the task fails.
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
    // Overrides the session's cap on the body size for this request.
    std::optional<qint64> maximumResponseBytes;
    QList<QPair<QByteArray, QByteArray>> headers;
};

} // namespace platform
