#pragma once
// A raised card: a rounded rectangle in the grouped content colour over a light drop shadow (black, 10 %,
// radius 4, offset 1), painted inside the widget with a margin for the shadow. Its contents margins keep
// child widgets on the card.

#include <QWidget>

namespace shelvara {

class CardView : public QWidget {
    Q_OBJECT
public:
    // Room left around the card for its shadow.
    static constexpr int shadowMargin = 6;

    explicit CardView(QWidget* parent = nullptr);

    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius);
    // The card itself, inside the shadow margin.
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_cornerRadius = 16;
};

} // namespace shelvara
