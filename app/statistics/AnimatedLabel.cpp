/*
 * Turns a change of number into a timed count. countFrom() stores both ends and starts the timer;
 * each tick adds the elapsed clock time to the progress, works out the eased value and writes it
 * as text. When the progress reaches the total, the timer stops and the completion runs. A count
 * without animation skips the timer and goes straight to the end value.
 */
#include "app/statistics/AnimatedLabel.h"

#include "app/shell/controls/Animations.h"

#include <QRegularExpression>
#include <chrono>
#include <cmath>

namespace shelvara {

namespace {

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A printf format that takes exactly one double: one floating-point conversion, any literal text and
// escaped percent signs around it.
bool takesOneDouble(const QString& format) {
    // The format reaches asprintf() with a single double, so "%.1f%%" passes, while "%d", "%s", a
    // "*" width or two conversions do not. An empty string has no conversion and fails too.
    static const QRegularExpression pattern(
        QStringLiteral("^(?:[^%]|%%)*%[-+ #0]*[0-9]*(?:\\.[0-9]+)?[fFeEgGaA](?:[^%]|%%)*$"));
    return pattern.match(format).hasMatch();
}

} // namespace

AnimatedLabel::AnimatedLabel(QWidget* parent) : FittingLabel(parent), m_clock(monotonicSeconds) {
    m_timer.setInterval(frameMilliseconds);
    // Qt's default coarse timer may shift its ticks, which would make the steps of a short count
    // uneven.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { updateValueWithTimer(); });
}

std::optional<double> AnimatedLabel::seconds(AnimationDuration duration) {
    switch (duration) {
    case AnimationDuration::laborious:
        return 20;
    case AnimationDuration::plodding:
        return 15;
    case AnimationDuration::strolling:
        return 8;
    case AnimationDuration::brisk:
        return 2;
    case AnimationDuration::quicker:
        return 0.75;
    case AnimationDuration::noAnimation:
        break;
    }
    return std::nullopt;
}

float AnimatedLabel::ease(CountingMethod method, float t, float rate) {
    switch (method) {
    case CountingMethod::easeInOut: {
        // The sign lets odd and even rates both end at 1. With rate 3, t = 0.25 gives 0.0625 and t
        // = 0.75 gives 0.5 * (-0.125 + 2) = 0.9375. The second half raises a negative base, so the
        // rate must be a whole number.
        const float sign = int(rate) % 2 == 1 ? 1.0f : -1.0f;
        const float u = t * 2;
        if (u < 1)
            return 0.5f * std::pow(u, rate);
        return 0.5f * sign * (std::pow(u - 2, rate) + sign * 2);
    }
    case CountingMethod::easeIn:
        return std::pow(t, rate);
    case CountingMethod::easeOut:
        return 1.0f - std::pow(1.0f - t, rate);
    case CountingMethod::linear:
        break;
    }
    return t;
}

QString AnimatedLabel::format(DecimalPoints decimalPoints) {
    switch (decimalPoints) {
    case DecimalPoints::zero:
        return QStringLiteral("%.0f");
    case DecimalPoints::one:
        return QStringLiteral("%.1f");
    case DecimalPoints::two:
        return QStringLiteral("%.2f");
    case DecimalPoints::ridiculous:
        break;
    }
    return QStringLiteral("%f");
}

double AnimatedLabel::now() const {
    return m_clock ? m_clock() : monotonicSeconds();
}

void AnimatedLabel::countFrom(float start, float end, AnimationDuration duration) {
    m_startingValue = start;
    m_destinationValue = end;
    m_timer.stop();
    const std::optional<double> total = seconds(duration);
    if (!total || !Animations::enabled()) {
        // Shown at once: the count is over before it began.
        m_progress = 0;
        // With both times at zero, currentValue() returns the end value.
        m_totalTime = 0;
        setTextValue(end);
        if (completion)
            completion();
        return;
    }
    m_easingRate = 3;
    m_progress = 0;
    m_totalTime = *total;
    m_lastUpdate = now();
    m_rate = 3;
    m_timer.start();
}

float AnimatedLabel::currentValue() const {
    // This also keeps a zero total out of the division below. Counting from 10 to 20 over 2
    // seconds, 0.5 seconds give t = 0.25, an eased 0.0625 and the value 10.625.
    if (m_progress >= m_totalTime)
        return m_destinationValue;
    const float t = float(m_progress / m_totalTime);
    return m_startingValue + (m_destinationValue - m_startingValue) * ease(countingMethod, t, m_rate);
}

void AnimatedLabel::updateValueWithTimer() {
    if (!m_timer.isActive())
        return;
    const double present = now();
    m_progress += present - m_lastUpdate;
    m_lastUpdate = present;
    if (m_progress >= m_totalTime) {
        m_timer.stop();
        // Clamping makes the equality test below exact. The timer is already stopped by then, so
        // the completion may start another count.
        m_progress = m_totalTime;
    }
    setTextValue(currentValue());
    if (m_progress == m_totalTime && completion)
        completion();
}

void AnimatedLabel::setTextValue(float value) {
    QString pattern = customFormatBlock ? customFormatBlock() : QString();
    if (!takesOneDouble(pattern))
        pattern = format(decimalPoints);
    setText(QString::asprintf(pattern.toUtf8().constData(), double(value)));
}

} // namespace shelvara
