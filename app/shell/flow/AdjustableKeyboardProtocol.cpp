/*
 * Turns a keyboard change into margins and puts them on the screen's scroll view, doing nothing
 * when there is no end frame or no scroll view.
 */
#include "app/shell/flow/AdjustableKeyboardProtocol.h"

#include "platform/ui/CollectionView.h"

#include <QAbstractScrollArea>

namespace shelvara {

std::optional<QMargins> AdjustableKeyboardProtocol::insetsFor(const KeyboardNotification& notification,
                                                              const QMargins& stored) {
    // Checked before the kind, so even a willHide without a frame restores nothing.
    if (!notification.endFrame)
        return std::nullopt;
    if (notification.kind == KeyboardNotification::Kind::willHide)
        return stored;
    // The stored insets are not added: a height of 300 gives 320 at the bottom.
    return QMargins(0, 0, 0, notification.endFrame->height() + 20);
}

void AdjustableKeyboardProtocol::adjustForKeyboard(const KeyboardNotification& notification) {
    if (auto insets = insetsFor(notification, contentInset()))
        applyScrollInsets(*insets);
}

void AdjustableKeyboardProtocol::applyScrollInsets(const QMargins& insets) {
    QAbstractScrollArea* area = scrollView();
    if (!area)
        return;
    if (auto* collection = qobject_cast<platform::CollectionView*>(area))
        collection->setContentInset(insets);
    else
        area->setContentsMargins(insets);
}

} // namespace shelvara
