#include "platform/ui/SheetModality.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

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

// The windows marked as covering, in the order they were marked (a window marked again keeps its place).
QList<QPointer<QWidget>>& coverings() {
    static QList<QPointer<QWidget>> marked;
    return marked;
}

// The window a widget belongs to: a menu's is the window of what opened it.
QWidget* ownWindow(QWidget* widget) {
    QWidget* window = widget->window();
    for (int depth = 0; depth < 16 && window->windowFlags().testFlag(Qt::Popup) && window->parentWidget();
         ++depth)
        window = window->parentWidget()->window();
    return window;
}

bool coversItsParent(const QObject* object) {
    return object->isWidgetType() && object->property(coversProperty).toBool();
}

// The window a covering window stands over: the window of the widget it was opened from.
QWidget* coveredBy(const QWidget* cover) {
    QWidget* parent = cover->parentWidget();
    return parent ? ownWindow(parent) : nullptr;
}

// The last shown window marked as covering the window. A window that is being deleted has hidden the
// windows it deletes, and a window deleted is no longer in the list.
QWidget* lastCoverOver(const QWidget* window) {
    QWidget* last = nullptr;
    for (const QPointer<QWidget>& cover : coverings())
        if (cover && cover->isVisible() && cover->property(coversProperty).toBool() &&
            coveredBy(cover) == window)
            last = cover;
    return last;
}

// The window at the bottom of a stack of covering windows: the one that does not cover another.
QWidget* bottomOf(QWidget* window) {
    for (int depth = 0; depth < 64 && window && coversItsParent(window) && coveredBy(window); ++depth)
        window = coveredBy(window);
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

// The windows whose menu bars show the menu or the menu bar, through the menus that hold a menu.
QList<QWidget*> windowsShowing(QWidget* widget, int depth = 0) {
    if (auto* bar = qobject_cast<QMenuBar*>(widget))
        return {ownWindow(bar)};
    QList<QWidget*> windows;
    auto* menu = qobject_cast<QMenu*>(widget);
    if (!menu || depth > 8)
        return windows;
    for (QObject* holder : menu->menuAction()->associatedObjects())
        if (holder->isWidgetType() && holder != menu)
            for (QWidget* window : windowsShowing(static_cast<QWidget*>(holder), depth + 1))
                if (!windows.contains(window))
                    windows.append(window);
    return windows;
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
    QList<QPointer<QWidget>>& marked = coverings();
    marked.removeAll(nullptr);
    if (!marked.contains(window))
        marked.append(window);
    // Shown already: its window's items wait from now on.
    if (installed && window->isVisible())
        installed->hold(coveredBy(window));
}

bool SheetModality::isCovered(const QWidget* window) {
    return window && lastCoverOver(window);
}

QWidget* SheetModality::topmostOver(QWidget* window) {
    for (int depth = 0; window && depth < 64; ++depth) {
        QWidget* top = lastCoverOver(window);
        if (!top)
            break;
        window = top;
    }
    return window;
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
    return topmostOver(window)->focusWidget();
}

void SheetModality::hold(QWidget* window) {
    if (!window)
        return;
    for (const QMenuBar* bar : window->findChildren<QMenuBar*>())
        holdItems(window, bar->actions());
}

void SheetModality::holdItems(QWidget* window, const QList<QAction*>& actions, int depth) {
    for (QAction* action : actions) {
        // A menu's title stays, so that its usable items can be reached; its items wait.
        if (QMenu* menu = action->menu()) {
            if (depth < 8)
                holdItems(window, menu->actions(), depth + 1);
            continue;
        }
        if (isHeldBack(action))
            holdItem(window, action);
    }
}

void SheetModality::holdItem(QWidget* window, QAction* action) {
    for (Hold& held : m_holds)
        if (held.action == action) {
            // Shown by another window too: it waits for both.
            if (!held.windows.contains(window))
                held.windows.append(window);
            return;
        }
    Hold& held = m_holds.emplace_back(Hold{action, {window}, nullptr, false});
    if (!action->actionGroup()) {
        held.gate = new QActionGroup(this);
        held.gate->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
        held.gate->setEnabled(false);
        held.gate->addAction(action);
        return;
    }
    // Its owner's group stays as its owner sets it; the item follows its owner only once it is let go.
    connect(action, &QAction::enabledChanged, this, [this, action](bool enabled) {
        if (enabled)
            holdAgain(action);
    });
    holdAgain(action);
}

void SheetModality::holdAgain(QAction* action) {
    for (Hold& held : m_holds)
        if (held.action == action && !held.gate && action->isEnabled()) {
            held.disabledHere = true;
            action->setEnabled(false);
        }
}

void SheetModality::releaseUncovered() {
    // Taken out first: enabling the items may run their owners' code, which may cover or uncover windows.
    std::list<Hold> released;
    for (auto entry = m_holds.begin(); entry != m_holds.end();) {
        const auto next = std::next(entry);
        entry->windows.removeIf([](const QPointer<QWidget>& window) { return !window || !isCovered(window); });
        if (entry->windows.isEmpty())
            released.splice(released.end(), m_holds, entry);
        entry = next;
    }
    for (const Hold& hold : released) {
        if (hold.action)
            disconnect(hold.action, &QAction::enabledChanged, this, nullptr);
        if (QActionGroup* gate = hold.gate) {
            // The item is enabled again as its owner last set it, meanwhile too.
            gate->setEnabled(true);
            if (hold.action)
                gate->removeAction(hold.action);
            delete gate;
        } else if (hold.action && hold.disabledHere) {
            // Its owner had it enabled; its group, as its owner left it, decides.
            hold.action->setEnabled(true);
        }
    }
}

void SheetModality::passActivation(QWidget* window) {
    // Only what the program's own window was given is handed on: another program's window keeps it. A menu
    // of the window's menu bar stays until it is used or closed; its close comes back here.
    if (!window || !window->isActiveWindow() || !isCovered(window) || QApplication::activePopupWidget())
        return;
    QWidget* top = topmostOver(window);
    top->raise();
    top->activateWindow();
}

bool SheetModality::openMenuOfCovered(QWidget* cover, const QKeyEvent& key) {
    if (key.modifiers() != Qt::AltModifier || key.key() >= Qt::Key_Escape)
        return false;
    QWidget* covered = bottomOf(cover);
    if (!covered || covered == cover || !isCovered(covered))
        return false;
    const QKeySequence pressed(QKeyCombination(Qt::AltModifier, Qt::Key(key.key())));
    for (QMenuBar* bar : covered->findChildren<QMenuBar*>()) {
        if (!bar->isVisible())
            continue;
        for (QAction* action : bar->actions())
            if (action->menu() && action->isVisible() && action->isEnabled() &&
                QKeySequence::mnemonic(action->text()) == pressed) {
                bar->setActiveAction(action);
                return true;
            }
    }
    return false;
}

bool SheetModality::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    switch (type) {
    case QEvent::Show:
    case QEvent::Hide:
        // A covering window that shows holds its window's items back; one that goes (hidden, or deleted or
        // moved to another window, which hides it) lets them go once no covered window shows them.
        if (coversItsParent(watched)) {
            releaseUncovered();
            auto* window = static_cast<QWidget*>(watched);
            if (window->isVisible())
                hold(coveredBy(window));
        } else if (type == QEvent::Hide && qobject_cast<QMenu*>(watched) &&
                   static_cast<QWidget*>(watched)->isWindow()) {
            // A menu opened over a covered window has closed (by Esc, say): the window it leaves active hands
            // the activation on.
            QMetaObject::invokeMethod(
                this, [this] { passActivation(QApplication::activeWindow()); }, Qt::QueuedConnection);
        }
        return false;
    case QEvent::ActionAdded:
        // An item added to a covered window's menu bar, or to one of its menus, waits too.
        if (watched->isWidgetType()) {
            QAction* added = static_cast<QActionEvent*>(event)->action();
            for (QWidget* window : windowsShowing(static_cast<QWidget*>(watched)))
                if (isCovered(window))
                    holdItems(window, {added});
        }
        return false;
    case QEvent::WindowActivate:
        // A covered window was made the active one (a click on it, the window manager, a menu that closed):
        // once the activation has settled, the topmost window over it takes it.
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() &&
            isCovered(static_cast<QWidget*>(watched))) {
            QPointer<QWidget> window = static_cast<QWidget*>(watched);
            QMetaObject::invokeMethod(
                this, [this, window] { passActivation(window); }, Qt::QueuedConnection);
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
            auto* owner = qobject_cast<QWidget*>(shortcut->parent());
            return owner && isCovered(ownWindow(owner));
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
    // A window over a covered one has no menu bar of its own: the mnemonics of the covered window's open its
    // menus there too, once the window's own keys have passed them.
    if (type == QEvent::KeyPress && coversItsParent(window) &&
        openMenuOfCovered(window, *static_cast<QKeyEvent*>(event)))
        return true;
    if (!isCovered(window) || insideMenuBar(widget, window))
        return false;
    if (type == QEvent::MouseButtonPress) {
        // As under a modal dialog: the click goes nowhere, and the topmost window over it comes forward.
        QWidget* top = topmostOver(window);
        top->raise();
        top->activateWindow();
    }
    return true;
}

} // namespace platform
