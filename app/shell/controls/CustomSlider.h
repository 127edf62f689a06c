#pragma once
// A horizontal slider with a thick track 12 points high, centred, filled in the tint colour up to a round
// thumb of 24 points in the tint colour; the rest of the track is light grey.

#include <QColor>
#include <QSlider>

namespace shelvara {

class CustomSlider : public QSlider {
    Q_OBJECT
public:
    explicit CustomSlider(QWidget* parent = nullptr);

    // The track's rectangle for the given bounds.
    static QRectF trackRect(const QRectF& bounds);
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor& color);
    void applyStyle();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int valueAt(double x) const;
    QColor m_tint;
};

} // namespace shelvara
