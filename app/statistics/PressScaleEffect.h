#pragma once
// Draws a widget scaled about its centre, as a pressed card shrinks and springs back: the widget is drawn
// as it is at scale 1, and as a picture of itself scaled otherwise (also above 1, when a spring overshoots).

#include <QGraphicsEffect>

namespace shelvara {

class PressScaleEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit PressScaleEffect(QObject* parent = nullptr);

    double scale() const { return m_scale; }
    void setScale(double scale);

protected:
    QRectF boundingRectFor(const QRectF& rect) const override;
    void draw(QPainter* painter) override;

private:
    double m_scale = 1;
};

} // namespace shelvara
