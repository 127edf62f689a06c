/*
 * Drives step callbacks from a QVariantAnimation, behind one switch shared by the whole process.
 * The switch is read when a run starts, so turning it off leaves running animations alone.
 */
#include "app/shell/controls/Animations.h"

#include <QPointF>
#include <atomic>

namespace shelvara {

namespace {
std::atomic<bool> animationsEnabled{true};
} // namespace

bool Animations::enabled() {
    return animationsEnabled.load();
}

void Animations::setEnabled(bool enabled) {
    animationsEnabled.store(enabled);
}

QEasingCurve Animations::easeInEaseOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QVariantAnimation* Animations::run(QObject* owner, int milliseconds, const QEasingCurve& easing,
                                   std::function<void(double progress)> step,
                                   std::function<void()> finished) {
    // With no owner or no duration the end state is also delivered at once, so a caller must
    // expect both callbacks to run before it has the return value.
    if (!enabled() || !owner || milliseconds <= 0) {
        if (step)
            step(1.0);
        if (finished)
            finished();
        return nullptr;
    }
    auto* animation = new QVariantAnimation(owner);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(easing);
    if (step)
        QObject::connect(animation, &QVariantAnimation::valueChanged, owner,
                         [step](const QVariant& value) { step(value.toDouble()); });
    if (finished)
        QObject::connect(animation, &QVariantAnimation::finished, owner, finished);
    // The animation frees itself once it ends or is stopped, so a caller that keeps the pointer
    // needs a QPointer.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

} // namespace shelvara
