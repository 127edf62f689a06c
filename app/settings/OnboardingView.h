#pragma once
// One row of the onboarding sheet: the symbol in its colour at the left, the heading over the text at the
// right. Both texts are plain text and wrap.

#include <QColor>
#include <QIcon>
#include <QWidget>
#include <optional>

class QLabel;

namespace shelvara {

class OnboardingView : public QWidget {
    Q_OBJECT
public:
    static constexpr int iconSide = 44;

    explicit OnboardingView(QWidget* parent = nullptr);

    std::optional<QString> title() const { return m_title; }
    void setTitle(const std::optional<QString>& title);
    std::optional<QString> message() const { return m_message; }
    void setMessage(const std::optional<QString>& message);
    void setIcon(const std::optional<QIcon>& icon);
    void setIconColor(const std::optional<QColor>& color);

    QLabel* iconImageView() const { return m_iconImageView; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* messageLabel() const { return m_messageLabel; }

private:
    void drawIcon();

    std::optional<QString> m_title;
    std::optional<QString> m_message;
    std::optional<QIcon> m_icon;
    std::optional<QColor> m_iconColor;
    QLabel* m_iconImageView = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_messageLabel = nullptr;
};

} // namespace shelvara
