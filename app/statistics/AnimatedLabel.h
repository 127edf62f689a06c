#pragma once
// A one-line label that counts: each change of its number is shown as a short count from one value to the
// next, stepped about once per display frame by a timer, with the value computed from the time actually
// elapsed on its clock (so the count takes its duration whatever the frame rate, and tests can step the clock
// by hand). The easing curve, the decimal format and the preset durations are chosen by the enums below. With
// the program's animations switched off every count shows its end value at once. Main thread only.

#include "app/statistics/FittingLabel.h"

#include <QTimer>
#include <functional>
#include <optional>

namespace shelvara {

// The easing of a count, f(t) for t from 0 to 1 with the exponent r (rate).
enum class CountingMethod {
    easeInOut, // 0.5 (2t)^r in the first half, mirrored in the second
    easeIn,    // t^r
    easeOut,   // 1 - (1 - t)^r
    linear     // t
};

// The format of the value: "%.0f", "%.1f", "%.2f", "%f".
enum class DecimalPoints { zero, one, two, ridiculous };

// Preset durations: 20, 15, 8, 2 and 0.75 seconds, or none (the end value at once).
enum class AnimationDuration { laborious, plodding, strolling, brisk, quicker, noAnimation };

class AnimatedLabel : public FittingLabel {
    Q_OBJECT
public:
    // Seconds on a clock that only moves forward; only differences are read.
    using Clock = std::function<double()>;
    // The interval of the timer that stands in for the display refresh.
    static constexpr int frameMilliseconds = 16;

    explicit AnimatedLabel(QWidget* parent = nullptr);

    // The duration in seconds; none for noAnimation.
    static std::optional<double> seconds(AnimationDuration duration);
    // The easing curve at t (0 to 1) with the rate as exponent.
    static float ease(CountingMethod method, float t, float rate);
    static QString format(DecimalPoints decimalPoints);

    // Called when a count reaches its end (at once for a count without animation).
    std::function<void()> completion;
    // A stored default; counts take their duration as an argument.
    AnimationDuration animationDuration = AnimationDuration::brisk;
    DecimalPoints decimalPoints = DecimalPoints::zero;
    CountingMethod countingMethod = CountingMethod::easeInOut;
    // A printf format for the value instead of decimalPoints. Only a format with exactly one floating-point
    // conversion (%f, %e, %g and their kin) is used; any other falls back to decimalPoints.
    std::function<QString()> customFormatBlock;

    // Counts from start to end over the duration, stopping a count that runs.
    void countFrom(float start, float end, AnimationDuration duration);
    // The value for the time elapsed so far: the end value once the duration has passed.
    float currentValue() const;
    // One step of a running count: advances by the time since the last step, shows the value and, at the
    // end, stops the timer and calls the completion. Nothing happens while no count runs.
    void updateValueWithTimer();

    // The clock the count reads (by default a monotonic one); replace it before counting.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    bool isCounting() const { return m_timer.isActive(); }

    float rate() const { return m_rate; }
    float startingValue() const { return m_startingValue; }
    float destinationValue() const { return m_destinationValue; }
    double progress() const { return m_progress; }
    double totalTime() const { return m_totalTime; }

private:
    void setTextValue(float value);
    double now() const;

    Clock m_clock;
    QTimer m_timer;
    float m_rate = 0;
    float m_startingValue = 0;
    float m_destinationValue = 0;
    double m_progress = 0;
    double m_lastUpdate = 0;
    double m_totalTime = 0;
    float m_easingRate = 0;
};

} // namespace shelvara
