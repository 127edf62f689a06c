#include "app/shell/startup/InstanceChannel.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QUuid>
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

// A lock and a socket path in folders the channel makes itself (private to the user).
InstanceChannel::Address uniqueAddress() {
    const QString root = testsupport::makeTempDir();
    return {root + QStringLiteral("/instance/lock"), root + QStringLiteral("/channel/s.socket")};
}

// A socket at the path, with a lock of its own.
InstanceChannel::Address onSocket(const QString& socket) {
    return {testsupport::makeTempDir() + QStringLiteral("/instance/lock"), socket};
}

// The same lock, with the socket in another folder: a start from a session with another runtime folder.
InstanceChannel::Address elsewhere(const InstanceChannel::Address& address) {
    return {address.lock, testsupport::makeTempDir() + QStringLiteral("/channel/s.socket")};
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
    InstanceChannel beside({testsupport::makeTempDir() + QStringLiteral("/instance/lock"), name.socket});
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
// session with another runtime folder (the socket differs, the lock does not). Its lock lies beside the real
// library file, and another library has its own.
TEST(InstanceChannel, TheDefaultAddressBelongsToTheLibraryWhateverThePath) {
    const QString root = testsupport::makeTempDir();
    const QString library = root + QStringLiteral("/library");
    const QString link = root + QStringLiteral("/link");
    const QString runtime = root + QStringLiteral("/run");
    ASSERT_TRUE(QDir().mkpath(library) && QFile::link(library, link));
    ASSERT_TRUE(QDir().mkpath(runtime) && ::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
    const auto addressOf = [](const QString& folder, const QString& runtimeFolder) {
        const EnvironmentScope container("SHELVARA_GROUP_CONTAINER", QFile::encodeName(folder));
        const EnvironmentScope runtimeScope("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder));
        return InstanceChannel::defaultAddress();
    };

    const InstanceChannel::Address direct = addressOf(library, {});
    EXPECT_EQ(direct.lock,
              QFileInfo(library).canonicalFilePath() + QStringLiteral("/library.sqlite-instance/lock"));
    const InstanceChannel::Address throughTheLink = addressOf(link, {});
    EXPECT_EQ(throughTheLink.lock, direct.lock);
    EXPECT_EQ(throughTheLink.socket, direct.socket);
    const InstanceChannel::Address otherRuntime = addressOf(link, runtime);
    EXPECT_EQ(otherRuntime.lock, direct.lock);
    EXPECT_TRUE(otherRuntime.socket.startsWith(runtime + QStringLiteral("/shelvara/")))
        << otherRuntime.socket.toStdString();
    EXPECT_EQ(QFileInfo(otherRuntime.socket).fileName(), QFileInfo(direct.socket).fileName());

    const InstanceChannel::Address other = addressOf(root + QStringLiteral("/other"), {});
    EXPECT_NE(other.lock, direct.lock);
    EXPECT_NE(other.socket, direct.socket);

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
        InstanceChannel start({held.lock, name});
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

// A lock path that is not a regular file of the user's own (a link, a FIFO) is never followed nor used: the
// start asks once, hands its link over when a program answers, and otherwise runs on its own.
TEST(InstanceChannel, ALockThatCannotBeUsedIsNeverFollowed) {
    const InstanceChannel::Address name = uniqueAddress();
    const QString lock = name.lock;
    const QString elsewhere = testsupport::makeTempDir() + QStringLiteral("/elsewhere");
    {
        InstanceChannel running(name);
        ASSERT_TRUE(running.listen()) << running.lastError().toStdString();
        QStringList opened;
        QObject::connect(&running, &InstanceChannel::openRequested,
                         [&](const QString& link) { opened.append(link); });
        ASSERT_TRUE(QFile::remove(lock) && QFile::link(elsewhere, lock));
        auto claimed = std::async(std::launch::async, [name] {
            return InstanceChannel(name).claim(QStringLiteral("shelvara://book?id=ASKED"),
                                               testsupport::patience);
        });
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return claimed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(claimed.get(), InstanceChannel::Claim::delivered);
        EXPECT_TRUE(
            testsupport::waitUntil([&] { return opened == QStringList{"shelvara://book?id=ASKED"}; }));
    }
    InstanceChannel alone(name);
    EXPECT_EQ(alone.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::unsafe);
    EXPECT_TRUE(alone.lastError().contains(lock)) << alone.lastError().toStdString();
    EXPECT_FALSE(alone.listen());
    EXPECT_FALSE(QFileInfo::exists(elsewhere));

    ASSERT_TRUE(QFile::remove(lock));
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    InstanceChannel besideAFifo(name);
    EXPECT_EQ(besideAFifo.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::unsafe);
    EXPECT_TRUE(besideAFifo.lastError().contains(lock)) << besideAFifo.lastError().toStdString();

    // Nor is a lock's folder that is a link, or that others may open.
    const QString folder = QFileInfo(lock).absolutePath();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(elsewhere) && QFile::link(elsewhere, folder));
    InstanceChannel throughALink(name);
    EXPECT_EQ(throughALink.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::unsafe);
    EXPECT_TRUE(throughALink.lastError().contains(folder)) << throughALink.lastError().toStdString();
    EXPECT_EQ(
        QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
        QStringList());
    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    InstanceChannel openToOthers(name);
    EXPECT_EQ(openToOthers.claim(QString(), std::chrono::milliseconds(0)), InstanceChannel::Claim::unsafe);
    EXPECT_TRUE(openToOthers.lastError().contains(folder)) << openToOthers.lastError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(lock));
}
