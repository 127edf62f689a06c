// Starts the Shelvara application.

#include "app/lists/ListScreenProviders.h"
#include "app/quotes/QuoteScreenProviders.h"
#include "app/settings/SettingsScreenProviders.h"
#include "app/settings/WindowIconHost.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/startup/AppLauncher.h"
#include "app/statistics/StatisticsScreenProviders.h"
#include "kit/persistence/ProcessKind.h"
#include "platform/core/UserDefaults.h"

#include <QApplication>

int main(int argc, char** argv) {
    shelvara::setIsAppExtension(false);
    // Help, the version and argument errors are answered before a display is opened.
    const QStringList arguments = shelvara::AppLauncher::arguments(argc, argv);
    if (auto exitCode =
            shelvara::AppLauncher::answerWithoutWindow(arguments, QStringLiteral(SHELVARA_VERSION)))
        return *exitCode;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Shelvara"));
    QApplication::setApplicationVersion(QStringLiteral(SHELVARA_VERSION));
    app.setProperty("buildVersion", QStringLiteral(SHELVARA_BUILD));
    QApplication::setDesktopFileName(QStringLiteral("shelvara"));
    platform::UserDefaults::setStandardName(QStringLiteral("shelvara"));
    shelvara::WindowIconHost::shared()->applyStoredIcon();

    // The flows of each screen area. An area not installed here shows an empty placeholder screen.
    shelvara::ScreenProviders providers;
    shelvara::installListProviders(providers);
    shelvara::installQuoteProviders(providers);
    shelvara::installSettingsProviders(providers);
    shelvara::installStatisticsProviders(providers);

    return shelvara::AppLauncher::run(app, providers);
}
