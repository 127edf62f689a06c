// The main of every test program: an application object (so the main queue and widgets work) and a
// private group container and config folder, so no test touches the user's files. A run that ran no test
// never ends as a pass: one that selected none fails, saying so (a filter that names no test), and one whose
// every test was skipped ends with the status that ctest reports as skipped.

#include "support/ShownOnGiveUp.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <cstdio>
#include <cstring>
#include <gmock/gmock.h>
#include <string>

namespace {

// Whether GoogleTest only showed its help: it does for these arguments, and for a flag of its own that it
// does not know (both left among the arguments it did not take).
bool onlyHelped(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        for (const char* help : {"--help", "-h", "-?", "/?"})
            if (std::strcmp(argument, help) == 0)
                return true;
        const char* flag = argument + std::strspn(argument, "-/");
        if (flag != argument &&
            (std::strncmp(flag, "gtest_", 6) == 0 || std::strncmp(flag, "gtest-", 6) == 0))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    // A failure that follows a wait that gave up says what was shown then.
    testsupport::ShownOnGiveUp::listen();
    const bool notARun = GTEST_FLAG_GET(list_tests) || onlyHelped(argc, argv);
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    testsupport::TestEnvironment environment;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("shelvara-tests"));
    const int result = RUN_ALL_TESTS();
    // What the last test left on the main queue (a closing sheet still holding its screens) runs while the
    // application exists: left to the application's own clean-up, tearing those widgets down would wait on
    // the very lock that clean-up holds, and the program would never end.
    testsupport::drainMainQueue();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (result != 0 || notARun)
        return result;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    if (unit.test_to_run_count() == 0) {
        std::fprintf(stderr, "%s: no test matches the filter %s\n", argv[0],
                     std::string(GTEST_FLAG_GET(filter)).c_str());
        return 1;
    }
    if (unit.successful_test_count() == 0) {
        std::fprintf(stderr, "%s: every test it selected was skipped\n", argv[0]);
        return SHELVARA_TEST_SKIPPED_STATUS;
    }
    return result;
}
