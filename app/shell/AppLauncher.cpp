/*
 * Takes the program from its command line to the running event loop. run() first answers help,
 * version and wrong options, then tries to hand its link to a program already running, and only
 * when there is none to take it opens the library and builds the scene. It then listens for later
 * starts, whose links and activations go to the same scene. The exit codes are 2 for a wrong
 * option, 1 for a refused request or a library that did not open, and 0 for a request answered
 * without a window.
 */
#include "app/shell/AppLauncher.h"

#include "app/shell/AppRepositoryFactory.h"
#include "app/shell/InstanceChannel.h"
#include "kit/model/BookLink.h"
#include "kit/persistence/DataPersistorService.h"
#include "platform/core/Localized.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextStream>
#include <cstdio>

namespace shelvara {

namespace {

enum class LaunchError { unknownOption };

void print(FILE* stream, const QString& message) {
    // The temporary stream flushes when the statement ends, so the message is out before a dialog
    // blocks or the program exits.
    QTextStream(stream) << message << '\n';
}

// The widget toolkit's own options, which it reads (and removes) when the application object is made:
// those followed by a value, and those that stand alone. Both "-name" and "--name" are accepted, and the
// style options also take their value as "-style=value".
const char* const toolkitOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin",   "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session",        "display",       "geometry", "style",           "stylesheet"};
const char* const toolkitFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "testability"};

// How many arguments a toolkit option at the start of `argument` takes up (itself and its value); 0 when
// it is not one.
int toolkitOptionLength(const QString& argument) {
    // "-style fusion" gives 2, "--style=fusion" gives 1, and "--tab-bar" gives 0 and is left to
    // the caller.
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
        // The "=" must follow the name directly: "-stylesheet=a" starts with "style" but goes on
        // with "s", so it is passed over here and matched by the later "stylesheet".
        if (name.startsWith(QLatin1String(option)) && name.mid(qsizetype(qstrlen(option))).startsWith(u'='))
            return 1;
    }
    return 0;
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
        "the running program, which comes to the front, and this one ends.");
}

// Sorts the arguments into options, usable links and ignored ones. Only an unknown option fails
// the whole parse; of several arrangement options the last one wins.
platform::Result<LaunchOptions> AppLauncher::parseArguments(const QStringList& arguments) {
    LaunchOptions options;
    bool onlyLinks = false;
    // Index 0 is the program's own name.
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        if (!onlyLinks && argument.startsWith(QLatin1Char('-'))) {
            if (const int length = toolkitOptionLength(argument)) {
                // The loop adds the last step itself: at index 1 a length of 2 sets the index to
                // 2, and the increment moves on to 3, past the value. If the value is missing, the
                // loop just ends.
                index += length - 1;
                continue;
            }
            // From here on an argument that starts with a dash is treated as a link, not as an
            // option.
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
        // The identifier serves only as a check; the link is kept whole for the scene. A bad link
        // does not stop the start: it is noted with its reason, and run() prints it.
        if (auto id = BookLink::bookId(argument))
            options.links.append(argument);
        else
            options.ignored.append(QStringLiteral("%1: %2").arg(argument.left(200), id.error().message()));
    }
    return options;
}

// Keeps the program name at index 0, as parseArguments() expects.
QStringList AppLauncher::arguments(int argc, const char* const* argv) {
    QStringList list;
    for (int index = 0; index < argc; ++index)
        list.append(QString::fromLocal8Bit(argv[index]));
    return list;
}

// Returns the exit code when the start is settled here, or nothing when it should go on. A wrong
// option outranks help: "--help --foo" fails in parsing and gives 2. Help in turn outranks the
// version.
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

// Returns null only after the user has closed the error box; the caller then has to end the
// program.
std::shared_ptr<DataPersistorService> AppLauncher::openLibrary() {
    auto store = std::make_shared<DataPersistorService>();
    const platform::VoidResult opened = store->openStore();
    if (opened)
        return store;
    const QString reason = opened.error().message();
    print(stderr, QStringLiteral("shelvara: %1").arg(reason));
    QMessageBox box(QMessageBox::Critical, platform::Localized::string(QStringLiteral("LibraryNotOpened")),
                    platform::Localized::string(QStringLiteral("LibraryNotOpened")), QMessageBox::Close);
    // The reason is shown as it stands, even if it contains characters that look like markup.
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(reason + QStringLiteral("\n\n") +
                           platform::Localized::string(QStringLiteral("LibraryNotOpenedAdvice")));
    box.exec();
    return nullptr;
}

int AppLauncher::run(QApplication& application, const ScreenProviders& providers) {
    if (auto exitCode = answerWithoutWindow(QApplication::arguments(), QApplication::applicationVersion()))
        return *exitCode;
    // The same arguments were parsed successfully just above, so the empty fallback is not
    // expected to be used.
    const LaunchOptions options = parseArguments(QApplication::arguments()).value_or(LaunchOptions());
    for (const QString& ignored : options.ignored)
        print(stderr, QStringLiteral("shelvara: ignored the link %1").arg(ignored));

    // Declared before the scene and so destroyed after it; the connections below end with the
    // scene.
    InstanceChannel channel;
    // Without a link this is an empty string, which asks the running program only to come to the
    // front.
    const QString link = options.links.value(0);
    bool mayListen = true;
    // Comes before the library is opened, so a start that merely passes on its link never opens
    // the library itself.
    switch (channel.forward(link)) {
    case InstanceChannel::ForwardResult::delivered:
        print(stdout, link.isEmpty()
                          ? QStringLiteral("Shelvara is already running; it was brought to the front.")
                          : QStringLiteral("Passed the link to the running Shelvara."));
        return 0;
    case InstanceChannel::ForwardResult::refused:
        print(stderr, QStringLiteral("shelvara: the running Shelvara refused the request: %1")
                          .arg(channel.lastError()));
        return 1;
    case InstanceChannel::ForwardResult::unsafe:
        // Links go only through a socket of this user's own: this start runs without one.
        mayListen = false;
        print(stderr,
              QStringLiteral("shelvara: later starts cannot reach this one: %1").arg(channel.lastError()));
        break;
    case InstanceChannel::ForwardResult::noInstance:
        break;
    }
    // Before listening: a program that cannot open its library ends, and later starts try again.
    const std::shared_ptr<DataPersistorService> store = openLibrary();
    if (!store)
        return 1;
    // Failing to listen does not end the start; only later starts are affected, and the message
    // says so.
    if (mayListen && !channel.listen())
        print(stderr,
              QStringLiteral("shelvara: later starts cannot reach this one: %1").arg(channel.lastError()));

    // The captured pointer keeps the store alive as long as the scene holds this function, and
    // each factory made by it works on that same store.
    SceneDelegate scene(providers, AppLinks::standard(), [store] {
        AppRepositoryFactory::Environment environment;
        environment.dataPersistorService = store;
        return std::make_shared<AppRepositoryFactory>(std::move(environment));
    });
    // The scene is the context object, so the connection is cut when it is destroyed and the
    // captured reference is not used afterwards.
    QObject::connect(&channel, &InstanceChannel::openRequested, &scene, [&scene](const QString& link) {
        scene.activate();
        scene.openFirstURL({link});
    });
    QObject::connect(&channel, &InstanceChannel::activateRequested, &scene, [&scene] { scene.activate(); });
    // A start that opens its own window hands over all its usable links, while a forwarded one
    // passes only the first.
    scene.connectScene({options.arrangement, options.links});
    return application.exec();
}

} // namespace shelvara
