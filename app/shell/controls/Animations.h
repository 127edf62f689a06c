#pragma once
// Short animations of the screens (a chart's bars moving, a cover shrinking), run by a QVariantAnimation
// from 0 to 1 that calls a step function with the eased progress. They can be switched off for the whole
// program (tests do), and then every animation jumps to its end at once, on the calling thread.

#include <QEasingCurve>
#include <QPointer>
#include <QVariantAnimation>
#include <functional>

namespace shelvara {

class Animations {
public:
    static bool enabled();
    static void setEnabled(bool enabled);

    // The ease-in-ease-out timing (a cubic Bézier through (0.42, 0) and (0.58, 1)).
    static QEasingCurve easeInEaseOut();

    // Runs step with the eased progress from 0 to 1 over the duration, then finished. The animation
    // belongs to the owner and stops with it (neither function runs after the owner is gone). Switched
    // off, step(1) and finished run before this returns and no animation is made (nullptr).
    static QVariantAnimation* run(QObject* owner, int milliseconds, const QEasingCurve& easing,
                                  std::function<void(double progress)> step,
                                  std::function<void()> finished = {});
};

} // namespace shelvara
