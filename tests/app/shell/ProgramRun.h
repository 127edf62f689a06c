#pragma once
// One run of a program the shell tests start as a user or another program would (the app, shelvara-intents,
// shelvara-widgets), with what it printed so far, and waits on it bounded by the tests' patience for a
// program.

#include "support/StartedProgram.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace shelltest {

class ProgramRun {
public:
    ProgramRun(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment);

    testsupport::StartedProgram& process() { return m_process; }
    const QByteArray& out() const { return m_out; }
    const QByteArray& err() const { return m_err; }
    bool ended() const;
    bool endedWith(int status) const;
    // Sends the signal while the program runs.
    void signal(int number);
    // Waits until the condition holds or the program ended; whether the condition holds.
    bool waitFor(const std::function<bool()>& condition);
    bool waitForEnd();
    // How it ended and what it printed (the end of its standard error).
    std::string describe() const;

private:
    testsupport::StartedProgram m_process;
    QByteArray m_out;
    QByteArray m_err;
};

} // namespace shelltest
