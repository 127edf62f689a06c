#include "platform/ui/SheetModality.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

namespace platform {

namespace {

const char* const coversProperty = "platformCoversOpener";
const char* const usableProperty = "platformUsableWhenCovered";
const char* const forFocusProperty = "platformActsOnFocus";

// The input a window under a modal dialog does not take. Leave events pass, so that what shows a hover lets
// it go.
bool isInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Enter:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::ToolTip:
    case QEvent::WhatsThis:
    case QEvent::InputMethod:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// Input that only the window system brings, whether or not the event says so: what the toolkit makes of
// the pointer's moves, which it sends on as events of its own, and a drag's entry, moves and drop, which
// pass through the window system even when the drag starts in this program.
bool comesOnlyFromWindowSystem(QEvent::Type type) {
    return type == QEvent::Enter || type == QEvent::HoverEnter || type == QEvent::HoverMove ||
           type == QEvent::ToolTip || type == QEvent::WhatsThis || type == QEvent::DragEnter ||
           type == QEvent::DragMove || type == QEvent::Drop;
}

// Whether the child of a window is a shown window that covers it. A window that is being deleted keeps the
// places of the children it has deleted already, empty.
bool isShownCover(const QObject* child) {
    if (!child || !child->isWidgetType())
        return false;
    const auto* widget = static_cast<const QWidget*>(child);
    return widget->isWindow() && widget->isVisible() && widget->property(coversProperty).toBool();
}

// The shown covering window over the window, through the windows that cover it in turn.
QWidget* topmostCover(QWidget* window) {
    for (int depth = 0; depth < 64; ++depth) {
        QWidget* top = nullptr;
        for (QObject* child : window->children())
            if (isShownCover(child))
                top = static_cast<QWidget*>(child);
        if (!top)
            break;
        window = top;
    }
    return window;
}

bool coversItsParent(const QObject* object) {
    return object->isWidgetType() && object->property(coversProperty).toBool();
}

// The window a widget belongs to: a menu's is the window of what opened it.
QWidget* ownWindow(QWidget* widget) {
    QWidget* window = widget->window();
    for (int depth = 0; depth < 16 && window->windowFlags().testFlag(Qt::Popup) && window->parentWidget();
         ++depth)
        window = window->parentWidget()->window();
    return window;
}

bool insideMenuBar(const QWidget* widget, const QWidget* window) {
    for (; widget && widget != window; widget = widget->parentWidget())
        if (qobject_cast<const QMenuBar*>(widget))
            return true;
    return false;
}

bool isHeldBack(const QAction* action) {
    return !action->isSeparator() && !action->property(usableProperty).toBool() &&
           !action->property(forFocusProperty).toBool();
}

} // namespace

SheetModality::SheetModality(QObject* parent) : QObject(parent) {}

void SheetModality::cover(QWidget* window) {
    static QPointer<SheetModality> installed;
    QCoreApplication* application = QCoreApplication::instance();
    if (!installed && application) {
        installed = new SheetModality(application);
        application->installEventFilter(installed);
    }
    window->setWindowModality(Qt::NonModal);
    window->setProperty(coversProperty, true);
    // Shown already: its window's items wait from now on.
    if (installed && window->isVisible() && window->parentWidget())
        installed->hold(window->parentWidget()->window());
}

bool SheetModality::isCovered(const QWidget* window) {
    if (!window)
        return false;
    const QObjectList& children = window->children();
    return std::any_of(children.begin(), children.end(), isShownCover);
}

void SheetModality::keepUsable(QAction* action) {
    action->setProperty(usableProperty, true);
}

void SheetModality::keepForFocus(QAction* action) {
    action->setProperty(forFocusProperty, true);
}

QWidget* SheetModality::focusTarget(QWidget* focus) {
    if (!focus)
        return nullptr;
    QWidget* window = ownWindow(focus);
    if (!isCovered(window))
        return focus;
    return topmostCover(window)->focusWidget();
}

void SheetModality::hold(QWidget* window) {
    const QList<QMenuBar*> bars = window->findChildren<QMenuBar*>();
    if (bars.isEmpty())
        return;
    Hold* held = nullptr;
    for (Hold& each : m_holds)
        if (each.window == window)
            held = &each;
    if (!held)
        held = &m_holds.emplace_back(Hold{window, nullptr, {}});
    for (const QMenuBar* bar : bars)
        holdItems(*held, bar->actions());
}

void SheetModality::holdItems(Hold& held, const QList<QAction*>& actions) {
    for (QAction* action : actions) {
        // A menu's title stays, so that its usable items can be reached; its items wait.
        if (QMenu* menu = action->menu()) {
            holdItems(held, menu->actions());
            continue;
        }
        if (!isHeldBack(action))
            continue;
        QActionGroup* group = action->actionGroup();
        if (group && group == held.gate)
            continue;
        if (group) {
            if (group->isEnabled()) {
                group->setEnabled(false);
                held.groups.append(group);
            }
            continue;
        }
        if (!held.gate) {
            held.gate = new QActionGroup(held.window);
            held.gate->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
            held.gate->setEnabled(false);
        }
        held.gate->addAction(action);
    }
}

void SheetModality::releaseUncovered() {
    // Taken out first: enabling the items may run their owners' code, which may cover or uncover windows.
    std::list<Hold> uncovered;
    for (auto entry = m_holds.begin(); entry != m_holds.end();) {
        const auto next = std::next(entry);
        if (!entry->window || !isCovered(entry->window))
            uncovered.splice(uncovered.end(), m_holds, entry);
        entry = next;
    }
    for (const Hold& released : uncovered) {
        if (QActionGroup* gate = released.gate) {
            // Each item is enabled again as its owner last set it, meanwhile too.
            gate->setEnabled(true);
            for (QAction* action : gate->actions())
                gate->removeAction(action);
            delete gate;
        }
        for (const QPointer<QActionGroup>& group : released.groups)
            if (group)
                group->setEnabled(true);
    }
}

bool SheetModality::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    switch (type) {
    case QEvent::Show:
    case QEvent::Hide:
        // A covering window that shows holds its window's items back; one that goes (hidden, or deleted or
        // moved to another window, which hides it) lets them go once none covers that window any longer.
        if (coversItsParent(watched)) {
            releaseUncovered();
            auto* window = static_cast<QWidget*>(watched);
            if (window->isVisible() && window->parentWidget())
                hold(window->parentWidget()->window());
        } else if (type == QEvent::Show && qobject_cast<QMenu*>(watched)) {
            // Items added to a covered window's menus since it was covered wait too.
            QWidget* window = ownWindow(static_cast<QWidget*>(watched));
            if (isCovered(window))
                hold(window);
        }
        return false;
    case QEvent::Shortcut:
        // A key bound to an item of a covered window, to a shortcut of one or to a mnemonic of one (a
        // button's, a label's for its buddy) does nothing, unless the item stays usable. The menu bar's own
        // mnemonics open its menus, as its clicks do.
        if (auto* action = qobject_cast<QAction*>(watched)) {
            if (action->property(usableProperty).toBool())
                return false;
            for (QObject* owner : action->associatedObjects())
                if (owner->isWidgetType() && isCovered(ownWindow(static_cast<QWidget*>(owner))))
                    return true;
            return false;
        }
        if (auto* shortcut = qobject_cast<QShortcut*>(watched)) {
            const auto* owner = qobject_cast<const QWidget*>(shortcut->parent());
            return owner && isCovered(owner->window());
        }
        if (watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            QWidget* window = ownWindow(widget);
            return isCovered(window) && !insideMenuBar(widget, window);
        }
        return false;
    default:
        break;
    }
    // As the toolkit's own modality does, only what comes from the window system (a user's input, the hovers
    // and tooltips the toolkit makes of it, drags) is held back; input a program sends itself goes where it
    // is sent.
    if (!isInput(type) || !watched->isWidgetType() ||
        (!event->spontaneous() && !comesOnlyFromWindowSystem(type)))
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    QWidget* window = widget->window();
    if (!isCovered(window) || insideMenuBar(widget, window))
        return false;
    if (type == QEvent::MouseButtonPress) {
        // As under a modal dialog: the click goes nowhere, and the sheet comes to the front.
        QWidget* top = topmostCover(window);
        top->raise();
        top->activateWindow();
    }
    return true;
}

} // namespace platform
