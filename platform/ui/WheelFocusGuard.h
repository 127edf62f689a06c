#pragma once
// Keeps the mouse wheel from changing a value the user did not pick: within a window it guards, a slider,
// spin box (date fields included) or combo box inside a scrolling area takes wheel events only once it
// has the keyboard focus; until then the wheel scrolls the area, as it does over the rest of its content.
// Such controls are not given the focus by the wheel either. Sheets install it on their window.

#include <QObject>

class QWidget;
class QWheelEvent;

namespace platform {

class WheelFocusGuard : public QObject {
    Q_OBJECT
public:
    // Guards the window and every widget it gets later (once; a second call does nothing).
    static void install(QWidget* window);
    // Whether the wheel over the widget waits for its focus: sliders (not scroll bars), spin boxes and
    // combo boxes.
    static bool guards(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelFocusGuard(QWidget* window);
    void watch(QWidget* widget);
    // Sends the wheel to the scrolling area around an unfocused control under it; false when the wheel
    // is the control's (it has the focus, or no area scrolls around it).
    bool divert(QWidget* receiver, QWheelEvent* wheel);

    QWidget* m_window;
};

} // namespace platform
