#pragma once
// A rating from 0 to 5 as a row of five stars, each full, half or empty; it only displays. Any fraction
// above a whole number shows one half star (3.2, 3.5 and 3.9 alike); ratings are not rounded, and a rating
// outside 0 to 5 (or not a number) is shown clamped to that range.

#include <QColor>
#include <QWidget>
#include <array>
#include <optional>

namespace shelvara {

class StarView : public QWidget {
    Q_OBJECT
public:
    enum class Star { empty, half, full };

    explicit StarView(QWidget* parent = nullptr);

    // The shown rating as its owner records it; the view does not read it.
    double stars = 0;

    // Tints the stars; system yellow when none is given.
    void setStarColor(const std::optional<QColor>& color);
    QColor starColor() const { return m_color; }
    void setRating(double rating);
    const std::array<Star, 5>& starStates() const { return m_states; }
    // The symbol name of each star: "star.fill", "star.lefthalf.fill" or "star".
    std::array<QString, 5> starSymbolNames() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<Star, 5> m_states{};
    QColor m_color;
};

} // namespace shelvara
