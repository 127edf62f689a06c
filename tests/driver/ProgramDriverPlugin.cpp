#include "ProgramDriverPlugin.h"

#include "ProgramDriver.h"

#include <QString>

QObject* ProgramDriverPlugin::create(const QString&, const QString&) {
    const QStringList steps =
        qEnvironmentVariable("SHELVARA_TEST_STEPS").split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The application object deletes what its plugins make.
    return new ProgramDriver(steps);
}
