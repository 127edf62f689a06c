#include "ProgramDriverPlugin.h"

#include "ProgramDriver.h"

#include <QFileInfo>
#include <QString>

#include <chrono>
#include <cstdio>
#include <thread>

QObject* ProgramDriverPlugin::create(const QString&, const QString&) {
    QStringList steps =
        qEnvironmentVariable("SHELVARA_TEST_STEPS").split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // "hold:PATH" first: the start stops here, inside the making of the application object (which loads
    // this plugin), until the test makes PATH.
    if (!steps.isEmpty() && steps.first().startsWith(QLatin1String("hold:"))) {
        const QString released = steps.takeFirst().mid(5);
        std::fputs("holding\n", stdout);
        std::fflush(stdout);
        for (int waited = 0; !QFileInfo::exists(released) && waited < 60000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The application object deletes what its plugins make.
    return new ProgramDriver(steps);
}
