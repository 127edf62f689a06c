#pragma once
// The colourful spinning arc shown while a list loads: the arc grows and shrinks through eight poses in a
// 2.6-second cycle while it turns three times, and its colour runs once around the colour circle every 13
// seconds. It (re)starts whenever it is shown.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace shelvara {

class SpinnerView : public QWidget {
    Q_OBJECT
public:
    struct Pose {
        double secondsSincePriorPose;
        double start;  // rotation of the arc's start, in whole turns
        double length; // drawn fraction of the circle
    };
    static const std::vector<Pose>& keyframePoses();
    static constexpr double cycleSeconds = 2.6;
    static constexpr double hueCycleSeconds = 13;

    // The keyframes of one cycle: times (0 to 1), rotations (radians) and stroke ends, nine each.
    static std::vector<double> keyTimes();
    static std::vector<double> rotations();
    static std::vector<double> strokeEnds();
    // The arc at a time since the animation started.
    static double rotationAt(double seconds);
    static double strokeEndAt(double seconds);
    static QColor strokeColorAt(double seconds);

    explicit SpinnerView(QWidget* parent = nullptr);

    // (Re)starts the animation from its first pose.
    void animate();
    bool isAnimating() const { return m_timer.isActive(); }
    double elapsedSeconds() const;
    QSize sizeHint() const override { return QSize(40, 40); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
};

} // namespace shelvara
