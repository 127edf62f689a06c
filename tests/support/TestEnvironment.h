#pragma once
// Test helpers: a private temporary home for the store and preferences, main-queue draining and waiting.

#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

class QWidget;

namespace testsupport {

// Points SHELVARA_GROUP_CONTAINER, SHELVARA_CONFIG_DIR and XDG_STATE_HOME at fresh temporary folders while it
// lives.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    QString root() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// Points the user's Documents and Pictures folders at fresh folders while it lives (through the user-dirs
// file of a configuration home of its own), for what starts in them.
class StandardFolders {
public:
    StandardFolders();
    ~StandardFolders();
    QString documents;
    QString pictures;

private:
    QByteArray m_previousConfigHome;
    bool m_hadConfigHome = false;
};

// The longest a test waits for something it needs (a completion, a condition, a process). It only bounds a
// fault: a wait ends as soon as what it waits for is there, so the bound is far beyond what a sanitized
// build on a machine busy with other builds takes, and a test never fails because the machine was slow.
inline constexpr std::chrono::milliseconds patience = std::chrono::minutes(2);

// A fresh empty folder below the test run's temporary root.
QString makeTempDir();
// Runs the Qt event loop (and so the main queue) until nothing more is pending.
void drainMainQueue();
// Waits until the background queues and the main queue have nothing left to run, so that a test can
// check that nothing more happens without sleeping; false when the timeout passed first.
bool settle(std::chrono::milliseconds timeout = patience);
// Runs the event loop until the condition holds; false when the timeout passed first, and then the failure
// that follows says what was shown (ShownOnGiveUp).
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = patience);
// The resident part, in KiB, of this process's mappings of the file (an absolute path without links);
// -1 when the process's mappings cannot be read.
qint64 mappedKiB(const QString& path);
// Folder for files a person may want to look at after the run (screenshots, exported PDFs).
QString outputDir();
// The file chooser on screen now, once there is one (null when none came before the timeout).
QWidget* shownFileChooser();
// Drains the main queue, then saves a picture of the widget as <outputDir>/<name>.png; false on failure.
bool saveScreenshot(QWidget* widget, const QString& name);
// Types as the keyboard does: each key is pressed and released on the widget that has the keyboard focus
// at that moment (the active window when none has), and the main queue drained after it. The keys are the
// characters of the text and the keys named in braces: {Return}, {Enter}, {Up}, {Down}, {PageUp},
// {PageDown}, {Tab}, {Esc}, {Backspace}. False when a key had no widget to go to or a name is unknown.
bool typeKeys(const QString& keys);

} // namespace testsupport
