#include "support/StartedProgram.h"

#include "support/ShownOnGiveUp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace testsupport {

namespace {

// What a failure shows of a channel: from a little before the report on (a report ends the program, so it is
// last), or the end of what the program printed when it only ended with the sanitizers' status.
constexpr qsizetype shownBeforeTheReport = 4000;
constexpr qsizetype shownAtMost = 200000;

std::string shown(const QByteArray& output) {
    if (output.isEmpty())
        return "(nothing)\n";
    const qsizetype report = sanitizerReportAt(output);
    qsizetype from = 0;
    if (report >= 0)
        from = std::max<qsizetype>(0, output.lastIndexOf('\n', report) + 1 - shownBeforeTheReport);
    else
        from = std::max<qsizetype>(0, output.size() - shownBeforeTheReport);
    std::string text;
    if (from > 0)
        text = "[" + std::to_string(from) + " bytes before]\n";
    text += output.mid(from, shownAtMost).toStdString();
    if (output.size() - from > shownAtMost)
        text += "\n[" + std::to_string(output.size() - from - shownAtMost) + " bytes more]";
    if (!text.ends_with('\n'))
        text += '\n';
    return text;
}

} // namespace

qsizetype sanitizerReportAt(const QByteArray& output) {
    // The lines that open a report of the address, leak and undefined-behaviour sanitizers: "==12==ERROR:
    // AddressSanitizer: heap-use-after-free", "file.cpp:3:5: runtime error: signed integer overflow",
    // "UndefinedBehaviorSanitizer:DEADLYSIGNAL", the "SUMMARY: LeakSanitizer: ..." that closes one, and a
    // runtime's own check that failed, "AddressSanitizer: CHECK failed: asan_poisoning.cpp:361 ..." (older
    // runtimes print it without the colon after the sanitizer's name).
    static const QRegularExpression report(
        QStringLiteral("(ERROR|SUMMARY): [A-Za-z]*Sanitizer|[A-Za-z]*Sanitizer:DEADLYSIGNAL|"
                       "[A-Za-z]*Sanitizer:? CHECK failed: |: runtime error: "));
    // Latin-1 keeps every byte at its place.
    const QRegularExpressionMatch match = report.match(QString::fromLatin1(output));
    return match.hasMatch() ? match.capturedStart() : -1;
}

StartedProgram::StartedProgram(QObject* parent) : QProcess(parent) {
    // Connected before anything the test connects, so that each run is checked before the test hears of its
    // end.
    connect(this, &QProcess::stateChanged, this, [this](ProcessState state) {
        if (state == Starting) {
            m_kept = {};
            m_checked = false;
            m_shown.reset();
            const QString file = processEnvironment().value(QStringLiteral("SHELVARA_TEST_SHOW"));
            if (!file.isEmpty())
                m_shown =
                    std::make_unique<ShownOnGiveUp>(QStringLiteral("what %1 showed, as its driver read it")
                                                        .arg(QFileInfo(program()).fileName()),
                                                    [this, file] { return askWhatIsShown(file); });
        }
    });
    connect(this, &QProcess::finished, this, [this] { check(); });
}

StartedProgram::~StartedProgram() {
    m_shown.reset();
    // What the test connected may be gone by now (members of its own declared after this one): the end of a
    // program killed here, and what it printed last, are heard of by the check alone.
    blockSignals(true);
    if (state() != NotRunning) {
        kill();
        QProcess::waitForFinished(int(patience.count()));
    }
    check();
    blockSignals(false);
}

QByteArray StartedProgram::readAllStandardOutput() {
    return kept(StandardOutput, QProcess::readAllStandardOutput());
}

QByteArray StartedProgram::readAllStandardError() {
    return kept(StandardError, QProcess::readAllStandardError());
}

QByteArray StartedProgram::readAll() {
    const ProcessChannel channel = readChannel();
    return kept(channel, QProcess::readAll());
}

QByteArray StartedProgram::read(qint64 maxSize) {
    const ProcessChannel channel = readChannel();
    return kept(channel, QProcess::read(maxSize));
}

QByteArray StartedProgram::readLine(qint64 maxSize) {
    const ProcessChannel channel = readChannel();
    return kept(channel, QProcess::readLine(maxSize));
}

bool StartedProgram::waitForStarted(std::chrono::milliseconds bound) {
    return QProcess::waitForStarted(int(bound.count()));
}

bool StartedProgram::waitForFinished(std::chrono::milliseconds bound) {
    return QProcess::waitForFinished(int(bound.count()));
}

QByteArray StartedProgram::kept(ProcessChannel channel, QByteArray data) {
    m_kept[size_t(channel)].append(data);
    return data;
}

QByteArray StartedProgram::printed(ProcessChannel channel) {
    QByteArray all = m_kept[size_t(channel)];
    if (isOpen()) {
        const ProcessChannel current = readChannel();
        setReadChannel(channel);
        all += peek(bytesAvailable());
        setReadChannel(current);
    }
    return all;
}

QStringList StartedProgram::askWhatIsShown(const QString& file) {
    if (state() != Running)
        return {QStringLiteral("(it had ended)")};
    static const QByteArray begins = "what the driver sees:\n";
    static const QByteArray ends = "\nseen.\n";
    const qsizetype from = printed(StandardOutput).size();
    QFile(file).open(QIODevice::WriteOnly);
    // The driver looks for the file five times a second; a sanitized program on a busy machine is slower.
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(patience) / 8;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < bound.count() && state() == Running) {
        const QByteArray out = printed(StandardOutput).mid(from);
        const qsizetype begin = out.indexOf(begins);
        const qsizetype end = begin < 0 ? -1 : out.indexOf(ends, begin);
        if (end >= 0) {
            QStringList lines;
            for (const QByteArray& line :
                 out.mid(begin + begins.size(), end - begin - begins.size()).split('\n'))
                lines << QString::fromUtf8(line.startsWith("  ") ? line.mid(2) : line);
            return lines;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    QFile::remove(file);
    return {QStringLiteral("(its driver did not say within %1 ms)").arg(waited.elapsed())};
}

void StartedProgram::check() {
    if (m_checked)
        return;
    m_checked = true;
    const bool sanitizersStatus = exitStatus() == NormalExit && exitCode() == sanitizerStatus;
    const QByteArray output = printed(StandardOutput);
    const QByteArray error = printed(StandardError);
    const bool report = sanitizerReportAt(output) >= 0 || sanitizerReportAt(error) >= 0;
    if (!sanitizersStatus && !report)
        return;
    std::string what;
    if (report)
        what = "printed a sanitizer's report";
    if (sanitizersStatus)
        what += std::string(report ? " and " : "") + "ended with status " + std::to_string(sanitizerStatus) +
                ", the sanitizers' status";
    ADD_FAILURE() << "The program started as\n  "
                  << (QStringList{program()} + arguments()).join(u' ').toStdString() << "\n"
                  << what << ".\nIts standard output:\n"
                  << shown(output) << "Its standard error:\n"
                  << shown(error);
}

} // namespace testsupport
