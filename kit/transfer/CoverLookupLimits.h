#pragma once
// How far the cover lookup of an import may go: downloads at once, timeouts and the page size.

#include <QtGlobal>
#include <chrono>

namespace shelvara {

struct CoverLookupLimits {
    // Downloads running at once; further lookups wait for one of them to end. Six is as many connections
    // as the network layer opens to one host: the cover pass after importing 455 books from a site that
    // answers in 100 ms took 11.8 s with 4 at once, and 7.8 s with 8 as with 16.
    int maximumDownloads = 6;
    // The longest time without progress, and the longest time in all, of one download.
    std::chrono::milliseconds stallTimeout = std::chrono::seconds(15);
    std::chrono::milliseconds deadline = std::chrono::seconds(30);
    // A larger page is not read.
    qint64 maximumPageBytes = 4 * 1024 * 1024;
};

} // namespace shelvara
