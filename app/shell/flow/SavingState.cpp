/*
 * Counts overlapping writes and tells the screen only at the first and last: after two begins, the
 * second end gives it back.
 */
#include "app/shell/flow/SavingState.h"

#include "app/shell/flow/MainViewProtocol.h"

namespace shelvara {

void SavingState::begin(const std::shared_ptr<MainViewProtocol>& view) {
    if (++m_pending == 1 && view)
        view->setSaving(true);
}

void SavingState::end(const std::shared_ptr<MainViewProtocol>& view) {
    // An end without a begin is ignored, so the count stays at zero or above.
    if (m_pending == 0)
        return;
    if (--m_pending == 0 && view)
        view->setSaving(false);
}

} // namespace shelvara
