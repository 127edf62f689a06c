/*
 * Changes that arrive while the screen is hidden collapse into one flag, hence one reload.
 */
#include "app/shell/flow/StoreChangeReload.h"

namespace shelvara {

void StoreChangeReload::changed() {
    if (m_visible && m_visible()) {
        m_pending = false;
        if (m_reload)
            m_reload();
    } else {
        m_pending = true;
    }
}

bool StoreChangeReload::reloadIfPending() {
    if (!m_pending)
        return false;
    // Cleared first, so a change during the reload can set it again.
    m_pending = false;
    if (m_reload)
        m_reload();
    return true;
}

} // namespace shelvara
