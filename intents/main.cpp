// Starts shelvara-intents: one JSON request in, one JSON answer out (see --help).

#include "intents/IntentProgram.h"
#include "kit/persistence/ProcessKind.h"
#include "platform/core/UserDefaults.h"
#include "platform/dispatch/BackgroundThreads.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    shelvara::setIsAppExtension(true);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("shelvara-intents"));
    platform::UserDefaults::setStandardName(QStringLiteral("shelvara-intents"));
    const int status = shelvara::IntentProgram::run(application);
    // No thread of the queues runs once main() has returned (one that ended while the statics went crashed
    // the process); work that did not end in time ends the process at once, without the destructors of
    // statics that it may use.
    if (!platform::BackgroundThreads::end(std::chrono::steady_clock::now() + std::chrono::seconds(5))) {
        std::fputs("shelvara-intents: work did not stop in time as the program ended\n", stderr);
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
