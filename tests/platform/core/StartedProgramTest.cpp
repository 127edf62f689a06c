// The test support's check of a started program (tests/support/StartedProgram): a sanitizer's report that a
// program printed, or the sanitizers' status it ended with, fails the test case and is shown there, however
// the test read the program's output and even when it expected the program to fail.

#include "support/StartedProgram.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::StartedProgram;

// The failures that the statement recorded, taken away from this test's own result.
std::vector<std::string> failuresOf(const std::function<void()>& statement) {
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        statement();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i)
        messages.emplace_back(results.GetTestPartResult(i).message());
    return messages;
}

void startScript(StartedProgram& program, const char* script) {
    program.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(script)});
}

enum class Reading {
    // The test waits for the end and reads nothing.
    nothing,
    // The test takes each channel's output as it comes, as the program tests do.
    asItComes,
    // The test reads standard error line by line as it comes, as the helper tests do.
    lines,
    // The test is over while the program still runs, its report printed but unread.
    notWaitedFor,
};

} // namespace

TEST(StartedProgram, AReportOrTheSanitizersStatusFailsTheCaseAndIsShown) {
    struct Case {
        const char* label;
        const char* script;
        Reading reading;
        // What the one failure shows; null for none.
        const char* shown;
    };
    const Case cases[] = {
        {"an address report on standard error, left unread, status 1",
         "echo before >&2; echo '==7==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020' >&2; "
         "exit 1",
         Reading::nothing, "before\n==7==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020"},
        {"an undefined-behaviour report the test read as it came, status 0",
         "echo answer; echo 'Book.cpp:3:5: runtime error: signed integer overflow' >&2", Reading::asItComes,
         "signed integer overflow"},
        {"a leak report read line by line, status 1",
         "printf 'one\\n==9==ERROR: LeakSanitizer: detected memory leaks\\n' >&2; exit 1", Reading::lines,
         "one\n==9==ERROR: LeakSanitizer: detected memory leaks"},
        {"a report and the sanitizers' status",
         "echo '==7==ERROR: AddressSanitizer: stack-buffer-overflow' >&2; exit 86", Reading::nothing,
         "printed a sanitizer's report and ended with status 86"},
        {"a report's summary on standard output",
         "echo 'SUMMARY: UndefinedBehaviorSanitizer: undefined-behavior Book.cpp:3:5'", Reading::asItComes,
         "undefined-behavior Book.cpp:3:5"},
        {"the sanitizers' status alone", "echo quiet >&2; exit 86", Reading::nothing,
         "ended with status 86, the sanitizers' status"},
        // As the address sanitizer's runtime prints it when a check of its own fails, with its default
        // status.
        {"a sanitizer runtime's failed check, status 1",
         "echo 'AddressSanitizer: CHECK failed: asan_poisoning.cpp:361 \"((end - beg)) <= (((1ULL << 40)))\" "
         "(0x20000000000, 0x10000000000) (tid=26094)' >&2; exit 1",
         Reading::nothing, "AddressSanitizer: CHECK failed: asan_poisoning.cpp:361"},
        {"a report of a program that still runs when the test is over",
         "echo '==7==ERROR: AddressSanitizer: SEGV on unknown address' >&2; exec sleep 600",
         Reading::notWaitedFor, "SEGV on unknown address"},
        {"a failure of the program's own", "echo 'error: no such book' >&2; exit 1", Reading::nothing,
         nullptr},
        {"a program that says nothing of a sanitizer", "echo 'runtime errors: none'; exit 2",
         Reading::asItComes, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QByteArray read;
        const std::vector<std::string> failures = failuresOf([&] {
            StartedProgram program;
            if (c.reading == Reading::asItComes) {
                QObject::connect(&program, &QProcess::readyReadStandardOutput,
                                 [&] { read += program.readAllStandardOutput(); });
                QObject::connect(&program, &QProcess::readyReadStandardError,
                                 [&] { read += program.readAllStandardError(); });
            } else if (c.reading == Reading::lines) {
                program.setReadChannel(QProcess::StandardError);
                QObject::connect(&program, &QProcess::readyReadStandardError, [&] {
                    while (program.canReadLine())
                        read += program.readLine();
                });
            }
            startScript(program, c.script);
            if (c.reading == Reading::notWaitedFor) {
                program.setReadChannel(QProcess::StandardError);
                EXPECT_TRUE(program.waitForReadyRead(int(testsupport::patience.count())));
                return;
            }
            EXPECT_TRUE(program.waitForFinished());
        });
        if (!c.shown) {
            EXPECT_TRUE(failures.empty()) << failures.front();
            continue;
        }
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find(c.shown), std::string::npos) << failures[0];
        EXPECT_NE(failures[0].find("/bin/sh -c"), std::string::npos) << failures[0];
        // Where the test read the report itself, only the copy kept it.
        if (c.reading == Reading::asItComes || c.reading == Reading::lines) {
            EXPECT_FALSE(read.isEmpty());
        }
    }
}

// A program started again is checked again, on what that run printed alone, and a run is told once: not
// again when the program goes.
TEST(StartedProgram, EachRunIsCheckedOnceOnWhatItPrinted) {
    auto program = std::make_unique<StartedProgram>();
    const auto run = [&](const char* script) {
        return failuresOf([&] {
            startScript(*program, script);
            EXPECT_TRUE(program->waitForFinished());
            program->readAllStandardError();
        });
    };
    const auto first = run("echo 'Book.cpp:3:5: runtime error: load of misaligned address' >&2; exit 1");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0].find("misaligned address"), std::string::npos) << first[0];
    EXPECT_TRUE(run("echo fine >&2; exit 1").empty());
    const auto third = run("exit 86");
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(third[0].find("misaligned"), std::string::npos) << third[0];
    EXPECT_TRUE(failuresOf([&] { program.reset(); }).empty());
}
