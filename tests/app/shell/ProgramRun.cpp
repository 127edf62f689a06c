/*
 * Starts a program and collects its two output streams in buffers as the process signals them,
 * while the waits poll a condition until it holds, the program ends or the time bound passes.
 */
#include "ProgramRun.h"

#include "ShellTestSupport.h"
#include "support/TestEnvironment.h"

#include <csignal>
#include <sys/types.h>

namespace shelltest {

ProgramRun::ProgramRun(const QString& program, const QStringList& arguments,
                       const QProcessEnvironment& environment) {
    m_process.setProcessEnvironment(environment);
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                     [this] { m_out.append(m_process.readAllStandardOutput()); });
    QObject::connect(&m_process, &QProcess::readyReadStandardError,
                     [this] { m_err.append(m_process.readAllStandardError()); });
    m_process.start(program, arguments);
}

// Also true of a program that failed to start.
bool ProgramRun::ended() const {
    return m_process.state() == QProcess::NotRunning;
}

// A program killed by a signal counts as a crash exit, so it matches no status.
bool ProgramRun::endedWith(int status) const {
    return ended() && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == status;
}

void ProgramRun::signal(int number) {
    // Once ended, the process id is 0, and kill on 0 would signal the test's own process group.
    if (!ended())
        ::kill(pid_t(m_process.processId()), number);
}

bool ProgramRun::waitFor(const std::function<bool()>& condition) {
    // Asked once more after the wait, since the program's end or the bound may have stopped it.
    return testsupport::waitUntil([&] { return condition() || ended(); }, programBound) && condition();
}

bool ProgramRun::waitForEnd() {
    return waitFor([this] { return ended(); });
}

std::string ProgramRun::describe() const {
    // A status of -1 means still running.
    return QStringLiteral("status: %1 %2\nout: %3\nerr: %4")
        .arg(ended() ? m_process.exitStatus() : -1)
        .arg(ended() ? m_process.exitCode() : -1)
        .arg(QString::fromUtf8(m_out), QString::fromUtf8(m_err).right(3000))
        .toStdString();
}

} // namespace shelltest
