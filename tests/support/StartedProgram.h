#pragma once
// A program that a test starts (ours, or a tool such as pdftotext): a QProcess that keeps a copy of what the
// program printed and fails the test case when the program printed a sanitizer's report or ended with the
// status the sanitizers end a program with, showing that output. Tests start programs only through it.

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QProcess>
#include <array>
#include <chrono>
#include <memory>

namespace testsupport {

class ShownOnGiveUp;

// The status with which the address, leak and undefined-behaviour sanitizers end a program in a sanitized
// run (scripts/sanitize.sh sets their exitcode to it). None of our programs ends with it of its own accord,
// so a test that expects a program's failure (status 1) cannot take a sanitizer's end for it.
inline constexpr int sanitizerStatus = 86;

// Where the output holds the first line of a sanitizer's report; -1 when it holds none.
qsizetype sanitizerReportAt(const QByteArray& output);

class StartedProgram : public QProcess {
public:
    explicit StartedProgram(QObject* parent = nullptr);
    // Kills the program if it still runs, waits for its end and checks this run if that was not done yet
    // (telling nothing that the test connected).
    ~StartedProgram() override;

    // The reads of QProcess (which hand over and forget what they read), each keeping a copy of what it
    // took for the check. QProcess's reads are not virtual: a StartedProgram is read as one.
    QByteArray readAllStandardOutput();
    QByteArray readAllStandardError();
    QByteArray readAll();
    QByteArray read(qint64 maxSize);
    QByteArray readLine(qint64 maxSize = 0);

    // QProcess's waits, bounded by `patience` unless told otherwise: a wait ends as soon as the program
    // started or ended, and only a fault meets the bound. Another bound is a multiple of it (for a program
    // that a sanitized build makes slower), or what the test measures.
    bool waitForStarted(std::chrono::milliseconds bound = patience);
    bool waitForFinished(std::chrono::milliseconds bound = patience);

private:
    // Everything this run printed on the channel so far: what the test read and what is still unread.
    QByteArray printed(ProcessChannel channel);
    QByteArray kept(ProcessChannel channel, QByteArray data);
    // Fails the test case when this run printed a report or ended with the sanitizers' status; once a run.
    void check();
    // What the driver in the running program says it shows, once asked through its file.
    QStringList askWhatIsShown(const QString& file);

    std::array<QByteArray, 2> m_kept;
    bool m_checked = false;
    std::unique_ptr<ShownOnGiveUp> m_shown;
};

} // namespace testsupport
