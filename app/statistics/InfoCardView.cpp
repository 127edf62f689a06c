/*
 * Joins a title and a counting number on a card that can be pressed. Mouse, keyboard, focus loss
 * and hiding all come down to viewDidLongTap(), which keeps the pressed flag, reports to the
 * delegate and sets the scale. A press sets the scale directly, and its end or cancellation
 * animates it back along a spring curve. The scale is drawn by a graphics effect that exists only
 * while the scale differs from 1.
 */
#include "app/statistics/InfoCardView.h"

#include "app/shell/books/BookCellProtocol.h"
#include "app/shell/controls/Animations.h"
#include "app/statistics/FittingLabel.h"
#include "app/statistics/PressScaleEffect.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace shelvara {

InfoCardView::InfoCardView(QWidget* parent) : CardView(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0); // the card's own margins keep the content off the shadow
    m_containerView = new QWidget(this);
    m_containerView->setObjectName(QStringLiteral("containerView"));
    outer->addWidget(m_containerView);
    auto* layout = new QVBoxLayout(m_containerView);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(2);
    m_titleLabel = new FittingLabel(m_containerView);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_messageLabel = new AnimatedLabel(m_containerView);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_messageLabel);
    layout->addStretch(1);

    // The setters below use the labels, so they come after the labels are created.
    setTitle(std::nullopt);
    m_messageLabel->decimalPoints = DecimalPoints::zero;
    m_messageLabel->countingMethod = CountingMethod::easeInOut;
    setMessage(0);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by the Tab key and not by a click, so a mouse press does not bring up the focus
    // ring.
    setFocusPolicy(Qt::TabFocus);
}

InfoCardView::~InfoCardView() = default;

QLabel* InfoCardView::titleLabel() const {
    // Defined here because the header only declares FittingLabel, and the conversion to QLabel
    // needs the full type.
    return m_titleLabel;
}

void InfoCardView::setTitle(const std::optional<QString>& title) {
    m_title = title;
    m_titleLabel->setText(title.value_or(QString()));
    setAccessibleName(title.value_or(QString()));
}

void InfoCardView::setTitleFont(const QFont& font) {
    m_titleLabel->setFont(font);
}

void InfoCardView::setTitleColor(const QColor& color) {
    QPalette palette = m_titleLabel->palette();
    palette.setColor(QPalette::WindowText, color);
    m_titleLabel->setPalette(palette);
}

void InfoCardView::setMessage(qsizetype message) {
    m_message = message;
    // The count starts from the value on display, even in the middle of another count. If 0 to 100
    // is halfway at 50 when 10 arrives, the label counts from 50 down to 10.
    m_messageLabel->countFrom(m_messageLabel->currentValue(), float(message), AnimationDuration::quicker);
}

void InfoCardView::setMessageFont(const QFont& font) {
    m_messageLabel->setFont(font);
}

void InfoCardView::setMessageColor(const QColor& color) {
    QPalette palette = m_messageLabel->palette();
    palette.setColor(QPalette::WindowText, color);
    m_messageLabel->setPalette(palette);
}

// Press
// ------------------------------------------------------------------------------------------------------

void InfoCardView::viewDidLongTap(PressState state) {
    switch (state) {
    case PressState::began:
        m_pressed = true;
        // A spring still running would overwrite the pressed scale at its next step.
        delete m_spring.data();
        setScale(pressedScale);
        if (auto target = delegate())
            target->infoCardViewDidBeginPress(*this);
        return;
    case PressState::ended:
        if (!m_pressed)
            return;
        // The flag is cleared before the delegate is called. If the delegate opens a window and
        // this one loses activation, the cancellation that follows finds no press and does
        // nothing.
        m_pressed = false;
        // Springing back first: the delegate may open a sheet over the window at once.
        springBack();
        if (auto target = delegate())
            target->infoCardViewDidEndPress(*this);
        return;
    case PressState::cancelled:
        if (!m_pressed)
            return;
        m_pressed = false;
        springBack();
        return;
    }
}

double InfoCardView::springProgress(double t) {
    // A damped oscillator from displacement 1 to rest over the unit of time: the envelope e^(-4t) has
    // all but settled at t = 1; the starting velocity 3 points per second is 0.75 over the 0.25 seconds.
    constexpr double dampingRatio = 0.2;
    constexpr double decay = 4.0;
    constexpr double frequency = decay / dampingRatio;
    const double damped = frequency * std::sqrt(1 - dampingRatio * dampingRatio);
    constexpr double velocity = 3.0 * (springMilliseconds / 1000.0);
    // At t = 0 the displacement is 1 and falls at a rate of 0.75. The progress peaks near 1.53 at
    // about t = 0.16, which takes the scale from 0.9 to about 1.05.
    const double displacement =
        std::exp(-decay * t) * (std::cos(damped * t) + (decay - velocity) / damped * std::sin(damped * t));
    return 1 - displacement;
}

void InfoCardView::springBack() {
    delete m_spring.data();
    QEasingCurve spring;
    spring.setCustomType(&InfoCardView::springProgress);
    // The callbacks may run after the card is gone, so they hold a guarded pointer and check it.
    QPointer<InfoCardView> self = this;
    m_spring = Animations::run(
        this, springMilliseconds, spring,
        [self](double progress) {
            if (self)
                self->setScale(pressedScale + (1 - pressedScale) * progress);
        },
        [self] {
            // At t = 1 the curve is still near 0.984, a scale of about 0.998. Setting exactly 1
            // lets setScale() remove the effect. A card pressed again keeps its pressed scale.
            if (self && !self->m_pressed)
                self->setScale(1);
        });
}

void InfoCardView::setScale(double scale) {
    m_scale = scale;
    if (scale == 1) {
        // The guarded pointer becomes null when the effect is deleted, so the next scale other
        // than 1 creates a new one.
        if (m_scaleEffect)
            setGraphicsEffect(nullptr); // deletes the effect
        return;
    }
    if (!m_scaleEffect) {
        m_scaleEffect = new PressScaleEffect(this);
        setGraphicsEffect(m_scaleEffect);
    }
    m_scaleEffect->setScale(scale);
}

void InfoCardView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        CardView::mousePressEvent(event);
        return;
    }
    event->accept();
    viewDidLongTap(PressState::began);
}

void InfoCardView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        CardView::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Qt sends the release to the widget that took the press, even when the pointer has left it,
    // which is how a release outside is noticed. The test covers the whole widget, shadow margin
    // included.
    viewDidLongTap(rect().contains(event->position().toPoint()) ? PressState::ended : PressState::cancelled);
}

void InfoCardView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A key held down counts as one tap.
        if (event->isAutoRepeat())
            return;
        viewDidLongTap(PressState::began);
        viewDidLongTap(PressState::ended);
        return;
    default:
        CardView::keyPressEvent(event);
    }
}

void InfoCardView::changeEvent(QEvent* event) {
    CardView::changeEvent(event);
    // Without a press under way the cancellation has no effect, so it needs no check here or in
    // hideEvent().
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        viewDidLongTap(PressState::cancelled);
}

void InfoCardView::hideEvent(QHideEvent* event) {
    CardView::hideEvent(event);
    viewDidLongTap(PressState::cancelled);
}

void InfoCardView::paintEvent(QPaintEvent* event) {
    CardView::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(BookCellProtocol::tint(), 2));
    painter.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on its path, so an inset of 1 puts the ring's outer edge on
    // the card's edge. The radius shrinks by the same 1 to keep the corners parallel.
    const QRectF ring = cardRect().adjusted(1, 1, -1, -1);
    painter.drawRoundedRect(ring, cornerRadius() - 1, cornerRadius() - 1);
}

} // namespace shelvara
