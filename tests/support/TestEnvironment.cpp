/*
 * Gives tests folders and environment variables of their own, and turns the main thread's event
 * loop until the state they wait for is reached. TestEnvironment sets the shared tempRoot, under
 * which makeTempDir, and through it StandardFolders, creates folders. The waits process events
 * themselves and so belong on the main thread. settle watches the shared thread pool, while
 * waitUntil asks any condition and reports to ShownOnGiveUp when its time runs out.
 */
#include "support/TestEnvironment.h"

#include "platform/dispatch/ThreadPool.h"
#include "support/ShownOnGiveUp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QUuid>
#include <QWidget>
#include <cctype>

namespace testsupport {

namespace {
// Empty while no TestEnvironment lives; makeTempDir then uses the system's temporary folder.
QString tempRoot;
}

TestEnvironment::TestEnvironment() {
    tempRoot = m_dir.path();
    // Programs started later inherit these variables unless they are given an environment of their
    // own.
    qputenv("SHELVARA_GROUP_CONTAINER", (m_dir.path() + QStringLiteral("/group")).toUtf8());
    qputenv("SHELVARA_CONFIG_DIR", (m_dir.path() + QStringLiteral("/config")).toUtf8());
    // What the programs keep in the state folder (their locks, copies of a library they lost) stays the
    // test's own.
    qputenv("XDG_STATE_HOME", (m_dir.path() + QStringLiteral("/state")).toUtf8());
}

TestEnvironment::~TestEnvironment() {
    tempRoot.clear();
}

// Whether the variable was set is kept apart from its value, because qgetenv gives an empty array
// for an unset variable and for an empty one. The destructor needs to tell them apart.
StandardFolders::StandardFolders()
    : m_previousConfigHome(qgetenv("XDG_CONFIG_HOME")),
      m_hadConfigHome(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    const QString root = makeTempDir();
    documents = root + QStringLiteral("/Documents");
    pictures = root + QStringLiteral("/Pictures");
    QDir().mkpath(documents);
    QDir().mkpath(pictures);
    QDir().mkpath(root + QStringLiteral("/config"));
    // QStandardPaths on Linux looks up the documents and pictures folders in this file under
    // XDG_CONFIG_HOME.
    QFile dirs(root + QStringLiteral("/config/user-dirs.dirs"));
    if (dirs.open(QIODevice::WriteOnly))
        dirs.write(QStringLiteral("XDG_DOCUMENTS_DIR=\"%1\"\nXDG_PICTURES_DIR=\"%2\"\n")
                       .arg(documents, pictures)
                       .toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
}

StandardFolders::~StandardFolders() {
    if (m_hadConfigHome)
        qputenv("XDG_CONFIG_HOME", m_previousConfigHome);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString makeTempDir() {
    const QString base = tempRoot.isEmpty() ? QDir::tempPath() : tempRoot;
    const QString path = base + QStringLiteral("/t-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QDir().mkpath(path);
    return path;
}

void drainMainQueue() {
    // Handling an event may post another, hence several rounds. Their number is fixed, so that
    // events which keep posting new ones cannot hold the caller forever.
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

bool settle(std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        drainMainQueue();
        // Each wait gets what is left of the whole timeout: after 300 of 1000 ms, the pool has 700
        // ms to become idle. The rounds therefore do not add up to more than one timeout of
        // waiting for the pool.
        const auto left = timeout - std::chrono::milliseconds(timer.elapsed());
        if (left.count() <= 0 || !platform::ThreadPool::shared().waitUntilIdle(left))
            return false;
        // What ended may have posted to the main queue, and that may start more background work.
        drainMainQueue();
        // A wait of 0 ms just asks whether the pool is idle. If the drained events started new
        // work, the loop goes round again.
        if (platform::ThreadPool::shared().waitUntilIdle(std::chrono::milliseconds(0)))
            return true;
    }
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    // The condition is asked before the time is looked at, so one that already holds succeeds even
    // with a timeout of zero.
    while (!condition()) {
        if (timer.elapsed() > timeout.count()) {
            ShownOnGiveUp::gaveUp(std::chrono::milliseconds(timer.elapsed()));
            return false;
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // A short sleep keeps the loop from taking a whole processor while nothing happens.
        QThread::usleep(200);
    }
    return true;
}

// Adds up the resident memory of the file's mappings: two with "Rss: 120 kB" and "Rss: 8 kB" give
// 128. The result is 0 when the file is not mapped and -1 when the list cannot be opened.
qint64 mappedKiB(const QString& path) {
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray file = path.toUtf8();
    qint64 total = 0;
    // Set by a mapping's first line, it holds for the fields below until the next mapping begins.
    bool ofFile = false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // A mapping starts with its address range (lower-case hex digits) and ends with its path; its fields
        // (Rss: and the others) follow, each named with a capital.
        if (std::isxdigit(static_cast<unsigned char>(line.front())) && !std::isupper(line.front()))
            ofFile = line.endsWith(file);
        else if (ofFile && line.startsWith("Rss:"))
            total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return total;
}

QString outputDir() {
    QString dir = qEnvironmentVariable("SHELVARA_TEST_OUTPUT");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/shelvara-test-output");
    QDir().mkpath(dir);
    return dir;
}

// Null when no chooser shows up within waitUntil's default time. The class is matched by name, so
// subclasses of QFileDialog count too.
QWidget* shownFileChooser() {
    QWidget* found = nullptr;
    waitUntil([&] {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget->inherits("QFileDialog") && widget->isVisible())
                found = widget;
        return found != nullptr;
    });
    return found;
}

bool saveScreenshot(QWidget* widget, const QString& name) {
    // Pending layout and show events are handled first, so that the picture has the widget's
    // current state.
    drainMainQueue();
    const QImage image = widget->grab().toImage();
    return !image.isNull() && image.save(outputDir() + u'/' + name + QStringLiteral(".png"));
}

// Types plain characters and named keys in braces, as in "ab{Return}". It stops with false at an
// unknown name or without a widget to type into; the keys before that have been sent by then.
bool typeKeys(const QString& keys) {
    static const QHash<QString, Qt::Key> named = {{QStringLiteral("Return"), Qt::Key_Return},
                                                  {QStringLiteral("Enter"), Qt::Key_Enter},
                                                  {QStringLiteral("Up"), Qt::Key_Up},
                                                  {QStringLiteral("Down"), Qt::Key_Down},
                                                  {QStringLiteral("PageUp"), Qt::Key_PageUp},
                                                  {QStringLiteral("PageDown"), Qt::Key_PageDown},
                                                  {QStringLiteral("Tab"), Qt::Key_Tab},
                                                  {QStringLiteral("Esc"), Qt::Key_Escape},
                                                  {QStringLiteral("Backspace"), Qt::Key_Backspace}};
    // The control characters that these keys carry as text. Keys not listed, such as Up, are sent
    // with an empty text.
    static const QHash<Qt::Key, QString> texts = {{Qt::Key_Return, QStringLiteral("\r")},
                                                  {Qt::Key_Enter, QStringLiteral("\r")},
                                                  {Qt::Key_Tab, QStringLiteral("\t")},
                                                  {Qt::Key_Escape, QString(QChar(27))},
                                                  {Qt::Key_Backspace, QString(QChar(8))}};
    for (qsizetype at = 0; at < keys.size(); ++at) {
        int key = 0;
        QString text;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        if (keys[at] == u'{') {
            // Without a closing brace the name stays empty, which is not in the table, so the call
            // fails below.
            const qsizetype end = keys.indexOf(u'}', at);
            const QString name = end < 0 ? QString() : keys.mid(at + 1, end - at - 1);
            if (!named.contains(name))
                return false;
            key = named.value(name);
            text = texts.value(named.value(name));
            at = end;
        } else {
            const QChar character = keys[at];
            // For "a" the key is 65 (Qt::Key_A) and the text "a"; "A" has the same key, with
            // Shift.
            key = character.toUpper().unicode(); // Qt's key codes are the upper-case characters
            text = character;
            if (character.isUpper())
                modifiers = Qt::ShiftModifier;
        }
        // Chosen anew for each key, since the one before may have moved the focus. The QPointer
        // turns null if the press deletes the widget.
        QPointer<QWidget> target =
            QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (!target)
            return false;
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &press);
        // The key is released where the focus went (the press may have moved it, or closed its window).
        if (QWidget* releasing = QApplication::focusWidget() ? QApplication::focusWidget() : target.data()) {
            QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
            QApplication::sendEvent(releasing, &release);
        }
        // What the key set off, such as a new window or a moved focus, has to happen before the
        // next key is sent.
        drainMainQueue();
    }
    return true;
}

} // namespace testsupport
