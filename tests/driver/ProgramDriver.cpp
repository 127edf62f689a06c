#include "ProgramDriver.h"

#include "support/ScrollBarGestures.h"
#include "support/ShownTexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <unistd.h>

namespace {

// Long enough for a loaded machine (and a sanitized build); only tells a step that cannot be taken from a
// slow one.
#ifdef __SANITIZE_ADDRESS__
constexpr qint64 stepLimitMs = 300000;
#else
constexpr qint64 stepLimitMs = 60000;
#endif

void say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString plain(QString text) {
    return text.remove(QLatin1Char('&'));
}

QList<QWidget*> shownWidgets() {
    QList<QWidget*> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        shown.append(window);
        for (QWidget* widget : window->findChildren<QWidget*>())
            if (widget->isVisible())
                shown.append(widget);
    }
    return shown;
}

QModelIndex rowShowing(const QAbstractItemModel* model, const QString& text, const QModelIndex& parent = {}) {
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        if (plain(index.data().toString()) == text)
            return index;
        if (const QModelIndex found = rowShowing(model, text, index); found.isValid())
            return found;
    }
    return {};
}

void clickAt(QWidget* target, const QPoint& point) {
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, QPointF(point), QPointF(target->mapToGlobal(point)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
}

// The shown widget whose tooltip is the text, clicked in its middle.
bool clickTip(const QString& text) {
    for (QWidget* widget : shownWidgets())
        if (widget->isEnabled() && plain(widget->toolTip()) == text) {
            clickAt(widget, widget->rect().center());
            return true;
        }
    return false;
}

bool click(QString text) {
    // "TEXT#N": the Nth of the buttons showing TEXT, in the order they are shown.
    int nth = 1;
    if (const qsizetype hash = text.lastIndexOf(QLatin1Char('#')); hash > 0) {
        bool number = false;
        const int given = text.mid(hash + 1).toInt(&number);
        if (number && given > 0) {
            nth = given;
            text.truncate(hash);
        }
    }
    const QList<QWidget*> shown = shownWidgets();
    int seen = 0;
    for (QWidget* widget : shown)
        if (auto* button = qobject_cast<QAbstractButton*>(widget);
            button && button->isEnabled() && plain(button->text()) == text && ++seen == nth) {
            button->click();
            return true;
        }
    if (nth > 1)
        return false;
    // Menu items too, while their menus are closed.
    for (QWidget* widget : QApplication::allWidgets())
        for (QAction* action : widget->actions())
            if (action->isEnabled() && plain(action->text()) == text) {
                action->trigger();
                return true;
            }
    for (QWidget* widget : shown)
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
            const QModelIndex index = rowShowing(view->model(), text);
            if (!index.isValid())
                continue;
            view->scrollTo(index);
            const QRect place = view->visualRect(index);
            if (place.isEmpty())
                continue;
            clickAt(view->viewport(), place.center());
            return true;
        }
    // A picture or label that takes clicks, known by its tooltip.
    if (clickTip(text))
        return true;
    // A panel that takes clicks, known by the label it shows (which passes the click on to it).
    for (QWidget* widget : shown)
        if (auto* label = qobject_cast<QLabel*>(widget);
            label && label->isEnabled() && plain(label->text()) == text) {
            clickAt(label, label->rect().center());
            return true;
        }
    return false;
}

bool press(const QString& keys) {
    const QKeySequence sequence(keys);
    for (QWidget* widget : shownWidgets())
        for (QAction* action : widget->actions())
            if (action->isEnabled() &&
                (action->shortcut() == sequence || action->data().value<QKeySequence>() == sequence)) {
                action->trigger();
                return true;
            }
    return false;
}

bool see(const QString& text) {
    for (QWidget* widget : shownWidgets()) {
        if (widget->isWindow() && widget->windowTitle().contains(text))
            return true;
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->text().contains(text))
            return true;
        if (auto* view = qobject_cast<QAbstractItemView*>(widget);
            view && view->model() && rowShowing(view->model(), text).isValid())
            return true;
    }
    return false;
}

// A row showing the text within the view of a list shown (scrolled to, or reached by the user).
bool seeInView(const QString& text) {
    for (QWidget* widget : shownWidgets())
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
            const QModelIndex index = rowShowing(view->model(), text);
            if (index.isValid() && view->viewport()->rect().intersects(view->visualRect(index)))
                return true;
        }
    return false;
}

// The shown widget of that object name.
QWidget* shownNamed(const QString& name) {
    for (QWidget* widget : shownWidgets())
        if (widget->objectName() == name)
            return widget;
    return nullptr;
}

// The keyboard focus given to the shown widget, as a click on its background would give it.
bool focus(const QString& name) {
    QWidget* widget = shownNamed(name);
    if (!widget || !widget->isEnabled())
        return false;
    widget->activateWindow();
    widget->setFocus(Qt::MouseFocusReason);
    // The window's focus, which the keys reach once the window is the active one.
    return widget->window()->focusWidget() == widget;
}

// The thumb of the shown scrolled widget's vertical scroll bar dragged to the bottom of its groove.
bool dragThumbToBottom(const QString& name) {
    auto* area = qobject_cast<QAbstractScrollArea*>(shownNamed(name));
    if (!area || !area->verticalScrollBar()->isVisible())
        return false;
    testsupport::dragThumbToBottom(*area->verticalScrollBar());
    return true;
}

bool isField(const QWidget* widget) {
    return widget->inherits("QLineEdit") || widget->inherits("QTextEdit") ||
           widget->inherits("QPlainTextEdit");
}

// Into the focus, or else into the field whose placeholder is given before "=".
bool type(QString text) {
    QWidget* focus = QApplication::focusWidget();
    if (const qsizetype equals = text.indexOf(QLatin1Char('=')); equals >= 0) {
        const QString placeholder = text.left(equals);
        text = text.mid(equals + 1);
        focus = nullptr;
        for (QWidget* widget : shownWidgets())
            if (isField(widget) && widget->isEnabled() &&
                widget->property("placeholderText").toString() == placeholder) {
                // Scrolled to first, as a user scrolls to a field to click it: some fields take the focus
                // only while they are in view.
                for (QWidget* around = widget->parentWidget(); around && !around->isWindow();
                     around = around->parentWidget())
                    if (auto* area = qobject_cast<QScrollArea*>(around))
                        area->ensureWidgetVisible(widget);
                widget->setFocus();
                focus = widget;
                break;
            }
        // Typed once the field has the keyboard focus (its window may not be active yet): a field clears
        // what it shows instead of text as the focus comes in.
        if (focus && QApplication::focusWidget() != focus)
            return false;
    }
    if (!focus || !isField(focus))
        return false;
    for (const QChar character : text) {
        for (const QEvent::Type kind : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event(kind, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(focus, &event);
        }
    }
    return true;
}

bool choose(const QString& path) {
    for (QWidget* window : QApplication::allWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible()) {
            // The dialog leaves the name field as the user typed it while the field has the focus.
            if (QWidget* focus = dialog->focusWidget())
                focus->clearFocus();
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();
            return true;
        }
    return false;
}

// Whether the toolkit keeps input from the window because a modal window stands over it (as it decides for
// the window system's events: an application-modal window blocks every other, a window-modal one its
// parents).
bool blockedByModal(const QWindow* window) {
    const QWindow* modal = QGuiApplication::modalWindow();
    if (!modal || modal == window || !modal->isVisible())
        return false;
    if (modal->modality() == Qt::ApplicationModal)
        return true;
    for (const QWindow* parent = modal->transientParent(); parent; parent = parent->transientParent())
        if (parent == window)
            return true;
    return false;
}

// "Menu/Item": the menu opened from the menu bar of the window shown and the item chosen in it, both by
// clicks that pass through the window system as a user's would (and are refused as theirs would be).
bool chooseFromMenuBar(const QString& path) {
    const QString menuTitle = path.section(QLatin1Char('/'), 0, 0);
    const QString itemTitle = path.section(QLatin1Char('/'), 1);
    if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : popup->actions())
            if (action->isEnabled() && plain(action->text()) == itemTitle) {
                const QRect place = popup->actionGeometry(action);
                QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, place.center());
                return true;
            }
        popup->close();
        return false;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* main = qobject_cast<QMainWindow*>(window);
        if (!main || !main->isVisible() || !main->windowHandle())
            continue;
        QMenuBar* bar = main->menuBar();
        for (QAction* action : bar->actions())
            if (plain(action->text()) == menuTitle) {
                const QPoint at = bar->mapTo(main, bar->actionGeometry(action).center());
                QTest::mouseClick(main->windowHandle(), Qt::LeftButton, {}, at);
            }
    }
    return false;
}

// "Menu/Item": the item clicked in the menu opened from the main window's menu bar, through the window
// system, whatever its state; done once the menu has gone (closed by Esc when a disabled item kept it open).
bool tryFromMenuBar(const QString& path) {
    const QString menuTitle = path.section(QLatin1Char('/'), 0, 0);
    const QString itemTitle = path.section(QLatin1Char('/'), 1);
    if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        if (plain(popup->title()) != menuTitle) {
            popup->close();
            return false;
        }
        for (QAction* action : popup->actions())
            if (plain(action->text()) == itemTitle) {
                QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {},
                                  popup->actionGeometry(action).center());
                if (popup->isVisible())
                    QTest::keyClick(popup->windowHandle(), Qt::Key_Escape);
                return !popup->isVisible();
            }
        popup->close();
        return false;
    }
    return chooseFromMenuBar(path);
}

QString stateName(Qt::WindowStates state) {
    if (state.testFlag(Qt::WindowMinimized))
        return QStringLiteral("minimized");
    if (state.testFlag(Qt::WindowFullScreen))
        return QStringLiteral("full screen");
    if (state.testFlag(Qt::WindowMaximized))
        return QStringLiteral("maximized");
    return QStringLiteral("normal");
}

// The shown windows, by title and state (menus and tooltips aside).
QByteArray shownWindows() {
    QStringList windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !window->windowFlags().testFlag(Qt::Popup) &&
            !window->windowFlags().testFlag(Qt::ToolTip))
            windows << QStringLiteral("%1 [%2] %3")
                           .arg(window->windowTitle(), stateName(window->windowState()),
                                QString::fromLatin1(window->metaObject()->className()));
    // The toolkit keeps its windows in no order of their own.
    windows.sort();
    return windows.join(QStringLiteral(" | ")).toUtf8();
}

// A key and its modifiers pressed and released in the window, through the window system, each event as
// QTest sends it (which runs the event loop after each). The key may end the window (the Quit key ends the
// program's alerts and windows): the window is looked at again before each event, and once it has gone the
// rest of the keys go nowhere, as a user's release of keys over a window that closed.
void clickKeys(QWindow* target, const QKeyCombination& combination) {
    const QPointer<QWindow> window(target);
    const Qt::Key key = combination.key();
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    const char ascii = QTest::keyToAscii(key);
    const QString text = ascii ? QString(QChar::fromLatin1(ascii)) : QString();
    const std::pair<Qt::KeyboardModifier, Qt::Key> held[] = {{Qt::ShiftModifier, Qt::Key_Shift},
                                                             {Qt::ControlModifier, Qt::Key_Control},
                                                             {Qt::AltModifier, Qt::Key_Alt},
                                                             {Qt::MetaModifier, Qt::Key_Meta}};
    const auto send = [&](bool press, Qt::Key code, Qt::KeyboardModifiers state, const QString& typed) {
        if (!window)
            return;
        QTest::simulateEvent(window.data(), press, code, state, typed, false);
    };
    Qt::KeyboardModifiers down;
    for (const auto& [modifier, modifierKey] : held)
        if (modifiers.testFlag(modifier)) {
            send(true, modifierKey, down, QString());
            down |= modifier;
        }
    send(true, key, modifiers, text);
    send(false, key, modifiers, text);
    for (auto it = std::rbegin(held); it != std::rend(held); ++it)
        if (modifiers.testFlag(it->first)) {
            send(false, it->second, down, QString());
            down &= ~Qt::KeyboardModifiers(it->first);
        }
}

// Keys pressed in the active window, through the window system: the program's shortcuts answer them as
// they would a user's.
bool pressKeys(const QString& keys) {
    const QKeySequence sequence(keys);
    QWindow* window = QGuiApplication::focusWindow();
    if (!window && QApplication::activeWindow())
        window = QApplication::activeWindow()->windowHandle();
    // Without a window that has the focus (the offscreen platform leaves none once a dialog has gone), the
    // last window shown gets it first, as a desktop would give it back; the keys follow at the next try.
    if (!window) {
        QWidget* last = nullptr;
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (shown->isVisible() && shown->windowHandle() && !shown->windowFlags().testFlag(Qt::Popup))
                last = shown;
        if (last)
            last->activateWindow();
        return false;
    }
    if (sequence.isEmpty())
        return false;
    clickKeys(window, sequence[0]);
    return true;
}

// "Title|Keys": the window made the active one, and the keys pressed in it at once, before its sheets take
// the keyboard back.
bool pressKeysIn(const QString& argument) {
    const QString title = argument.section(QLatin1Char('|'), 0, 0);
    const QKeySequence sequence(argument.section(QLatin1Char('|'), 1));
    if (sequence.isEmpty())
        return false;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == title && window->windowHandle()) {
            QApplication::setActiveWindow(window);
            if (QApplication::activeWindow() != window)
                return false;
            clickKeys(window->windowHandle(), sequence[0]);
            return true;
        }
    return false;
}

// A button with a mnemonic in the main window, which says when it is pressed.
bool addProbe() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(window); main && main->isVisible()) {
            auto* probe = new QPushButton(QStringLiteral("&Probe"), main);
            probe->setObjectName(QStringLiteral("driverProbe"));
            QObject::connect(probe, &QPushButton::clicked, [] { say("probe pressed"); });
            probe->move(main->width() - probe->sizeHint().width(),
                        main->height() - probe->sizeHint().height());
            probe->show();
            return true;
        }
    return false;
}

// As the window manager's close button would, through the window system: refused while a modal window
// blocks the window.
bool closeByWindowManager(const QString& title) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == title && window->windowHandle()) {
            if (blockedByModal(window->windowHandle()))
                return false;
            QCloseEvent event;
            QApplication::sendEvent(window->windowHandle(), &event);
            return true;
        }
    return false;
}

// As the window manager's close button would.
bool close(const QString& title) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == title) {
            window->close();
            return true;
        }
    return false;
}

// The shown window of that title is in that state.
bool inState(const QString& argument) {
    const QString title = argument.section(QLatin1Char('='), 0, 0);
    const QString state = argument.section(QLatin1Char('='), 1);
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && window->windowTitle() == title)
            return stateName(window->windowState()) == state;
    return false;
}

// The menu of that title is open (none is, for an empty title).
bool menuOpen(const QString& title) {
    const auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return title.isEmpty() ? !QApplication::activePopupWidget() : popup && plain(popup->title()) == title;
}

// A field that shows the placeholder while empty holds the text.
bool holds(const QString& argument) {
    const QString placeholder = argument.section(QLatin1Char('='), 0, 0);
    const QString text = argument.section(QLatin1Char('='), 1);
    const QList<QWidget*> shown = shownWidgets();
    return std::any_of(shown.begin(), shown.end(), [&](const QWidget* widget) {
        return isField(widget) && widget->property("placeholderText").toString() == placeholder &&
               widget->property(widget->inherits("QLineEdit") ? "text" : "plainText").toString() == text;
    });
}

// Where on the screen the middle of the button, row, label or widget (by its tooltip) showing the text is.
std::optional<QPoint> placeOf(const QString& text) {
    const QList<QWidget*> shown = shownWidgets();
    for (QWidget* widget : shown) {
        const auto* button = qobject_cast<QAbstractButton*>(widget);
        const auto* label = qobject_cast<QLabel*>(widget);
        if ((button && plain(button->text()) == text) || (label && label->text() == text) ||
            plain(widget->toolTip()) == text)
            return widget->mapToGlobal(widget->rect().center());
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model())
            if (const QModelIndex index = rowShowing(view->model(), text); index.isValid()) {
                const QRect place = view->visualRect(index);
                if (!place.isEmpty())
                    return view->viewport()->mapToGlobal(place.center());
            }
    }
    return std::nullopt;
}

} // namespace

ProgramDriver::ProgramDriver(QStringList steps, QObject* parent)
    : QObject(parent), m_steps(std::move(steps)) {
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &ProgramDriver::next);
    m_timer.start();
    m_since.start();
    // The main loop is over: the windows are gone and the program lets its work and its library go.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { say("ending"); });
    qApp->installEventFilter(this);
    m_askedWhatIsShown = qEnvironmentVariable("SHELVARA_TEST_SHOW");
    if (!m_askedWhatIsShown.isEmpty()) {
        m_asked.setInterval(200);
        connect(&m_asked, &QTimer::timeout, this, &ProgramDriver::answerAsked);
        m_asked.start();
    }
}

ProgramDriver::~ProgramDriver() {
    // The application object deletes the driver as it goes, once the program's own end is over: a thread
    // still running now outlives main(), while the statics go.
    QStringList names;
    const QString self = QString::number(::getpid());
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (task == self)
            continue;
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (name.open(QIODevice::ReadOnly))
            names.append(QString::fromLocal8Bit(name.readAll().trimmed()));
    }
    names.sort();
    say("threads left: " +
        (names.isEmpty() ? QByteArray("none") : names.join(QStringLiteral(", ")).toLocal8Bit()));
}

bool ProgramDriver::eventFilter(QObject* watched, QEvent* event) {
    // Counted once for each press the window system brings (known by its time), however many widgets it
    // passes through.
    if (event->type() == QEvent::KeyPress && event->spontaneous() && watched->isWidgetType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Pause && !key->isAutoRepeat() && key->timestamp() != m_lastMark) {
            m_lastMark = key->timestamp();
            ++m_marks;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ProgramDriver::next() {
    if (m_steps.isEmpty())
        return;
    const QString step = m_steps.first();
    if (take(step)) {
        m_steps.removeFirst();
        m_since.restart();
        say("step done: " + step.toUtf8());
        if (m_steps.isEmpty()) {
            m_timer.stop();
            say("steps done");
        }
        return;
    }
    if (m_since.hasExpired(stepLimitMs)) {
        m_timer.stop();
        // What was on screen instead, for the test's report. It comes before the failure's own line: a test
        // stops reading at that line, and what came after it was lost from the report.
        say("shown as the step gave up:");
        tellWhatIsShown();
        say("step failed: " + step.toUtf8());
    }
}

void ProgramDriver::tellWhatIsShown() {
    for (const QString& line : testsupport::ShownTexts::lines())
        say("  " + line.toUtf8());
}

// The test gave up a wait on the program: what it shows goes to its report, between two lines it knows.
void ProgramDriver::answerAsked() {
    if (m_askedWhatIsShown.isEmpty() || !QFileInfo::exists(m_askedWhatIsShown))
        return;
    QFile::remove(m_askedWhatIsShown);
    say("what the driver sees:");
    tellWhatIsShown();
    say("seen.");
}

bool ProgramDriver::take(const QString& step) {
    const qsizetype colon = step.indexOf(QLatin1Char(':'));
    const QString verb = step.left(colon);
    const QString argument = step.mid(colon + 1);
    if (verb == QLatin1String("click"))
        return click(argument);
    if (verb == QLatin1String("tip"))
        return clickTip(argument);
    if (verb == QLatin1String("type"))
        return type(argument);
    if (verb == QLatin1String("file"))
        return choose(argument);
    if (verb == QLatin1String("key"))
        return press(argument);
    if (verb == QLatin1String("see"))
        return see(argument);
    if (verb == QLatin1String("inview"))
        return seeInView(argument);
    if (verb == QLatin1String("focus"))
        return focus(argument);
    if (verb == QLatin1String("thumb"))
        return dragThumbToBottom(argument);
    if (verb == QLatin1String("close"))
        return close(argument);
    if (verb == QLatin1String("menu"))
        return chooseFromMenuBar(argument);
    if (verb == QLatin1String("keys"))
        return pressKeys(argument);
    if (verb == QLatin1String("tryitem"))
        return tryFromMenuBar(argument);
    if (verb == QLatin1String("keysin"))
        return pressKeysIn(argument);
    if (verb == QLatin1String("probe"))
        return addProbe();
    if (verb == QLatin1String("tell")) {
        say("told: " + shownWindows());
        return true;
    }
    if (verb == QLatin1String("wmclose"))
        return closeByWindowManager(argument);
    if (verb == QLatin1String("wait"))
        return QFileInfo::exists(argument);
    if (verb == QLatin1String("marks"))
        return m_marks >= argument.toInt();
    if (verb == QLatin1String("popup"))
        return menuOpen(argument);
    if (verb == QLatin1String("state"))
        return inState(argument);
    if (verb == QLatin1String("has"))
        return holds(argument);
    if (verb == QLatin1String("where")) {
        const std::optional<QPoint> place = placeOf(argument);
        if (place)
            say("at: " + argument.toUtf8() + ' ' + QByteArray::number(place->x()) + ' ' +
                QByteArray::number(place->y()));
        return place.has_value();
    }
    return false;
}
