#pragma once
// The rating control of the book form: five stars, the rating as a number and a reset button. A star
// click proposes its rating (1 to 5), reset proposes 0; the control only reports the proposal, and shows
// a rating only when its owner sets one (update). Fractions from the catalogues show as a half star.

#include "app/insert/RatingViewDelegate.h"

#include <QColor>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace shelvara {

class StarView;

class RatingView : public QWidget {
    Q_OBJECT
public:
    explicit RatingView(QWidget* parent = nullptr);

    StarView* starView() const { return m_starView; }
    QLabel* ratingLabel() const { return m_ratingLabel; }
    QPushButton* resetButton() const { return m_resetButton; }

    // The rating shown; set it together with update().
    double rating = 0;
    // While true a star click never brings the reset button up.
    bool resetIsHidden = true;
    void setDelegate(std::weak_ptr<RatingViewDelegate> delegate) { m_delegate = std::move(delegate); }

    using QWidget::update;
    // Shows the rating: full stars for its whole part, a half star for any fraction, the number (always
    // with a fractional part: 4 shows as "4.0") or "not available" for 0.
    void update(double rating);
    QColor textColor() const { return m_textColor; }
    // The colour of the number and of the reset button's title.
    void setTextColor(const QColor& color);
    void setStarColor(const std::optional<QColor>& color);
    // The number as shown: the shortest form that reads back as the same value, with a fractional part.
    static QString ratingText(double rating);

    // What a click on the star at the position (1 to 5) and on the reset button do; other positions are
    // ignored.
    void ratingDidTap(int star);
    void resetDidTap();
    // The star (1 to 5) under the point of the star row, or 0.
    int starAt(const QPoint& point) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    StarView* m_starView = nullptr;
    QLabel* m_ratingLabel = nullptr;
    QPushButton* m_resetButton = nullptr;
    QColor m_textColor;
    std::weak_ptr<RatingViewDelegate> m_delegate;
};

} // namespace shelvara
