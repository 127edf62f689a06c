// Starts shelvara-intents: one JSON request in, one JSON answer out (see --help).

#include "intents/IntentProgram.h"
#include "kit/persistence/ProcessKind.h"
#include "platform/core/UserDefaults.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    shelvara::setIsAppExtension(true);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("shelvara-intents"));
    platform::UserDefaults::setStandardName(QStringLiteral("shelvara-intents"));
    return shelvara::IntentProgram::run(application);
}
