#include "app/shell/InstanceChannel.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QLocalSocket>
#include <QUuid>
#include <future>
#include <gtest/gtest.h>

using namespace shelvara;

namespace {

QString uniqueName() {
    return testsupport::makeTempDir() + QStringLiteral("/s.socket");
}

// Runs the request from another thread, as a second program would, while the event loop serves it.
InstanceChannel::ForwardResult forwardFromAnotherThread(const QString& serverName, const QString& link,
                                                        QString* error = nullptr) {
    auto result = std::async(std::launch::async, [serverName, link, error] {
        InstanceChannel client(serverName);
        const auto outcome = client.forward(link, std::chrono::milliseconds(3000));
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
        if (!socket.waitForConnected(3000))
            return QByteArray("no connection");
        socket.write(request);
        socket.waitForBytesWritten(3000);
        QByteArray reply;
        while (!reply.contains('\n') && socket.waitForReadyRead(3000))
            reply.append(socket.readAll());
        return reply;
    });
    testsupport::waitUntil(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return result.get();
}

} // namespace

TEST(InstanceChannel, ALaterStartHandsItsLinkToTheRunningOne) {
    const QString name = uniqueName();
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
    InstanceChannel client(uniqueName());
    EXPECT_EQ(client.forward(QStringLiteral("shelvara://book?id=1"), std::chrono::milliseconds(200)),
              InstanceChannel::ForwardResult::noInstance);
}

TEST(InstanceChannel, RefusesBadRequestsWithAReasonAndStaysUsable) {
    const QString name = uniqueName();
    InstanceChannel running(name);
    ASSERT_TRUE(running.listen());
    QStringList opened;
    QObject::connect(&running, &InstanceChannel::openRequested,
                     [&](const QString& link) { opened.append(link); });

    QString error;
    EXPECT_EQ(forwardFromAnotherThread(name, QStringLiteral("shelvara://books?id=1"), &error),
              InstanceChannel::ForwardResult::refused);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(rawRequest(name, "delete everything\n").startsWith("error "));
    EXPECT_TRUE(
        rawRequest(name, QByteArray(InstanceChannel::maximumRequestSize + 10, 'a')).startsWith("error "));
    EXPECT_TRUE(rawRequest(name, "open \xff\xfe\n").startsWith("error "));
    testsupport::drainMainQueue();
    EXPECT_EQ(opened.size(), 0);

    EXPECT_EQ(forwardFromAnotherThread(name, QStringLiteral("shelvara://book?id=2")),
              InstanceChannel::ForwardResult::delivered);
    EXPECT_TRUE(testsupport::waitUntil([&] { return opened.size() == 1; }));
}

TEST(InstanceChannel, TakesOverASocketLeftByAnInstanceThatEndedBadly) {
    const QString name = uniqueName();
    {
        QFile leftover(name);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    }
    InstanceChannel running(name);
    ASSERT_TRUE(running.listen()) << running.lastError().toStdString();
    EXPECT_TRUE(running.isListening());
    EXPECT_EQ(QFile::permissions(name) &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
}

TEST(InstanceChannel, TheDefaultNameBelongsToTheUserAndTheLibrary) {
    const QString first = InstanceChannel::defaultServerName();
    const QByteArray saved = qgetenv("SHELVARA_GROUP_CONTAINER");
    qputenv("SHELVARA_GROUP_CONTAINER", (testsupport::makeTempDir() + QStringLiteral("/other")).toUtf8());
    const QString second = InstanceChannel::defaultServerName();
    qputenv("SHELVARA_GROUP_CONTAINER", saved);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first.startsWith(u'/'));
}
