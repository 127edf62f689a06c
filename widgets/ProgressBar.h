#pragma once
// The small circular progress indicator of the widgets: a faint full ring with a solid arc over it that
// grows clockwise from the top in proportion to value over maxValue, optionally with the percentage
// written in its middle. The fraction stays within 0 and 1 (a non-finite one is 0), so the arc never
// runs backwards or past a full turn and the text never leaves 0% to 100%.

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

namespace shelvara {

struct ProgressBar {
    double value = 0;
    double maxValue = 0;
    bool showPercentage = false;
    double lineWidth = 0;
    QColor primaryColor;

    // 0 when maxValue is 0; otherwise value over maxValue, within 0 and 1.
    double fraction() const;
    // The fraction in percent, rounded to a whole number, with a percent sign: "33%".
    QString percentageText() const;

    // Draws in the frame: the track at half the line width and 0.3 opacity, the arc at the line width with
    // round caps, and the percentage (in the foreground colour) when asked for.
    void draw(QPainter& painter, const QRectF& frame, const QColor& foreground) const;
};

} // namespace shelvara
