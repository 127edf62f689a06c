#pragma once
// An alert or action sheet: an optional title and message (plain text), optional text fields and an
// accessory widget, and its buttons in the order they were added. Choosing a button takes the alert down
// and then runs that button's work. Esc or closing the window chooses the cancel button; an action sheet
// without one just goes; an alert without one stays.

#include "platform/ui/AlertAction.h"
#include "platform/ui/ViewController.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace platform {

class AlertController : public ViewController {
    Q_OBJECT
public:
    using Style = AlertStyle;

    AlertController(std::optional<QString> title, std::optional<QString> message, Style style);
    ~AlertController() override;

    Style preferredStyle() const { return m_style; }
    std::optional<QString> alertTitle() const { return m_alertTitle; }
    std::optional<QString> message() const { return m_message; }
    void setMessage(std::optional<QString> message);

    void addAction(AlertAction action);
    const std::vector<AlertAction>& actions() const { return m_actions; }
    // The button that Return chooses; -1 for none (then a lone button is chosen).
    void setPreferredAction(int index) { m_preferred = index; }
    int preferredAction() const { return m_preferred; }

    void addTextField(std::function<void(QLineEdit*)> configure = {});
    std::vector<QLineEdit*> textFields();
    // A widget shown under the message (an activity indicator, say); the alert takes ownership.
    void setAccessoryWidget(QWidget* widget);
    QWidget* accessoryWidget() const { return m_accessory; }

    // Chooses the button at the index as a click would; false when there is no such enabled button.
    bool chooseAction(int index);
    bool chooseAction(const QString& title);
    // The buttons drawn, in the order of the actions.
    std::vector<QPushButton*> buttons() const { return m_buttons; }

    // Esc or the window's close button: the cancel action; without one, an action sheet goes without a
    // choice, and an alert takes its one action that does nothing but close it (no work, not destructive),
    // as a desktop dialog's only button or plain Cancel would; any other alert stays.
    bool requestUserDismissal() override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildButtons();

    std::optional<QString> m_alertTitle;
    std::optional<QString> m_message;
    Style m_style;
    std::vector<AlertAction> m_actions;
    int m_preferred = -1;
    std::vector<std::function<void(QLineEdit*)>> m_fieldConfigurations;
    std::vector<QLineEdit*> m_fields;
    QPointer<QWidget> m_accessory;
    QLabel* m_messageLabel = nullptr;
    QWidget* m_buttonArea = nullptr;
    std::vector<QPushButton*> m_buttons;
    bool m_chosen = false;
};

} // namespace platform
