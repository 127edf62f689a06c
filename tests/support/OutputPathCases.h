#pragma once
// The places a named output file may lead to, made in a fresh folder of the test's own: what may be
// written (nothing there yet, an existing PNG) and what must be left alone (symbolic links, a FIFO, a
// socket, a folder, a device node when the tests run as root, a file in a folder nobody may write to:
// read-only, or immutable for the superuser).
// A snapshot of the folder and of the links' target shows that a refused write changed nothing.

#include <QString>
#include <QStringList>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct OutputPathCase {
    enum class Outcome {
        written, // a PNG replaces what was there (nothing, or a regular file with its mode kept)
        refused, // the message names the path and says what is there; nothing changes
        failed,  // the write fails (the message names the path); nothing changes
    };
    QString name;
    QString path;
    Outcome outcome = Outcome::written;
    // For a refusal: the words of the message that say what is at the path.
    QString kind;
};

class OutputPathCases {
public:
    // Makes every case that can be made here; the others are listed as skipped, and printed.
    OutputPathCases();
    ~OutputPathCases();
    OutputPathCases(const OutputPathCases&) = delete;
    OutputPathCases& operator=(const OutputPathCases&) = delete;

    const std::vector<OutputPathCase>& cases() const { return m_cases; }
    const QStringList& skipped() const { return m_skipped; }
    // Everything in the folder (kind, mode, inode, size, time, content) and the links' target, by path
    // (standard strings, which a failed comparison prints readably).
    using Snapshot = std::map<std::string, std::string>;
    Snapshot snapshot() const;
    // The snapshot less the entry of one case's path.
    Snapshot snapshotWithout(const OutputPathCase& entry) const;
    // The mode of the existing PNG the "existing PNG" case replaces (its mode must carry over).
    static constexpr unsigned existingMode = 0640;

private:
    QString m_folder;
    QString m_outside;
    std::vector<OutputPathCase> m_cases;
    QStringList m_skipped;
};

} // namespace testsupport
