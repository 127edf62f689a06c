#pragma once
// A card of the statistics screen: a title and a number, where every change of the number is shown as a
// short count from the value on display to the new one. A press shrinks the card to 0.9 at once and reports
// its beginning to the delegate; releasing it on the card reports the end (a tap) and springs the card
// back. A press cancelled by the window system (released outside the card, the window losing focus, the
// card hidden) springs the card back and reports nothing. With the keyboard focus on the card, Space or
// Enter press it as a click does.

#include "app/statistics/AnimatedLabel.h"
#include "app/statistics/CardView.h"
#include "app/statistics/InfoCardViewDelegate.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace shelvara {

class FittingLabel;
class PressScaleEffect;

class InfoCardView : public CardView {
    Q_OBJECT
public:
    enum class PressState { began, ended, cancelled };

    static constexpr double pressedScale = 0.9;
    static constexpr int springMilliseconds = 250;

    explicit InfoCardView(QWidget* parent = nullptr);
    ~InfoCardView() override;

    QWidget* containerView() const { return m_containerView; }
    QLabel* titleLabel() const;
    AnimatedLabel* messageLabel() const { return m_messageLabel; }

    const std::optional<QString>& title() const { return m_title; }
    void setTitle(const std::optional<QString>& title);
    void setTitleFont(const QFont& font);
    void setTitleColor(const QColor& color);
    qsizetype message() const { return m_message; }
    // Counts from the value on display to the number over 0.75 seconds.
    void setMessage(qsizetype message);
    void setMessageFont(const QFont& font);
    void setMessageColor(const QColor& color);

    std::shared_ptr<InfoCardViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(std::weak_ptr<InfoCardViewDelegate> delegate) { m_delegate = std::move(delegate); }

    // The press gesture: what a mouse press, release or cancellation comes down to.
    void viewDidLongTap(PressState state);
    bool isPressed() const { return m_pressed; }
    // The scale the card is drawn at (1 at rest, 0.9 pressed, about 1 while springing back).
    double scale() const { return m_scale; }
    bool isSpringing() const { return !m_spring.isNull(); }

    // The progress of the spring back at t from 0 to 1: a damped spring (damping ratio 0.2, starting
    // towards its rest at velocity 3 per second) that overshoots and settles at 1.
    static double springProgress(double t);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setScale(double scale);
    void springBack();

    QWidget* m_containerView = nullptr;
    FittingLabel* m_titleLabel = nullptr;
    AnimatedLabel* m_messageLabel = nullptr;
    std::optional<QString> m_title;
    qsizetype m_message = 0;
    std::weak_ptr<InfoCardViewDelegate> m_delegate;
    bool m_pressed = false;
    double m_scale = 1;
    QPointer<PressScaleEffect> m_scaleEffect;
    QPointer<QVariantAnimation> m_spring;
};

} // namespace shelvara
