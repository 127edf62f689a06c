#pragma once
// How a URL session is set up: where its disk cache lives and how big answers may grow.

#include <QString>
#include <optional>

namespace platform {

struct UrlSessionConfiguration {
    // Folder of the disk cache; none: no disk cache at all.
    std::optional<QString> cacheDirectory;
    qint64 maximumDiskCacheBytes = 50 * 1024 * 1024;
    // Bodies larger than this fail with responseTooLarge (decompressed bytes, as the caller gets them).
    qint64 maximumResponseBytes = 16 * 1024 * 1024;
};

} // namespace platform
