#include "app/shell/controls/SavingCover.h"

#include "app/shell/controls/SpinnerView.h"
#include "platform/core/Localized.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/ViewController.h"

#include <QAction>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <functional>

namespace shelvara {

namespace {

// The controller whose sheet shows the screen: the screen itself or a container above it.
std::shared_ptr<platform::ViewController> sheetOf(platform::ViewController& controller) {
    for (auto current = controller.shared_from_this(); current; current = current->parentViewController())
        if (current->isPresented())
            return current;
    return nullptr;
}

// The other columns of the split view the screen is in, when that split view is a screen of its own (a sheet
// or a tab, as the settings are): there a list in one column chooses what another shows, and its close
// button and keys end the whole, so a save in one column holds them all. The window's own split view, whose
// sidebar switches between whole screens, is not one screen.
std::vector<std::shared_ptr<platform::ViewController>> columnsBeside(platform::ViewController& controller) {
    std::shared_ptr<platform::ViewController> column = controller.shared_from_this();
    for (auto parent = column->parentViewController(); parent; parent = parent->parentViewController()) {
        auto split = std::dynamic_pointer_cast<platform::SplitViewController>(parent);
        if (!split) {
            column = parent;
            continue;
        }
        if (!split->isPresented() && !split->parentViewController())
            return {};
        std::vector<std::shared_ptr<platform::ViewController>> beside;
        for (const auto& other : split->viewControllers())
            if (other && other != column)
                beside.push_back(other);
        return beside;
    }
    return {};
}

// The controller and every controller it holds.
void forEachHeld(const std::shared_ptr<platform::ViewController>& controller,
                 const std::function<void(platform::ViewController&)>& visit) {
    visit(*controller);
    for (const auto& child : controller->childViewControllers())
        if (child)
            forEachHeld(child, visit);
}

} // namespace

SavingCover::SavingCover(platform::ViewController& controller, QWidget* view)
    : QWidget(view), m_controller(controller.weak_from_this()), m_view(view) {
    setObjectName(QStringLiteral("SavingCover"));
    setAttribute(Qt::WA_NoMousePropagation);
    m_panel = new QWidget(this);
    m_panel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(10);
    auto* spinner = new SpinnerView(m_panel);
    spinner->setFixedSize(40, 40);
    layout->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* label = new QLabel(platform::Localized::string(QStringLiteral("Saving")), m_panel);
    label->setObjectName(QStringLiteral("SavingCoverText"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    m_panel->hide();
    // The cover takes the clicks and the keys meant for the content under it.
    setFocusPolicy(Qt::StrongFocus);
    m_delay.setSingleShot(true);
    m_delay.setInterval(signDelayMilliseconds);
    connect(&m_delay, &QTimer::timeout, this, &SavingCover::showSign);
    view->installEventFilter(this);
}

SavingCover::~SavingCover() {
    end(false);
}

SavingCover* SavingCover::of(platform::ViewController& controller) {
    if (!controller.isViewLoaded())
        return nullptr;
    return controller.view()->findChild<SavingCover*>(QStringLiteral("SavingCover"),
                                                      Qt::FindDirectChildrenOnly);
}

void SavingCover::setSaving(platform::ViewController& controller, bool saving) {
    SavingCover* cover = of(controller);
    if (saving && !cover) {
        cover = new SavingCover(controller, controller.view());
        cover->begin();
    } else if (!saving && cover) {
        cover->end(true);
        delete cover;
    }
}

QString SavingCover::text() const {
    auto* label = findChild<QLabel*>(QStringLiteral("SavingCoverText"));
    return label ? label->text() : QString();
}

void SavingCover::begin() {
    auto controller = m_controller.lock();
    if (!controller)
        return;
    m_active = true;
    // The focused field gives up its keyboard as it is disabled; it gets it back when the wait ends.
    QWidget* focus = m_view->focusWidget();
    if (focus && (focus == m_view || m_view->isAncestorOf(focus)))
        m_focus = focus;
    for (QWidget* child : m_view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child == this || !child->isEnabled())
            continue;
        child->setEnabled(false);
        m_disabled.append(child);
    }
    takeCommands(*controller);
    // The back button of the navigation the screen is in would take the screen away in the middle of the
    // save.
    if (auto navigation = controller->navigationController()) {
        QWidget* bar = navigation->navigationBar();
        if (bar && bar->isEnabled()) {
            bar->setEnabled(false);
            m_bar = bar;
        }
    }
    for (const auto& column : columnsBeside(*controller)) {
        if (column->isViewLoaded() && column->view()->isEnabled()) {
            column->view()->setEnabled(false);
            m_disabled.append(column->view());
        }
        forEachHeld(column, [this](platform::ViewController& held) { takeCommands(held); });
    }
    if (auto sheet = sheetOf(*controller)) {
        m_sheet = sheet;
        m_sheetWasModal = sheet->isModalInPresentation();
        sheet->setModalInPresentation(true);
    }
    fit();
    show();
    if (m_focus)
        setFocus(Qt::OtherFocusReason);
    m_delay.start();
}

void SavingCover::takeCommands(platform::ViewController& controller) {
    auto& item = controller.navigationItem();
    for (const auto* items : {&item.leftBarButtonItems(), &item.rightBarButtonItems()})
        for (const auto& button : *items) {
            m_items.emplace_back(button, button->isEnabled());
            button->setEnabled(false);
        }
    for (QAction* action : controller.keyCommandActions())
        if (action->isEnabled()) {
            action->setEnabled(false);
            m_actions.append(action);
        }
}

void SavingCover::end(bool restoreFocus) {
    if (!m_active)
        return;
    m_active = false;
    m_delay.stop();
    for (const auto& child : std::as_const(m_disabled))
        if (child)
            child->setEnabled(true);
    for (const auto& [weakButton, enabled] : m_items)
        if (auto button = weakButton.lock())
            button->setEnabled(enabled);
    for (const auto& action : std::as_const(m_actions))
        if (action)
            action->setEnabled(true);
    if (m_bar)
        m_bar->setEnabled(true);
    if (auto sheet = m_sheet.lock())
        sheet->setModalInPresentation(m_sheetWasModal);
    if (restoreFocus && m_focus && m_focus->isEnabled() && m_focus->isVisible())
        m_focus->setFocus(Qt::OtherFocusReason);
}

void SavingCover::showSign() {
    m_panel->show();
    fit();
    update();
}

void SavingCover::fit() {
    setGeometry(m_view->rect());
    m_panel->adjustSize();
    m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
    raise();
}

bool SavingCover::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_view && event->type() == QEvent::Resize)
        fit();
    return QWidget::eventFilter(watched, event);
}

void SavingCover::keyPressEvent(QKeyEvent* event) {
    event->accept();
}

void SavingCover::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

bool SavingCover::focusNextPrevChild(bool next) {
    (void)next;
    return true;
}

void SavingCover::paintEvent(QPaintEvent* event) {
    (void)event;
    if (!isSignShown())
        return;
    // A veil over the content, which shows through it (greyed, as it takes no input).
    QPainter painter(this);
    QColor veil = palette().color(QPalette::Window);
    veil.setAlpha(120);
    painter.fillRect(rect(), veil);
}

} // namespace shelvara
