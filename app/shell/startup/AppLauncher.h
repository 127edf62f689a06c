#pragma once
// The program's start: reads the command line (the window arrangement and book links), hands the links to
// an instance already running for this user and library (and then ends), or else connects the window scene,
// listens for later starts and runs the event loop.

#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/startup/SceneDelegate.h"
#include "platform/core/Error.h"
#include "platform/store/StoreWriteGate.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QApplication;

namespace shelvara {

class DataPersistorService;
class IdleStoreCheck;
class InstanceChannel;

struct LaunchOptions {
    SceneDelegate::Arrangement arrangement = SceneDelegate::Arrangement::sidebar;
    // The arguments that are book links, in order.
    QStringList links;
    // Arguments that were not book links, each with the reason, to be reported and otherwise ignored.
    QStringList ignored;
    bool showHelp = false;
    bool showVersion = false;
};

class AppLauncher {
public:
    // arguments: the full command line, program name first. Options of the widget toolkit (such as
    // "-platform offscreen") are passed over. Fails (with the message) on unknown options.
    static platform::Result<LaunchOptions> parseArguments(const QStringList& arguments);
    static QString helpText();
    // Answers what needs no window: prints the help, the version or the argument error and returns the
    // exit code; nothing (and prints nothing) when the program is to start. Called before the
    // application object exists, so that it works without a display.
    static std::optional<int> answerWithoutWindow(const QStringList& arguments, const QString& version);
    // The command line as text, before the application object exists.
    static QStringList arguments(int argc, const char* const* argv);

    // Opens the library's store, writing nothing to it unless it must be brought up to date. When it cannot
    // be opened, says why (naming the file or folder) on standard error and in an error window, and gives
    // nothing once the window is closed (its button, Esc, the Quit key or the window's close button): the
    // program then ends with status 1. Meanwhile it is still the library's one program: the channel given
    // listens, and a later start hands its link over (which brings the window to the front) and ends. When
    // the process was asked to end during the open (which then gave up its waits and statements), gives
    // nothing and says nothing, setting `stopped`, unless the library was found damaged.
    static std::shared_ptr<DataPersistorService> openLibrary(bool* stopped = nullptr,
                                                             InstanceChannel* channel = nullptr);
    // Once the library is open: from then on a library found damaged (by any statement, or by the check of
    // the whole file, which runs off the main thread once the program is left alone, or at once after a
    // program that writes it ended uncleanly), or whose file was moved or replaced, is told on standard error
    // and in an error window, after which the program ends with status 1; nothing more is written to the
    // file meanwhile. The check is stopped
    // when the object given goes. SHELVARA_STORE_CHECK_IDLE_MS sets how long without input counts as left
    // alone. `onLoss` hears of the file's loss first, on the thread that found it.
    static std::unique_ptr<IdleStoreCheck>
    watchForDamage(const QString& storePath,
                   std::function<void(const platform::StoreWriteGate::Lost&)> onLoss = {});

    // Runs the program; returns its exit code.
    static int run(QApplication& application, const ScreenProviders& providers);
};

} // namespace shelvara
