/*
 * Shows a rating as five stars with a text beside them and turns clicks into ratings from 1 to 5.
 * A left release on the stars passes through the event filter to starAt() and ratingDidTap(),
 * which reports to the weakly held delegate. Neither a tap nor a reset redraws the rating here;
 * the stars and the text change when update() is called with the new value.
 */
#include "app/insert/RatingView.h"

#include "app/shell/controls/ScaledFont.h"
#include "app/shell/controls/StarView.h"
#include "platform/core/Localized.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <cmath>

namespace shelvara {

namespace {

constexpr int starSide = 28;
constexpr int starSpacing = 6;

} // namespace

RatingView::RatingView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_starView = new StarView(this);
    // Five stars of 28 and four gaps of 6 make 164 pixels.
    m_starView->setFixedSize(5 * starSide + 4 * starSpacing, starSide);
    m_starView->setCursor(Qt::PointingHandCursor);
    m_starView->installEventFilter(this);
    layout->addWidget(m_starView);
    m_ratingLabel = new QLabel(this);
    m_ratingLabel->setTextFormat(Qt::PlainText);
    m_ratingLabel->setFont(ScaledFont::system(21, QFont::Medium));
    layout->addWidget(m_ratingLabel);
    layout->addStretch(1);
    m_resetButton = new QPushButton(this);
    m_resetButton->setFlat(true);
    m_resetButton->setCursor(Qt::PointingHandCursor);
    m_resetButton->setFont(ScaledFont::system(14, QFont::DemiBold));
    m_resetButton->setText(platform::Localized::string(QStringLiteral("Reset")));
    m_resetButton->hide();
    layout->addWidget(m_resetButton);
    connect(m_resetButton, &QPushButton::clicked, this, [this] { resetDidTap(); });

    setTextColor(QColor(142, 142, 147)); // system grey
    setStarColor(std::nullopt);
    update(rating);
}

void RatingView::setTextColor(const QColor& color) {
    m_textColor = color;
    const QString style = QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb));
    m_ratingLabel->setStyleSheet(style);
    m_resetButton->setStyleSheet(style);
}

void RatingView::setStarColor(const std::optional<QColor>& color) {
    m_starView->setStarColor(color);
}

QString RatingView::ratingText(double rating) {
    QString text = QString::number(rating, 'g', QLocale::FloatingPointShortest);
    // QString::number writes a point whatever the locale, so the test is reliable: 4 becomes
    // "4.0", while 4.5 and exponent forms stay as they are.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

void RatingView::update(double value) {
    m_starView->stars = value;
    m_starView->setRating(value);
    m_ratingLabel->setText(value == 0 ? platform::Localized::string(QStringLiteral("NotAvailable"))
                                      : ratingText(value));
}

void RatingView::ratingDidTap(int star) {
    // starAt() gives 0 for a point outside the stars, and that must not be reported as a rating.
    if (star < 1 || star > 5)
        return;
    if (auto delegate = m_delegate.lock())
        delegate->didChangeRating(double(star));
    if (!resetIsHidden && m_resetButton->isHidden())
        m_resetButton->show();
}

void RatingView::resetDidTap() {
    // A rating of 0 means none: update() shows the "NotAvailable" text for it.
    if (auto delegate = m_delegate.lock())
        delegate->didChangeRating(0);
    m_resetButton->hide();
}

int RatingView::starAt(const QPoint& point) const {
    const double width = m_starView->width();
    // Stars are as high as the view unless five of them with gaps of 4 would not fit. At 164 by
    // 28, the side is min(28, 29.6) = 28.
    const double side = std::min(double(m_starView->height()), (width - 4 * 4.0) / 5);
    if (side <= 0 || point.x() < 0 || point.x() >= width || point.y() < 0 ||
        point.y() >= m_starView->height())
        return 0;
    // The width left over is shared by the four gaps, here (164 - 140) / 4 = 6, so a star starts
    // every 34 pixels. A click at x = 70 gives floor(70 / 34) = 2, the third star; a click in a
    // gap counts for the star on its left.
    const double spacing = (width - 5 * side) / 4;
    return std::clamp(int(std::floor(point.x() / (side + spacing))), 0, 4) + 1;
}

bool RatingView::eventFilter(QObject* watched, QEvent* event) {
    // Stars that are off (while the form saves) take no click, also through this filter.
    if (watched == m_starView && event->type() == QEvent::MouseButtonRelease && m_starView->isEnabled()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            ratingDidTap(starAt(mouse->position().toPoint()));
        // Releases of other mouse buttons are swallowed as well, without rating anything.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace shelvara
