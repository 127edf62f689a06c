// The main of every test program: an application object (so the main queue and widgets work) and a
// private group container and config folder, so no test touches the user's files.

#include "support/TestEnvironment.h"

#include <QApplication>
#include <gmock/gmock.h>

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    testsupport::TestEnvironment environment;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("shelvara-tests"));
    const int result = RUN_ALL_TESTS();
    // What the last test left on the main queue (a closing sheet still holding its screens) runs while the
    // application exists: left to the application's own clean-up, tearing those widgets down would wait on
    // the very lock that clean-up holds, and the program would never end.
    testsupport::drainMainQueue();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
