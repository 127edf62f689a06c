/*
 * Draws an arc whose angle, length and colour are computed from the time since the last start,
 * with no per-frame state. The timer just asks for repaints, so a late tick skips ahead and does
 * not slow the motion. Showing the widget restarts the clock and timer, and hiding it stops the
 * timer. paintEvent() turns the elapsed time into a fraction of a cycle and interpolates between
 * the keyframes.
 */
#include "app/shell/controls/SpinnerView.h"

#include <QPainter>
#include <cmath>

namespace shelvara {

namespace {

// Needs non-empty lists of equal length with rising times. The first time not below the fraction
// closes the segment: at 0.3 s the fraction is half of the first segment, so the rotation is a
// quarter turn and the length 0.6.
double interpolate(const std::vector<double>& times, const std::vector<double>& values, double fraction) {
    for (std::size_t index = 1; index < times.size(); ++index) {
        if (fraction <= times[index]) {
            const double span = times[index] - times[index - 1];
            // Two equal times would divide by zero, so the later value is taken.
            const double t = span > 0 ? (fraction - times[index - 1]) / span : 1;
            return values[index - 1] + (values[index] - values[index - 1]) * t;
        }
    }
    return values.back();
}

// Negative times count as 0. With a 2.6 s cycle, 3.9 s gives 0.5 and 2.6 s gives 1.
double cycleFraction(double seconds, double cycle) {
    const double fraction = std::fmod(std::max(0.0, seconds), cycle) / cycle;
    // The end of a cycle shows the last pose, not the first of the next.
    return (fraction == 0 && seconds > 0) ? 1.0 : fraction;
}

} // namespace

// The seconds must add up to cycleSeconds, or the last key time would not be 1. The last pose has
// made three whole turns at the first pose's length, so the two look alike and the cycle repeats
// without a jump.
const std::vector<SpinnerView::Pose>& SpinnerView::keyframePoses() {
    static const std::vector<Pose> poses = {
        {0.0, 0.0, 0.7},   {0.6, 0.5, 0.5},  {0.6, 1.0, 0.3},   {0.6, 1.5, 0.1},
        {0.2, 1.875, 0.1}, {0.2, 2.25, 0.3}, {0.2, 2.625, 0.5}, {0.2, 3.0, 0.7},
    };
    return poses;
}

std::vector<double> SpinnerView::keyTimes() {
    std::vector<double> times;
    double running = 0;
    for (const auto& pose : keyframePoses()) {
        running += pose.secondsSincePriorPose;
        times.push_back(running / cycleSeconds);
    }
    // The ninth time repeats the last one to match the closing value that rotations() and
    // strokeEnds() add.
    times.push_back(times.back());
    return times;
}

std::vector<double> SpinnerView::rotations() {
    std::vector<double> values;
    for (const auto& pose : keyframePoses())
        values.push_back(pose.start * 2 * M_PI);
    values.push_back(values.front());
    return values;
}

std::vector<double> SpinnerView::strokeEnds() {
    std::vector<double> values;
    for (const auto& pose : keyframePoses())
        values.push_back(pose.length);
    values.push_back(values.front());
    return values;
}

double SpinnerView::rotationAt(double seconds) {
    return interpolate(keyTimes(), rotations(), cycleFraction(seconds, cycleSeconds));
}

double SpinnerView::strokeEndAt(double seconds) {
    return interpolate(keyTimes(), strokeEnds(), cycleFraction(seconds, cycleSeconds));
}

// Hue 0 and 1 are both red, so the wrap needs no end case as in cycleFraction(); 6.5 s gives 0.5,
// cyan.
QColor SpinnerView::strokeColorAt(double seconds) {
    const double hue = std::fmod(std::max(0.0, seconds), hueCycleSeconds) / hueCycleSeconds;
    return QColor::fromHsvF(std::clamp(hue, 0.0, 1.0), 1, 1, 1);
}

SpinnerView::SpinnerView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
}

void SpinnerView::animate() {
    m_clock.restart();
    m_timer.start();
    update();
}

double SpinnerView::elapsedSeconds() const {
    // The clock is invalid until the first animate(), and its milliseconds are turned into
    // seconds.
    return m_clock.isValid() ? m_clock.elapsed() / 1000.0 : 0;
}

void SpinnerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    animate();
}

void SpinnerView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer.stop();
}

void SpinnerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double lineWidth = 3;
    const double side = std::min(width(), height());
    // Half the line width is kept free on each side so the stroke is not cut off: a 40 by 40
    // widget gets a 37-wide oval at 1.5.
    const QRectF oval((width() - side) / 2 + lineWidth / 2, (height() - side) / 2 + lineWidth / 2,
                      side - lineWidth, side - lineWidth);
    // With the timer stopped, the first pose is drawn in black.
    const double seconds = m_timer.isActive() ? elapsedSeconds() : 0;
    const QColor color = m_timer.isActive() ? strokeColorAt(seconds) : QColor(Qt::black);
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap));
    // Clockwise from the rotated start point (Qt's angles run counter-clockwise, in 1/16 degree).
    const double startDegrees = rotationAt(seconds) * 180 / M_PI;
    const double spanDegrees = strokeEndAt(seconds) * 360;
    // Both angles are negated to run clockwise; at time 0 the span is -0.7 * 360 * 16 = -4032.
    painter.drawArc(oval, static_cast<int>(-startDegrees * 16), static_cast<int>(-spanDegrees * 16));
}

} // namespace shelvara
