/*
 * Loads a screen's view on demand, moves it through appearing and disappearing, stacks it in sheet
 * windows and binds its keys. Presenting and dismissing split a transition in two: the begin step
 * runs at once, while the end step is put on the main queue and first checks that the state still
 * fits. A presenter holds strong references to the controllers it presented; they refer back
 * weakly, as children do to their container, so neither link forms an ownership cycle.
 */
#include "platform/ui/ViewController.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PresentationDelegate.h"
#include "platform/ui/SheetWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QThread>
#include <algorithm>

namespace platform {

namespace {

void onMainQueue(std::function<void()> work) {
    DispatchQueue::main().async(std::move(work));
}

// Whether one of the actions (or of their submenus) carries the key sequence.
bool carries(const QList<QAction*>& actions, const QKeySequence& sequence, int depth = 0) {
    // The depth limit ends the search even if a menu contains itself: lists at depth 0 to 8 are
    // read, submenus below that are not.
    for (const QAction* action : actions) {
        if (action->shortcuts().contains(sequence))
            return true;
        if (action->menu() && depth < 8 && carries(action->menu()->actions(), sequence, depth + 1))
            return true;
    }
    return false;
}

// Whether the menu bar of the window binds the key sequence.
bool menuBarBinds(const QWidget* window, const QKeySequence& sequence) {
    const auto* mainWindow = qobject_cast<const QMainWindow*>(window);
    // menuWidget() is null when no bar was set, whereas QMainWindow::menuBar() would create an
    // empty one. A window that is not a QMainWindow binds nothing.
    const auto* bar = mainWindow ? qobject_cast<const QMenuBar*>(mainWindow->menuWidget()) : nullptr;
    return bar && carries(bar->actions(), sequence);
}

} // namespace

ViewController::ViewController() : m_navigationItem(new NavigationItem(this)) {}

// The sheet lets go of its content before it is deleted. The view may already have been deleted by
// a Qt parent; the QPointer is then null and the delete does nothing.
ViewController::~ViewController() {
    if (m_sheet) {
        m_sheet->detachContent();
        delete m_sheet.data();
    }
    delete m_view.data();
}

// Deleter of the pointers that make() returns. On the application's thread a parentless view is
// hidden at once, since the deferred deletion would leave it on screen until then. From another
// thread no widget is touched, and without an application there is no event loop to wait for, so
// the controller is deleted directly.
void ViewController::destroy(ViewController* controller) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        if (controller->m_view && !controller->m_view->parentWidget())
            controller->m_view->hide();
        controller->deleteLater();
    } else if (app) {
        controller->deleteLater();
    } else {
        delete controller;
    }
}

QWidget* ViewController::view() {
    if (!m_view) {
        QWidget* loaded = loadView();
        if (!loaded)
            loaded = new QWidget;
        // Stored before the hooks below run, so that a call to view() from inside them returns
        // this widget instead of loading a second one.
        m_view = loaded;
        m_view->installEventFilter(this);
        installChildViews();
        viewDidLoad();
    }
    return m_view.data();
}

QWidget* ViewController::loadView() {
    return new QWidget;
}

bool ViewController::isViewVisible() const {
    return m_view && m_view->isVisible();
}

// An unchanged title emits nothing, so a slot that writes the same title back does not loop.
void ViewController::setTitle(const QString& title) {
    if (m_title == title)
        return;
    m_title = title;
    if (m_sheet)
        m_sheet->setWindowTitle(title);
    emit titleChanged(title);
}

void ViewController::setTabBarItem(TabBarItem item) {
    m_tabBarItem = std::move(item);
    emit tabBarItemChanged();
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
    return ancestor<NavigationController>();
}

void ViewController::adoptChild(const std::shared_ptr<ViewController>& child) {
    // Being its own parent would make the walk in ancestor() endless.
    if (child && child.get() != this)
        child->m_parent = weak_from_this();
}

void ViewController::releaseChild(const std::shared_ptr<ViewController>& child) {
    // A child that another container has adopted in the meantime keeps its new parent.
    if (child && child->m_parent.lock().get() == this)
        child->m_parent.reset();
}

// A repeated begin in the same direction returns before any hook or child is reached. A reversal
// halfway is let through: from appearing, begin(false) runs viewWillDisappear although
// viewDidAppear never ran. Children are asked for after the controller's own hook, so a change the
// hook makes to them counts.
void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    if (appearing) {
        if (m_appearance == Appearance::appearing || m_appearance == Appearance::appeared)
            return;
        loadViewIfNeeded();
        m_appearance = Appearance::appearing;
        m_animatedTransition = animated;
        reloadKeyCommands();
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::disappeared || m_appearance == Appearance::disappearing)
            return;
        m_appearance = Appearance::disappearing;
        m_animatedTransition = animated;
        viewWillDisappear(animated);
    }
    for (const auto& child : visibleChildren())
        if (child)
            child->beginAppearanceTransition(appearing, animated);
}

// The state left by begin picks the hook, and the animated flag is the one begin stored. In a
// settled state nothing runs, for the children either.
void ViewController::endAppearanceTransition() {
    if (m_appearance == Appearance::appearing) {
        m_appearance = Appearance::appeared;
        viewDidAppear(m_animatedTransition);
    } else if (m_appearance == Appearance::disappearing) {
        m_appearance = Appearance::disappeared;
        viewDidDisappear(m_animatedTransition);
    } else {
        return;
    }
    for (const auto& child : visibleChildren())
        if (child)
            child->endAppearanceTransition();
}

void ViewController::present(std::shared_ptr<ViewController> controller, bool animated,
                             std::function<void()> completion) {
    if (!controller || controller.get() == this)
        return;
    // isPresented() turns false once the presenter is gone, though the sheet may still exist, so
    // the sheet is checked as well.
    if (controller->isPresented() || controller->m_sheet) {
        qWarning() << "ViewController: a controller that is already presented cannot be presented again";
        return;
    }
    QWidget* opener = view()->window();
    QWidget* host = SheetWindow::topmostOver(opener);
    auto* sheet = new SheetWindow(host, controller);
    controller->m_sheet = sheet;
    controller->m_presenting = weak_from_this();
    // This reference keeps the controller alive while its sheet is up, even if the caller drops
    // its own.
    m_presented.push_back(controller);

    QSize size = controller->m_preferredContentSize;
    // A container that asks for no size of its own takes the one its first screen asking for one asks
    // for (a form in a navigation controller).
    for (const auto& child : controller->childViewControllers()) {
        // With no size set here and children asking for none, 400 x 500 and 300 x 300, the second
        // child's 400 x 500 is taken and the third is not read.
        if (size.isValid() && !size.isEmpty())
            break;
        if (child)
            size = child->m_preferredContentSize;
    }
    if (!size.isValid() || size.isEmpty())
        size = QSize(640, 600);
    if (host && host->isVisible()) {
        // Within the window it is opened from, whatever other sheet happens to be over that window (a book
        // link arriving while a small sheet shows): a sheet has the same size however it was reached.
        const QWidget* bounds = opener && opener->isVisible() ? opener : host;
        // The bounds never fall below 360 x 320: the default 640 x 600 over a 500 x 300 window
        // becomes 500 x 320.
        size = size.boundedTo(bounds->size().expandedTo(QSize(360, 320)));
        // Centred over its opener, as a dialog is; without a window manager it would stand in a corner.
        QRect frame(QPoint(0, 0), size);
        frame.moveCenter(host->geometry().center());
        if (const QScreen* screen = host->screen()) {
            const QRect room = screen->availableGeometry();
            // On a screen spanning 0 to 1919, a sheet 640 wide gets a left edge of at most 1279.
            // For one 2000 wide the limit would be -81; std::max raises it to 0, because
            // std::clamp needs an upper bound no lower than the lower one.
            frame.moveLeft(
                std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() - size.width())));
            frame.moveTop(
                std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() - size.height())));
        }
        sheet->move(frame.topLeft());
    }
    sheet->resize(size);

    // viewWillAppear runs here, before the sheet is shown.
    controller->beginAppearanceTransition(true, animated);
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
    std::weak_ptr<ViewController> weakController = controller;
    // The controller is captured weakly, so the queued step does not prolong its life. If it was
    // dismissed meanwhile, its state is no longer appearing and viewDidAppear is skipped.
    onMainQueue([weakController, completion = std::move(completion)] {
        if (auto presented = weakController.lock())
            if (presented->m_appearance == Appearance::appearing && presented->isPresented())
                presented->endAppearanceTransition();
        if (completion)
            completion();
    });
}

std::shared_ptr<ViewController> ViewController::presentedViewController() const {
    return m_presented.empty() ? nullptr : m_presented.back();
}

QWidget* ViewController::sheetWindow() const {
    return m_sheet.data();
}

void ViewController::dismiss(bool animated, std::function<void()> completion) {
    if (m_presented.empty()) {
        dismissFromPresenter(animated, std::move(completion));
        return;
    }
    // A copy, because each dismissal erases its entry from m_presented. The newest sheet goes
    // first, and the completion is queued after the steps that end their transitions.
    const auto presented = m_presented;
    for (auto it = presented.rbegin(); it != presented.rend(); ++it)
        (*it)->dismissFromPresenter(animated, {});
    onMainQueue([completion = std::move(completion)] {
        if (completion)
            completion();
    });
}

void ViewController::dismissFromPresenter(bool animated, std::function<void()> completion) {
    // Erasing the presenter's entry may drop the last other reference; this one, captured below,
    // lasts until the queued step has run. shared_from_this() throws for a controller no
    // shared_ptr owns.
    auto self = shared_from_this();
    if (!m_sheet && m_presenting.expired()) {
        onMainQueue([completion = std::move(completion)] {
            if (completion)
                completion();
        });
        return;
    }
    const auto presented = m_presented;
    for (auto it = presented.rbegin(); it != presented.rend(); ++it)
        (*it)->dismissFromPresenter(animated, {});

    // closeSheet takes no animated argument and reads it from this field.
    m_animatedTransition = animated;
    closeSheet(true);
    onMainQueue([self, completion = std::move(completion)] {
        // False if the controller was presented again before this ran; the new transition is then
        // left alone.
        if (self->m_appearance == Appearance::disappearing)
            self->endAppearanceTransition();
        if (completion)
            completion();
    });
}

// viewWillDisappear runs first, while the sheet and the link to the presenter still exist. m_sheet
// is cleared before the window is taken apart, so code called back from there finds no sheet.
// deleteLater lets the sheet be closed from within one of its own event handlers.
void ViewController::closeSheet(bool notifyAppearance) {
    if (notifyAppearance)
        beginAppearanceTransition(false, m_animatedTransition);
    auto self = shared_from_this();
    if (auto presenter = m_presenting.lock()) {
        auto& list = presenter->m_presented;
        list.erase(std::remove(list.begin(), list.end(), self), list.end());
    }
    m_presenting.reset();
    if (m_sheet) {
        SheetWindow* sheet = m_sheet.data();
        m_sheet = nullptr;
        sheet->detachContent();
        sheet->handOverStackedSheets(sheet->parentWidget());
        sheet->hide();
        sheet->deleteLater();
    }
}

bool ViewController::requestUserDismissal() {
    auto self = shared_from_this();
    auto delegate = m_presentationDelegate.lock();
    // A modal controller refuses without asking presentationShouldDismiss, but the delegate hears
    // of the attempt either way.
    if (m_modalInPresentation || (delegate && !delegate->presentationShouldDismiss(*this))) {
        if (delegate)
            delegate->presentationDidAttemptToDismiss(*this);
        return false;
    }
    if (delegate)
        delegate->presentationWillDismiss(*this);
    std::weak_ptr<PresentationDelegate> weakDelegate = delegate;
    // The captured controller stays alive for the final callback, while the delegate may disappear
    // before it.
    dismissFromPresenter(true, [self, weakDelegate] {
        if (auto strong = weakDelegate.lock())
            strong->presentationDidDismiss(*self);
    });
    return true;
}

void ViewController::reloadKeyCommands() {
    for (auto* action : m_keyActions) {
        if (m_view)
            m_view->removeAction(action);
        delete action;
    }
    m_keyActions.clear();
    // Without a view the list stays empty; the commands are built when the view next appears.
    if (!m_view)
        return;
    for (const auto& command : keyCommands()) {
        const QKeySequence sequence = command.keySequence();
        if (sequence.isEmpty())
            continue;
        auto* action = new QAction(command.title, m_view);
        // The action's own shortcut may be blanked for the menu bar, so the data keeps the real
        // sequence for later lookups.
        action->setData(QVariant::fromValue(sequence));
        action->setShortcut(sequence);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setToolTip(command.discoverabilityTitle.isEmpty() ? command.title
                                                                  : command.discoverabilityTitle);
        auto handler = command.action;
        connect(action, &QAction::triggered, this, [handler] {
            if (handler)
                handler();
        });
        m_view->addAction(action);
        m_keyActions.push_back(action);
    }
    yieldKeysToMenuBar();
}

// Each pass starts from the stored sequence, so a key returns to its command once the menu no
// longer binds it. Two enabled actions sharing a key in one window would be ambiguous to Qt, and
// neither would fire.
void ViewController::yieldKeysToMenuBar() {
    if (!m_view)
        return;
    const QWidget* window = m_view->window();
    for (auto* action : m_keyActions) {
        const auto sequence = action->data().value<QKeySequence>();
        action->setShortcut(menuBarBinds(window, sequence) ? QKeySequence() : sequence);
    }
}

// Compares the stored sequence, so a command whose key was left to the menu can still be run here.
// Disabled matches are passed over.
bool ViewController::performKeyCommand(const QKeySequence& sequence) {
    for (auto* action : m_keyActions) {
        if (action->data().value<QKeySequence>() == sequence && action->isEnabled()) {
            action->trigger();
            return true;
        }
    }
    return false;
}

bool ViewController::eventFilter(QObject* watched, QEvent* event) {
    // The view may reach its window after its commands were installed.
    if (watched == m_view && event->type() == QEvent::Show)
        yieldKeysToMenuBar();
    if (watched == m_view && event->type() == QEvent::Resize) {
        auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->oldSize() != resize->size())
            viewDidResize(resize->oldSize(), resize->size());
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform
