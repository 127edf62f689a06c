#pragma once
// A button with corners rounded by 16 points, filled with the tint colour, its title in white in the
// callout font.

#include <QColor>
#include <QPushButton>

namespace shelvara {

class PrimaryButton : public QPushButton {
    Q_OBJECT
public:
    explicit PrimaryButton(QWidget* parent = nullptr);
    void setTintColor(const QColor& color);
    QColor tintColor() const { return m_tint; }
    double cornerRadius() const { return 16; }
    void applyStyle();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
};

} // namespace shelvara
