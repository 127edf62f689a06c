// Starts the Shelvara application.

#include "app/details/DetailsScreenProviders.h"
#include "app/insert/InsertScreenProviders.h"
#include "app/insert/capture/CaptureScreenProviders.h"
#include "app/lending/LendingScreenProviders.h"
#include "app/lists/ListScreenProviders.h"
#include "app/quotes/QuoteScreenProviders.h"
#include "app/search/SearchScreenProviders.h"
#include "app/settings/SettingsScreenProviders.h"
#include "app/settings/WindowIconHost.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/startup/AppLauncher.h"
#include "app/shell/startup/ProgramEnd.h"
#include "app/shell/startup/ProgramTeardown.h"
#include "app/statistics/StatisticsScreenProviders.h"
#include "app/taxonomy/TaxonomyScreenProviders.h"
#include "kit/persistence/ProcessKind.h"
#include "platform/core/TerminationSignals.h"
#include "platform/core/UserDefaults.h"
#include "platform/dispatch/BackgroundThreads.h"
#include "platform/ui/ScrollBarStyle.h"

#include <QApplication>
#include <cstdio>

namespace {

// A request to end (a session that logs out) is heard from the first moment the program runs: before the
// libraries it loaded are initialised and long before the application object is made (together a good part
// of a second on a busy machine). The start then ends with status 0, leaving nothing behind. The system runs
// this before any initialiser, as the program's first code; what it uses needs none. A request that came
// while the system loaded the program was held back by its launcher (launch.cpp) and is heard here.
void hearFromTheFirstMoment(int, char**, char**) {
    platform::TerminationSignals::hear();
}
using Initialiser = void (*)(int, char**, char**);
__attribute__((section(".preinit_array"), used)) const Initialiser hearing = &hearFromTheFirstMoment;

} // namespace

int main(int argc, char** argv) {
    shelvara::setIsAppExtension(false);
    // Help, the version and argument errors are answered before a display is opened.
    const QStringList arguments = shelvara::AppLauncher::arguments(argc, argv);
    if (auto exitCode =
            shelvara::AppLauncher::answerWithoutWindow(arguments, QStringLiteral(SHELVARA_VERSION)))
        return *exitCode;
    QApplication app(argc, argv);
    // Scroll bars whose handle is the part that stands out, whatever the desktop's style.
    QApplication::setStyle(new platform::ScrollBarStyle);
    QApplication::setApplicationName(QStringLiteral("Shelvara"));
    QApplication::setApplicationVersion(QStringLiteral(SHELVARA_VERSION));
    app.setProperty("buildVersion", QStringLiteral(SHELVARA_BUILD));
    QApplication::setDesktopFileName(QStringLiteral("shelvara"));
    platform::UserDefaults::setStandardName(QStringLiteral("shelvara"));
    shelvara::WindowIconHost::shared()->applyStoredIcon();

    // The flows of each screen area; the areas reach each other's flows only through these. An area not
    // installed here shows an empty placeholder screen, or opens nothing where another area would open it.
    shelvara::ScreenProviders providers;
    shelvara::installDetailsProviders(providers);
    shelvara::installInsertProviders(providers);
    shelvara::installCaptureProviders(providers);
    shelvara::installLendingProviders(providers);
    shelvara::installListProviders(providers);
    shelvara::installQuoteProviders(providers);
    shelvara::installSearchProviders(providers);
    shelvara::installSettingsProviders(providers);
    shelvara::installStatisticsProviders(providers);
    shelvara::installTaxonomyProviders(providers);

    const int status = shelvara::AppLauncher::run(app, providers);
    // No thread of the program's queues outlives main(): one that ended while the statics went (a worker
    // whose idle time ran out) crashed the process. They are idle by now (the end waited for its work),
    // unless the start ended early, beside work that had begun.
    if (!platform::BackgroundThreads::end(std::chrono::steady_clock::now() +
                                          shelvara::ProgramTeardown::workPatience)) {
        std::fflush(nullptr);
        shelvara::ProgramEnd::cutShort("work did not stop in time as the program ended", status);
    }
    return status;
}
