/*
 * Registers a /books handler that waits on a condition variable, giving up m_mutex meanwhile so
 * that open() can take it; once m_open is set it stays set, and later requests pass straight
 * through.
 */
#include "HeldSite.h"

#include "TransferTestSupport.h"

namespace transfertest {

HeldSite::HeldSite(testsupport::StubHttpServer& server) {
    server.route("/books", [this, &server](const testsupport::StubRequest& request) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
        return testsupport::StubResponse::bytes(bookPage(server.baseAddress(), volumeFor(request.query)),
                                                "text/html");
    });
}

HeldSite::~HeldSite() {
    open();
}

void HeldSite::open() {
    std::lock_guard lock(m_mutex);
    m_open = true;
    m_changed.notify_all();
}

} // namespace transfertest
