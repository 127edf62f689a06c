#pragma once
// Screens whose scroll view must stay clear of an on-screen keyboard: while the keyboard is shown the
// bottom inset grows by its height plus 20 points, and the screen's own insets come back when it hides.
// Desktop keyboards cover nothing, so registering posts no notifications here; the adjustment itself
// serves any on-screen keyboard or panel that reports its frame.

#include <QMargins>
#include <QRect>
#include <optional>

class QAbstractScrollArea;

namespace shelvara {

struct KeyboardNotification {
    enum class Kind { willHide, willChangeFrame };
    Kind kind = Kind::willChangeFrame;
    // The keyboard's frame at the end of the change, in the screen's coordinates; absent when not reported.
    std::optional<QRect> endFrame;
};

class AdjustableKeyboardProtocol {
public:
    virtual ~AdjustableKeyboardProtocol() = default;

    virtual QAbstractScrollArea* scrollView() const = 0;
    // The insets to restore when the keyboard hides; the screen keeps them.
    virtual QMargins contentInset() const = 0;
    virtual void setContentInset(const QMargins& inset) = 0;

    virtual void registerForKeyboardNotifications() {}
    // Applies one keyboard change; a notification without an end frame is ignored.
    virtual void adjustForKeyboard(const KeyboardNotification& notification);
    // The insets for a change: the stored ones when the keyboard hides, else the keyboard's height + 20 at
    // the bottom and nothing elsewhere.
    static std::optional<QMargins> insetsFor(const KeyboardNotification& notification,
                                             const QMargins& stored);

protected:
    // Puts the insets on the scroll view (a collection view takes them as its content inset).
    virtual void applyScrollInsets(const QMargins& insets);
};

} // namespace shelvara
