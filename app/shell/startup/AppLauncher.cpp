#include "app/shell/startup/AppLauncher.h"

#include "app/shell/startup/AppRepositoryFactory.h"
#include "app/shell/startup/IdleStoreCheck.h"
#include "app/shell/startup/InstanceAddress.h"
#include "app/shell/startup/InstanceChannel.h"
#include "app/shell/startup/LibraryFileWatch.h"
#include "app/shell/startup/LibraryLossNotice.h"
#include "app/shell/startup/ProgramEnd.h"
#include "app/shell/startup/ProgramTeardown.h"
#include "kit/model/BookLink.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/transfer/ExportFileWriter.h"
#include "platform/core/Localized.h"
#include "platform/core/Paths.h"
#include "platform/core/TerminationSignals.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreWriteGate.h"
#include "platform/store/StoreWriterMarks.h"
#include "platform/ui/SheetModality.h"
#include "platform/ui/SheetWindow.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

namespace shelvara {

namespace {

enum class LaunchError { unknownOption };

void print(FILE* stream, const QString& message) {
    QTextStream(stream) << message << '\n';
}

// What stands among the writers' marks and is not one was left alone; said, so that it can be cleared away.
void tellSkippedMarks(const QStringList& skipped) {
    if (skipped.isEmpty())
        return;
    constexpr qsizetype named = 5;
    QString list = skipped.mid(0, named).join(QStringLiteral(", "));
    if (skipped.size() > named)
        list += QStringLiteral(" and %1 more").arg(skipped.size() - named);
    print(stderr,
          QStringLiteral("shelvara: left alone what is not a mark among the writers' marks: %1").arg(list));
}

// The widget toolkit's own options, which it reads (and removes) when the application object is made:
// those followed by a value, and those that stand alone. Both "-name" and "--name" are accepted, and the
// style options also take their value as "-style=value".
const char* const toolkitOptionsWithValue[] = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "style",         "stylesheet"};
const char* const toolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "testability"};

// How many arguments a toolkit option at the start of `argument` takes up (itself and its value); 0 when
// it is not one.
int toolkitOptionLength(const QString& argument) {
    QStringView name(argument);
    if (name.startsWith(u"--"))
        name = name.mid(2);
    else if (name.startsWith(u'-'))
        name = name.mid(1);
    else
        return 0;
    for (const char* flag : toolkitFlags)
        if (name == QLatin1String(flag))
            return 1;
    for (const char* option : toolkitOptionsWithValue) {
        if (name == QLatin1String(option))
            return 2;
        if (name.startsWith(QLatin1String(option)) && name.mid(qsizetype(qstrlen(option))).startsWith(u'='))
            return 1;
    }
    return 0;
}

// A window shown before the library is open, the program's only one: a later start that reaches this one
// through `channel` brings it to the front (its link is not opened: there is no library open yet).
void comeForwardForLaterStarts(QWidget& window, InstanceChannel* channel) {
    if (!channel)
        return;
    const auto toFront = [&window] {
        window.raise();
        window.activateWindow();
    };
    QObject::connect(channel, &InstanceChannel::activateRequested, &window, toFront);
    QObject::connect(channel, &InstanceChannel::openRequested, &window, [toFront](const QString& link) {
        print(stderr, QStringLiteral("shelvara: ignored the link %1: the library is not open").arg(link));
        toFront();
    });
}

// The error window: a title and the reason with advice, as plain text; returns once it is closed. Over the
// main window (once there is one) it stands as a sheet does, so that the program can still be quit from the
// window's menu, its Quit key or its close button. Before there is one, it is all the program shows: its
// button, Esc, the Quit key and the window's close button close it, and a later start that reaches this one
// through `channel` brings it to the front.
void showError(const QString& titleKey, const QString& reason, const QString& adviceKey,
               InstanceChannel* channel = nullptr, const std::function<QString()>& reasonNow = {}) {
    QWidget* main = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            main = window;
    const auto make = [&](QWidget* parent) {
        auto* box = new QMessageBox(QMessageBox::Critical, platform::Localized::string(titleKey),
                                    platform::Localized::string(titleKey), QMessageBox::Close, parent);
        box->setTextFormat(Qt::PlainText);
        box->setInformativeText(reason + QStringLiteral("\n\n") + platform::Localized::string(adviceKey));
        // A reason that changes while it shows (where a lost file is now) is said as it is now.
        if (reasonNow) {
            auto* again = new QTimer(box);
            QObject::connect(again, &QTimer::timeout, box, [box, adviceKey, reasonNow] {
                const QString text =
                    reasonNow() + QStringLiteral("\n\n") + platform::Localized::string(adviceKey);
                if (box->informativeText() != text)
                    box->setInformativeText(text);
            });
            again->start(500);
        }
        return box;
    };
    if (!main) {
        const std::unique_ptr<QMessageBox> owned(make(nullptr));
        QMessageBox& box = *owned;
        // The program's only window: the Linux desktops' Quit key (whatever keyboard scheme the platform
        // theme reports) holds wherever the focus is.
        auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &box);
        quit->setContext(Qt::ApplicationShortcut);
        QObject::connect(quit, &QShortcut::activated, &box, &QDialog::reject);
        comeForwardForLaterStarts(box, channel);
        box.exec();
        return;
    }
    // Over the main window the alert is a child of the topmost sheet, which may go (and be deleted) while the
    // alert still shows (a loading sheet whose work ended, say): the alert, made on the heap, goes with it
    // and shows again over what is topmost then, until it is answered or the program ends.
    for (;;) {
        QPointer<QMessageBox> box(make(platform::SheetWindow::topmostOver(main)));
        box->setAttribute(Qt::WA_DeleteOnClose);
        platform::SheetModality::cover(box);
        bool answered = false;
        QEventLoop closed;
        QObject::connect(box, &QDialog::finished, &closed, [&] {
            answered = true;
            closed.quit();
        });
        QObject::connect(box, &QObject::destroyed, &closed, &QEventLoop::quit);
        box->show();
        closed.exec();
        if (answered || platform::TerminationSignals::received())
            return;
    }
}

// The notice of a library lost when a Shelvara program last had it open, before the library is opened:
// whether the user goes on. It is all the program shows: Quit, Esc, the Quit key and the window's close
// button end the start; a later start that reaches this one brings it to the front.
bool goOnAfterLoss(const QString& text, InstanceChannel* channel) {
    const QString title = platform::Localized::string(QStringLiteral("LibraryLossNotice"));
    QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(text);
    QPushButton* goOn = box.addButton(
        platform::Localized::string(QStringLiteral("LibraryLossNoticeContinue")), QMessageBox::AcceptRole);
    QPushButton* quit = box.addButton(platform::Localized::string(QStringLiteral("LibraryLossNoticeQuit")),
                                      QMessageBox::RejectRole);
    box.setDefaultButton(goOn);
    box.setEscapeButton(quit);
    auto* quitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &box);
    quitKey->setContext(Qt::ApplicationShortcut);
    QObject::connect(quitKey, &QShortcut::activated, &box, &QDialog::reject);
    comeForwardForLaterStarts(box, channel);
    box.exec();
    return box.clickedButton() == goOn;
}

} // namespace

QString AppLauncher::helpText() {
    return QStringLiteral(
               "Usage: shelvara [--tab-bar] [shelvara://book?id=IDENTIFIER]\n"
               "\n"
               "Options:\n"
               "  --tab-bar      show the top-level screens switched by a toolbar instead of the sidebar\n"
               "  -h, --help     show this help\n"
               "  -v, --version  show the version\n"
               "\n"
               "A book link opens that book. When Shelvara is already running, the link is passed to\n"
               "the running program, which comes to the front, and this one ends.\n"
               "\n"
               "The library is the file %1\n"
               "(library.sqlite in the folder that SHELVARA_GROUP_CONTAINER names, when it is set).")
        .arg(platform::Paths::groupContainerLocation() + QStringLiteral("/library.sqlite"));
}

platform::Result<LaunchOptions> AppLauncher::parseArguments(const QStringList& arguments) {
    LaunchOptions options;
    bool onlyLinks = false;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        if (!onlyLinks && argument.startsWith(QLatin1Char('-'))) {
            if (const int length = toolkitOptionLength(argument)) {
                index += length - 1;
                continue;
            }
            if (argument == QLatin1String("--"))
                onlyLinks = true;
            else if (argument == QLatin1String("--tab-bar"))
                options.arrangement = SceneDelegate::Arrangement::tabBar;
            else if (argument == QLatin1String("--sidebar"))
                options.arrangement = SceneDelegate::Arrangement::sidebar;
            else if (argument == QLatin1String("-h") || argument == QLatin1String("--help"))
                options.showHelp = true;
            else if (argument == QLatin1String("-v") || argument == QLatin1String("--version"))
                options.showVersion = true;
            else
                return platform::fail(
                    platform::Error(LaunchError::unknownOption,
                                    QStringLiteral("Unknown option: %1").arg(argument.left(100))));
            continue;
        }
        if (auto id = BookLink::bookId(argument))
            options.links.append(argument);
        else
            options.ignored.append(QStringLiteral("%1: %2").arg(argument.left(200), id.error().message()));
    }
    return options;
}

QStringList AppLauncher::arguments(int argc, const char* const* argv) {
    QStringList list;
    for (int index = 0; index < argc; ++index)
        list.append(QString::fromLocal8Bit(argv[index]));
    return list;
}

std::optional<int> AppLauncher::answerWithoutWindow(const QStringList& arguments, const QString& version) {
    auto parsed = parseArguments(arguments);
    if (!parsed) {
        print(stderr, QStringLiteral("shelvara: %1").arg(parsed.error().message()));
        print(stderr, helpText());
        return 2;
    }
    if (parsed->showHelp) {
        print(stdout, helpText());
        return 0;
    }
    if (parsed->showVersion) {
        print(stdout, QStringLiteral("Shelvara %1").arg(version));
        return 0;
    }
    return std::nullopt;
}

std::shared_ptr<DataPersistorService> AppLauncher::openLibrary(bool* stopped, InstanceChannel* channel) {
    auto store = std::make_shared<DataPersistorService>();
    // Nothing is written at the open but what the library needs before it can be read (a new library, an
    // upgrade, its books' index): the planner's statistics wait for the day's check of the file.
    const platform::VoidResult opened = store->openStore();
    if (opened)
        return store;
    // Asked to end while the open waited for another program's write, ran a statement (which then
    // stopped), or checked a file that damage had been recorded for: nothing went wrong, and nothing is said.
    if (!opened.error().is(DataPersistorServiceError::storeDamaged) &&
        platform::TerminationSignals::received()) {
        if (stopped)
            *stopped = true;
        return nullptr;
    }
    // This start stays the library's one program until its window is closed: a later start meanwhile hands
    // its link over, which brings the window to the front, rather than open the library beside it.
    if (channel)
        channel->listen();
    const QString reason = opened.error().message();
    print(stderr, QStringLiteral("shelvara: %1").arg(reason));
    if (opened.error().is(DataPersistorServiceError::storeDamaged))
        showError(QStringLiteral("LibraryDamaged"), reason, QStringLiteral("LibraryDamagedAdvice"), channel);
    else if (opened.error().is(DataPersistorServiceError::storeBusy))
        showError(QStringLiteral("LibraryBusy"), reason, QStringLiteral("LibraryBusyAdvice"), channel);
    else if (opened.error().is(DataPersistorServiceError::storeRefused) ||
             opened.error().is(DataPersistorServiceError::storeLost))
        showError(QStringLiteral("LibraryNotOpened"), reason, QStringLiteral("LibraryRefusedAdvice"),
                  channel);
    else
        showError(QStringLiteral("LibraryNotOpened"), reason, QStringLiteral("LibraryNotOpenedAdvice"),
                  channel);
    return nullptr;
}

std::unique_ptr<IdleStoreCheck>
AppLauncher::watchForDamage(const QString& storePath,
                            std::function<void(const platform::StoreWriteGate::Lost&)> onLoss) {
    // Reported on whichever thread met the damage, or found the library's file moved or replaced; told once:
    // its line at once, its alert on the main thread.
    auto told = std::make_shared<std::atomic<bool>>(false);
    const auto alert = [told](const QString& reason, const QString& titleKey, const QString& adviceKey,
                              std::function<QString()> reasonNow = {}) {
        if (told->exchange(true))
            return;
        // Said at once: the program may be ending already, and then never shows the alert.
        print(stderr, QStringLiteral("shelvara: %1").arg(reason));
        if (!qApp)
            return;
        QMetaObject::invokeMethod(
            qApp,
            [reason, titleKey, adviceKey, reasonNow] {
                // Once the event loop is over the program ends anyway, with status 1 (run).
                if (QThread::currentThread()->loopLevel() == 0)
                    return;
                showError(titleKey, reasonNow ? reasonNow() : reason, adviceKey, nullptr, reasonNow);
                // Ended as any request ends it (the end's bound kept, waits given up), with status 1: the
                // damage, or the loss, is known (run).
                platform::TerminationSignals::request();
            },
            Qt::QueuedConnection);
    };
    const auto tell = [alert](const platform::StoreDamage::Report& damage) {
        alert(platform::StoreDamage::message(damage), QStringLiteral("LibraryDamaged"),
              QStringLiteral("LibraryDamagedAdvice"));
    };
    platform::StoreDamage::setObserver(tell);
    platform::StoreWriteGate::setObserver([alert, onLoss](const platform::StoreWriteGate::Lost& lost) {
        if (onLoss)
            onLoss(lost);
        alert(platform::StoreWriteGate::message(lost), QStringLiteral("LibraryLost"),
              QStringLiteral("LibraryLostAdvice"),
              [lost] { return platform::StoreWriteGate::message(lost); });
    });
    // A file found damaged before (while it was opened) is told at once.
    if (const auto damage = platform::StoreDamage::find(storePath))
        tell(*damage);
    // A damaged page is named by the first statement that meets it, before anything is written to it; the
    // whole file is checked off the main thread once the program is left alone (once a day). It is checked at
    // once when a program that writes it ended without letting it go since (a crash, a kill, a power cut),
    // which may have left damage that no statement has met yet. The marks of such ends stay until the file
    // is found sound. The look at the marks, a folder that others may fill, runs off the main thread too.
    bool valid = false;
    const int idle = qEnvironmentVariableIntValue("SHELVARA_STORE_CHECK_IDLE_MS", &valid);
    auto check = std::make_unique<IdleStoreCheck>(storePath, platform::UserDefaults::standard(),
                                                  valid && idle >= 0 ? std::chrono::milliseconds(idle)
                                                                     : IdleStoreCheck::defaultIdle);
    QPointer<IdleStoreCheck> checking(check.get());
    platform::DispatchQueue::global(platform::QualityOfService::background).async([storePath, checking] {
        const platform::StoreWriterMarks::Survey marks = platform::StoreWriterMarks::survey(storePath);
        tellSkippedMarks(marks.skipped);
        if (!marks.uncleanEnd())
            return;
        // The check is the main thread's, and may be gone with the program by then.
        platform::DispatchQueue::main().async([checking, abandoned = marks.abandoned] {
            if (checking)
                checking->startNow([abandoned] { platform::StoreWriterMarks::remove(abandoned); });
        });
    });
    return check;
}

int AppLauncher::run(QApplication& application, const ScreenProviders& providers) {
    if (auto exitCode = answerWithoutWindow(QApplication::arguments(), QApplication::applicationVersion()))
        return *exitCode;
    const LaunchOptions options = parseArguments(QApplication::arguments()).value_or(LaunchOptions());
    InstanceChannel channel;
    // Asked to end (a session that logs out), the program ends as from its menu, letting its library go,
    // whatever it shows; from then on a later start no longer finds it running, and waits for the lock,
    // which goes once the library is let go, to become the program itself.
    platform::TerminationSignals::quitOnTermination(application, [channel = QPointer(&channel)] {
        if (channel)
            channel->stopListening();
        ProgramEnd::begin();
    });
    // The end's bound is kept from the request on, whatever holds the main thread up, in the start too.
    platform::TerminationSignals::endWithin(ProgramEnd::bound, &ProgramEnd::endAtTheBound);
    // Once the program is asked to end, no wait for another program's write lock holds it: in the start,
    // before the event loop can hear the request, such a wait gives up and the start ends (as it does while
    // it waits for a running program to take its link); later, a save that waits is dropped as any unsaved
    // edit is, and work that writes stops.
    struct WaitsGiveUpAtTheEnd {
        WaitsGiveUpAtTheEnd() {
            platform::SqliteConnection::giveUpWaitsWhen(&platform::TerminationSignals::received);
        }
        ~WaitsGiveUpAtTheEnd() { platform::SqliteConnection::giveUpWaitsWhen(nullptr); }
    } waitsGiveUpAtTheEnd;
    for (const QString& ignored : options.ignored)
        print(stderr, QStringLiteral("shelvara: ignored the link %1").arg(ignored));

    // Asked to end already (while the application object was made): nothing is started.
    if (platform::TerminationSignals::received())
        return 0;
    const QString link = options.links.value(0);
    bool mayListen = true;
    // A start that waits for the running program says what it waits for.
    QObject::connect(&channel, &InstanceChannel::waiting,
                     [](const QString& what) { print(stderr, QStringLiteral("shelvara: %1").arg(what)); });
    switch (channel.claim(link)) {
    case InstanceChannel::Claim::delivered:
        print(stdout, link.isEmpty()
                          ? QStringLiteral("Shelvara is already running; it was brought to the front.")
                          : QStringLiteral("Passed the link to the running Shelvara."));
        return 0;
    case InstanceChannel::Claim::refused:
        print(stderr, QStringLiteral("shelvara: the running Shelvara refused the request: %1")
                          .arg(channel.lastError()));
        return 1;
    case InstanceChannel::Claim::unanswered:
        print(stderr, QStringLiteral("shelvara: the running Shelvara did not take the request: %1")
                          .arg(channel.lastError()));
        return 1;
    case InstanceChannel::Claim::unreachable:
        print(stderr, QStringLiteral("shelvara: Shelvara already runs on this library, and this start cannot "
                                     "hand its request over safely: %1")
                          .arg(channel.lastError()));
        return 1;
    case InstanceChannel::Claim::unlocked:
        print(stderr,
              QStringLiteral("shelvara: cannot make sure that no other Shelvara runs on this library: %1")
                  .arg(channel.lastError()));
        return 1;
    case InstanceChannel::Claim::blocked:
        print(stderr, QStringLiteral("shelvara: %1").arg(channel.lastError()));
        return 1;
    case InstanceChannel::Claim::fileHeld:
        print(stderr,
              QStringLiteral("shelvara: Shelvara already runs on this library but cannot be reached. %1")
                  .arg(channel.lastError()));
        return 1;
    case InstanceChannel::Claim::fileHeldAfterLoss:
        print(stderr, QStringLiteral("shelvara: %1").arg(channel.lastError()));
        return 1;
    case InstanceChannel::Claim::stopped:
        return 0;
    case InstanceChannel::Claim::unsafe:
        // Links go only through a socket of this user's own: this start runs without one, holding the lock.
        mayListen = false;
        print(stderr,
              QStringLiteral("shelvara: later starts cannot reach this one: %1").arg(channel.lastError()));
        break;
    case InstanceChannel::Claim::instance:
        break;
    }
    // The library is this program's until its end has let it go, or else until the process ends: its end may
    // still store after the channel went, and a later start must not open the library beside it meanwhile.
    channel.holdLockUntilTheProcessEnds();
    // What an end cut short left behind (an export of a program that was killed) goes.
    ExportFileWriter::removeLeftovers();
    // Where the library went, and what was kept, when a program lost its file: told before the library is
    // opened (or made anew where it was), once the user goes on.
    const QString libraryFile = InstanceAddress::ofTheLibrary().file;
    if (const auto notice = LibraryLossNotice::find(libraryFile)) {
        print(stderr,
              QStringLiteral("shelvara: %1.\n%2")
                  .arg(platform::Localized::string(QStringLiteral("LibraryLossNotice")), notice->text()));
        if (mayListen)
            channel.listen();
        if (!goOnAfterLoss(notice->text(), mayListen ? &channel : nullptr) ||
            platform::TerminationSignals::received()) {
            // Nothing is left where the library was: the empty file that the start made to hold its lock
            // goes.
            LibraryLossNotice::removeEmptyFile(libraryFile);
            return 0;
        }
        notice->markTold();
    }
    // Before listening: a program that cannot open its library ends, and later starts try again.
    bool stopped = false;
    std::shared_ptr<DataPersistorService> store = openLibrary(&stopped, mayListen ? &channel : nullptr);
    if (!store)
        return stopped ? 0 : 1;
    // Asked to end while the library opened: it goes at once, and its locks with it, as at any end.
    if (platform::TerminationSignals::received()) {
        store.reset();
        ProgramEnd::settleTheLibrary();
        channel.letGo();
        return 0;
    }
    const QString storePath =
        store->persistentContainer()->persistentStoreCoordinator()->storeDescription().url;
    struct StopWatching {
        ~StopWatching() {
            platform::StoreDamage::setObserver(nullptr);
            platform::StoreWriteGate::setObserver(nullptr);
        }
    } stopWatching;
    // Once the file is lost to this program, which holds its lock until the program ends, a start that meets
    // the file where it now is cannot reach this one: it is told why by a word left for it, which goes as
    // the program ends.
    const std::shared_ptr<LostFileRecord> lossRecord = channel.lossRecord();
    // Stopped as the program ends, before the library is let go.
    auto damageCheck = watchForDamage(storePath, [lossRecord](const platform::StoreWriteGate::Lost& lost) {
        // Only its log or index gone, or the file written over in place, it is still at its path, where a
        // start reaches this program.
        if (lost.loss == platform::StoreWriteGate::Loss::logReplaced ||
            lost.loss == platform::StoreWriteGate::Loss::overwritten)
            return;
        QString problem;
        if (lossRecord && !lossRecord->leave(lost.loss == platform::StoreWriteGate::Loss::replaced
                                                 ? LostFileRecord::Loss::replaced
                                                 : LostFileRecord::Loss::moved,
                                             lost.path, &problem))
            print(stderr, QStringLiteral("shelvara: later starts on the file cannot be told why they cannot "
                                         "reach this Shelvara: %1")
                              .arg(problem));
    });
    auto fileWatch = std::make_unique<LibraryFileWatch>(storePath);
    // The planner's statistics are writes: they follow the day's pass of the check, off the main thread, so
    // that neither a damaged file nor another program's write lock holds them, or the start, up.
    damageCheck->setAfterPass(
        [store](const std::function<bool()>& ending) { store->refreshPlannerStatistics(ending); });

    // The flows of the areas, for the coordinators that open one area's flow over another's.
    ScreenProviders::install(providers);
    auto scene = std::make_unique<SceneDelegate>(providers, AppLinks::standard(), [store] {
        AppRepositoryFactory::Environment environment;
        environment.dataPersistorService = store;
        return std::make_shared<AppRepositoryFactory>(std::move(environment));
    });
    SceneDelegate* delegate = scene.get();
    QObject::connect(&channel, &InstanceChannel::openRequested, delegate, [delegate](const QString& link) {
        delegate->activate();
        delegate->openFirstURL({link});
    });
    QObject::connect(&channel, &InstanceChannel::activateRequested, delegate,
                     [delegate] { delegate->activate(); });
    scene->connectScene({options.arrangement, options.links});
    // The window's close button starts the program's end, whatever shows over the window; the window goes
    // with it.
    if (platform::Window* window = scene->window())
        window->setCloseRequestHandler([] {
            if (platform::TerminationSignals::received())
                return true;
            platform::TerminationSignals::request();
            return false;
        });
    // Once the window is up: a later start hands its link over from now on.
    if (mayListen && !channel.listen())
        print(stderr,
              QStringLiteral("shelvara: later starts cannot reach this one: %1").arg(channel.lastError()));
    const int status = application.exec();
    // The system's watches of the library's files go as the end begins, and what they held is freed while
    // the program lets its work go; their descriptor closes last (below).
    fileWatch->stop();
    // From here on the window goes as the program lets it go: its closing asks for nothing more.
    if (platform::Window* window = scene->window())
        window->setCloseRequestHandler({});
    // The windows are gone: a later start no longer finds this one running while it lets its work and its
    // library go, and becomes the program once the library's locks go (below).
    channel.stopListening();
    const bool letGo = ProgramTeardown::letGo({std::move(damageCheck), std::move(scene), std::move(store)});
    ProgramEnd::settleTheLibrary();
    // Damage known by now ends the program with status 1 however the end came: its line was said when it
    // was found, though its alert may never have shown (the end was asked for first, or the last batch of
    // an import met it during the end).
    const int ended =
        platform::StoreDamage::isDamaged(storePath) || platform::StoreWriteGate::lost(storePath) ? 1 : status;
    // Work that could not stop in time still runs on other threads: the process ends now, saying what it
    // cut short.
    if (!letGo) {
        std::fflush(nullptr);
        ProgramEnd::cutShort("work did not stop in time after the program let its windows go", ended);
    }
    // Nothing more is written to the library, and its connections have closed: its locks go now, so that a
    // later start becomes the program at once, before this process's last steps. Whatever may wait in the
    // kernel comes after them: the close of the watches' descriptor waits there until the system has freed
    // what they held (seconds on a busy machine), and so may the process's own end.
    channel.letGo();
    fileWatch.reset();
    return ended;
}

} // namespace shelvara
