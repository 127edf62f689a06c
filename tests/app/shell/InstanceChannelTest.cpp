#include "app/shell/startup/InstanceChannel.h"
#include "app/shell/startup/LibraryFileLock.h"
#include "support/StartedProgram.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace shelvara;

namespace {

// Sets (or, with an empty value, removes) an environment variable while it lives.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const QByteArray& value)
        : m_name(name), m_saved(qgetenv(name)), m_wasSet(qEnvironmentVariableIsSet(name)) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvironmentScope() {
        if (m_wasSet)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    QByteArray m_saved;
    bool m_wasSet;
};

// A lock and a socket path in folders the channel makes itself (private to the user), for a library of its
// own.
InstanceChannel::Address uniqueAddress() {
    const QString root = testsupport::makeTempDir();
    return {root + QStringLiteral("/state/shelvara/instance-key/lock"),
            root + QStringLiteral("/channel/s.socket"), QUuid::createUuid().toString(QUuid::Id128)};
}

// The same, for a library file of its own.
InstanceChannel::Address withLibraryFile() {
    InstanceChannel::Address address = uniqueAddress();
    address.file = testsupport::makeTempDir() + QStringLiteral("/library.sqlite");
    return address;
}

// A socket at the path, with locks of its own.
InstanceChannel::Address onSocket(const QString& socket) {
    InstanceChannel::Address address = uniqueAddress();
    address.socket = socket;
    return address;
}

// The same locks, with the socket in another folder: a start from a session with another runtime folder.
InstanceChannel::Address elsewhere(const InstanceChannel::Address& address) {
    return {address.lock, testsupport::makeTempDir() + QStringLiteral("/channel/s.socket"), address.library,
            address.file};
}

// Runs the request from another thread, as a second program would, while the event loop serves it.
InstanceChannel::ForwardResult forwardFromAnotherThread(const InstanceChannel::Address& address,
                                                        const QString& link, QString* error = nullptr) {
    auto result = std::async(std::launch::async, [address, link, error] {
        InstanceChannel client(address);
        const auto outcome = client.forward(link, testsupport::patience);
        if (error)
            *error = client.lastError();
        return outcome;
    });
    testsupport::waitUntil(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return result.get();
}

// The instance's answer to the request, after its greeting.
QByteArray rawRequest(const QString& serverName, const QByteArray& request) {
    auto result = std::async(std::launch::async, [serverName, request] {
        QLocalSocket socket;
        socket.connectToServer(serverName);
        const int limit = int(testsupport::patience.count());
        if (!socket.waitForConnected(limit))
            return QByteArray("no connection");
        socket.write(request);
        socket.waitForBytesWritten(limit);
        QByteArray reply;
        while (reply.count('\n') < 2 && socket.waitForReadyRead(limit))
            reply.append(socket.readAll());
        return reply.mid(reply.indexOf('\n') + 1);
    });
    testsupport::waitUntil(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return result.get();
}

// Runs a start's claim from another thread while the event loop serves the running instance; what the start
// said of its failure goes to `error`.
InstanceChannel::Claim claimFromAnotherThread(const InstanceChannel::Address& address, const QString& link,
                                              std::chrono::milliseconds patience = testsupport::patience,
                                              QString* error = nullptr) {
    auto claimed = std::async(std::launch::async, [address, link, patience, error] {
        InstanceChannel start(address);
        const InstanceChannel::Claim claim = start.claim(link, patience);
        if (error)
            *error = start.lastError();
        return claim;
    });
    testsupport::waitUntil(
        [&] { return claimed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return claimed.get();
}

} // namespace

TEST(InstanceChannel, ALaterStartHandsItsLinkToTheRunningOne) {
    const InstanceChannel::Address name = uniqueAddress();
    InstanceChannel running(name);
    ASSERT_TRUE(running.listen()) << running.lastError().toStdString();
    QStringList opened;
    int activated = 0;
    QObject::connect(&running, &InstanceChannel::openRequested,
                     [&](const QString& link) { opened.append(link); });
    QObject::connect(&running, &InstanceChannel::activateRequested, [&] { ++activated; });

    EXPECT_EQ(forwardFromAnotherThread(name, QStringLiteral("shelvara://book?id=ABC")),
              InstanceChannel::ForwardResult::delivered);
    ASSERT_TRUE(testsupport::waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.first(), QStringLiteral("shelvara://book?id=ABC"));

    EXPECT_EQ(forwardFromAnotherThread(name, QString()), InstanceChannel::ForwardResult::delivered);
    ASSERT_TRUE(testsupport::waitUntil([&] { return activated == 1; }));
    EXPECT_EQ(opened.size(), 1);
}

TEST(InstanceChannel, WithoutARunningInstanceNothingIsDelivered) {
    InstanceChannel client(uniqueAddress());
    EXPECT_EQ(client.forward(QStringLiteral("shelvara://book?id=1"), std::chrono::milliseconds(200)),
              InstanceChannel::ForwardResult::noInstance);
}

// Something of the user's own that answers on the socket a byte at a time and never a whole line holds a
// start up for one bound per line, not for one bound per byte.
TEST(InstanceChannel, AnAnswerThatTricklesInHoldsAStartUpForOneBound) {
    const QString folder = testsupport::makeTempDir() + QStringLiteral("/channel");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString path = folder + QStringLiteral("/trickle.socket");
    QLocalServer server;
    ASSERT_TRUE(server.listen(path)) << server.errorString().toStdString();
    qint64 sent = 0;
    QTimer trickle;
    QObject::connect(&server, &QLocalServer::newConnection, [&] {
        QLocalSocket* peer = server.nextPendingConnection();
        QObject::connect(&trickle, &QTimer::timeout, peer, [&sent, peer] { sent += peer->write("x", 1); });
        trickle.start(20);
    });
    auto result = std::async(std::launch::async, [&path] {
        InstanceChannel client(onSocket(path));
        const auto outcome =
            client.forward(QStringLiteral("shelvara://book?id=1"), std::chrono::milliseconds(500));
        return std::make_pair(outcome, client.lastError());
    });
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto [outcome, error] = result.get();
    EXPECT_EQ(outcome, InstanceChannel::ForwardResult::refused);
    EXPECT_TRUE(error.contains(QStringLiteral("did not answer"))) << error.toStdString();
    // A bound per byte would have waited for the 4 KiB of a request's limit to trickle in.
    EXPECT_LT(sent, InstanceChannel::maximumRequestSize / 4) << sent << " bytes came first";
}

TEST(InstanceChannel, RefusesBadRequestsWithAReasonAndStaysUsable) {
    const InstanceChannel::Address name = uniqueAddress();
    InstanceChannel running(name);
    ASSERT_TRUE(running.listen());
    QStringList opened;
    QObject::connect(&running, &InstanceChannel::openRequested,
                     [&](const QString& link) { opened.append(link); });

    QString error;
    EXPECT_EQ(forwardFromAnotherThread(name, QStringLiteral("shelvara://books?id=1"), &error),
              InstanceChannel::ForwardResult::refused);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(rawRequest(name.socket, "delete everything\n").startsWith("error "));
    EXPECT_TRUE(rawRequest(name.socket, QByteArray(InstanceChannel::maximumRequestSize + 10, 'a'))
                    .startsWith("error "));
    EXPECT_TRUE(rawRequest(name.socket, "open \xff\xfe\n").startsWith("error "));
    testsupport::drainMainQueue();
    EXPECT_EQ(opened.size(), 0);

    EXPECT_EQ(forwardFromAnotherThread(name, QStringLiteral("shelvara://book?id=2")),
              InstanceChannel::ForwardResult::delivered);
    EXPECT_TRUE(testsupport::waitUntil([&] { return opened.size() == 1; }));
}

// An instance that ends stops answering at once, but holds the library's lock until it lets it go (once its
// library is let go, or as its process ends): a later start waits for it instead of becoming a second
// instance beside the ending one.
TEST(InstanceChannel, AnInstanceThatEndsIsNoLongerFoundButHoldsTheLockToItsEnd) {
    const InstanceChannel::Address name = uniqueAddress();
    InstanceChannel running(name);
    ASSERT_TRUE(running.listen());
    running.stopListening();
    EXPECT_FALSE(running.isListening());
    EXPECT_FALSE(QFile::exists(name.socket));
    EXPECT_EQ(forwardFromAnotherThread(name, QString()), InstanceChannel::ForwardResult::noInstance);
    {
        InstanceChannel meanwhile(name);
        EXPECT_EQ(meanwhile.claim(QString(), std::chrono::milliseconds(300)),
                  InstanceChannel::Claim::unanswered);
    }
    running.letGo();
    InstanceChannel next(name);
    EXPECT_EQ(next.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::instance);
}

// The instance's hold on the library's file outlives the channel: the program lets its library go after its
// channel went (the log copied into the file, the connections closed), and no start may open the library
// meanwhile, so the file stays locked until the process ends.
TEST(InstanceChannel, TheLibraryFilesLockOutlivesTheChannelToTheProcessEnd) {
    const InstanceChannel::Address name = withLibraryFile();
    {
        InstanceChannel running(name);
        ASSERT_EQ(running.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::instance)
            << running.lastError().toStdString();
        running.holdLockUntilTheProcessEnds();
    }
    LibraryFileLock later(name.file);
    QString problem;
    EXPECT_EQ(later.take(&problem), LibraryFileLock::Taken::heldElsewhere) << problem.toStdString();
}

// At its end the program lets the locks go as soon as nothing else of it has the library's file open, before
// its process has ended: letting the file's lock go closes a descriptor of the file, which would drop a store
// connection's record locks under it. Until then both stay held, so that a start neither opens the library
// beside that connection nor takes the library's lock alone and waits for the file's holder.
TEST(InstanceChannel, TheLocksGoAtTheEndOnlyOnceNothingElseHasTheLibrarysFileOpen) {
    const InstanceChannel::Address name = withLibraryFile();
    InstanceChannel running(name);
    ASSERT_EQ(running.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::instance)
        << running.lastError().toStdString();
    running.holdLockUntilTheProcessEnds();
    {
        const int connection = ::open(QFile::encodeName(name.file).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(connection, 0);
        EXPECT_FALSE(running.letGo());
        EXPECT_TRUE(InstanceLock(name.lock).isHeldElsewhere());
        LibraryFileLock file(name.file);
        QString problem;
        EXPECT_EQ(file.take(&problem), LibraryFileLock::Taken::heldElsewhere) << problem.toStdString();
        ::close(connection);
    }
    EXPECT_TRUE(running.letGo());
    InstanceChannel next(name);
    EXPECT_EQ(next.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::instance)
        << next.lastError().toStdString();
}

// What stands at the socket's path goes only when nothing answers on it (left by an instance that was
// killed); and an instance that ends removes its own socket only, never one that replaced it.
TEST(InstanceChannel, RemovesOnlyASocketThatNobodyAnswersOnOrItsOwn) {
    const InstanceChannel::Address name = uniqueAddress();
    ASSERT_EQ(::mkdir(QFile::encodeName(QFileInfo(name.socket).absolutePath()).constData(), 0700), 0);
    {
        QFile leftover(name.socket);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    InstanceChannel running(name);
    ASSERT_TRUE(running.listen()) << running.lastError().toStdString();
    EXPECT_TRUE(running.isListening());
    EXPECT_EQ(QFile::permissions(name.socket) &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());

    // Another instance (of a lock of its own) that would listen on the same path leaves the socket that
    // answers alone.
    InstanceChannel beside(onSocket(name.socket));
    EXPECT_FALSE(beside.listen());
    EXPECT_TRUE(beside.lastError().contains(name.socket)) << beside.lastError().toStdString();
    EXPECT_EQ(forwardFromAnotherThread(name, QString()), InstanceChannel::ForwardResult::delivered);

    // Its socket replaced meanwhile (by a later instance), the one ending leaves the new one alone.
    ASSERT_TRUE(QFile::remove(name.socket));
    QLocalServer later;
    ASSERT_TRUE(later.listen(name.socket)) << later.errorString().toStdString();
    running.stopListening();
    EXPECT_TRUE(QFileInfo(name.socket).exists());
    QLocalSocket reaching;
    reaching.connectToServer(name.socket);
    EXPECT_TRUE(reaching.waitForConnected(int(testsupport::patience.count())));
}

// The library's instance is the same however the library is reached: through a link to its folder or to its
// file, or from a session with another runtime folder (the socket differs, the lock does not). Its lock lies
// in the user's state folder, named after the library; a copy of the library's folder, or another library,
// has its own.
TEST(InstanceChannel, TheDefaultAddressBelongsToTheLibraryWhateverThePath) {
    const QString root = testsupport::makeTempDir();
    const QString library = root + QStringLiteral("/library");
    const QString link = root + QStringLiteral("/link");
    const QString fileLinked = root + QStringLiteral("/file-linked");
    const QString copy = root + QStringLiteral("/copy");
    const QString runtime = root + QStringLiteral("/run");
    const QString state = root + QStringLiteral("/state");
    ASSERT_TRUE(QDir().mkpath(library) && QFile::link(library, link));
    {
        QFile file(library + QStringLiteral("/library.sqlite"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("library") > 0);
    }
    ASSERT_TRUE(QDir().mkpath(fileLinked) && QFile::link(library + QStringLiteral("/library.sqlite"),
                                                         fileLinked + QStringLiteral("/library.sqlite")));
    ASSERT_TRUE(QDir().mkpath(copy) && QFile::copy(library + QStringLiteral("/library.sqlite"),
                                                   copy + QStringLiteral("/library.sqlite")));
    ASSERT_TRUE(QDir().mkpath(runtime) && ::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
    const EnvironmentScope stateScope("XDG_STATE_HOME", QFile::encodeName(state));
    const auto addressOf = [](const QString& folder, const QString& runtimeFolder) {
        const EnvironmentScope container("SHELVARA_GROUP_CONTAINER", QFile::encodeName(folder));
        const EnvironmentScope runtimeScope("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder));
        return InstanceChannel::defaultAddress();
    };
    const auto same = [](const InstanceChannel::Address& one, const InstanceChannel::Address& other) {
        return one.lock == other.lock && one.socket == other.socket && one.library == other.library;
    };

    const InstanceChannel::Address direct = addressOf(library, {});
    EXPECT_EQ(direct.lock,
              state + QStringLiteral("/shelvara/instance-") + direct.library + QStringLiteral("/lock"));
    EXPECT_EQ(QFileInfo(direct.socket).fileName(), direct.library + QStringLiteral(".socket"));
    EXPECT_TRUE(same(addressOf(link, {}), direct));
    EXPECT_TRUE(same(addressOf(fileLinked, {}), direct));
    const InstanceChannel::Address otherRuntime = addressOf(link, runtime);
    EXPECT_EQ(otherRuntime.lock, direct.lock);
    EXPECT_EQ(otherRuntime.library, direct.library);
    EXPECT_TRUE(otherRuntime.socket.startsWith(runtime + QStringLiteral("/shelvara/")))
        << otherRuntime.socket.toStdString();
    EXPECT_EQ(QFileInfo(otherRuntime.socket).fileName(), QFileInfo(direct.socket).fileName());

    for (const QString& other : {copy, QString(root + QStringLiteral("/other"))}) {
        SCOPED_TRACE(other.toStdString());
        const InstanceChannel::Address elsewhere = addressOf(other, {});
        EXPECT_NE(elsewhere.lock, direct.lock);
        EXPECT_NE(elsewhere.socket, direct.socket);
        EXPECT_NE(elsewhere.library, direct.library);
    }
    {
        const EnvironmentScope noState("XDG_STATE_HOME", {});
        EXPECT_TRUE(
            addressOf(library, {})
                .lock.startsWith(QDir::homePath() + QStringLiteral("/.local/state/shelvara/instance-")));
    }

    // A runtime folder whose path leaves no room for the socket's name: the temporary folder's is used.
    const QString deep = runtime + u'/' + QString(90, u'r');
    ASSERT_TRUE(QDir().mkpath(deep));
    const InstanceChannel::Address longRuntime = addressOf(library, deep);
    EXPECT_FALSE(longRuntime.socket.startsWith(deep)) << longRuntime.socket.toStdString();
    EXPECT_LE(QFile::encodeName(longRuntime.socket).size(), 107);
}

// A start finds the running instance through the name of its socket beside the lock, whatever its own
// runtime folder. After the lock file was removed, a start that takes a new one finds the instance answering
// all the same and hands its link over; the instance soon holds the new file, and names its socket again
// when that name went too.
TEST(InstanceChannel, EveryStartFindsTheRunningInstanceThroughTheLibrarysLock) {
    const InstanceChannel::Address name = uniqueAddress();
    const QString record = QFileInfo(name.lock).absolutePath() + QStringLiteral("/socket");
    InstanceChannel running(name);
    ASSERT_TRUE(running.listen()) << running.lastError().toStdString();
    QStringList opened;
    QObject::connect(&running, &InstanceChannel::openRequested,
                     [&](const QString& link) { opened.append(link); });
    const auto heldByTheInstance = [&] {
        const int descriptor = ::open(QFile::encodeName(name.lock).constData(), O_RDONLY);
        const bool held = descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
        if (descriptor >= 0)
            ::close(descriptor);
        QFile named(record);
        return held && named.open(QIODevice::ReadOnly) &&
               named.readAll() == QFile::encodeName(name.socket) + '\n';
    };
    struct Case {
        const char* label;
        bool sameRuntime;
        QStringList removed;
    };
    const Case cases[] = {
        {"from another runtime folder", false, {}},
        {"after the lock file was removed", true, {name.lock}},
        {"from another runtime folder, after the lock file was removed", false, {name.lock}},
        {"from another runtime folder, after the socket's name was removed", false, {record}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(testsupport::waitUntil(heldByTheInstance));
        for (const QString& path : c.removed)
            ASSERT_TRUE(QFile::remove(path));
        const QString link = QStringLiteral("shelvara://book?id=%1").arg(opened.size());
        EXPECT_EQ(claimFromAnotherThread(c.sameRuntime ? name : elsewhere(name), link),
                  InstanceChannel::Claim::delivered);
        EXPECT_TRUE(testsupport::waitUntil([&] { return opened.value(opened.size() - 1) == link; }));
    }
    EXPECT_TRUE(testsupport::waitUntil(heldByTheInstance));
}

namespace {

// The user and group another local user's processes run as in these tests.
constexpr uid_t otherUser = 65534;
constexpr gid_t otherGroup = 65534;

bool isRoot() {
    return ::geteuid() == 0;
}

// A temporary folder that the other user may pass through (the test run's own root is private).
class ReachableFolder {
public:
    ReachableFolder() { ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/shelvara-channel-XXXXXX")};
};

void becomeOtherUser() {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(otherGroup, otherGroup, otherGroup) != 0 ||
        ::setresuid(otherUser, otherUser, otherUser) != 0)
        ::_exit(3);
}

void writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written <= 0)
            return;
        data += written;
        size -= size_t(written);
    }
}

// Reads from the descriptor until its end or until nothing came for the given time.
std::string readUntilQuiet(int fd, int quietMs) {
    std::string text;
    char buffer[512];
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, quietMs) <= 0)
            break;
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0)
            break;
        text.append(buffer, size_t(count));
    }
    return text;
}

// A process of another user, forked from this one; between fork and exit the child calls only plain
// system calls. What it writes to its report pipe is read back with report().
class OtherUserProcess {
public:
    // A listener at `path`: binds the socket (as this user when `bindFirst`, so that it can be made in a
    // folder of this user), becomes the other user and listens; reports "listening", then what one
    // connection sent ("connection:<bytes>"), or "no connection" after two seconds.
    static OtherUserProcess listener(const QString& path, bool bindFirst) {
        return OtherUserProcess(path, [bindFirst](const sockaddr_un& address, int report) {
            const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (!bindFirst)
                becomeOtherUser();
            if (::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
                ::_exit(4);
            if (bindFirst)
                becomeOtherUser();
            if (::listen(server, 4) != 0)
                ::_exit(5);
            writeAll(report, "listening\n", 10);
            pollfd wait{server, POLLIN, 0};
            if (::poll(&wait, 1, 2000) <= 0) {
                writeAll(report, "no connection", 13);
                return;
            }
            const int connection = ::accept(server, nullptr, nullptr);
            const std::string received = readUntilQuiet(connection, 1000);
            writeAll(report, "connection:", 11);
            writeAll(report, received.data(), received.size());
        });
    }

    // A client: becomes the other user, connects to `path`, sends the request and reports the answer
    // ("answer:<bytes>"), or "no connection".
    static OtherUserProcess client(const QString& path, const QByteArray& request) {
        return OtherUserProcess(path, [request](const sockaddr_un& address, int report) {
            becomeOtherUser();
            const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
                writeAll(report, "no connection", 13);
                return;
            }
            writeAll(socket, request.constData(), size_t(request.size()));
            const std::string answer = readUntilQuiet(socket, 2000);
            writeAll(report, "answer:", 7);
            writeAll(report, answer.data(), answer.size());
        });
    }

    OtherUserProcess(OtherUserProcess&& other) noexcept
        : m_pid(std::exchange(other.m_pid, -1)), m_report(std::exchange(other.m_report, -1)) {}
    OtherUserProcess& operator=(OtherUserProcess&&) = delete;

    ~OtherUserProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_report >= 0)
            ::close(m_report);
    }

    // Waits for the first line the child reports ("listening").
    std::string firstLine() {
        std::string line;
        char character = 0;
        while (::read(m_report, &character, 1) == 1 && character != '\n')
            line.push_back(character);
        return line;
    }

    // Waits (serving the event loop) for the child to end; everything it reported after the first line.
    std::string report() {
        int status = 0;
        testsupport::waitUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; });
        m_pid = -1;
        // A sanitizer's report of the child went to this program's standard error, above.
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == testsupport::sanitizerStatus)
            << "the other user's process ended with the sanitizers' status";
        std::string text;
        char buffer[512];
        ssize_t count = 0;
        while ((count = ::read(m_report, buffer, sizeof buffer)) > 0)
            text.append(buffer, size_t(count));
        return text;
    }

private:
    template <class Body> OtherUserProcess(const QString& path, Body body) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        std::memcpy(address.sun_path, encoded.constData(),
                    std::min(size_t(encoded.size()), sizeof address.sun_path - 1));
        int pipe[2];
        if (::pipe(pipe) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(pipe[0]);
            body(address, pipe[1]);
            ::_exit(0);
        }
        ::close(pipe[1]);
        m_report = pipe[0];
    }

    pid_t m_pid = -1;
    int m_report = -1;
};

} // namespace

TEST(InstanceChannel, TheSocketLivesInAPrivateFolderOfTheUser) {
    const QString temporary = testsupport::makeTempDir();
    const EnvironmentScope runtime("XDG_RUNTIME_DIR", {});
    const EnvironmentScope tmp("TMPDIR", QFile::encodeName(temporary));
    const QString fallback = InstanceChannel::defaultAddress().socket;
    EXPECT_EQ(QFileInfo(fallback).absolutePath(),
              temporary + QStringLiteral("/shelvara-%1").arg(::geteuid()));

    const QString runtimeFolder = testsupport::makeTempDir();
    {
        const EnvironmentScope ownRuntime("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder));
        EXPECT_EQ(QFileInfo(InstanceChannel::defaultAddress().socket).absolutePath(),
                  runtimeFolder + QStringLiteral("/shelvara"));
    }

    InstanceChannel running(onSocket(fallback));
    ASSERT_TRUE(running.listen()) << running.lastError().toStdString();
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(fallback).absolutePath()).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

TEST(InstanceChannel, NeverUsesAFolderThatAnotherUserCanReach) {
    struct Case {
        const char* label;
        // Prepares what stands at the folder's path; may start a listener of the other user in it.
        std::function<void(const QByteArray& folder)> prepare;
        bool needsRoot;
        bool otherUserListens = false;
    };
    const auto ownedByOtherUser = [](const QByteArray& path) {
        ASSERT_EQ(::lchown(path, otherUser, otherGroup), 0);
    };
    const Case cases[] = {
        {"a folder of another user, open to all, where that user listens",
         [&](const QByteArray& folder) {
             ASSERT_EQ(::mkdir(folder, 0700), 0);
             ASSERT_EQ(::chmod(folder, 0777), 0);
             ownedByOtherUser(folder);
         },
         true, true},
        {"a file of another user",
         [&](const QByteArray& folder) {
             QFile file(QFile::decodeName(folder));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.close();
             ownedByOtherUser(folder);
         },
         true},
        {"a link to a folder of another user",
         [&](const QByteArray& folder) {
             const QByteArray target = folder + "-target";
             ASSERT_EQ(::mkdir(target, 0700), 0);
             ASSERT_EQ(::chmod(target, 0777), 0);
             ownedByOtherUser(target);
             ASSERT_EQ(::symlink(target, folder), 0);
         },
         true},
        {"a folder of this user that others may open",
         [](const QByteArray& folder) {
             ASSERT_EQ(::mkdir(folder, 0700), 0);
             ASSERT_EQ(::chmod(folder, 0777), 0);
         },
         false},
        {"a link to a private folder of this user",
         [](const QByteArray& folder) {
             const QByteArray target = folder + "-target";
             ASSERT_EQ(::mkdir(target, 0700), 0);
             ASSERT_EQ(::symlink(target, folder), 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsRoot && !isRoot())
            continue;
        const ReachableFolder temporary;
        const EnvironmentScope runtime("XDG_RUNTIME_DIR", {});
        const EnvironmentScope tmp("TMPDIR", QFile::encodeName(temporary.path()));
        const QString name = InstanceChannel::defaultAddress().socket;
        const QByteArray folder = QFile::encodeName(QFileInfo(name).absolutePath());
        c.prepare(folder);
        std::optional<OtherUserProcess> listener;
        if (c.otherUserListens) {
            listener.emplace(OtherUserProcess::listener(name, false));
            ASSERT_EQ(listener->firstLine(), "listening");
        }

        InstanceChannel client(onSocket(name));
        EXPECT_EQ(client.forward(QStringLiteral("shelvara://book?id=SECRET")),
                  InstanceChannel::ForwardResult::unsafe);
        EXPECT_TRUE(client.lastError().contains(QFile::decodeName(folder)))
            << client.lastError().toStdString();
        InstanceChannel running(onSocket(name));
        EXPECT_FALSE(running.listen());
        EXPECT_FALSE(running.isListening());
        // With the library's lock held, a start that cannot reach the holder safely does not become a second
        // instance either.
        const InstanceChannel::Address held = uniqueAddress();
        InstanceChannel holder(held);
        ASSERT_EQ(holder.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::instance);
        InstanceChannel start({held.lock, name, held.library});
        EXPECT_EQ(start.claim(QStringLiteral("shelvara://book?id=SECRET"), std::chrono::milliseconds(0)),
                  InstanceChannel::Claim::unreachable);
        if (listener) {
            EXPECT_EQ(listener->report(), "no connection");
        } else {
            EXPECT_FALSE(QFileInfo::exists(name));
        }
    }
}

TEST(InstanceChannel, BothEndsRefuseAProcessOfAnotherUser) {
    if (!isRoot())
        GTEST_SKIP() << "needs to start a process of another user";
    const ReachableFolder temporary;
    // A listener of another user in this user's own folder: the link is not handed to it.
    {
        const QString name = temporary.path() + QStringLiteral("/own/s.socket");
        ASSERT_EQ(::mkdir(QFile::encodeName(QFileInfo(name).absolutePath()).constData(), 0700), 0);
        OtherUserProcess listener = OtherUserProcess::listener(name, true);
        ASSERT_EQ(listener.firstLine(), "listening");
        InstanceChannel client(onSocket(name));
        EXPECT_EQ(client.forward(QStringLiteral("shelvara://book?id=SECRET")),
                  InstanceChannel::ForwardResult::unsafe);
        EXPECT_TRUE(client.lastError().contains(QStringLiteral("another user")))
            << client.lastError().toStdString();
        EXPECT_EQ(listener.report(), "connection:");
    }
    // A client of another user that reaches the socket (its folder opened for the test) gets no answer
    // and opens nothing.
    {
        const InstanceChannel::Address name = onSocket(temporary.path() + QStringLiteral("/opened/s.socket"));
        InstanceChannel running(name);
        ASSERT_TRUE(running.listen()) << running.lastError().toStdString();
        int opened = 0;
        QObject::connect(&running, &InstanceChannel::openRequested, [&](const QString&) { ++opened; });
        const QByteArray folder = QFile::encodeName(QFileInfo(name.socket).absolutePath());
        ASSERT_EQ(::chmod(folder, 0711), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(name.socket), 0777), 0);
        OtherUserProcess client = OtherUserProcess::client(name.socket, "open shelvara://book?id=1\n");
        EXPECT_EQ(client.report(), "answer:");
        testsupport::drainMainQueue();
        EXPECT_EQ(opened, 0);
        ASSERT_EQ(::chmod(folder, 0700), 0);
        EXPECT_EQ(forwardFromAnotherThread(name, QStringLiteral("shelvara://book?id=2")),
                  InstanceChannel::ForwardResult::delivered);
        EXPECT_TRUE(testsupport::waitUntil([&] { return opened == 1; }));
    }
}

// One instance per name, also while it comes up: a start that finds the lock held never listens itself and
// hands its link to the holder once that listens; it gives up when the holder does not take it in time. A
// lock let go as its holder ends, or left by a holder that was killed, is taken at once.
TEST(InstanceChannel, TheHolderOfTheLockIsTheOneInstance) {
    const InstanceChannel::Address name = uniqueAddress();
    InstanceChannel first(name);
    ASSERT_EQ(first.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::instance);
    {
        InstanceChannel second(name);
        EXPECT_EQ(second.claim(QString(), std::chrono::milliseconds(300)),
                  InstanceChannel::Claim::unanswered);
        EXPECT_FALSE(second.lastError().isEmpty());
        EXPECT_FALSE(second.listen());
        EXPECT_FALSE(second.isListening());
        EXPECT_FALSE(QFileInfo::exists(name.socket));
    }
    QStringList opened;
    QObject::connect(&first, &InstanceChannel::openRequested,
                     [&](const QString& link) { opened.append(link); });
    auto claimed = std::async(std::launch::async, [name] {
        return InstanceChannel(name).claim(QStringLiteral("shelvara://book?id=LATE"), testsupport::patience);
    });
    ASSERT_TRUE(first.listen()) << first.lastError().toStdString();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return claimed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(claimed.get(), InstanceChannel::Claim::delivered);
    EXPECT_TRUE(testsupport::waitUntil([&] { return opened == QStringList{"shelvara://book?id=LATE"}; }));

    first.letGo();
    InstanceChannel next(name);
    EXPECT_EQ(next.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::instance);
    next.letGo();

    // A holder that was killed: its lock went with it.
    const QByteArray lock = QFile::encodeName(name.lock);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int descriptor = ::open(lock.constData(), O_RDWR);
        if (descriptor < 0 || ::flock(descriptor, LOCK_EX | LOCK_NB) != 0)
            ::_exit(3);
        writeAll(report[1], "held\n", 5);
        for (;;)
            ::pause();
    }
    ::close(report[1]);
    char held[5] = {};
    ASSERT_EQ(::read(report[0], held, sizeof held), 5);
    ::close(report[0]);
    InstanceChannel whileHeld(name);
    EXPECT_EQ(whileHeld.claim(QString(), std::chrono::milliseconds(300)), InstanceChannel::Claim::unanswered);
    ::kill(holder, SIGKILL);
    ASSERT_EQ(::waitpid(holder, nullptr, 0), holder);
    InstanceChannel afterKill(name);
    EXPECT_EQ(afterKill.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::instance);
    EXPECT_TRUE(afterKill.listen()) << afterKill.lastError().toStdString();
}

namespace {

// Whether some process holds the lock at the path (a lock file of its own, not reached through a link).
bool lockHeldAt(const QString& path) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const bool held = descriptor >= 0 && ::flock(descriptor, LOCK_EX | LOCK_NB) != 0;
    if (descriptor >= 0)
        ::close(descriptor);
    return held;
}

// What a folder holds (its hidden entries too).
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The socket named beside the lock at the path, as a later start reads it.
QByteArray socketNamedBeside(const QString& lock) {
    QFile named(QFileInfo(lock).absolutePath() + QStringLiteral("/socket"));
    return named.open(QIODevice::ReadOnly) ? named.readAll() : QByteArray();
}

} // namespace

namespace {

// The mode of what stands at the path (not through a link), or -1 when it is not a folder.
int folderMode(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace

// Whatever became of the program's folders in the state folder ("shelvara", and the lock's own folder in it)
// or of the lock, two starts make one instance, and the second hands its link to it from another runtime
// folder: the lock is in one place for every start. A link, a file or a FIFO of the user's own in the place
// of either folder, or of the lock, is replaced; a folder of the user's open to others is closed to them (the
// program's folder to their writes, as 0755 already is, the lock's folder to them altogether). Nothing is
// followed through a link.
TEST(InstanceChannel, WhateverStandsInTheLocksPlaceTwoStartsMakeOneInstance) {
    enum class Place { lockFolder, programFolder, lock };
    struct Case {
        const char* label;
        Place place;
        // Makes what stands at the path (given the path of a folder elsewhere, which links may lead to).
        std::function<void(const QByteArray& path, const QByteArray& elsewhere)> prepare;
        // The program's folder's mode afterwards (0755 as mkdir -p made it, 0700 as the channel made it).
        int programMode;
    };
    const auto folderWithMode = [](mode_t mode) {
        return [mode](const QByteArray& path, const QByteArray&) {
            ASSERT_EQ(::mkdir(path, 0700), 0);
            ASSERT_EQ(::chmod(path, mode), 0);
        };
    };
    const auto linkElsewhere = [](const QByteArray& path, const QByteArray& elsewhere) {
        ASSERT_EQ(::mkdir(elsewhere, 0700), 0);
        ASSERT_EQ(::symlink(elsewhere, path), 0);
    };
    const auto plainFile = [](const QByteArray& path, const QByteArray&) {
        QFile file(QFile::decodeName(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    const auto fifo = [](const QByteArray& path, const QByteArray&) { ASSERT_EQ(::mkfifo(path, 0600), 0); };
    const Case cases[] = {
        {"the lock's folder open to others (0755)", Place::lockFolder, folderWithMode(0755), 0755},
        {"the lock's folder open to others (0777)", Place::lockFolder, folderWithMode(0777), 0755},
        {"a link to another folder as the lock's folder", Place::lockFolder, linkElsewhere, 0755},
        {"a plain file as the lock's folder", Place::lockFolder, plainFile, 0755},
        {"a FIFO as the lock's folder", Place::lockFolder, fifo, 0755},
        {"the program's folder as mkdir -p makes it (0755)", Place::programFolder, folderWithMode(0755),
         0755},
        {"the program's folder open to others' writes (0777)", Place::programFolder, folderWithMode(0777),
         0755},
        {"a link to another folder as the program's folder", Place::programFolder, linkElsewhere, 0700},
        {"a plain file as the program's folder", Place::programFolder, plainFile, 0700},
        {"a FIFO as the lock", Place::lock, fifo, 0755},
        {"a link as the lock", Place::lock, linkElsewhere, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const InstanceChannel::Address name = uniqueAddress();
        const QString lockFolder = QFileInfo(name.lock).absolutePath();
        const QString programFolder = QFileInfo(lockFolder).absolutePath();
        const QString outside = testsupport::makeTempDir() + QStringLiteral("/elsewhere");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(programFolder).absolutePath()));
        if (c.place != Place::programFolder) {
            ASSERT_TRUE(QDir().mkpath(c.place == Place::lock ? lockFolder : programFolder));
        }
        const QString prepared = c.place == Place::lock         ? name.lock
                                 : c.place == Place::lockFolder ? lockFolder
                                                                : programFolder;
        c.prepare(QFile::encodeName(prepared), QFile::encodeName(outside));

        InstanceChannel first(name);
        ASSERT_EQ(first.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::instance)
            << first.lastError().toStdString();
        EXPECT_TRUE(lockHeldAt(name.lock));
        // While the first comes up, the second does not become an instance.
        {
            InstanceChannel meanwhile(elsewhere(name));
            EXPECT_EQ(meanwhile.claim(QString(), std::chrono::milliseconds(100)),
                      InstanceChannel::Claim::unanswered);
        }
        ASSERT_TRUE(first.listen()) << first.lastError().toStdString();
        EXPECT_EQ(socketNamedBeside(name.lock), QFile::encodeName(name.socket) + '\n');
        QStringList opened;
        QObject::connect(&first, &InstanceChannel::openRequested,
                         [&](const QString& link) { opened.append(link); });
        EXPECT_EQ(claimFromAnotherThread(elsewhere(name), QStringLiteral("shelvara://book?id=SECOND")),
                  InstanceChannel::Claim::delivered);
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return opened == QStringList{"shelvara://book?id=SECOND"}; }));

        // Nothing went through a link; the folders are the program's own, closed to others.
        EXPECT_TRUE(!QFileInfo(outside).isDir() || entriesOf(outside).isEmpty())
            << entriesOf(outside).join(u' ').toStdString();
        EXPECT_FALSE(QFileInfo(outside).isFile());
        EXPECT_EQ(folderMode(lockFolder), 0700);
        EXPECT_EQ(folderMode(programFolder), c.programMode);
    }
}

// Without a folder for the lock (the state folder cannot be made, or a folder there belongs to another user),
// a start hands its link to an instance that answers, and otherwise runs no program: it says why.
TEST(InstanceChannel, AStartWithoutAFolderForTheLockRunsNoInstance) {
    struct Case {
        const char* label;
        // Prepares the state folder, the program's folder in it and the lock's folder in that; gives the
        // path that the reason names.
        std::function<QString(const QString& state, const QString& program, const QString& lockFolder)>
            prepare;
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"the state folder cannot be made (a file stands above it)",
         [](const QString& state, const QString&, const QString&) {
             QFile file(QFileInfo(state).absolutePath());
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             return QFileInfo(state).absolutePath();
         }},
        {"the program's folder belongs to another user",
         [](const QString&, const QString& program, const QString&) {
             EXPECT_TRUE(QDir().mkpath(program));
             EXPECT_EQ(::chown(QFile::encodeName(program).constData(), otherUser, otherGroup), 0);
             return program;
         },
         true},
        {"the lock's folder belongs to another user",
         [](const QString&, const QString&, const QString& lockFolder) {
             EXPECT_TRUE(QDir().mkpath(lockFolder));
             EXPECT_EQ(::chown(QFile::encodeName(lockFolder).constData(), otherUser, otherGroup), 0);
             return lockFolder;
         },
         true},
        {"a link of another user as the lock's folder",
         [](const QString&, const QString& program, const QString& lockFolder) {
             EXPECT_TRUE(QDir().mkpath(program));
             const QByteArray path = QFile::encodeName(lockFolder);
             EXPECT_EQ(::symlink(QFile::encodeName(program).constData(), path.constData()), 0);
             EXPECT_EQ(::lchown(path.constData(), otherUser, otherGroup), 0);
             return lockFolder;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsRoot && !isRoot())
            continue;
        const QString root = testsupport::makeTempDir();
        const InstanceChannel::Address name{root + QStringLiteral("/home/state/shelvara/instance-key/lock"),
                                            root + QStringLiteral("/run/s.socket"),
                                            QStringLiteral("library")};
        const QString lockFolder = QFileInfo(name.lock).absolutePath();
        const QString program = QFileInfo(lockFolder).absolutePath();
        const QString named = c.prepare(QFileInfo(program).absolutePath(), program, lockFolder);

        InstanceChannel start(name);
        EXPECT_EQ(start.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::unlocked);
        EXPECT_TRUE(start.lastError().contains(named)) << start.lastError().toStdString();
        EXPECT_FALSE(start.listen());
        EXPECT_FALSE(QFileInfo::exists(name.lock));

        // The library's instance, answering on the socket, gets the link all the same.
        InstanceChannel running({uniqueAddress().lock, name.socket, name.library});
        ASSERT_TRUE(running.listen()) << running.lastError().toStdString();
        QStringList opened;
        QObject::connect(&running, &InstanceChannel::openRequested,
                         [&](const QString& link) { opened.append(link); });
        EXPECT_EQ(claimFromAnotherThread(name, QStringLiteral("shelvara://book?id=ASKED")),
                  InstanceChannel::Claim::delivered);
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return opened == QStringList{"shelvara://book?id=ASKED"}; }));
    }
}

// The lock stays where it is while the instance runs, whatever becomes of its folders' modes: opened to
// others, a folder is closed to them again within about a second (by the instance, or by the next start), and
// a start from another runtime folder finds the instance each time.
TEST(InstanceChannel, TheLockStaysInItsPlaceWhateverBecomesOfItsFoldersModes) {
    const InstanceChannel::Address name = uniqueAddress();
    const QString lockFolder = QFileInfo(name.lock).absolutePath();
    const QString programFolder = QFileInfo(lockFolder).absolutePath();
    InstanceChannel running(name);
    ASSERT_TRUE(running.listen()) << running.lastError().toStdString();
    QStringList opened;
    QObject::connect(&running, &InstanceChannel::openRequested,
                     [&](const QString& link) { opened.append(link); });
    const QByteArray named = QFile::encodeName(name.socket) + '\n';
    struct Step {
        const char* label;
        const QString& folder;
        mode_t mode;
        int mended;
    };
    const Step steps[] = {
        {"the lock's folder opened to others (0755)", lockFolder, 0755, 0700},
        {"the lock's folder opened to all (0777)", lockFolder, 0777, 0700},
        {"the program's folder opened to others' writes (0777)", programFolder, 0777, 0755},
        {"the program's folder opened to others' reads (0755)", programFolder, 0755, 0755},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        // Mended by the instance itself.
        ASSERT_EQ(::chmod(QFile::encodeName(step.folder).constData(), step.mode), 0);
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return folderMode(step.folder) == step.mended && lockHeldAt(name.lock) &&
                   socketNamedBeside(name.lock) == named;
        })) << folderMode(step.folder);
        // Mended by a start that comes first.
        ASSERT_EQ(::chmod(QFile::encodeName(step.folder).constData(), step.mode), 0);
        const QString link = QStringLiteral("shelvara://book?id=MODE%1").arg(step.mode, 0, 8);
        EXPECT_EQ(claimFromAnotherThread(elsewhere(name), link), InstanceChannel::Claim::delivered);
        EXPECT_TRUE(testsupport::waitUntil([&] { return opened.value(opened.size() - 1) == link; }));
        EXPECT_TRUE(lockHeldAt(name.lock));
        EXPECT_TRUE(testsupport::waitUntil([&] { return folderMode(step.folder) == step.mended; }));
    }
}

namespace {

// Writes the socket's name beside the lock, as an instance would (its folder made when missing).
void nameSocketBeside(const QString& lock, const QString& socket) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(lock).absolutePath()));
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(lock).absolutePath()).constData(), 0700), 0);
    QFile named(QFileInfo(lock).absolutePath() + QStringLiteral("/socket"));
    ASSERT_TRUE(named.open(QIODevice::WriteOnly));
    named.write(QFile::encodeName(socket) + '\n');
}

} // namespace

// A start hands its request only to the instance of its own library, which greets it with the library it
// holds: behind a socket's name copied with a library's folder, or left over, another library's instance may
// answer. Such a start takes its library's lock and becomes its instance when the lock is free, and otherwise
// waits for the lock's holder; the other library's instance gets nothing.
TEST(InstanceChannel, AStartHandsItsRequestOnlyToTheInstanceOfItsLibrary) {
    const InstanceChannel::Address other = uniqueAddress();
    InstanceChannel running(other);
    ASSERT_TRUE(running.listen()) << running.lastError().toStdString();
    int asked = 0;
    QObject::connect(&running, &InstanceChannel::openRequested, [&](const QString&) { ++asked; });
    QObject::connect(&running, &InstanceChannel::activateRequested, [&] { ++asked; });

    struct Case {
        const char* label;
        // Whether the other instance's socket is named beside this library's lock (else it is the start's
        // own socket).
        bool named;
        bool lockHeld;
        InstanceChannel::Claim claimed;
    };
    const Case cases[] = {
        {"its socket named beside the lock, the lock free", true, false, InstanceChannel::Claim::instance},
        {"on the start's own socket, the lock free", false, false, InstanceChannel::Claim::instance},
        {"its socket named beside the lock, the lock held by an instance not listening yet", true, true,
         InstanceChannel::Claim::unanswered},
        {"on the start's own socket, the lock held by an instance not listening yet", false, true,
         InstanceChannel::Claim::unanswered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InstanceChannel::Address mine = uniqueAddress();
        if (!c.named)
            mine.socket = other.socket;
        std::optional<InstanceChannel> holder;
        if (c.lockHeld) {
            holder.emplace(elsewhere(mine));
            ASSERT_EQ(holder->claim(QString(), std::chrono::milliseconds(0)),
                      InstanceChannel::Claim::instance);
        }
        if (c.named)
            nameSocketBeside(mine.lock, other.socket);

        QString error;
        EXPECT_EQ(forwardFromAnotherThread(mine, QStringLiteral("shelvara://book?id=MINE"), &error),
                  InstanceChannel::ForwardResult::otherLibrary);
        EXPECT_TRUE(error.contains(other.socket)) << error.toStdString();
        EXPECT_EQ(claimFromAnotherThread(mine, QStringLiteral("shelvara://book?id=MINE"),
                                         std::chrono::milliseconds(300), &error),
                  c.claimed)
            << error.toStdString();
        testsupport::drainMainQueue();
        EXPECT_EQ(asked, 0);
    }
}

// A folder where the socket or its name would be, which no start removes, is said at once: by a start that
// would be the instance (later starts could not reach it), and by one that finds the lock held (it cannot
// reach the instance). Such a start holds no lock when it ends.
TEST(InstanceChannel, AFolderWhereTheSocketOrItsNameWouldBeIsSaidAtOnce) {
    enum class Holder { none, notListening, listeningElsewhere, listening };
    enum class Folder { atSocket, atName };
    struct Case {
        const char* label;
        Holder holder;
        Folder folder;
    };
    const Case cases[] = {
        {"at the socket's place, no instance", Holder::none, Folder::atSocket},
        {"at its name's place, no instance", Holder::none, Folder::atName},
        {"at the socket's place, the lock held by an instance not listening yet", Holder::notListening,
         Folder::atSocket},
        {"at its name's place, the lock held by an instance of another runtime folder",
         Holder::listeningElsewhere, Folder::atName},
        {"in the place of the running instance's socket", Holder::listening, Folder::atSocket},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const InstanceChannel::Address name = uniqueAddress();
        const QString record = QFileInfo(name.lock).absolutePath() + QStringLiteral("/socket");
        const QString folder = c.folder == Folder::atSocket ? name.socket : record;
        std::optional<InstanceChannel> holder;
        if (c.holder != Holder::none) {
            holder.emplace(c.holder == Holder::listening ? name : elsewhere(name));
            ASSERT_EQ(holder->claim(QString(), std::chrono::milliseconds(0)),
                      InstanceChannel::Claim::instance);
        }
        if (c.holder == Holder::listening) {
            ASSERT_TRUE(holder->listen()) << holder->lastError().toStdString();
            ASSERT_TRUE(QFile::remove(name.socket));
        }
        // In the socket's private folder, or in the lock's.
        const QByteArray parent = QFile::encodeName(QFileInfo(folder).absolutePath());
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(parent)));
        ASSERT_EQ(::chmod(parent.constData(), 0700), 0);
        ASSERT_TRUE(QDir().mkdir(folder));
        if (c.holder == Holder::listeningElsewhere) {
            ASSERT_TRUE(holder->listen()) << holder->lastError().toStdString();
        }

        QString error;
        EXPECT_EQ(claimFromAnotherThread(name, QStringLiteral("shelvara://book?id=BLOCKED"),
                                         InstanceChannel::startPatience, &error),
                  InstanceChannel::Claim::blocked);
        EXPECT_TRUE(error.contains(folder)) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("Remove it"))) << error.toStdString();
        EXPECT_EQ(lockHeldAt(name.lock), c.holder != Holder::none);
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
}

namespace {

// Collects what the program says through the message handler while it lives.
class SaidMessages {
public:
    SaidMessages() {
        s_current = this;
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            s_current->m_said.append(message);
        });
    }
    ~SaidMessages() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    // How many of the messages said contain the text.
    qsizetype count(const QString& text) const {
        return std::count_if(m_said.begin(), m_said.end(),
                             [&](const QString& said) { return said.contains(text); });
    }

private:
    static inline SaidMessages* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_said;
};

} // namespace

// The running instance stays reachable whatever became of its socket or of its name beside the lock (a
// cleaner of temporary folders, a stray link or FIFO): within about a second it listens again, or names its
// socket again, and a later start hands its link over. Nothing is followed through a link.
TEST(InstanceChannel, TheRunningInstanceStaysReachable) {
    const InstanceChannel::Address name = uniqueAddress();
    const QString record = QFileInfo(name.lock).absolutePath() + QStringLiteral("/socket");
    const QString outside = testsupport::makeTempDir() + QStringLiteral("/outside");
    const QByteArray socketPath = QFile::encodeName(name.socket);
    const auto replacedBy = [](const QString& path, std::function<void(const QByteArray&)> make) {
        return [path, make] {
            ASSERT_TRUE(QFile::remove(path));
            make(QFile::encodeName(path));
        };
    };
    const auto fifo = [](const QByteArray& path) { ASSERT_EQ(::mkfifo(path, 0600), 0); };
    const auto linkOutside = [&](const QByteArray& path) {
        ASSERT_EQ(::symlink(QFile::encodeName(outside), path), 0);
    };
    struct Case {
        const char* label;
        std::function<void()> change;
        // Whether the start comes from another runtime folder (it then needs the socket's name).
        bool otherRuntime;
    };
    const Case cases[] = {
        {"the socket's file removed", [&] { ASSERT_TRUE(QFile::remove(name.socket)); }, false},
        {"the socket's folder removed",
         [&] { ASSERT_TRUE(QDir(QFileInfo(name.socket).absolutePath()).removeRecursively()); }, false},
        {"a FIFO in the socket's place", replacedBy(name.socket, fifo), false},
        {"a link in the socket's place", replacedBy(name.socket, linkOutside), false},
        {"a FIFO in the place of the socket's name", replacedBy(record, fifo), true},
        {"a link in the place of the socket's name", replacedBy(record, linkOutside), true},
    };
    InstanceChannel running(name);
    ASSERT_TRUE(running.listen()) << running.lastError().toStdString();
    QStringList opened;
    QObject::connect(&running, &InstanceChannel::openRequested,
                     [&](const QString& link) { opened.append(link); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.change();
        const QString link = QStringLiteral("shelvara://book?id=%1").arg(opened.size());
        EXPECT_EQ(claimFromAnotherThread(c.otherRuntime ? elsewhere(name) : name, link),
                  InstanceChannel::Claim::delivered);
        EXPECT_TRUE(testsupport::waitUntil([&] { return opened.value(opened.size() - 1) == link; }));
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return socketNamedBeside(name.lock) == socketPath + '\n'; }));
        struct stat info {};
        EXPECT_EQ(::lstat(socketPath.constData(), &info), 0);
        EXPECT_TRUE(S_ISSOCK(info.st_mode));
        EXPECT_FALSE(QFileInfo::exists(outside));
    }
}

// What keeps the instance from listening on its socket or from naming it (a folder in its place, which it
// does not remove) is said once, not at each look, and said again only once it was mended and came back.
TEST(InstanceChannel, WhatKeepsTheInstanceFromBeingReachedIsSaidOnce) {
    const SaidMessages said;
    const InstanceChannel::Address name = uniqueAddress();
    const QString record = QFileInfo(name.lock).absolutePath() + QStringLiteral("/socket");
    InstanceChannel running(name);
    ASSERT_TRUE(running.listen()) << running.lastError().toStdString();
    // The instance has looked again since: it listens anew once its socket's file went, and names it anew.
    const auto lookedAgain = [&](const QString& removed, const QString& made) {
        for (int look = 0; look < 2; ++look) {
            ASSERT_TRUE(QFile::remove(removed));
            ASSERT_TRUE(testsupport::waitUntil([&] { return QFileInfo::exists(made); }));
        }
    };
    const QString cannotName = QStringLiteral("the socket cannot be named");
    const QString cannotReach = QStringLiteral("later starts cannot reach this one");

    ASSERT_TRUE(QFile::remove(record) && QDir().mkdir(record));
    ASSERT_TRUE(testsupport::waitUntil([&] { return said.count(cannotName) == 1; }));
    lookedAgain(name.socket, name.socket);
    EXPECT_EQ(said.count(cannotName), 1);
    EXPECT_TRUE(said.count(record) > 0);

    // Mended, then stray again: said again, once.
    ASSERT_TRUE(QDir().rmdir(record));
    ASSERT_TRUE(testsupport::waitUntil([&] { return socketNamedBeside(name.lock).endsWith(".socket\n"); }));
    ASSERT_TRUE(QFile::remove(record) && QDir().mkdir(record));
    ASSERT_TRUE(testsupport::waitUntil([&] { return said.count(cannotName) == 2; }));
    ASSERT_TRUE(QDir().rmdir(record));

    ASSERT_TRUE(QFile::remove(name.socket) && QDir().mkdir(name.socket));
    ASSERT_TRUE(testsupport::waitUntil([&] { return said.count(cannotReach) == 1; }));
    lookedAgain(record, record);
    EXPECT_EQ(said.count(cannotReach), 1);
    EXPECT_EQ(said.count(cannotName), 2);
}

// A start that finds the lock held and no answer says, after about a second, what it waits for: once, whether
// nothing listens yet or the instance took the connection but not the request. It still hands its link over
// once the instance comes up.
TEST(InstanceChannel, AStartThatWaitsSaysWhatItWaitsFor) {
    struct Heard {
        QStringList said;
        std::chrono::milliseconds after{-1};
    };
    // Claims from another thread; what it said and when it said it first.
    const auto claimAndHear = [](const InstanceChannel::Address& address, std::chrono::milliseconds patience,
                                 std::atomic<bool>* saidSomething) {
        return std::async(std::launch::async, [address, patience, saidSomething] {
            Heard heard;
            QElapsedTimer clock;
            clock.start();
            InstanceChannel start(address);
            QObject::connect(&start, &InstanceChannel::waiting, [&](const QString& what) {
                if (heard.said.isEmpty())
                    heard.after = std::chrono::milliseconds(clock.elapsed());
                heard.said.append(what);
                *saidSomething = true;
            });
            const InstanceChannel::Claim claimed =
                start.claim(QStringLiteral("shelvara://book?id=W"), patience);
            return std::make_pair(claimed, heard);
        });
    };
    const auto ready = [](auto& future) {
        return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };

    // Nothing listens yet: the start says so, and hands its link over once the instance listens.
    {
        const InstanceChannel::Address name = uniqueAddress();
        InstanceChannel holder(name);
        ASSERT_EQ(holder.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::instance);
        std::atomic<bool> saidSomething{false};
        auto claimed = claimAndHear(name, testsupport::patience, &saidSomething);
        ASSERT_TRUE(testsupport::waitUntil([&] { return saidSomething.load() || ready(claimed); }));
        ASSERT_TRUE(holder.listen()) << holder.lastError().toStdString();
        ASSERT_TRUE(testsupport::waitUntil([&] { return ready(claimed); }));
        const auto [result, heard] = claimed.get();
        EXPECT_EQ(result, InstanceChannel::Claim::delivered);
        ASSERT_EQ(heard.said.size(), 1);
        EXPECT_TRUE(heard.said.first().contains(name.lock)) << heard.said.first().toStdString();
        EXPECT_GE(heard.after, InstanceChannel::quietWait);
        EXPECT_LT(heard.after, std::chrono::seconds(5));
    }
    // The instance took the connection but never answers: said while the start still waits for the answer.
    {
        const InstanceChannel::Address name = uniqueAddress();
        InstanceChannel holder(name);
        ASSERT_EQ(holder.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::instance);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(name.socket).absolutePath()));
        QLocalServer unanswering;
        ASSERT_TRUE(unanswering.listen(name.socket)) << unanswering.errorString().toStdString();
        std::atomic<bool> saidSomething{false};
        auto claimed = claimAndHear(name, std::chrono::seconds(3), &saidSomething);
        ASSERT_TRUE(testsupport::waitUntil([&] { return ready(claimed); }));
        const auto [result, heard] = claimed.get();
        // Taken but not answered, the request counts as refused.
        EXPECT_EQ(result, InstanceChannel::Claim::refused);
        EXPECT_EQ(heard.said.size(), 1);
        EXPECT_LT(heard.after, std::chrono::seconds(3));
    }
}

// The key follows the library's folder, not the path it is reached by: two paths to one folder (a link to it,
// a path through "..", the folder renamed) give one key, and two folders (a copy of it, a copy put where the
// folder was) give two, however alike their paths.
TEST(InstanceChannel, TheKeyFollowsTheLibrarysFolderNotItsPath) {
    const QString root = testsupport::makeTempDir();
    const QString folder = root + QStringLiteral("/library");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile file(folder + QStringLiteral("/library.sqlite"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("library") > 0);
    }
    const EnvironmentScope state("XDG_STATE_HOME", QFile::encodeName(root + QStringLiteral("/state")));
    const auto keyOf = [](const QString& container) {
        const EnvironmentScope library("SHELVARA_GROUP_CONTAINER", QFile::encodeName(container));
        return InstanceChannel::defaultAddress().library;
    };
    const auto copied = [](const QString& from, const QString& to) -> QString {
        EXPECT_TRUE(QDir().mkpath(to));
        EXPECT_TRUE(
            QFile::copy(from + QStringLiteral("/library.sqlite"), to + QStringLiteral("/library.sqlite")));
        return to;
    };
    const QString key = keyOf(folder);
    struct Case {
        const char* label;
        // Makes what the case needs; gives the path the library is reached by.
        std::function<QString()> path;
        bool sameFolder;
    };
    // In this order: the folder is renamed, then a copy takes its place.
    const Case cases[] = {
        {"a link to the folder",
         [&]() -> QString {
             EXPECT_TRUE(QFile::link(folder, root + QStringLiteral("/link")));
             return root + QStringLiteral("/link");
         },
         true},
        {"a path through \"..\"",
         [&]() -> QString {
             EXPECT_TRUE(QDir().mkpath(root + QStringLiteral("/beside")));
             return root + QStringLiteral("/beside/../library");
         },
         true},
        {"a copy of the folder", [&]() -> QString { return copied(folder, root + QStringLiteral("/copy")); },
         false},
        {"the folder renamed",
         [&]() -> QString {
             EXPECT_TRUE(QDir().rename(folder, root + QStringLiteral("/renamed")));
             return root + QStringLiteral("/renamed");
         },
         true},
        {"a copy put where the folder was",
         [&]() -> QString { return copied(root + QStringLiteral("/renamed"), folder); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = c.path();
        EXPECT_EQ(keyOf(path) == key, c.sameFolder) << path.toStdString();
    }
}

// A start that holds the library's lock while another program holds the library's file runs no second
// instance. When that program answers where the start looks (it names its socket again beside its lock's
// folder, made anew, within about a second), the start hands its link over; when it answers nowhere (it was
// started with other state and runtime folders), the start gives up once its patience is over, holding no
// lock.
TEST(InstanceChannel, AStartWhoseLibraryFileIsHeldRunsNoSecondInstance) {
    const QString outside = testsupport::makeTempDir() + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    struct Case {
        const char* label;
        // Changes the running instance's folders; the folder at the path is the lock's.
        std::function<void(const QString& lockFolder)> change;
        // Whether the file's holder runs with the start's state folder (else with one of its own).
        bool sameState;
    };
    const auto removed = [](int up) {
        return [up](const QString& lockFolder) {
            QString folder = lockFolder;
            for (int level = 0; level < up; ++level)
                folder = QFileInfo(folder).absolutePath();
            ASSERT_TRUE(QDir(folder).removeRecursively());
        };
    };
    const Case cases[] = {
        {"the lock's folder removed", removed(0), true},
        {"the program's folder removed", removed(1), true},
        {"a link in the place of the lock's folder",
         [&](const QString& lockFolder) {
             removed(0)(lockFolder);
             ASSERT_TRUE(QFile::link(outside, lockFolder));
         },
         true},
        {"held by an instance of other state and runtime folders", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        InstanceChannel::Address name = uniqueAddress();
        name.file = testsupport::makeTempDir() + QStringLiteral("/library.sqlite");
        InstanceChannel::Address holder = c.sameState ? name : uniqueAddress();
        holder.file = name.file;
        InstanceChannel running(holder);
        ASSERT_EQ(running.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::instance)
            << running.lastError().toStdString();
        ASSERT_TRUE(running.listen()) << running.lastError().toStdString();
        QStringList opened;
        QObject::connect(&running, &InstanceChannel::openRequested,
                         [&](const QString& link) { opened.append(link); });
        if (c.change)
            c.change(QFileInfo(name.lock).absolutePath());

        const QString link = QStringLiteral("shelvara://book?id=HELD");
        if (c.sameState) {
            QString error;
            EXPECT_EQ(claimFromAnotherThread(elsewhere(name), link, testsupport::patience, &error),
                      InstanceChannel::Claim::delivered)
                << error.toStdString();
            EXPECT_TRUE(testsupport::waitUntil([&] { return opened == QStringList{link}; }));
            EXPECT_TRUE(entriesOf(outside).isEmpty()) << entriesOf(outside).join(u' ').toStdString();
        } else {
            InstanceChannel start(elsewhere(name));
            EXPECT_EQ(start.claim(link, std::chrono::milliseconds(300)), InstanceChannel::Claim::fileHeld);
            EXPECT_TRUE(start.lastError().contains(name.file)) << start.lastError().toStdString();
            EXPECT_FALSE(lockHeldAt(name.lock));
            EXPECT_TRUE(opened.isEmpty());
        }
    }
}

namespace {

// A start's claim run on a thread of its own, with what it said, how it ended and how long it took.
struct HeardClaim {
    InstanceChannel::Claim claim = InstanceChannel::Claim::stopped;
    QString error;
    QStringList said;
    std::chrono::milliseconds took{-1};
    // Whether the start still held the library's lock once its claim was over.
    bool holdsTheLock = false;
};

std::future<HeardClaim> claimHearing(const InstanceChannel::Address& address,
                                     std::chrono::milliseconds patience) {
    return std::async(std::launch::async, [address, patience] {
        HeardClaim heard;
        QElapsedTimer clock;
        clock.start();
        InstanceChannel start(address);
        QObject::connect(&start, &InstanceChannel::waiting,
                         [&](const QString& what) { heard.said.append(what); });
        heard.claim = start.claim(QStringLiteral("shelvara://book?id=CLAIM"), patience);
        heard.took = std::chrono::milliseconds(clock.elapsed());
        heard.error = start.lastError();
        heard.holdsTheLock = lockHeldAt(address.lock);
        return heard;
    });
}

HeardClaim heardOnceDone(std::future<HeardClaim>& claimed) {
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return claimed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return claimed.get();
}

// Another library's lock in the same state folder as the address's (its own key), on the library file at
// `file`: a start on the library's file where it now is, after it was moved.
InstanceChannel::Address besideInTheSameState(const InstanceChannel::Address& address, const QString& file) {
    const QString programFolder = QFileInfo(QFileInfo(address.lock).absolutePath()).absolutePath();
    return {programFolder + QStringLiteral("/instance-other/lock"),
            testsupport::makeTempDir() + QStringLiteral("/channel/s.socket"),
            QUuid::createUuid().toString(QUuid::Id128), file};
}

} // namespace

// A program whose library file was moved or replaced while it holds the file's lock leaves a word for the
// file (named by its identity, beside the instance folders) until its end. A start that meets the file where
// it now is, from another folder, reads it and ends at once, saying which Shelvara holds the file, until
// when, and where it had the file open. Only the live word of a regular file of the user's own is believed:
// one whose writer ended (its lock gone with it), or a link or a FIFO in its place, leaves the start as it
// was (it waits for the file's holder, then says that it answers nowhere).
TEST(InstanceChannel, AStartThatMeetsTheFileOfAProgramThatLostItSaysSoAtOnce) {
    enum class Word { moved, replaced, writerEnded, link, fifo };
    const struct Case {
        const char* label;
        Word word;
    } cases[] = {
        {"the file moved", Word::moved},
        {"another file put in the file's place", Word::replaced},
        {"a word whose writer ended", Word::writerEnded},
        {"a link to a live word in its place", Word::link},
        {"a FIFO in its place", Word::fifo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString openedAt = testsupport::makeTempDir() + QStringLiteral("/library.sqlite");
        InstanceChannel::Address holderAddress = uniqueAddress();
        holderAddress.file = openedAt;
        InstanceChannel holder(holderAddress);
        ASSERT_EQ(holder.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::instance)
            << holder.lastError().toStdString();
        ASSERT_TRUE(holder.listen()) << holder.lastError().toStdString();
        QStringList opened;
        QObject::connect(&holder, &InstanceChannel::openRequested,
                         [&](const QString& link) { opened.append(link); });
        const QString movedTo = testsupport::makeTempDir() + QStringLiteral("/library.sqlite");
        ASSERT_EQ(::rename(QFile::encodeName(openedAt).constData(), QFile::encodeName(movedTo).constData()),
                  0);

        std::unique_ptr<LostFileRecord> record = holder.lossRecord();
        ASSERT_TRUE(record);
        QString problem;
        ASSERT_TRUE(record->leave(c.word == Word::replaced ? LostFileRecord::Loss::replaced
                                                           : LostFileRecord::Loss::moved,
                                  openedAt, &problem))
            << problem.toStdString();
        const QByteArray recordPath = QFile::encodeName(record->path());
        QFile leftWord(record->path());
        ASSERT_TRUE(leftWord.open(QIODevice::ReadOnly));
        const QByteArray written = leftWord.readAll();
        leftWord.close();
        // The other words stand in the place of the word for the file.
        std::unique_ptr<LostFileRecord> otherFiles;
        switch (c.word) {
        case Word::moved:
        case Word::replaced:
            break;
        case Word::writerEnded: {
            ASSERT_TRUE(QFile::rename(record->path(), record->path() + QStringLiteral(".kept")));
            QFile unlocked(record->path());
            ASSERT_TRUE(unlocked.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
                        unlocked.write(written) > 0);
            break;
        }
        case Word::link: {
            otherFiles =
                std::make_unique<LostFileRecord>(holderAddress.lock, LibraryFileLock::Identity{1, 2});
            ASSERT_TRUE(otherFiles->leave(LostFileRecord::Loss::moved, openedAt, &problem))
                << problem.toStdString();
            ASSERT_EQ(::unlink(recordPath.constData()), 0);
            ASSERT_TRUE(QFile::link(otherFiles->path(), record->path()));
            break;
        }
        case Word::fifo:
            ASSERT_EQ(::unlink(recordPath.constData()), 0);
            ASSERT_EQ(::mkfifo(recordPath.constData(), 0600), 0);
            break;
        }

        const InstanceChannel::Address start = besideInTheSameState(holderAddress, movedTo);
        const bool believed = c.word == Word::moved || c.word == Word::replaced;
        auto claimed = claimHearing(start, believed ? testsupport::patience : std::chrono::milliseconds(300));
        const HeardClaim heard = heardOnceDone(claimed);
        EXPECT_FALSE(heard.holdsTheLock);
        EXPECT_TRUE(opened.isEmpty());
        if (believed) {
            EXPECT_EQ(heard.claim, InstanceChannel::Claim::fileHeldAfterLoss) << heard.error.toStdString();
            for (const QString& part :
                 {QStringLiteral("(process %1) holds the library file %2 until its alert is closed")
                      .arg(::getpid())
                      .arg(movedTo),
                  QStringLiteral("it had the file open at %1").arg(openedAt),
                  c.word == Word::moved ? QStringLiteral("the file was moved from there")
                                        : QStringLiteral("another file was put in its place there")})
                EXPECT_TRUE(heard.error.contains(part)) << heard.error.toStdString();
            // Not after waiting for the holder to answer: nothing was said of a wait.
            EXPECT_TRUE(heard.said.isEmpty()) << heard.said.join(u'\n').toStdString();
            EXPECT_LT(heard.took, InstanceClaim::fileHolderPatience);
        } else {
            EXPECT_EQ(heard.claim, InstanceChannel::Claim::fileHeld) << heard.error.toStdString();
            EXPECT_TRUE(heard.error.contains(QStringLiteral("answers nowhere this start looks for it")))
                << heard.error.toStdString();
        }
        if (believed) {
            // Private to the user, and gone with its writer's end.
            EXPECT_EQ(folderMode(QFileInfo(record->path()).absolutePath()), 0700);
            record.reset();
            EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(recordPath)));
        }
    }
}

// Starts from other state and runtime folders than the program that holds the library's file: the first holds
// the library's lock and waits for that program to answer; those behind it wait no longer than it does, from
// their own start, and say what it says, rather than wait for it as for an instance opening its library. That
// one (holding the lock and the file) is still waited for, for the whole patience.
TEST(InstanceChannel, StartsBehindAStartThatWaitsForTheFilesHolderEndWithinItsPatience) {
    InstanceChannel::Address holderAddress = uniqueAddress();
    holderAddress.file = testsupport::makeTempDir() + QStringLiteral("/library.sqlite");
    InstanceChannel holder(holderAddress);
    ASSERT_EQ(holder.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::instance)
        << holder.lastError().toStdString();
    ASSERT_TRUE(holder.listen()) << holder.lastError().toStdString();

    InstanceChannel::Address other = uniqueAddress();
    other.file = holderAddress.file;
    auto first = claimHearing(other, InstanceChannel::startPatience);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return lockHeldAt(other.lock) || first.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    std::vector<std::future<HeardClaim>> behind;
    for (int start = 0; start < 3; ++start)
        behind.push_back(claimHearing(elsewhere(other), InstanceChannel::startPatience));
    const HeardClaim holding = heardOnceDone(first);
    ASSERT_EQ(holding.claim, InstanceChannel::Claim::fileHeld) << holding.error.toStdString();
    EXPECT_TRUE(holding.error.contains(other.file)) << holding.error.toStdString();
    for (auto& claimed : behind) {
        const HeardClaim heard = heardOnceDone(claimed);
        EXPECT_EQ(heard.claim, InstanceChannel::Claim::fileHeld) << heard.error.toStdString();
        EXPECT_EQ(heard.error, holding.error);
        // One patience for the file's holder from its own start, not one after another's (nor the minute of
        // an instance's opening): a bound well short of twice the patience.
        EXPECT_LT(heard.took, InstanceClaim::fileHolderPatience + std::chrono::seconds(6));
        ASSERT_EQ(heard.said.size(), 1);
        EXPECT_TRUE(heard.said.first().contains(QStringLiteral("holds the library file %1").arg(other.file)))
            << heard.said.first().toStdString();
    }

    // The lock held with the file: an instance opening its library, waited for until the patience is over.
    holder.letGo();
    InstanceChannel opening(other);
    ASSERT_EQ(opening.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::instance)
        << opening.lastError().toStdString();
    auto waiting = claimHearing(elsewhere(other), std::chrono::milliseconds(1500));
    const HeardClaim heard = heardOnceDone(waiting);
    EXPECT_EQ(heard.claim, InstanceChannel::Claim::unanswered) << heard.error.toStdString();
    EXPECT_TRUE(heard.error.contains(QStringLiteral("did not answer within"))) << heard.error.toStdString();
}
