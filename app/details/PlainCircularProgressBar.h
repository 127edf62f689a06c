#pragma once
// A share drawn as a ring: the track in the ring's background colour and over it an arc in `color` that
// starts at the top and runs clockwise for the share `progress` of the circle, with rounded ends. The ring
// is the ellipse inscribed in the view, inset by half the ring width. A share that is not a number draws no
// arc; one above 1 covers the whole track.

#include <QColor>
#include <QWidget>
#include <optional>

namespace shelvara {

class PlainCircularProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit PlainCircularProgressBar(QWidget* parent = nullptr);

    std::optional<QColor> color() const { return m_color; }
    // Redraws.
    void setColor(const std::optional<QColor>& color);
    // The width the ring is inset by; the stroke keeps the width the view was made with.
    double ringWidth() const { return m_ringWidth; }
    void setRingWidth(double width) { m_ringWidth = width; }
    double lineWidth() const { return m_lineWidth; }
    double progress() const { return m_progress; }
    // Redraws.
    void setProgress(double progress);
    QColor trackColor() const { return m_trackColor; }
    void setTrackColor(const QColor& color);

    // The rectangle of the ring's centre line for the given bounds.
    QRectF ringRect(const QRectF& bounds) const;

    QSize sizeHint() const override { return QSize(44, 44); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_color;
    double m_ringWidth = 5;
    double m_lineWidth = 5;
    double m_progress = 0;
    QColor m_trackColor;
};

} // namespace shelvara
