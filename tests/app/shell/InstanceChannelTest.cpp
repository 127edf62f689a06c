#include "app/shell/startup/InstanceChannel.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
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

// A lock, a private lock and a socket path in folders the channel makes itself (private to the user).
InstanceChannel::Address uniqueAddress() {
    const QString root = testsupport::makeTempDir();
    return {root + QStringLiteral("/instance/lock"), root + QStringLiteral("/channel/s.socket"),
            root + QStringLiteral("/state/shelvara/instance-key/lock")};
}

// A socket at the path, with locks of its own.
InstanceChannel::Address onSocket(const QString& socket) {
    InstanceChannel::Address address = uniqueAddress();
    address.socket = socket;
    return address;
}

// The same locks, with the socket in another folder: a start from a session with another runtime folder.
InstanceChannel::Address elsewhere(const InstanceChannel::Address& address) {
    return {address.lock, testsupport::makeTempDir() + QStringLiteral("/channel/s.socket"),
            address.privateLock};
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
        while (!reply.contains('\n') && socket.waitForReadyRead(limit))
            reply.append(socket.readAll());
        return reply;
    });
    testsupport::waitUntil(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return result.get();
}

// Runs a start's claim from another thread while the event loop serves the running instance.
InstanceChannel::Claim claimFromAnotherThread(const InstanceChannel::Address& address, const QString& link) {
    auto claimed = std::async(std::launch::async, [address, link] {
        return InstanceChannel(address).claim(link, testsupport::patience);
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

// An instance that ends stops answering at once, but holds the library's lock until it lets it go (as its
// process ends): a later start waits for it instead of becoming a second instance beside the ending one.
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

// The library's instance is the same however the library is reached: through a link to its folder, or from a
// session with another runtime folder (the socket differs, the locks do not). Its lock lies beside the real
// library file, its private lock in the user's state folder, and another library has its own.
TEST(InstanceChannel, TheDefaultAddressBelongsToTheLibraryWhateverThePath) {
    const QString root = testsupport::makeTempDir();
    const QString library = root + QStringLiteral("/library");
    const QString link = root + QStringLiteral("/link");
    const QString runtime = root + QStringLiteral("/run");
    const QString state = root + QStringLiteral("/state");
    ASSERT_TRUE(QDir().mkpath(library) && QFile::link(library, link));
    ASSERT_TRUE(QDir().mkpath(runtime) && ::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
    const EnvironmentScope stateScope("XDG_STATE_HOME", QFile::encodeName(state));
    const auto addressOf = [](const QString& folder, const QString& runtimeFolder) {
        const EnvironmentScope container("SHELVARA_GROUP_CONTAINER", QFile::encodeName(folder));
        const EnvironmentScope runtimeScope("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder));
        return InstanceChannel::defaultAddress();
    };

    const InstanceChannel::Address direct = addressOf(library, {});
    EXPECT_EQ(direct.lock,
              QFileInfo(library).canonicalFilePath() + QStringLiteral("/library.sqlite-instance/lock"));
    EXPECT_EQ(direct.privateLock, state + QStringLiteral("/shelvara/instance-") +
                                      QFileInfo(direct.socket).baseName() + QStringLiteral("/lock"));
    const InstanceChannel::Address throughTheLink = addressOf(link, {});
    EXPECT_EQ(throughTheLink.lock, direct.lock);
    EXPECT_EQ(throughTheLink.privateLock, direct.privateLock);
    EXPECT_EQ(throughTheLink.socket, direct.socket);
    const InstanceChannel::Address otherRuntime = addressOf(link, runtime);
    EXPECT_EQ(otherRuntime.lock, direct.lock);
    EXPECT_EQ(otherRuntime.privateLock, direct.privateLock);
    EXPECT_TRUE(otherRuntime.socket.startsWith(runtime + QStringLiteral("/shelvara/")))
        << otherRuntime.socket.toStdString();
    EXPECT_EQ(QFileInfo(otherRuntime.socket).fileName(), QFileInfo(direct.socket).fileName());

    const InstanceChannel::Address other = addressOf(root + QStringLiteral("/other"), {});
    EXPECT_NE(other.lock, direct.lock);
    EXPECT_NE(other.privateLock, direct.privateLock);
    EXPECT_NE(other.socket, direct.socket);
    {
        const EnvironmentScope noState("XDG_STATE_HOME", {});
        EXPECT_TRUE(
            addressOf(library, {})
                .privateLock.startsWith(QDir::homePath() + QStringLiteral("/.local/state/shelvara/")));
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
        InstanceChannel start({held.lock, name, held.privateLock});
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

// Whatever stands in the place of the lock's folder or of the lock, two starts make one instance, and the
// second hands its link to it from another runtime folder. A folder that cannot be trusted (open to others,
// as a vfat, exFAT or SMB mount shows every folder, or another user's) is left alone, and the lock and the
// socket's name go to the private folder; a link, a file or a FIFO of the user's own in the folder's place,
// or in the lock's, is replaced. Nothing is followed through a link.
TEST(InstanceChannel, WhateverStandsInTheLocksPlaceTwoStartsMakeOneInstance) {
    struct Case {
        const char* label;
        // Prepares the lock's folder (given the path of a folder elsewhere, which links may lead to).
        std::function<void(const QByteArray& folder, const QByteArray& elsewhere)> prepare;
        // Whether the lock goes to the private folder (else beside the library, the folder made right).
        bool privateLock;
        bool needsRoot = false;
    };
    const auto madeWithMode = [](mode_t mode) {
        return [mode](const QByteArray& folder, const QByteArray&) {
            ASSERT_EQ(::mkdir(folder, 0700), 0);
            ASSERT_EQ(::chmod(folder, mode), 0);
        };
    };
    const auto lockReplacedBy =
        [](std::function<void(const QByteArray& lock, const QByteArray& elsewhere)> make) {
            return [make](const QByteArray& folder, const QByteArray& elsewhere) {
                ASSERT_EQ(::mkdir(folder, 0700), 0);
                make(folder + "/lock", elsewhere);
            };
        };
    const Case cases[] = {
        {"a folder open to others (0755)", madeWithMode(0755), true},
        {"a folder open to others (0777)", madeWithMode(0777), true},
        {"a folder of another user",
         [](const QByteArray& folder, const QByteArray&) {
             ASSERT_EQ(::mkdir(folder, 0700), 0);
             ASSERT_EQ(::chown(folder, otherUser, otherGroup), 0);
         },
         true, true},
        {"a link of another user to a folder",
         [](const QByteArray& folder, const QByteArray& elsewhere) {
             ASSERT_EQ(::mkdir(elsewhere, 0700), 0);
             ASSERT_EQ(::symlink(elsewhere, folder), 0);
             ASSERT_EQ(::lchown(folder, otherUser, otherGroup), 0);
         },
         true, true},
        {"a link to another folder",
         [](const QByteArray& folder, const QByteArray& elsewhere) {
             ASSERT_EQ(::mkdir(elsewhere, 0700), 0);
             ASSERT_EQ(::symlink(elsewhere, folder), 0);
         },
         false},
        {"a plain file",
         [](const QByteArray& folder, const QByteArray&) {
             QFile file(QFile::decodeName(folder));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         false},
        {"a FIFO", [](const QByteArray& folder, const QByteArray&) { ASSERT_EQ(::mkfifo(folder, 0600), 0); },
         false},
        {"a FIFO as its lock", lockReplacedBy([](const QByteArray& lock, const QByteArray&) {
             ASSERT_EQ(::mkfifo(lock, 0600), 0);
         }),
         false},
        {"a link as its lock", lockReplacedBy([](const QByteArray& lock, const QByteArray& elsewhere) {
             ASSERT_EQ(::symlink(elsewhere, lock), 0);
         }),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needsRoot && !isRoot())
            continue;
        const InstanceChannel::Address name = uniqueAddress();
        const QString folder = QFileInfo(name.lock).absolutePath();
        const QString outside = testsupport::makeTempDir() + QStringLiteral("/elsewhere");
        c.prepare(QFile::encodeName(folder), QFile::encodeName(outside));
        const QStringList before = entriesOf(folder);

        InstanceChannel first(name);
        ASSERT_EQ(first.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::instance)
            << first.lastError().toStdString();
        const QString lock = c.privateLock ? name.privateLock : name.lock;
        EXPECT_TRUE(lockHeldAt(lock));
        // While the first comes up, the second does not become an instance.
        {
            InstanceChannel meanwhile(elsewhere(name));
            EXPECT_EQ(meanwhile.claim(QString(), std::chrono::milliseconds(100)),
                      InstanceChannel::Claim::unanswered);
        }
        ASSERT_TRUE(first.listen()) << first.lastError().toStdString();
        EXPECT_EQ(socketNamedBeside(lock), QFile::encodeName(name.socket) + '\n');
        QStringList opened;
        QObject::connect(&first, &InstanceChannel::openRequested,
                         [&](const QString& link) { opened.append(link); });
        EXPECT_EQ(claimFromAnotherThread(elsewhere(name), QStringLiteral("shelvara://book?id=SECOND")),
                  InstanceChannel::Claim::delivered);
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return opened == QStringList{"shelvara://book?id=SECOND"}; }));

        // Nothing went through a link, and a folder that cannot be trusted was left as it was.
        EXPECT_TRUE(!QFileInfo(outside).isDir() || entriesOf(outside).isEmpty())
            << entriesOf(outside).join(u' ').toStdString();
        EXPECT_FALSE(QFileInfo(outside).isFile());
        if (c.privateLock) {
            EXPECT_EQ(entriesOf(folder), before);
        } else {
            struct stat info {};
            ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0700u);
        }
    }
}

// Without a lock it can trust (no private lock given, or the private folder cannot be trusted either), a
// start hands its link to an instance that answers, and otherwise runs no program: it says why.
TEST(InstanceChannel, AStartWithoutALockItCanTrustRunsNoInstance) {
    const InstanceChannel::Address name = uniqueAddress();
    const QString folder = QFileInfo(name.lock).absolutePath();
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    const QString state = QFileInfo(QFileInfo(name.privateLock).absolutePath()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(state));
    ASSERT_EQ(::chmod(QFile::encodeName(state).constData(), 0755), 0);

    InstanceChannel openPrivateFolder(name);
    EXPECT_EQ(openPrivateFolder.claim(QString(), std::chrono::milliseconds(0)),
              InstanceChannel::Claim::unlocked);
    EXPECT_TRUE(openPrivateFolder.lastError().contains(folder))
        << openPrivateFolder.lastError().toStdString();
    EXPECT_TRUE(openPrivateFolder.lastError().contains(state)) << openPrivateFolder.lastError().toStdString();
    EXPECT_FALSE(openPrivateFolder.listen());

    InstanceChannel::Address withoutPrivateLock = name;
    withoutPrivateLock.privateLock.clear();
    InstanceChannel noPrivateLock(withoutPrivateLock);
    EXPECT_EQ(noPrivateLock.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::unlocked);
    EXPECT_TRUE(noPrivateLock.lastError().contains(folder)) << noPrivateLock.lastError().toStdString();
    EXPECT_EQ(entriesOf(folder), QStringList());

    // One that answers on the socket gets the link all the same.
    const QString socket = testsupport::makeTempDir() + QStringLiteral("/run/s.socket");
    InstanceChannel running(onSocket(socket));
    ASSERT_TRUE(running.listen()) << running.lastError().toStdString();
    QStringList opened;
    QObject::connect(&running, &InstanceChannel::openRequested,
                     [&](const QString& link) { opened.append(link); });
    InstanceChannel::Address asking = withoutPrivateLock;
    asking.socket = socket;
    EXPECT_EQ(claimFromAnotherThread(asking, QStringLiteral("shelvara://book?id=ASKED")),
              InstanceChannel::Claim::delivered);
    EXPECT_TRUE(testsupport::waitUntil([&] { return opened == QStringList{"shelvara://book?id=ASKED"}; }));
}

// The lock follows its folder's trust while the instance runs: opened to others, the folder no longer holds
// it, and the instance takes the private lock (and names its socket there) within about a second; made
// private again, the folder holds it again. A start from another runtime folder finds the instance each time.
TEST(InstanceChannel, TheRunningInstanceTakesTheLockWhereverItNowBelongs) {
    const InstanceChannel::Address name = uniqueAddress();
    const QByteArray folder = QFile::encodeName(QFileInfo(name.lock).absolutePath());
    InstanceChannel running(name);
    ASSERT_TRUE(running.listen()) << running.lastError().toStdString();
    QStringList opened;
    QObject::connect(&running, &InstanceChannel::openRequested,
                     [&](const QString& link) { opened.append(link); });
    const QByteArray named = QFile::encodeName(name.socket) + '\n';
    struct Step {
        mode_t mode;
        const QString& lock;
        const QString& other;
    };
    for (const Step& step :
         {Step{0755, name.privateLock, name.lock}, Step{0700, name.lock, name.privateLock}}) {
        SCOPED_TRACE(step.mode);
        ASSERT_EQ(::chmod(folder, step.mode), 0);
        EXPECT_TRUE(testsupport::waitUntil([&] {
            return lockHeldAt(step.lock) && !lockHeldAt(step.other) && socketNamedBeside(step.lock) == named;
        }));
        const QString link = QStringLiteral("shelvara://book?id=MODE%1").arg(step.mode, 0, 8);
        EXPECT_EQ(claimFromAnotherThread(elsewhere(name), link), InstanceChannel::Claim::delivered);
        EXPECT_TRUE(testsupport::waitUntil([&] { return opened.value(opened.size() - 1) == link; }));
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
