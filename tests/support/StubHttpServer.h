#pragma once
// A stand-in HTTP server on 127.0.0.1 for tests: serves canned answers by path (slow, truncated, dropped,
// oversized or with any status when asked) and records every request it got, exactly as it was sent.
// It runs on a thread of its own, so a test may block while waiting for an answer.

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

namespace testsupport {

struct StubRequest {
    QByteArray method;
    // The request target as it came over the wire, still percent-encoded: path, then "?" and the query.
    QByteArray target;
    QByteArray path;
    // The query without "?", still percent-encoded; empty when there was none.
    QByteArray query;
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray& name) const;
    // The query items in order, names and values still percent-encoded.
    QList<QPair<QByteArray, QByteArray>> rawQueryItems() const;
};

struct StubResponse {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    // Waits this long before sending anything.
    std::chrono::milliseconds delay{0};
    // When set, announces this Content-Length, sends only the body and closes: a truncated answer.
    std::optional<qint64> declaredLength;
    // When false, sends no Content-Length: the body ends where the connection closes.
    bool sendLength = true;
    // Closes the connection without answering.
    bool dropConnection = false;

    static StubResponse json(QByteArray body, int status = 200);
    static StubResponse xml(QByteArray body, int status = 200);
    static StubResponse bytes(QByteArray body, QByteArray contentType, int status = 200);
    static StubResponse text(int status, QByteArray body = {});
};

class StubHttpServer {
public:
    using Handler = std::function<StubResponse(const StubRequest&)>;

    StubHttpServer();
    ~StubHttpServer();
    StubHttpServer(const StubHttpServer&) = delete;
    StubHttpServer& operator=(const StubHttpServer&) = delete;

    quint16 port() const;
    // "http://127.0.0.1:<port>"
    QString baseAddress() const;
    // The address of a server that was there a moment ago: a connection to it is refused.
    static QString refusingAddress();
    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;

    // Answers requests whose path (without the query) is exactly this one. A later route for the same
    // path replaces the earlier one. Handlers run on the server's thread.
    void route(const QByteArray& path, StubResponse response);
    void route(const QByteArray& path, Handler handler);
    // The answer for paths without a route (404 by default).
    void setFallback(Handler handler);

    QList<StubRequest> requests() const;
    QList<StubRequest> requests(const QByteArray& path) const;
    int requestCount() const;
    void clearRequests();
    // Waits until at least this many requests arrived (all paths); false after the timeout.
    bool waitForRequests(int count, std::chrono::milliseconds timeout = patience) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace testsupport
