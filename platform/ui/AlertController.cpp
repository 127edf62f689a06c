/*
 * Builds the view of an alert or action sheet on demand and runs the work of at most one of its
 * buttons. Actions, field configurations and the accessory are collected first; loadView() turns
 * them into widgets, and later changes to the message or the actions update those widgets. Clicks,
 * Return and a dismissal that matches a button meet in chooseAction(int), which takes the alert
 * down before it runs the handler.
 */
#include "platform/ui/AlertController.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace platform {

AlertController::AlertController(std::optional<QString> title, std::optional<QString> message, Style style)
    : m_alertTitle(std::move(title)), m_message(std::move(message)), m_style(style) {
    if (m_alertTitle)
        setTitle(*m_alertTitle);
}

AlertController::~AlertController() {
    // Once the view has loaded the accessory goes with it; before, nothing else holds it.
    if (m_accessory && !m_accessory->parent())
        delete m_accessory.data();
}

// Before loadView() there is no label and the value just waits to be read there. The label is made
// even for an alert without a message, hidden, so that one can still arrive while the alert is up.
void AlertController::setMessage(std::optional<QString> message) {
    m_message = std::move(message);
    if (m_messageLabel) {
        m_messageLabel->setText(m_message.value_or(QString()));
        m_messageLabel->setVisible(m_message.has_value());
    }
}

// Does no more than store the action until the button area exists. After that the buttons are all
// made anew, because a third action turns an alert's row of buttons into a column.
void AlertController::addAction(AlertAction action) {
    m_actions.push_back(std::move(action));
    rebuildButtons();
}

// The configuration runs when loadView() creates the field, not here, so what it captures must
// live until then. Add fields before the view loads: nothing else reads this list.
void AlertController::addTextField(std::function<void(QLineEdit*)> configure) {
    m_fieldConfigurations.push_back(std::move(configure));
}

// The fields come into being in loadView(), so asking for them loads the view.
std::vector<QLineEdit*> AlertController::textFields() {
    loadViewIfNeeded();
    return m_fields;
}

// loadView() places the accessory in the layout, so it has to be set before the view loads.
void AlertController::setAccessoryWidget(QWidget* widget) {
    if (m_accessory)
        m_accessory->deleteLater();
    m_accessory = widget;
}

QWidget* AlertController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("alert"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    if (m_alertTitle) {
        auto* title = new QLabel(view);
        title->setObjectName(QStringLiteral("alertTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setWordWrap(true);
        title->setAlignment(Qt::AlignCenter);
        QFont font = title->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.1);
        title->setFont(font);
        title->setText(*m_alertTitle);
        layout->addWidget(title);
    }
    m_messageLabel = new QLabel(view);
    m_messageLabel->setObjectName(QStringLiteral("alertMessage"));
    m_messageLabel->setTextFormat(Qt::PlainText);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setText(m_message.value_or(QString()));
    m_messageLabel->setVisible(m_message.has_value());
    layout->addWidget(m_messageLabel);
    if (m_accessory) {
        m_accessory->setParent(view);
        layout->addWidget(m_accessory, 0, Qt::AlignHCenter);
    }
    for (const auto& configure : m_fieldConfigurations) {
        auto* field = new QLineEdit(view);
        if (configure)
            configure(field);
        // Lets eventFilter() see Return typed in the field and choose a button with it.
        field->installEventFilter(this);
        layout->addWidget(field);
        m_fields.push_back(field);
    }
    layout->addStretch(1);
    m_buttonArea = new QWidget(view);
    layout->addWidget(m_buttonArea);
    view->installEventFilter(this);
    // Needs m_buttonArea, set just above; the earlier calls from addAction() returned without
    // drawing anything.
    rebuildButtons();
    return view;
}

void AlertController::viewDidLoad() {
    // The sheet fits the alert's content.
    const QSize hint = view()->sizeHint();
    // Width is held between 320 and 520 and height is at least 120: a hint of 700 x 90 gives 520 x
    // 120, one of 250 x 200 gives 320 x 200.
    setPreferredContentSize(QSize(std::max(320, std::min(hint.width(), 520)), std::max(120, hint.height())));
}

void AlertController::rebuildButtons() {
    if (!m_buttonArea)
        return;
    // Deletion is deferred, so a button whose own click leads here outlives its signal.
    for (auto* button : m_buttons)
        button->deleteLater();
    m_buttons.clear();
    // A widget takes no second layout while it has one, so the old layout must go before the next
    // is created.
    delete m_buttonArea->layout();
    // One or two actions of an alert sit side by side with equal widths; three or more, and an
    // action sheet of any size, form a column.
    const bool horizontal = m_style == Style::alert && m_actions.size() <= 2;
    QBoxLayout* layout = horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout(m_buttonArea))
                                    : static_cast<QBoxLayout*>(new QVBoxLayout(m_buttonArea));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (std::size_t index = 0; index < m_actions.size(); ++index) {
        const auto& action = m_actions[index];
        auto* button = new QPushButton(m_buttonArea);
        QString text = action.title;
        // A single '&' would mark a shortcut letter and vanish: "Save & Close" is set as "Save &&
        // Close" and shows as typed.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        button->setText(text);
        button->setEnabled(action.enabled);
        // Keeps a focused button from becoming a dialog's default; eventFilter() decides what
        // Return chooses.
        button->setAutoDefault(false);
        button->setMinimumHeight(32);
        if (action.style == AlertAction::Style::destructive) {
            QPalette palette = button->palette();
            palette.setColor(QPalette::ButtonText, QColor(215, 0, 21));
            button->setPalette(palette);
        }
        if (action.style == AlertAction::Style::cancel || static_cast<int>(index) == m_preferred) {
            QFont font = button->font();
            font.setBold(true);
            button->setFont(font);
        }
        const int position = static_cast<int>(index);
        // The index is captured rather than the action. It stays right because actions are
        // appended and not removed or reordered.
        connect(button, &QPushButton::clicked, this, [this, position] { chooseAction(position); });
        layout->addWidget(button, horizontal ? 1 : 0);
        m_buttons.push_back(button);
    }
}

// Refuses a second choice, an index out of range and a disabled action. The alert must be owned by
// a shared_ptr, or shared_from_this() fails.
bool AlertController::chooseAction(int index) {
    if (m_chosen || index < 0 || index >= static_cast<int>(m_actions.size()) || !m_actions[index].enabled)
        return false;
    // Set before the dismissal, so that anything it triggers cannot choose again.
    m_chosen = true;
    auto self = shared_from_this(); // the handler may release the alert
    // A copy, since the handler may add actions and so move the vector that holds the original.
    auto handler = m_actions[index].handler;
    dismissFromPresenter(true);
    if (handler)
        handler();
    return true;
}

// The first action with the title decides: if it is disabled the answer is false, even when a
// later one has the same title.
bool AlertController::chooseAction(const QString& title) {
    for (std::size_t index = 0; index < m_actions.size(); ++index)
        if (m_actions[index].title == title)
            return chooseAction(static_cast<int>(index));
    return false;
}

// The first cancel action settles the matter; when it is disabled chooseAction() refuses and the
// alert stays.
bool AlertController::requestUserDismissal() {
    for (std::size_t index = 0; index < m_actions.size(); ++index)
        if (m_actions[index].style == AlertAction::Style::cancel)
            return chooseAction(static_cast<int>(index));
    if (m_style == Style::actionSheet)
        return ViewController::requestUserDismissal();
    // Looks for the one enabled action that has no work and is not destructive. "Delete"
    // (destructive) beside a plain "OK" chooses "OK"; a plain "OK" beside a plain "Later" chooses
    // nothing.
    int closing = -1;
    for (std::size_t index = 0; index < m_actions.size(); ++index) {
        const auto& action = m_actions[index];
        if (action.handler || action.style == AlertAction::Style::destructive || !action.enabled)
            continue;
        if (closing >= 0)
            return false; // two ways to close: which one is meant is not for Esc to guess
        closing = static_cast<int>(index);
    }
    return closing >= 0 && chooseAction(closing);
}

bool AlertController::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // A preferred action uses up the key even when chooseAction() refuses it. Without one,
            // Return chooses a lone action; with several it passes on to the watched widget.
            if (m_preferred >= 0) {
                chooseAction(m_preferred);
                return true;
            }
            if (m_actions.size() == 1) {
                chooseAction(0);
                return true;
            }
        }
    }
    return ViewController::eventFilter(watched, event);
}

} // namespace platform
