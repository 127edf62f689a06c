// The real program's start, as a user's would be: a request to end is heard while the start waits on another
// program (its write lock, or a running program that does not take the link), an export is left by no end,
// however cut short, two starts racing on a loaded machine make one program, which gets the link, every way
// to a library (a link, a bind mount, another session, whatever became of the instance's folders) finds its
// one program, and a copy of a library opens in a program of its own. The program is driven from inside by
// the test plugin (tests/driver).

#include "app/shell/HeldWriteLock.h"
#include "app/shell/ShellTestSupport.h"
#include "app/shell/startup/InstanceChannel.h"
#include "app/shell/startup/ProgramEnd.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/PersistenceTestSupport.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/SqliteConnection.h"
#include "support/HeldFolderLock.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace shelvara;
using shelltest::drivenEnvironment;
using shelltest::keepOffline;

namespace {

using std::chrono::milliseconds;

constexpr milliseconds stateBound = shelltest::programBound;
#ifdef __SANITIZE_ADDRESS__
// How many times slower a sanitized program is, for the bounds on how soon it does something.
constexpr int slowdown = 4;
#else
constexpr int slowdown = 1;
#endif

// The status of a start whose bind mount could not be made.
constexpr int unboundStatus = 97;

bool writeWhole(const char* path, const char* text, size_t size) {
    const int descriptor = ::open(path, O_WRONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    const bool written = ::write(descriptor, text, size) == ssize_t(size);
    ::close(descriptor);
    return written;
}

// Maps the id to itself in the user namespace's map at the path ("<id> <id> 1").
bool mapToItself(const char* path, unsigned id) {
    char digits[16];
    size_t count = 0;
    do {
        digits[count++] = char('0' + id % 10);
        id /= 10;
    } while (id > 0);
    char map[40];
    size_t size = 0;
    for (int copy = 0; copy < 2; ++copy) {
        for (size_t i = count; i > 0; --i)
            map[size++] = digits[i - 1];
        map[size++] = ' ';
    }
    map[size++] = '1';
    return writeWhole(path, map, size);
}

// Makes `target` a bind mount of `source`, seen by this process (and the programs it runs) alone: in a mount
// namespace of its own, within a user namespace of its own (as this user), which needs no privileges where
// the system allows them. Only plain system calls: it runs between a fork and an exec.
bool bindMount(const char* source, const char* target) {
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !mapToItself("/proc/self/uid_map", unsigned(user)))
        return false;
    writeWhole("/proc/self/setgroups", "deny", 4);
    return mapToItself("/proc/self/gid_map", unsigned(group)) &&
           ::mount(source, target, nullptr, MS_BIND, nullptr) == 0;
}

// Whether a bind mount can be made here (as bindMount makes it, in a process of its own).
bool bindMountsCanBeMade() {
    static const bool can = [] {
        const QString root = testsupport::makeTempDir();
        const QByteArray source = QFile::encodeName(root + QStringLiteral("/source"));
        const QByteArray target = QFile::encodeName(root + QStringLiteral("/target"));
        if (::mkdir(source.constData(), 0700) != 0 || ::mkdir(target.constData(), 0700) != 0)
            return false;
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(bindMount(source.constData(), target.constData()) ? 0 : 1);
        int status = 0;
        return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }();
    return can;
}

// Where the starts of one case find their library, preferences, temporary folder and runtime folder.
struct Places {
    QString library;
    QString config;
    QString temporary;
    QString runtime;
    QString state;
    // When set, the start runs in a mount namespace of its own, where `library` is a bind mount of this
    // folder.
    QString boundFrom;

    // A new library (none on disk yet) beside the temporary, runtime and state folders of `shared`, or new
    // ones.
    static Places make(const Places* shared = nullptr) {
        const QString root = testsupport::makeTempDir();
        Places places{root + QStringLiteral("/library"),
                      root + QStringLiteral("/config"),
                      shared ? shared->temporary : root + QStringLiteral("/tmp"),
                      shared ? shared->runtime : root + QStringLiteral("/run"),
                      shared ? shared->state : root + QStringLiteral("/state"),
                      QString()};
        for (const QString& folder : {places.library, places.config, places.temporary, places.runtime})
            QDir().mkpath(folder);
        QFile::setPermissions(places.runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        platform::UserDefaults preferences(places.config + QStringLiteral("/shelvara.json"));
        keepOffline(preferences);
        preferences.set(Preferences::isFirstLaunchKey, false);
        return places;
    }

    // The same library and folders, with state and runtime folders of their own (another session's).
    Places withOwnStateAndRuntime() const {
        const QString root = testsupport::makeTempDir();
        Places other = *this;
        other.state = root + QStringLiteral("/state");
        other.runtime = root + QStringLiteral("/run");
        QDir().mkpath(other.runtime);
        QFile::setPermissions(other.runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return other;
    }

    QString store() const { return shelltest::storeOf(library); }
    QStringList writerMarks() const { return shelltest::writerMarks(library); }
    QStringList exportFolders() const {
        return QDir(temporary).entryList({QStringLiteral("shelvara-export-*")},
                                         QDir::AllEntries | QDir::Hidden | QDir::System);
    }
    // Where the program's locks and socket are for these places.
    InstanceChannel::Address instance() const {
        const QByteArray savedLibrary = qgetenv("SHELVARA_GROUP_CONTAINER");
        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedState = qgetenv("XDG_STATE_HOME");
        qputenv("SHELVARA_GROUP_CONTAINER", QFile::encodeName(library));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
        const InstanceChannel::Address name = InstanceChannel::defaultAddress();
        qputenv("SHELVARA_GROUP_CONTAINER", savedLibrary);
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("XDG_STATE_HOME", savedState);
        return name;
    }
};

// One start of the program.
class Launch {
public:
    // The launcher, or another program of the build (the program itself, without its launcher).
    Launch(const Places& places, const QStringList& arguments, const QStringList& steps,
           std::optional<int> cpu = std::nullopt, const QString& program = QStringLiteral(SHELVARA_PROGRAM)) {
        QProcessEnvironment environment = drivenEnvironment(places.library, places.config, steps);
        environment.insert(QStringLiteral("SHELVARA_CACHE_DIR"), places.config + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("TMPDIR"), places.temporary);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), places.runtime);
        environment.insert(QStringLiteral("XDG_STATE_HOME"), places.state);
        m_process.setProcessEnvironment(environment);
        m_process.setChildProcessModifier(
            [cpu, bound = QFile::encodeName(places.boundFrom), target = QFile::encodeName(places.library)] {
                if (cpu) {
                    cpu_set_t set;
                    CPU_ZERO(&set);
                    CPU_SET(*cpu, &set);
                    ::sched_setaffinity(0, sizeof set, &set);
                }
                if (!bound.isEmpty() && !bindMount(bound.constData(), target.constData()))
                    ::_exit(unboundStatus);
            });
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_out.append(m_process.readAllStandardOutput()); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError,
                         [this] { m_err.append(m_process.readAllStandardError()); });
        QObject::connect(&m_process, &QProcess::finished, [this] {
            if (m_signalled.isValid())
                m_took = m_signalled.elapsed();
        });
        m_started.start();
        m_process.start(program, arguments);
    }

    testsupport::StartedProgram& process() { return m_process; }
    qint64 processId() const { return m_process.processId(); }
    const QByteArray& out() const { return m_out; }
    const QByteArray& err() const { return m_err; }
    bool ready() const { return m_out.contains("steps done"); }
    bool ended() const { return m_process.state() == QProcess::NotRunning; }
    bool failed() const { return m_out.contains("step failed") || ended(); }
    milliseconds sinceStart() const { return milliseconds(m_started.elapsed()); }
    void signal(int number) {
        if (!m_signalled.isValid())
            m_signalled.start();
        if (!ended())
            ::kill(pid_t(m_process.processId()), number);
    }
    // From the first signal to the process's end; -1 before.
    qint64 took() const { return m_took; }
    bool endedNormally(int code) const {
        return ended() && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == code;
    }
    std::string describe() const {
        return QStringLiteral("out: %1\nerr: %2")
            .arg(QString::fromUtf8(m_out), QString::fromUtf8(m_err).right(2000))
            .toStdString();
    }

private:
    testsupport::StartedProgram m_process;
    QByteArray m_out;
    QByteArray m_err;
    QElapsedTimer m_started;
    QElapsedTimer m_signalled;
    qint64 m_took = -1;
};

// A library of 50,000 books whose planner statistics are due (taken at 30,000 books) and lack one of the
// books' indexes, as after an import: a program that opens it for writing gathers them. Made once; copied
// into the folder.
void addBooks(int first, int count) {
    const auto library = persistencetest::Library::openCurrent();
    library.onStore([first, count](platform::ManagedObjectContext& context) {
        for (int i = first; i < first + count; ++i) {
            auto book = std::static_pointer_cast<CDBook>(
                context.insertNewObject(*context.entityDescription(CDBook::entityName)));
            book->setId(QStringLiteral("L%1").arg(i));
            book->setTitle(QStringLiteral("Book %1").arg(i));
            book->setState(QStringLiteral("library"));
        }
        ASSERT_TRUE(context.save());
    });
}

void copyLargeLibrary(const QString& folder) {
    static const QString made = [] {
        const QString place = testsupport::makeTempDir();
        const QString store = place + QStringLiteral("/library.sqlite");
        const QByteArray saved = qgetenv("SHELVARA_GROUP_CONTAINER");
        qputenv("SHELVARA_GROUP_CONTAINER", QFile::encodeName(place));
        addBooks(0, 30000);
        {
            auto connection = platform::SqliteConnection::open(store);
            EXPECT_TRUE(connection && (*connection)
                                          ->exec("ANALYZE; DELETE FROM sqlite_stat1 WHERE idx = "
                                                 "(SELECT max(idx) FROM sqlite_stat1 WHERE tbl = "
                                                 "'CDBook');"));
        }
        addBooks(30000, 20000);
        qputenv("SHELVARA_GROUP_CONTAINER", saved);
        return store;
    }();
    ASSERT_TRUE(QFile::copy(made, folder + QStringLiteral("/library.sqlite")));
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFile::exists(made + suffix)) {
            ASSERT_TRUE(QFile::copy(made + suffix, folder + QStringLiteral("/library.sqlite") + suffix));
        }
    }
}

} // namespace

// A start that waits on another program (for the library's write lock, to gather the planner statistics or
// to mark the file; or for a running program that holds the instance's lock and does not take the link)
// hears a request to end: it gives up at once and ends with status 0, within the end's bound and without
// its line, leaving no mark and the library as it was.
TEST(ProgramStart, ASignalWhileTheStartWaitsOnAnotherProgramEndsIt) {
    enum class Held { writeLock, instance };
    struct Case {
        const char* label;
        std::function<void(const QString& folder)> make;
        Held held;
    };
    const Case cases[] = {
        {"a library of 50,000 books whose statistics are due", copyLargeLibrary, Held::writeLock},
        {"a library never marked", persistencetest::makeUnmarkedStore, Held::writeLock},
        {"a running program that does not take the link", persistencetest::makeUnmarkedStore, Held::instance},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Places places = Places::make();
        c.make(places.library);
        const QByteArray before = persistencetest::fileDigest(places.store());
        testsupport::HeldWriteLock lock;
        // The running program: it holds the instance's lock, and its socket takes connections it never
        // answers.
        InstanceChannel running(places.instance());
        QLocalServer unanswering;
        if (c.held == Held::writeLock) {
            ASSERT_TRUE(lock.take(places.store()));
        } else {
            ASSERT_EQ(running.claim(QString(), milliseconds(0)), InstanceChannel::Claim::instance);
            ASSERT_TRUE(unanswering.listen(places.instance().socket))
                << unanswering.errorString().toStdString();
        }

        // No mark but the start's own counts as its wait: the library was made by this process, which has
        // let it go.
        ASSERT_EQ(places.writerMarks(), QStringList());
        Launch start(places, {QStringLiteral("shelvara://book?id=9780441013593")}, {});
        // Waiting: for the library (its writer's mark made), or for the running program (connected to it).
        // The request comes then: whether the start's wait has begun or is about to, the wait gives up once
        // a request came, and without one it would run its course (the store's wait for the lock, or the
        // patience for an answer), well past the end's bound.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return !places.writerMarks().isEmpty() || unanswering.hasPendingConnections() || start.ended();
        }));
        ASSERT_FALSE(start.ended()) << start.describe();
        start.signal(SIGTERM);
        ASSERT_TRUE(testsupport::waitUntil([&] { return start.ended(); }, 3 * ProgramEnd::bound))
            << start.describe();
        EXPECT_TRUE(start.endedNormally(0)) << start.describe();
        EXPECT_LT(start.took(), std::chrono::milliseconds(ProgramEnd::bound).count()) << start.describe();
        EXPECT_FALSE(start.err().contains("did not end")) << start.describe();
        EXPECT_FALSE(start.out().contains("Passed the link")) << start.describe();
        lock.release();
        EXPECT_EQ(places.writerMarks(), QStringList());
        EXPECT_EQ(persistencetest::fileDigest(places.store()), before);
    }
}

namespace {

// Whether SIGTERM is in one of the process's signal masks of /proc (caught, blocked).
bool inMask(qint64 pid, const QByteArray& mask) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(QByteArray(mask + ':'))) {
            bool read = false;
            const qulonglong set = line.mid(mask.size() + 1).trimmed().toULongLong(&read, 16);
            return read && (set & (1ULL << (SIGTERM - 1))) != 0;
        }
    return false;
}

// Whether the process hears SIGTERM now: it catches it (its handler is installed), or holds it back until it
// does (as its launcher does while the system loads the program).
bool hears(qint64 pid) {
    return inMask(pid, "SigCgt") || inMask(pid, "SigBlk");
}

} // namespace

// A request to end at any moment of the start, from the first (while the system loads the program's
// libraries, while the application object is made, before the instance's lock, the library and the window):
// the start ends with status 0 and leaves no writer's mark, saying no error. Only a request that comes before
// the launcher's first instruction (within a moment of the exec: at 0 or 10 ms on a busy machine) takes the
// signal's default course, before anything was touched. Three rounds of each moment; a start asked as soon as
// it hears the signal, and one held inside the making of the application object (by the test driver, which it
// loads), are asked there every time.
TEST(ProgramStart, ARequestFromTheFirstMomentEndsTheStartWithNothingLeft) {
    struct Moment {
        const char* label;
        enum class When { after, caught, held } when;
        milliseconds after{0}; // after the process started
    };
    const Moment moments[] = {
        {"0 ms after the start", Moment::When::after, milliseconds(0)},
        {"10 ms after the start", Moment::When::after, milliseconds(10)},
        {"50 ms after the start", Moment::When::after, milliseconds(50)},
        {"200 ms after the start", Moment::When::after, milliseconds(200)},
        {"as soon as it catches the signal", Moment::When::caught},
        {"inside the making of the application object", Moment::When::held},
    };
    int beforeItsCode = 0;
    int killed = 0;
    for (int round = 0; round < 3; ++round) {
        for (const Moment& moment : moments) {
            SCOPED_TRACE(moment.label);
            SCOPED_TRACE(round);
            const Places places = Places::make();
            const QString released = testsupport::makeTempDir() + QStringLiteral("/released");
            QStringList steps = {QStringLiteral("see:Shelvara")};
            if (moment.when == Moment::When::held)
                steps.prepend(QStringLiteral("hold:") + released);
            Launch start(places, {}, steps);
            ASSERT_TRUE(start.process().waitForStarted()) << start.describe();
            QElapsedTimer since;
            since.start();
            const qint64 pid = start.process().processId();
            switch (moment.when) {
            case Moment::When::after:
                testsupport::waitUntil([&] { return since.elapsed() >= moment.after.count(); });
                break;
            case Moment::When::caught:
                // Looked at without a pause: the first look that finds the signal caught asks.
                while (!inMask(pid, "SigCgt") && !start.ended() && since.elapsed() < stateBound.count()) {
                }
                break;
            case Moment::When::held:
                ASSERT_TRUE(testsupport::waitUntil(
                    [&] { return start.out().contains("holding") || start.ended(); }, stateBound))
                    << start.describe();
                break;
            }
            const bool caught = hears(pid);
            start.signal(SIGTERM);
            QFile(released).open(QIODevice::WriteOnly);
            ASSERT_TRUE(testsupport::waitUntil([&] { return start.ended(); }, 3 * ProgramEnd::bound))
                << start.describe();
            // The launcher holds requests back within a moment of its exec, long before the system has loaded
            // the program.
            if (caught || moment.when != Moment::When::after || moment.after >= milliseconds(50)) {
                EXPECT_TRUE(caught);
                EXPECT_TRUE(start.endedNormally(0)) << start.describe();
            } else {
                ++beforeItsCode;
                if (start.process().exitStatus() == QProcess::CrashExit)
                    ++killed;
                else
                    EXPECT_TRUE(start.endedNormally(0)) << start.describe();
            }
            EXPECT_FALSE(start.err().contains("shelvara:")) << start.describe();
            EXPECT_EQ(places.writerMarks(), QStringList());
        }
    }
    std::printf("[ measured ] %d of 12 timed requests came before the launcher's first instruction, %d of "
                "them took the signal's default course\n",
                beforeItsCode, killed);
}

// The program started without its launcher (by hand, or by a debugger) hears a request from its own first
// code on, before the libraries it loaded are initialised: asked to end while it makes its application object
// (held there by the test driver it loads), which is long before it sets up its end, the start ends with
// status 0 and leaves nothing.
TEST(ProgramStart, TheProgramStartedWithoutItsLauncherHearsARequestFromItsFirstCode) {
    const Places places = Places::make();
    const QString released = testsupport::makeTempDir() + QStringLiteral("/released");
    Launch start(places, {}, {QStringLiteral("hold:") + released, QStringLiteral("see:Shelvara")},
                 std::nullopt, QStringLiteral(SHELVARA_PROGRAM_ITSELF));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return start.out().contains("holding") || start.ended(); }, stateBound))
        << start.describe();
    ASSERT_FALSE(start.ended()) << start.describe();
    EXPECT_TRUE(inMask(start.process().processId(), "SigCgt"));
    start.signal(SIGTERM);
    QFile(released).open(QIODevice::WriteOnly);
    ASSERT_TRUE(testsupport::waitUntil([&] { return start.ended(); }, 3 * ProgramEnd::bound))
        << start.describe();
    EXPECT_TRUE(start.endedNormally(0)) << start.describe();
    EXPECT_FALSE(start.err().contains("shelvara:")) << start.describe();
    EXPECT_EQ(places.writerMarks(), QStringList());
}

namespace {

// Runs a shell command in a mount namespace of its own where /proc shows nothing (as in a container that
// does not mount it); its status and what it said, or nothing when no such namespace can be made here.
std::optional<std::pair<int, QByteArray>> withoutProc(const QString& command, const QString& path) {
    testsupport::StartedProgram shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), path);
    shell.setProcessEnvironment(environment);
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.setChildProcessModifier([] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", "/proc", "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k") != 0)
            ::_exit(77);
    });
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!shell.waitForFinished(stateBound) || shell.exitStatus() != QProcess::NormalExit)
        return std::pair<int, QByteArray>{-1, shell.readAll()};
    if (shell.exitCode() == 77)
        return std::nullopt;
    return std::pair<int, QByteArray>{shell.exitCode(), shell.readAll()};
}

} // namespace

// Without /proc, the launcher finds the program beside itself as a shell found the launcher: by the path it
// was started with (absolute or relative), or else through PATH, links resolved.
TEST(ProgramStart, TheLauncherFindsTheProgramWithoutProc) {
    const QString launcher = QStringLiteral(SHELVARA_PROGRAM);
    const QString folder = QFileInfo(launcher).absolutePath();
    const QString linked = testsupport::makeTempDir();
    ASSERT_TRUE(QFile::link(launcher, linked + QStringLiteral("/shelvara")));
    const QString system = QStringLiteral("/usr/bin:/bin");
    struct Case {
        const char* label;
        QString command;
        QString path;
    };
    const Case cases[] = {
        {"by its absolute path", u'"' + launcher + QStringLiteral("\" --version"), system},
        {"by a relative path", QStringLiteral("cd \"%1\" && exec ./shelvara --version").arg(folder), system},
        {"by its name, through PATH", QStringLiteral("exec shelvara --version"), folder + u':' + system},
        {"by its name, through a link on PATH", QStringLiteral("exec shelvara --version"),
         QStringLiteral("/nonexistent::") + linked + u':' + system},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto ran =
            withoutProc(QStringLiteral("test ! -e /proc/self/exe || exit 3; ") + c.command, c.path);
        if (!ran)
            GTEST_SKIP() << "no mount namespace can be made here";
#ifdef __SANITIZE_ADDRESS__
        // A sanitized program reads its options through /proc, and its leak check needs /proc too: without
        // it, the check fails the program at its end whatever the program did (status 1, after its
        // warnings). That the launcher found the program and the program answered is what tells here.
        EXPECT_TRUE(ran->second.contains("\nShelvara ")) << ran->second.toStdString();
#else
        EXPECT_EQ(ran->first, 0) << ran->second.toStdString();
        EXPECT_TRUE(ran->second.startsWith("Shelvara ")) << ran->second.toStdString();
#endif
    }
}

namespace {

// Settings, Export, as CSV: the save dialog is shown, the export written to the program's temporary folder.
const QStringList exportSteps = {QStringLiteral("click:Settings"), QStringLiteral("click:Export"),
                                 QStringLiteral("click:Export as CSV"),
                                 QStringLiteral("see:Save the Export")};
const QStringList mainWindowSteps = {QStringLiteral("see:Shelvara")};

bool readyOrFailed(Launch& start) {
    return testsupport::waitUntil([&] { return start.ready() || start.failed(); }, stateBound) &&
           start.ready() && !start.ended();
}

// The mode of what stands at the path (not through a link), or -1 when it is not a folder.
int folderMode(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return -1;
    return int(info.st_mode & 07777);
}

void endAsAsked(Launch& start, int status = 0) {
    start.signal(SIGTERM);
    ASSERT_TRUE(testsupport::waitUntil([&] { return start.ended(); }, 3 * ProgramEnd::bound))
        << start.describe();
    EXPECT_TRUE(start.endedNormally(status)) << start.describe();
}

} // namespace

// An export waits in a private folder while its dialog is open, and goes with the dialog. A program cut short
// (killed) leaves its folder behind, and the next start removes it; a folder that a running program holds,
// of another library, stays.
TEST(ProgramStart, AnEndCutShortLeavesNoExportBehind) {
    const Places places = Places::make();
    const Places beside = Places::make(&places);

    Launch exporting(places, {}, exportSteps);
    ASSERT_TRUE(readyOrFailed(exporting)) << exporting.describe();
    const QStringList folders = places.exportFolders();
    ASSERT_EQ(folders.size(), 1) << folders.join(u' ').toStdString();
    const QString exported = places.temporary + u'/' + folders.first() + QStringLiteral("/Shelvara.csv");
    EXPECT_TRUE(QFile::exists(exported));

    // A program of another library starts meanwhile: the living program's export stays.
    Launch other(beside, {}, mainWindowSteps);
    ASSERT_TRUE(readyOrFailed(other)) << other.describe();
    EXPECT_TRUE(QFile::exists(exported));
    endAsAsked(other);

    exporting.process().kill();
    ASSERT_TRUE(testsupport::waitUntil([&] { return exporting.ended(); }));
    EXPECT_EQ(places.exportFolders(), folders);

    Launch next(places, {}, mainWindowSteps);
    ASSERT_TRUE(readyOrFailed(next)) << next.describe();
    EXPECT_EQ(places.exportFolders(), QStringList());
    endAsAsked(next);
}

// Once the save dialog is over, whatever the answer (saved elsewhere, cancelled, or a place that cannot be
// written, as its alert says), nothing of the export is left in the temporary folder, its folder included,
// while the program runs on.
TEST(ProgramStart, AnExportsFolderGoesOnceItsDialogIsOver) {
    const struct Kind {
        const char* button;
        const char* file;
    } kinds[] = {{"Export as CSV", "Shelvara.csv"}, {"Export as PDF", "Shelvara.pdf"}};
    enum class Answer { saved, cancelled, failed };
    const struct Case {
        const char* label;
        Answer answer;
    } cases[] = {{"saved", Answer::saved}, {"cancelled", Answer::cancelled}, {"failed", Answer::failed}};
    for (const Kind& kind : kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.button) + ", " + c.label);
            const Places places = Places::make();
            const QString chosen =
                testsupport::makeTempDir() +
                (c.answer == Answer::failed ? QStringLiteral("/missing/") : QStringLiteral("/")) +
                QLatin1String(kind.file);
            QStringList steps = {QStringLiteral("click:Settings"), QStringLiteral("click:Export"),
                                 QStringLiteral("click:") + QLatin1String(kind.button),
                                 QStringLiteral("see:Save the Export")};
            switch (c.answer) {
            case Answer::saved:
                steps << QStringLiteral("file:") + chosen;
                break;
            case Answer::cancelled:
                steps << QStringLiteral("click:Cancel");
                break;
            case Answer::failed:
                steps << QStringLiteral("file:") + chosen << QStringLiteral("see:Export Failed");
                break;
            }
            Launch exporting(places, {}, steps);
            ASSERT_TRUE(readyOrFailed(exporting)) << exporting.describe();
            EXPECT_TRUE(testsupport::waitUntil([&] { return places.exportFolders().isEmpty(); }))
                << places.exportFolders().join(u' ').toStdString();
            EXPECT_EQ(QFile::exists(chosen), c.answer == Answer::saved);
            EXPECT_FALSE(exporting.ended()) << exporting.describe();
            endAsAsked(exporting);
            EXPECT_EQ(places.exportFolders(), QStringList());
            // Other tests look for exports left anywhere in the tests' temporary folder.
            QFile::remove(chosen);
        }
    }
}

// While a start shows that it cannot open its library (here: the library is damaged) it stays the library's
// one program: a second start meanwhile hands its link over, which brings the alert to the front, and ends
// with status 0 instead of opening the library beside it. The alert ends the program at once with status 1
// whichever way it is closed: its button, Esc, the Quit key, the window manager's close.
TEST(ProgramStart, TheDamagedLibraryAlertAtStartKeepsTheLibraryAndEndsEachWay) {
    struct Way {
        const char* label;
        const char* step;
    };
    const Way ways[] = {
        {"its button", "click:Close"},
        {"Esc", "keys:Esc"},
        {"Ctrl+Q", "keys:Ctrl+Q"},
        {"the window manager's close", "wmclose:Your library file is damaged"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.label);
        const Places places = Places::make();
        persistencetest::badStoreFiles().at(1).make(places.library);
        const QByteArray before = persistencetest::fileDigest(places.store());
        const QString closing = testsupport::makeTempDir() + QStringLiteral("/close");
        Launch first(places, {},
                     {QStringLiteral("see:Your library file is damaged"), QStringLiteral("wait:") + closing,
                      QLatin1String(way.step)});
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return first.out().contains("step done: see:") || first.failed(); }, stateBound))
            << first.describe();
        ASSERT_FALSE(first.failed()) << first.describe();

        // A second start with a link, while the alert shows: it does not become the program.
        Launch second(places, {QStringLiteral("shelvara://book?id=9780441013593")},
                      {QStringLiteral("see:Your library file is damaged")});
        ASSERT_TRUE(testsupport::waitUntil([&] { return second.ended() || second.ready(); }, stateBound))
            << second.describe();
        EXPECT_TRUE(second.endedNormally(0)) << second.describe();
        EXPECT_TRUE(second.out().contains("Passed the link to the running Shelvara.")) << second.describe();
        EXPECT_TRUE(testsupport::waitUntil([&] { return first.err().contains("ignored the link"); }))
            << first.describe();
        ASSERT_FALSE(first.ended()) << first.describe();

        QFile(closing).open(QIODevice::WriteOnly);
        const QByteArray asked = QByteArray("step done: ") + way.step;
        ASSERT_TRUE(
            testsupport::waitUntil([&] { return first.out().contains(asked) || first.ended(); }, stateBound))
            << first.describe();
        QElapsedTimer sinceAsked;
        sinceAsked.start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return first.ended(); }, 3 * ProgramEnd::bound))
            << first.describe();
        EXPECT_LT(sinceAsked.elapsed(), slowdown * 1000) << first.describe();
        EXPECT_TRUE(first.endedNormally(1)) << first.describe();
        EXPECT_EQ(places.writerMarks(), QStringList());
        EXPECT_EQ(persistencetest::fileDigest(places.store()), before);
    }
}

namespace {

// Busy loops on one processor, for as long as they live: a program pinned to it shares it with them.
class BusyProcessor {
public:
    explicit BusyProcessor(int cpu, int loops = 2) {
        for (int i = 0; i < loops; ++i)
            m_threads.emplace_back([this, cpu] {
                cpu_set_t set;
                CPU_ZERO(&set);
                CPU_SET(cpu, &set);
                ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
                volatile std::uint64_t spins = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spins = spins + 1;
            });
    }
    ~BusyProcessor() {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// The last processor this test may run on.
int lastProcessor() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 0;
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            last = cpu;
    return last;
}

} // namespace

// Two starts a moment apart (0 to 2 s) on a loaded machine (both on one processor with two busy loops), one
// with a link: one becomes the program, the other hands the link to it and ends, whichever comes up first.
TEST(ProgramStart, TwoStartsRacingMakeOneProgramWhichGetsTheLink) {
    const Places places = Places::make();
    const int cpu = lastProcessor();
    const BusyProcessor load(cpu);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const QString id = QStringLiteral("RACE-%1").arg(round);
        const QStringList withLink{QStringLiteral("shelvara://book?id=") + id};
        const bool linkFirst = round % 2 == 1;
        Launch first(places, linkFirst ? withLink : QStringList(), mainWindowSteps, cpu);
        testsupport::waitUntil(
            [&] { return first.sinceStart() >= milliseconds(round * 100) || first.ended(); });
        Launch second(places, linkFirst ? QStringList() : withLink, mainWindowSteps, cpu);
        // The program says the link names no book of its library: it got the link.
        const auto gotTheLink = [&](const Launch& start) {
            return start.ready() && start.err().contains(QStringLiteral("(identifier %1)").arg(id).toUtf8());
        };
        testsupport::waitUntil(
            [&] {
                return (first.ended() && second.ended()) || (first.ready() && second.ready()) ||
                       (first.ended() && gotTheLink(second)) || (second.ended() && gotTheLink(first));
            },
            stateBound);
        ASSERT_NE(first.ended(), second.ended())
            << "first: " << first.describe() << "\nsecond: " << second.describe();
        Launch& program = first.ended() ? second : first;
        Launch& handedOver = first.ended() ? first : second;
        EXPECT_TRUE(handedOver.endedNormally(0)) << handedOver.describe();
        EXPECT_TRUE(handedOver.out().contains("Passed the link to the running Shelvara.") ||
                    handedOver.out().contains("Shelvara is already running"))
            << handedOver.describe();
        EXPECT_TRUE(gotTheLink(program)) << program.describe();
        EXPECT_FALSE(program.err().contains("cannot reach this one")) << program.describe();
        endAsAsked(program);
        EXPECT_EQ(places.writerMarks(), QStringList());
    }
}

// However a start reaches the library (through a link to its folder, through a bind mount of it, from a
// session with another runtime folder, after the running program's lock file or the name of its socket was
// removed, after its instance folder was opened to others), it finds the running program, hands its link over
// and ends: one program each time, which still answers the next start, and has closed its instance folder to
// others again. A bind mount is made in a namespace of the start's own, where the system allows it.
TEST(ProgramStart, EveryWayToTheLibraryFindsTheRunningProgram) {
    const Places places = Places::make();
    const QString root = testsupport::makeTempDir();
    Places throughALink = places;
    throughALink.library = root + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(places.library, throughALink.library));
    Places otherRuntime = places;
    otherRuntime.runtime = root + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(otherRuntime.runtime));
    QFile::setPermissions(otherRuntime.runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Places linkAndRuntime = throughALink;
    linkAndRuntime.runtime = otherRuntime.runtime;
    Places bound = places;
    bound.library = root + QStringLiteral("/bound");
    bound.boundFrom = places.library;
    ASSERT_TRUE(QDir().mkpath(bound.library));
    Places boundAndRuntime = bound;
    boundAndRuntime.runtime = otherRuntime.runtime;

    Launch program(places, {}, mainWindowSteps);
    ASSERT_TRUE(readyOrFailed(program)) << program.describe();
    const QString lockFile = places.instance().lock;
    ASSERT_TRUE(QFile::exists(lockFile));
    const QString socketName = QFileInfo(lockFile).absolutePath() + QStringLiteral("/socket");
    const auto remove = [](const QString& path) { return [path] { ASSERT_TRUE(QFile::remove(path)); }; };
    const QString instanceFolder = QFileInfo(lockFile).absolutePath();
    const auto opened = [&](mode_t mode) {
        return [&, mode] { ASSERT_EQ(::chmod(QFile::encodeName(instanceFolder).constData(), mode), 0); };
    };
    // The program holds the file at the lock's path (again, once a start that made it anew has ended) and
    // names its socket beside it, in a folder private to the user.
    const auto heldByTheProgram = [&] {
        if (folderMode(instanceFolder) != 0700)
            return false;
        const int descriptor = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_CLOEXEC);
        const bool held = descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
        if (descriptor >= 0)
            ::close(descriptor);
        QFile named(socketName);
        return held && named.open(QIODevice::ReadOnly) && named.readAll().endsWith(".socket\n");
    };
    struct Case {
        const char* label;
        const Places& places;
        std::function<void()> before;
    };
    const Case cases[] = {
        {"through a link to the library's folder", throughALink, {}},
        {"with another runtime folder", otherRuntime, {}},
        {"through a link, with another runtime folder", linkAndRuntime, {}},
        {"through a bind mount of the library's folder", bound, {}},
        {"through a bind mount, with another runtime folder", boundAndRuntime, {}},
        {"after the lock file was removed", places, remove(lockFile)},
        {"with another runtime folder, after the lock file was removed", otherRuntime, remove(lockFile)},
        {"with another runtime folder, after the socket's name was removed", otherRuntime,
         remove(socketName)},
        {"with another runtime folder, after the instance folder was opened to others", otherRuntime,
         opened(0755)},
        {"through a bind mount, with another runtime folder, after the instance folder was opened to all",
         boundAndRuntime, opened(0777)},
        {"as the first program was started", places, {}},
    };
    for (size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.label);
        if (!c.places.boundFrom.isEmpty() && !bindMountsCanBeMade()) {
            std::printf("[ skipped  ] %s: no bind mount can be made here\n", c.label);
            continue;
        }
        ASSERT_TRUE(testsupport::waitUntil(heldByTheProgram)) << folderMode(instanceFolder);
        if (c.before)
            c.before();
        const QString id = QStringLiteral("WAY-%1").arg(index);
        const QByteArray got = QStringLiteral("(identifier %1)").arg(id).toUtf8();
        Launch start(c.places, {QStringLiteral("shelvara://book?id=") + id}, mainWindowSteps);
        ASSERT_TRUE(testsupport::waitUntil([&] { return start.ended() || start.ready(); }, stateBound))
            << start.describe();
        EXPECT_TRUE(start.endedNormally(0)) << start.describe();
        EXPECT_TRUE(start.out().contains("Passed the link to the running Shelvara.")) << start.describe();
        EXPECT_TRUE(testsupport::waitUntil([&] { return program.err().contains(got); }))
            << program.describe();
        ASSERT_FALSE(program.ended()) << program.describe();
    }
    endAsAsked(program);
    EXPECT_EQ(places.writerMarks(), QStringList());
}

namespace {

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The places of a start through a link to the library's folder, from a session with another runtime folder.
Places throughALinkFromAnotherSession(const Places& places) {
    const QString root = testsupport::makeTempDir();
    Places other = places;
    other.library = root + QStringLiteral("/link");
    other.runtime = root + QStringLiteral("/run");
    EXPECT_TRUE(QFile::link(places.library, other.library));
    EXPECT_TRUE(QDir().mkpath(other.runtime));
    QFile::setPermissions(other.runtime,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return other;
}

// The program has said (on standard error) that it got the book link with this identifier.
bool gotTheLink(const Launch& program, const QString& id) {
    return program.err().contains(QStringLiteral("(identifier %1)").arg(id).toUtf8());
}

} // namespace

// Whatever stands in the place of the program's folder in the user's state folder, of the library's instance
// folder in it or of its lock (a folder open to others, a link, a plain file or a FIFO), two starts make one
// program: the second, through a link to the library from a session with another runtime folder, hands its
// link to the first and ends. The instance folder is private to the user from then on, and the program's
// folder closed to others' writes; nothing is written through a link. Where no such folder can be had (one
// of another user, a state folder that cannot be made, as in a home folder that cannot be written), the start
// says why and ends with status 1.
TEST(ProgramStart, WhateverStandsInTheInstanceFoldersPlaceTwoStartsMakeOneProgram) {
    enum class Place { instanceFolder, programFolder, lock };
    struct Case {
        const char* label;
        Place place;
        std::function<void(const QByteArray& path, const QByteArray& outside)> prepare;
        // The program's folder's mode once the program runs (0755 as mkdir -p makes it, 0700 as the program
        // makes it); -1 for a start that runs no program.
        int programMode;
        bool needsRoot = false;
    };
    const auto withMode = [](mode_t mode) {
        return [mode](const QByteArray& path, const QByteArray&) {
            ASSERT_EQ(::mkdir(path, 0700), 0);
            ASSERT_EQ(::chmod(path, mode), 0);
        };
    };
    const auto linkOutside = [](const QByteArray& path, const QByteArray& outside) {
        ASSERT_EQ(::mkdir(outside, 0700), 0);
        ASSERT_EQ(::symlink(outside, path), 0);
    };
    const auto plainFile = [](const QByteArray& path, const QByteArray&) {
        QFile file(QFile::decodeName(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    const auto fifo = [](const QByteArray& path, const QByteArray&) { ASSERT_EQ(::mkfifo(path, 0600), 0); };
    const Case cases[] = {
        {"an instance folder open to others (0755)", Place::instanceFolder, withMode(0755), 0755},
        {"an instance folder open to others (0777)", Place::instanceFolder, withMode(0777), 0755},
        {"a link to another folder as the instance folder", Place::instanceFolder, linkOutside, 0755},
        {"a plain file as the instance folder", Place::instanceFolder, plainFile, 0755},
        {"a FIFO as the instance folder", Place::instanceFolder, fifo, 0755},
        {"a FIFO as its lock", Place::lock, fifo, 0755},
        {"a link as its lock", Place::lock, linkOutside, 0755},
        {"the program's folder as mkdir -p makes it (0755)", Place::programFolder, withMode(0755), 0755},
        {"the program's folder open to others' writes (0777)", Place::programFolder, withMode(0777), 0755},
        {"a link to another folder as the program's folder", Place::programFolder, linkOutside, 0700},
        {"a plain file as the program's folder", Place::programFolder, plainFile, 0700},
        {"an instance folder of another user", Place::instanceFolder,
         [](const QByteArray& path, const QByteArray&) {
             ASSERT_EQ(::mkdir(path, 0700), 0);
             ASSERT_EQ(::chown(path, 65534, 65534), 0);
         },
         -1, true},
        {"a state folder that cannot be made (a file above it)", Place::programFolder,
         [](const QByteArray& path, const QByteArray&) {
             const QString above =
                 QFileInfo(QFileInfo(QFile::decodeName(path)).absolutePath()).absolutePath();
             ASSERT_TRUE(QDir().mkpath(QFileInfo(above).absolutePath()));
             QFile file(above);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        Places places = Places::make();
        places.state += QStringLiteral("/home/state");
        const InstanceChannel::Address instance = places.instance();
        const QString instanceFolder = QFileInfo(instance.lock).absolutePath();
        const QString programFolder = QFileInfo(instanceFolder).absolutePath();
        const QString outside = testsupport::makeTempDir() + QStringLiteral("/outside");
        // The folders above what is prepared, as mkdir -p makes them (but above a state folder that cannot
        // be made).
        if (c.programMode >= 0 || c.place == Place::instanceFolder) {
            ASSERT_TRUE(QDir().mkpath(c.place == Place::programFolder ? places.state : programFolder));
        }
        if (c.place == Place::lock) {
            ASSERT_EQ(::mkdir(QFile::encodeName(instanceFolder).constData(), 0700), 0);
        }
        const QString prepared = c.place == Place::lock             ? instance.lock
                                 : c.place == Place::instanceFolder ? instanceFolder
                                                                    : programFolder;
        c.prepare(QFile::encodeName(prepared), QFile::encodeName(outside));

        Launch program(places, {}, mainWindowSteps);
        if (c.programMode < 0) {
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return program.ended() || program.ready(); }, stateBound))
                << program.describe();
            EXPECT_TRUE(program.endedNormally(1)) << program.describe();
            EXPECT_TRUE(
                program.err().contains("cannot make sure that no other Shelvara runs on this library"))
                << program.describe();
            // The folder at fault: the instance folder, or what stands above the state folder.
            const QString named =
                c.place == Place::instanceFolder ? instanceFolder : QFileInfo(places.state).absolutePath();
            EXPECT_TRUE(program.err().contains(QFile::encodeName(named))) << program.describe();
            EXPECT_EQ(places.writerMarks(), QStringList());
            continue;
        }
        ASSERT_TRUE(readyOrFailed(program)) << program.describe();
        Launch second(throughALinkFromAnotherSession(places), {QStringLiteral("shelvara://book?id=SECOND")},
                      mainWindowSteps);
        ASSERT_TRUE(testsupport::waitUntil([&] { return second.ended() || second.ready(); }, stateBound))
            << second.describe();
        EXPECT_TRUE(second.endedNormally(0)) << second.describe();
        EXPECT_TRUE(second.out().contains("Passed the link to the running Shelvara.")) << second.describe();
        EXPECT_TRUE(testsupport::waitUntil([&] { return gotTheLink(program, QStringLiteral("SECOND")); }))
            << program.describe();
        ASSERT_FALSE(program.ended()) << program.describe();
        EXPECT_FALSE(program.err().contains("cannot reach this one")) << program.describe();
        EXPECT_EQ(folderMode(instanceFolder), 0700);
        EXPECT_EQ(folderMode(programFolder), c.programMode);
        EXPECT_TRUE(!QFileInfo(outside).isDir() || entriesOf(outside).isEmpty())
            << entriesOf(outside).join(u' ').toStdString();
        EXPECT_FALSE(QFileInfo(outside).isFile());
        endAsAsked(program);
        EXPECT_EQ(places.writerMarks(), QStringList());
    }
}

// The running program stays reachable. Its socket's file removed (by a cleaner of temporary folders), it
// listens again within about a second: the next start hands its link over within two seconds more than a
// start does when nothing was removed. A folder in the place of its socket's name (which it does not remove)
// is said once, not at each look; the name mended, a start from another runtime folder finds the program
// again.
TEST(ProgramStart, TheRunningProgramStaysReachable) {
    const Places places = Places::make();
    const InstanceChannel::Address instance = places.instance();
    const QString record = QFileInfo(instance.lock).absolutePath() + QStringLiteral("/socket");
    Launch program(places, {}, mainWindowSteps);
    ASSERT_TRUE(readyOrFailed(program)) << program.describe();
    // A start with a link, which hands it over; how long it took.
    const auto handOver = [&](const Places& from, const QString& id) {
        Launch start(from, {QStringLiteral("shelvara://book?id=") + id}, mainWindowSteps);
        EXPECT_TRUE(testsupport::waitUntil([&] { return start.ended() || start.ready(); }, stateBound))
            << start.describe();
        EXPECT_TRUE(start.endedNormally(0)) << start.describe();
        EXPECT_TRUE(start.out().contains("Passed the link to the running Shelvara.")) << start.describe();
        EXPECT_TRUE(testsupport::waitUntil([&] { return gotTheLink(program, id); })) << program.describe();
        return start.sinceStart();
    };
    const milliseconds usual = handOver(places, QStringLiteral("USUAL"));

    ASSERT_TRUE(QFile::remove(instance.socket));
    const milliseconds afterRemoval = handOver(places, QStringLiteral("REMOVED"));
    EXPECT_LT(afterRemoval, usual + slowdown * std::chrono::seconds(2));
    EXPECT_TRUE(QFileInfo::exists(instance.socket));

    // The program has looked again since: it listens anew once its socket's file went.
    const auto lookedAgain = [&] {
        for (int look = 0; look < 2; ++look) {
            ASSERT_TRUE(QFile::remove(instance.socket));
            ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(instance.socket); }));
        }
    };
    const auto saidOfTheName = [&] { return program.err().count("the socket cannot be named"); };
    ASSERT_TRUE(QFile::remove(record) && QDir().mkdir(record));
    ASSERT_TRUE(testsupport::waitUntil([&] { return saidOfTheName() == 1; })) << program.describe();
    lookedAgain();
    EXPECT_EQ(saidOfTheName(), 1) << program.describe();
    ASSERT_TRUE(QDir().rmdir(record));
    handOver(throughALinkFromAnotherSession(places), QStringLiteral("NAMED"));
    EXPECT_EQ(saidOfTheName(), 1) << program.describe();
    ASSERT_FALSE(program.ended()) << program.describe();
    endAsAsked(program);
}

// A copy of the library's folder (as a backup makes one), started while the original's program runs, opens in
// a program of its own, which gets the copy's link; the original's program gets nothing and keeps its library
// to itself. So too when the copy's instance folder names the original's socket (a name left over): the
// original's program answers with the library it holds, and the copy's start does not hand its link to it.
TEST(ProgramStart, ACopyOfTheLibrarysFolderOpensInAProgramOfItsOwn) {
    const struct Case {
        const char* label;
        bool nameLeftOver;
    } cases[] = {{"a plain copy", false}, {"a copy whose instance folder names the original's socket", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Places places = Places::make();
        persistencetest::makeUnmarkedStore(places.library);
        Places copy = Places::make(&places);
        ASSERT_TRUE(QFile::copy(places.store(), copy.store()));

        Launch original(places, {}, mainWindowSteps);
        ASSERT_TRUE(readyOrFailed(original)) << original.describe();
        if (c.nameLeftOver) {
            const QString folder = QFileInfo(copy.instance().lock).absolutePath();
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
            QFile named(folder + QStringLiteral("/socket"));
            ASSERT_TRUE(named.open(QIODevice::WriteOnly));
            named.write(QFile::encodeName(places.instance().socket) + '\n');
        }
        Launch copied(copy, {QStringLiteral("shelvara://book?id=COPY")}, mainWindowSteps);
        ASSERT_TRUE(readyOrFailed(copied)) << copied.describe();
        EXPECT_TRUE(testsupport::waitUntil([&] { return gotTheLink(copied, QStringLiteral("COPY")); }))
            << copied.describe();
        EXPECT_FALSE(copied.out().contains("running Shelvara")) << copied.describe();
        EXPECT_FALSE(gotTheLink(original, QStringLiteral("COPY"))) << original.describe();
        // Each program marks its own library as one it writes, and only its own.
        const auto markedBy = [](const Places& library, const Launch& program) {
            return library.writerMarks().size() == 1 &&
                   library.writerMarks().first().startsWith(QString::number(program.processId()) + u'-');
        };
        EXPECT_TRUE(markedBy(places, original)) << places.writerMarks().join(u' ').toStdString();
        EXPECT_TRUE(markedBy(copy, copied)) << copy.writerMarks().join(u' ').toStdString();
        endAsAsked(copied);
        ASSERT_FALSE(original.ended()) << original.describe();
        endAsAsked(original);
    }
}

// A folder in the place of the socket, which no start removes, is said at once, and the start ends with
// status 1 instead of waiting for a minute: before any program runs (that start, as the program, could not
// be reached), and once the running program's socket was replaced by one (a later start cannot reach it).
TEST(ProgramStart, AFolderInTheSocketsPlaceIsSaidAtOnce) {
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "while the program runs" : "before any program runs");
        const Places places = Places::make();
        const QString socket = places.instance().socket;
        std::optional<Launch> program;
        if (running) {
            program.emplace(places, QStringList(), mainWindowSteps);
            ASSERT_TRUE(readyOrFailed(*program)) << program->describe();
            ASSERT_TRUE(QFile::remove(socket));
        } else {
            // In the socket's private folder.
            ASSERT_EQ(::mkdir(QFile::encodeName(QFileInfo(socket).absolutePath()).constData(), 0700), 0);
        }
        ASSERT_TRUE(QDir().mkdir(socket));

        Launch start(places, {QStringLiteral("shelvara://book?id=BLOCKED")}, mainWindowSteps);
        ASSERT_TRUE(testsupport::waitUntil([&] { return start.ended() || start.ready(); }, stateBound))
            << start.describe();
        EXPECT_TRUE(start.endedNormally(1)) << start.describe();
        EXPECT_TRUE(start.err().contains(
            QStringLiteral("a folder stands in the place of its socket %1").arg(socket).toUtf8()))
            << start.describe();
        EXPECT_FALSE(start.err().contains("waiting for it")) << start.describe();
        EXPECT_LT(start.sinceStart(), InstanceChannel::startPatience / 2) << start.describe();
        if (program) {
            EXPECT_TRUE(testsupport::waitUntil([&] {
                return program->err().contains("later starts cannot reach this one");
            })) << program->describe();
            EXPECT_FALSE(gotTheLink(*program, QStringLiteral("BLOCKED"))) << program->describe();
            endAsAsked(*program);
        }
        EXPECT_EQ(places.writerMarks(), QStringList());
    }
}

// A start that finds the library's lock held and no answer says, within about two seconds, what it waits for,
// and still hands its link over once the running program comes to listen.
TEST(ProgramStart, AStartThatWaitsForTheRunningProgramSaysSo) {
    const Places places = Places::make();
    InstanceChannel running(places.instance());
    ASSERT_EQ(running.claim(QString(), milliseconds(0)), InstanceChannel::Claim::instance);
    QStringList opened;
    QObject::connect(&running, &InstanceChannel::openRequested,
                     [&](const QString& link) { opened.append(link); });

    Launch start(places, {QStringLiteral("shelvara://book?id=WAITING")}, mainWindowSteps);
    milliseconds saidAfter{-1};
    ASSERT_TRUE(testsupport::waitUntil([&] {
        if (start.err().contains("waiting for it"))
            saidAfter = start.sinceStart();
        return saidAfter.count() >= 0 || start.ended();
    })) << start.describe();
    ASSERT_FALSE(start.ended()) << start.describe();
    EXPECT_TRUE(start.err().contains("Shelvara already runs on this library")) << start.describe();
    EXPECT_TRUE(start.err().contains(places.instance().lock.toUtf8())) << start.describe();
    EXPECT_LT(saidAfter, slowdown * std::chrono::seconds(5)) << start.describe();

    ASSERT_TRUE(running.listen()) << running.lastError().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return start.ended(); }, stateBound)) << start.describe();
    EXPECT_TRUE(start.endedNormally(0)) << start.describe();
    EXPECT_EQ(opened, QStringList{"shelvara://book?id=WAITING"});
    EXPECT_EQ(start.err().count("waiting for it"), 1) << start.describe();
}

// The program holds its library's file too. A start that reaches that file another way while the program runs
// (the file moved alone into another folder, or other state and runtime folders) finds the program nowhere
// it looks, and ends with status 1 instead of opening the file beside it: it says that Shelvara already runs
// on this library but cannot be reached, or, on the moved file, that the program holds it until its alert is
// closed, and where that program had it open. A library that the program made itself is held from its start.
// A copy renamed over the file is another file: a start from other state and runtime folders opens it in a
// program of its own. The running program, whose file is no longer at its path, says so, writes nothing more
// and ends as on damage.
TEST(ProgramStart, OneProgramPerLibraryFileHoweverTheFileIsReached) {
    enum class Change { none, movedAlone, copyRenamedOver };
    struct Case {
        const char* label;
        bool madeByTheProgram;
        Change change;
        bool otherFolders;
        bool programOfItsOwn;
    };
    const Case cases[] = {
        {"a library the program made, from other state and runtime folders", true, Change::none, true, false},
        {"the file moved alone into another folder, a start on that folder", false, Change::movedAlone, false,
         false},
        {"the file replaced by a copy renamed over it, from other state and runtime folders", false,
         Change::copyRenamedOver, true, true},
    };
    for (size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.label);
        const Places places = Places::make();
        if (!c.madeByTheProgram)
            persistencetest::makeUnmarkedStore(places.library);
        Launch program(places, {}, mainWindowSteps);
        ASSERT_TRUE(readyOrFailed(program)) << program.describe();
        ASSERT_TRUE(QFile::exists(places.store()));

        Places other = c.otherFolders ? places.withOwnStateAndRuntime() : places;
        switch (c.change) {
        case Change::none:
            break;
        case Change::movedAlone:
            other.library = testsupport::makeTempDir() + QStringLiteral("/moved");
            ASSERT_TRUE(QDir().mkpath(other.library));
            ASSERT_EQ(::rename(QFile::encodeName(places.store()).constData(),
                               QFile::encodeName(other.store()).constData()),
                      0);
            break;
        case Change::copyRenamedOver: {
            const QString copy = places.library + QStringLiteral("/copy.sqlite");
            ASSERT_TRUE(QFile::copy(places.store(), copy));
            ASSERT_EQ(
                ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(places.store()).constData()),
                0);
            break;
        }
        }
        const QString id = QStringLiteral("FILE-%1").arg(index);
        // A start of its own on the file put at the path first tells of the copy that the running program
        // kept of the file it had open there.
        const QStringList startSteps =
            c.programOfItsOwn
                ? QStringList{QStringLiteral("see:Shelvara lost your library file when it last had it open"),
                              QStringLiteral("see:library.sqlite-kept-"), QStringLiteral("click:Continue")} +
                      mainWindowSteps
                : mainWindowSteps;
        Launch start(other, {QStringLiteral("shelvara://book?id=") + id}, startSteps);
        if (c.programOfItsOwn) {
            ASSERT_TRUE(readyOrFailed(start)) << start.describe();
            EXPECT_TRUE(testsupport::waitUntil([&] { return gotTheLink(start, id); })) << start.describe();
            endAsAsked(start);
        } else {
            ASSERT_TRUE(testsupport::waitUntil([&] { return start.ended() || start.ready(); }, stateBound))
                << start.describe();
            EXPECT_TRUE(start.endedNormally(1)) << start.describe();
            if (c.change == Change::movedAlone) {
                EXPECT_TRUE(start.err().contains(
                    QStringLiteral(
                        "holds the library file %1 until its alert is closed: it had the file open "
                        "at %2, and the file was moved from there")
                        .arg(other.store(), places.store())
                        .toUtf8()))
                    << start.describe();
            } else {
                EXPECT_TRUE(
                    start.err().contains("Shelvara already runs on this library but cannot be reached"))
                    << start.describe();
                EXPECT_TRUE(start.err().contains(QFile::encodeName(other.store()))) << start.describe();
            }
        }
        EXPECT_FALSE(gotTheLink(program, id)) << program.describe();
        ASSERT_FALSE(program.ended()) << program.describe();
        if (c.change != Change::none) {
            const QByteArray said = c.change == Change::movedAlone
                                        ? "was moved to "
                                        : "was replaced by another file while Shelvara had it open";
            EXPECT_TRUE(testsupport::waitUntil([&] { return program.err().contains(said); }))
                << program.describe();
        }
        endAsAsked(program, c.change == Change::none ? 0 : 1);
    }
}

// Starts at once from state and runtime folders of their own while the program runs on the library: one holds
// the library's lock and waits for the program, which answers nowhere it looks, and the others wait behind
// it. Each ends with status 1 within the patience for the file's holder from its own start (not one after the
// other, nor after the minute an instance opening its library is given), saying why.
TEST(ProgramStart, StartsFromOtherFoldersEndWithinThePatienceForTheFilesHolder) {
    const Places places = Places::make();
    Launch program(places, {}, mainWindowSteps);
    ASSERT_TRUE(readyOrFailed(program)) << program.describe();
    const Places other = places.withOwnStateAndRuntime();

    constexpr int count = 5;
    std::vector<std::unique_ptr<Launch>> starts;
    for (int start = 0; start < count; ++start)
        starts.push_back(std::make_unique<Launch>(
            other, QStringList{QStringLiteral("shelvara://book?id=HELD-%1").arg(start)}, mainWindowSteps));
    std::vector<milliseconds> took(count, milliseconds(-1));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            for (int start = 0; start < count; ++start)
                if (took[size_t(start)].count() < 0 &&
                    (starts[size_t(start)]->ended() || starts[size_t(start)]->ready()))
                    took[size_t(start)] = starts[size_t(start)]->sinceStart();
            return std::ranges::all_of(took, [](milliseconds each) { return each.count() >= 0; });
        },
        stateBound));
    for (int start = 0; start < count; ++start) {
        const Launch& launched = *starts[size_t(start)];
        SCOPED_TRACE(start);
        EXPECT_TRUE(launched.endedNormally(1)) << launched.describe();
        EXPECT_TRUE(launched.err().contains(
            QStringLiteral(
                "Another Shelvara holds the library file %1 and answers nowhere this start looks for it")
                .arg(places.store())
                .toUtf8()))
            << launched.describe();
        // Ten seconds and the start itself on a busy machine, not twenty, thirty, ... or sixty.
        EXPECT_LT(took[size_t(start)],
                  InstanceClaim::fileHolderPatience + slowdown * std::chrono::seconds(18))
            << launched.describe();
    }
    ASSERT_FALSE(program.ended()) << program.describe();
    endAsAsked(program);
}

// The program's folders in the state folder removed, or replaced by a link, while it runs: two starts at once
// from other runtime folders find it all the same (it names its socket again beside its lock's folder, made
// anew, within about a second), hand their links over and end. Nothing is written through the link.
TEST(ProgramStart, TheProgramsFoldersGoneTwoStartsAtOnceHandTheirLinksOver) {
    const Places places = Places::make();
    Launch program(places, {}, mainWindowSteps);
    ASSERT_TRUE(readyOrFailed(program)) << program.describe();
    const QString lockFile = places.instance().lock;
    const QString instanceFolder = QFileInfo(lockFile).absolutePath();
    const QString programFolder = QFileInfo(instanceFolder).absolutePath();
    const QString outside = testsupport::makeTempDir() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    // The program holds the file at the lock's path and names its socket beside it.
    const auto heldByTheProgram = [&] {
        const int descriptor = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_CLOEXEC);
        const bool held = descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
        if (descriptor >= 0)
            ::close(descriptor);
        QFile named(instanceFolder + QStringLiteral("/socket"));
        return held && named.open(QIODevice::ReadOnly) && named.readAll().endsWith(".socket\n");
    };
    // The program mends its folders every second, and may make one anew between a removal's steps (as a
    // user's rm -r then says the folder is not empty): the change is tried again until it is done.
    const auto removed = [](const QString& folder) {
        return [folder] {
            ASSERT_TRUE(testsupport::waitUntil([&] { return QDir(folder).removeRecursively(); }));
        };
    };
    const auto linked = [&](const QString& folder) {
        return [folder, &outside] {
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return QDir(folder).removeRecursively() && QFile::link(outside, folder); }));
        };
    };
    const struct Case {
        const char* label;
        std::function<void()> change;
    } cases[] = {
        {"the instance folder removed", removed(instanceFolder)},
        {"the program's folder removed", removed(programFolder)},
        {"a link in the instance folder's place", linked(instanceFolder)},
        {"a link in the program's folder's place", linked(programFolder)},
    };
    for (size_t index = 0; index < std::size(cases); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(testsupport::waitUntil(heldByTheProgram)) << program.describe();
        c.change();
        std::vector<std::unique_ptr<Launch>> starts;
        for (int start = 0; start < 2; ++start)
            starts.push_back(std::make_unique<Launch>(
                throughALinkFromAnotherSession(places),
                QStringList{QStringLiteral("shelvara://book?id=GONE-%1-%2").arg(index).arg(start)},
                mainWindowSteps));
        for (int start = 0; start < 2; ++start) {
            Launch& launched = *starts[size_t(start)];
            ASSERT_TRUE(
                testsupport::waitUntil([&] { return launched.ended() || launched.ready(); }, stateBound))
                << launched.describe();
            EXPECT_TRUE(launched.endedNormally(0)) << launched.describe();
            EXPECT_TRUE(launched.out().contains("Passed the link to the running Shelvara."))
                << launched.describe();
            EXPECT_TRUE(testsupport::waitUntil([&] {
                return gotTheLink(program, QStringLiteral("GONE-%1-%2").arg(index).arg(start));
            })) << program.describe();
        }
        ASSERT_FALSE(program.ended()) << program.describe();
        EXPECT_TRUE(entriesOf(outside).isEmpty()) << entriesOf(outside).join(u' ').toStdString();
    }
    EXPECT_TRUE(testsupport::waitUntil(heldByTheProgram)) << program.describe();
    endAsAsked(program);
    EXPECT_EQ(places.writerMarks(), QStringList());
}

// The preferences' folder locked by another program for as long as it likes (a writer stopped by Ctrl+Z, one
// hung in its write) holds nothing up: the window shows and the program names its socket, so that a second
// start hands its link over; what it changed meanwhile (the date of its first start) is in the file once the
// lock is let go. Asked to end while the lock is held again, it ends with status 0 within the end's bound and
// without its line, saying which preferences (its window's place) it could not save.
TEST(ProgramStart, ThePreferencesFolderLockedByAnotherProgramHoldsNothingUp) {
    const Places places = Places::make();
    const QString preferences = places.config + QStringLiteral("/shelvara.json");
    ASSERT_FALSE(platform::UserDefaults(preferences).contains(Preferences::firstAppStartKey));
    auto holder = std::make_unique<testsupport::HeldFolderLock>(places.config);
    ASSERT_TRUE(holder->held());

    Launch program(places, {}, mainWindowSteps);
    ASSERT_TRUE(readyOrFailed(program)) << program.describe();
    EXPECT_TRUE(QFileInfo::exists(places.instance().socket)) << program.describe();
    Launch second(places, {QStringLiteral("shelvara://book?id=HELD")}, mainWindowSteps);
    ASSERT_TRUE(testsupport::waitUntil([&] { return second.ended() || second.ready(); }, stateBound))
        << second.describe();
    EXPECT_TRUE(second.endedNormally(0)) << second.describe();
    EXPECT_TRUE(second.out().contains("Passed the link to the running Shelvara.")) << second.describe();
    EXPECT_TRUE(testsupport::waitUntil([&] { return gotTheLink(program, QStringLiteral("HELD")); }))
        << program.describe();
    EXPECT_FALSE(platform::UserDefaults(preferences).contains(Preferences::firstAppStartKey));

    holder->letGo();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return platform::UserDefaults(preferences).contains(Preferences::firstAppStartKey);
    })) << program.describe();

    holder = std::make_unique<testsupport::HeldFolderLock>(places.config);
    ASSERT_TRUE(holder->held());
    program.signal(SIGTERM);
    ASSERT_TRUE(testsupport::waitUntil([&] { return program.ended(); }, 3 * ProgramEnd::bound))
        << program.describe();
    EXPECT_TRUE(program.endedNormally(0)) << program.describe();
    EXPECT_LT(program.took(), std::chrono::milliseconds(ProgramEnd::bound).count()) << program.describe();
    EXPECT_FALSE(program.err().contains("did not end")) << program.describe();
    EXPECT_TRUE(program.err().contains("shelvara: the preferences MainWindowGeometry")) << program.describe();
    holder.reset();
    EXPECT_FALSE(platform::UserDefaults(preferences).contains(QStringLiteral("MainWindowGeometry")));
}
