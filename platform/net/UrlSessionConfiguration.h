#pragma once
// How a URL session is set up: where its disk cache lives, how big answers may grow and how long a request
// may wait at most.

#include <QString>
#include <chrono>
#include <optional>

namespace platform {

struct UrlSessionConfiguration {
    // Folder of the disk cache; none: no disk cache at all.
    std::optional<QString> cacheDirectory;
    qint64 maximumDiskCacheBytes = 50 * 1024 * 1024;
    // Bodies larger than this fail with responseTooLarge (decompressed bytes, as the caller gets them).
    qint64 maximumResponseBytes = 16 * 1024 * 1024;
    // When set, no request waits longer than this for progress, whatever timeout it asks for (a session
    // that must give up sooner than its callers' defaults, as in tests of what a time-out shows).
    std::optional<std::chrono::milliseconds> maximumTimeout;
};

} // namespace platform
