#pragma once
// How far the cover lookup of an import may go: downloads at once, timeouts and the page size.

#include <QtGlobal>
#include <chrono>

namespace shelvara {

struct CoverLookupLimits {
    // Downloads running at once; further lookups wait for one of them to end.
    int maximumDownloads = 4;
    // The longest time without progress, and the longest time in all, of one download.
    std::chrono::milliseconds stallTimeout = std::chrono::seconds(15);
    std::chrono::milliseconds deadline = std::chrono::seconds(30);
    // A larger page is not read.
    qint64 maximumPageBytes = 4 * 1024 * 1024;
};

} // namespace shelvara
