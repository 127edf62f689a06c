#pragma once
// The stand-in cover site serving every book page with a cover, each held back until open() (at the latest
// when the holder goes, so that no request is left waiting).

#include "support/StubHttpServer.h"

#include <condition_variable>
#include <mutex>

namespace transfertest {

class HeldSite {
public:
    explicit HeldSite(testsupport::StubHttpServer& server);
    ~HeldSite();
    HeldSite(const HeldSite&) = delete;
    HeldSite& operator=(const HeldSite&) = delete;

    void open();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

} // namespace transfertest
