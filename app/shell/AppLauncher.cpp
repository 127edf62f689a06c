#include "app/shell/AppLauncher.h"

#include "app/shell/BookLink.h"
#include "app/shell/InstanceChannel.h"

#include <QApplication>
#include <QTextStream>
#include <cstdio>

namespace shelvara {

namespace {

enum class LaunchError { unknownOption };

void print(FILE* stream, const QString& message) {
    QTextStream(stream) << message << '\n';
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

platform::Result<LaunchOptions> AppLauncher::parseArguments(const QStringList& arguments) {
    LaunchOptions options;
    bool onlyLinks = false;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        if (!onlyLinks && argument.startsWith(QLatin1Char('-'))) {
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

int AppLauncher::run(QApplication& application, const ScreenProviders& providers) {
    auto parsed = parseArguments(QApplication::arguments());
    if (!parsed) {
        print(stderr, QStringLiteral("shelvara: %1").arg(parsed.error().message()));
        print(stderr, helpText());
        return 2;
    }
    const LaunchOptions& options = *parsed;
    if (options.showHelp) {
        print(stdout, helpText());
        return 0;
    }
    if (options.showVersion) {
        print(stdout, QStringLiteral("Shelvara %1").arg(QApplication::applicationVersion()));
        return 0;
    }
    for (const QString& ignored : options.ignored)
        print(stderr, QStringLiteral("shelvara: ignored the link %1").arg(ignored));

    InstanceChannel channel;
    const QString link = options.links.value(0);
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
    case InstanceChannel::ForwardResult::noInstance:
        break;
    }
    if (!channel.listen())
        print(stderr,
              QStringLiteral("shelvara: later starts cannot reach this one: %1").arg(channel.lastError()));

    SceneDelegate scene(providers);
    QObject::connect(&channel, &InstanceChannel::openRequested, &scene, [&scene](const QString& link) {
        scene.activate();
        scene.openFirstURL({link});
    });
    QObject::connect(&channel, &InstanceChannel::activateRequested, &scene, [&scene] { scene.activate(); });
    scene.connectScene({options.arrangement, options.links});
    return application.exec();
}

} // namespace shelvara
