// How a test program ends for its ctest entry, told by this very program run again with the arguments of an
// entry: a run that ran no case is never a pass. One that selected no test fails, saying so (a filter that
// names no test); one whose every selected test was skipped ends with the status ctest reports as skipped; a
// listing or the help is no run and ends as GoogleTest ends it.

#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// The cases that the runs below select: one that passes and one that is always skipped.
TEST(Selectable, Passes) {
    SUCCEED();
}

TEST(Selectable, IsSkipped) {
    GTEST_SKIP() << "skipped to show how a run of skipped tests ends";
}

TEST(TestProgramEnd, ARunThatRanNoCaseIsNoPass) {
    constexpr int failed = 1;
    constexpr int skipped = SHELVARA_TEST_SKIPPED_STATUS;
    struct Case {
        const char* label;
        QStringList arguments;
        int status;
        const char* said; // on the error channel, when not null
    };
    const Case cases[] = {
        {"a filter that names no suite",
         {QStringLiteral("--gtest_filter=NoSuchSuite.*")},
         failed,
         "no test matches the filter NoSuchSuite.*"},
        {"a filter that names no test of a suite",
         {QStringLiteral("--gtest_filter=Selectable.NoSuchTest")},
         failed,
         "no test matches the filter Selectable.NoSuchTest"},
        {"a filter that leaves out every test it names",
         {QStringLiteral("--gtest_filter=Selectable.Passes:-Selectable.*")},
         failed,
         "no test matches"},
        {"only a skipped test",
         {QStringLiteral("--gtest_filter=Selectable.IsSkipped")},
         skipped,
         "every test it selected was skipped"},
        {"a skipped test beside one that passes",
         {QStringLiteral("--gtest_filter=Selectable.*")},
         0,
         nullptr},
        {"a listing that shows no test",
         {QStringLiteral("--gtest_list_tests"), QStringLiteral("--gtest_filter=NoSuchSuite.*")},
         0,
         nullptr},
        {"the help", {QStringLiteral("--help")}, 0, nullptr},
        {"a flag of GoogleTest's that it does not know",
         {QStringLiteral("--gtest_no_such_flag")},
         0,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::StartedProgram run;
        run.start(QCoreApplication::applicationFilePath(), c.arguments);
        ASSERT_TRUE(run.waitForFinished());
        const QByteArray out = run.readAllStandardOutput();
        const QByteArray err = run.readAllStandardError();
        ASSERT_EQ(run.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(run.exitCode(), c.status) << out.toStdString() << err.toStdString();
        if (c.said)
            EXPECT_TRUE(err.contains(c.said)) << err.toStdString();
        else
            EXPECT_FALSE(err.contains("no test matches") || err.contains("was skipped")) << err.toStdString();
    }
}
