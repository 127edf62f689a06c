/*
 * Answers HTTP requests on a thread of its own, where the server and its sockets live and the
 * handlers run. A request goes from serve through parseHead into the list of received ones, wakes
 * whoever waits for it, and then gets its handler's response through answer, which closes the
 * connection. The routes, the fallback and the received requests are shared with the test's thread
 * under one mutex. Each connection serves one request.
 */
#include "support/StubHttpServer.h"

#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <condition_variable>
#include <mutex>

namespace testsupport {

namespace {

// Used for the status line and as the default body of StubResponse::text. A status not listed
// still gets a phrase, so that the status line stays complete.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Parses the head of a request (request line and headers); false when it is not a request.
bool parseHead(const QByteArray& head, StubRequest& request) {
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty())
        return false;
    // Splitting at the line feed leaves a carriage return at the end of each line, which trimmed()
    // takes off. An empty head gives one empty part and so is refused here.
    const QList<QByteArray> parts = lines.first().trimmed().split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/"))
        return false;
    request.method = parts[0];
    request.target = parts[1];
    // For the target /books?q=a&n=2 the mark is at 6, the path is /books and the query is q=a&n=2.
    // Routes are looked up by the path alone.
    const qsizetype mark = request.target.indexOf('?');
    request.path = mark < 0 ? request.target : request.target.left(mark);
    request.query = mark < 0 ? QByteArray() : request.target.mid(mark + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // The first colon separates, so "X-Time: 10:30" keeps the value 10:30. A line without a
        // colon, or with nothing before it, is skipped.
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    return true;
}

} // namespace

// Gives the first header of that name in any letter case. A missing header and one with an empty
// value both come back empty.
QByteArray StubRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QList<QPair<QByteArray, QByteArray>> StubRequest::rawQueryItems() const {
    QList<QPair<QByteArray, QByteArray>> items;
    if (query.isEmpty())
        return items;
    for (const QByteArray& pair : query.split('&')) {
        // The first equals sign separates: a=1&b&c=x=y gives (a, 1), (b, empty) and (c, x=y).
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            items.append({pair, QByteArray()});
        else
            items.append({pair.left(equals), pair.mid(equals + 1)});
    }
    return items;
}

StubResponse StubResponse::json(QByteArray body, int status) {
    return bytes(std::move(body), "application/json; charset=UTF-8", status);
}

StubResponse StubResponse::xml(QByteArray body, int status) {
    return bytes(std::move(body), "application/xml; charset=utf-8", status);
}

StubResponse StubResponse::bytes(QByteArray body, QByteArray contentType, int status) {
    StubResponse response;
    response.status = status;
    response.body = std::move(body);
    response.contentType = std::move(contentType);
    return response;
}

// Without a body the phrase of the status is sent, so text(404) answers "Not Found". 204 and 304
// stay empty, since HTTP allows them no body.
StubResponse StubResponse::text(int status, QByteArray body) {
    const bool bodiless = status == 204 || status == 304;
    return bytes(body.isEmpty() && !bodiless ? reasonPhrase(status) : std::move(body), "text/plain", status);
}

struct StubHttpServer::Impl {
    QThread thread;
    QObject* context = nullptr; // lives on the server thread
    // A child of context, created and deleted on the server thread.
    QTcpServer* server = nullptr;
    // Written once, before the constructor returns, and so read later without the mutex.
    quint16 port = 0;

    // Guards routes, fallback and received. It is not recursive: whoever holds it must not call a
    // method that locks it again.
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    QMap<QByteArray, Handler> routes;
    Handler fallback = [](const StubRequest&) { return StubResponse::text(404); };
    QList<StubRequest> received;

    Impl() {
        thread.setObjectName(QStringLiteral("stub-http-server"));
        // It has no parent, because Qt does not move an object with a parent to another thread.
        context = new QObject;
        context->moveToThread(&thread);
        thread.start();
        // Blocks until the server listens, so that port is set when the constructor returns. The
        // thread must already run its event loop to take the call, hence the start before it.
        QMetaObject::invokeMethod(
            context,
            [this] {
                server = new QTcpServer(context);
                // Port 0 lets the system choose a free port, so servers that live at the same time
                // do not collide.
                server->listen(QHostAddress::LocalHost, 0);
                port = server->serverPort();
                QObject::connect(server, &QTcpServer::newConnection, context, [this] {
                    // Several connections may be waiting by the time the signal is handled, so all
                    // of them are taken.
                    while (QTcpSocket* socket = server->nextPendingConnection())
                        serve(socket);
                });
            },
            Qt::BlockingQueuedConnection);
    }

    ~Impl() {
        // Sockets and the server have to be deleted on the thread they live on, while its event
        // loop still runs. The thread is ended only after that, and context is deleted once
        // nothing runs there any more.
        QMetaObject::invokeMethod(
            context,
            [this] {
                // Sockets waiting for a delayed answer go with the server's context.
                const auto children = context->children();
                // Deleting a child takes it out of the context's own list, so the loop goes over a
                // copy.
                for (QObject* child : children)
                    delete child;
                server = nullptr;
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        delete context;
    }

    void serve(QTcpSocket* socket) {
        socket->setParent(context);
        // The head may arrive in several pieces. The lambda shares this buffer between its calls,
        // and it goes away with the connection that holds it.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            // An empty line ends the head. What follows it, such as a request's body, is not
            // recorded.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            StubRequest request;
            const QByteArray head = buffer->left(end);
            buffer->clear();
            // Later bytes on this socket must not be parsed as another request while a delayed
            // answer is still to come.
            QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
            if (!parseHead(head, request)) {
                answer(socket, StubResponse::text(400));
                return;
            }
            Handler handler;
            {
                // The handler is copied out and called after the lock is released, so it may
                // itself call route() or requests() without a deadlock. Recording comes before
                // answering: a test that has its answer also finds its request in the list.
                std::lock_guard lock(mutex);
                received.append(request);
                handler = routes.value(request.path, fallback);
            }
            arrived.notify_all();
            const StubResponse response = handler(request);
            // A timer keeps the server thread free for other connections during the delay. With
            // the socket as its context, it is dropped when the socket is deleted first.
            if (response.delay.count() > 0)
                QTimer::singleShot(response.delay, socket,
                                   [this, socket, response] { answer(socket, response); });
            else
                answer(socket, response);
        });
    }

    void answer(QTcpSocket* socket, const StubResponse& response) {
        if (response.dropConnection) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        QByteArray head =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        head += "Content-Type: " + response.contentType + "\r\n";
        // With a body of 10 bytes and a declaredLength of 100, the header announces 100 and the
        // connection closes after 10. Without sendLength, declaredLength has no effect.
        if (response.sendLength)
            head += "Content-Length: " +
                    QByteArray::number(response.declaredLength.value_or(response.body.size())) + "\r\n";
        head += "Connection: close\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
        socket->write(head);
        socket->write(response.body);
        socket->flush();
        socket->disconnectFromHost(); // after the written bytes have gone out
    }
};

StubHttpServer::StubHttpServer() : m_impl(std::make_unique<Impl>()) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
StubHttpServer::~StubHttpServer() = default;

quint16 StubHttpServer::port() const {
    return m_impl->port;
}

QString StubHttpServer::baseAddress() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_impl->port);
}

// The address is built while the server still listens. The server ends on return and its port is
// closed.
QString StubHttpServer::refusingAddress() {
    StubHttpServer gone;
    return gone.baseAddress();
}

// The argument must begin with a slash, as it is put straight after the port. Strict parsing keeps
// Qt from quietly mending a malformed address.
QUrl StubHttpServer::url(const QString& pathAndQuery) const {
    return QUrl(baseAddress() + pathAndQuery, QUrl::StrictMode);
}

void StubHttpServer::route(const QByteArray& path, StubResponse response) {
    route(path, [response](const StubRequest&) { return response; });
}

void StubHttpServer::route(const QByteArray& path, Handler handler) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->routes.insert(path, std::move(handler));
}

void StubHttpServer::setFallback(Handler handler) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->fallback = std::move(handler);
}

QList<StubRequest> StubHttpServer::requests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->received;
}

// Filters the copy that requests() makes under the lock, so it must not take the lock itself.
QList<StubRequest> StubHttpServer::requests(const QByteArray& path) const {
    QList<StubRequest> matching;
    for (const StubRequest& request : requests())
        if (request.path == path)
            matching.append(request);
    return matching;
}

int StubHttpServer::requestCount() const {
    std::lock_guard lock(m_impl->mutex);
    return static_cast<int>(m_impl->received.size());
}

// waitForRequests counts from zero again after this.
void StubHttpServer::clearRequests() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->received.clear();
}

// The condition is checked before the first wait, so requests that came earlier count as well. The
// mutex is released while waiting, which lets the server thread record more.
bool StubHttpServer::waitForRequests(int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_impl->mutex);
    return m_impl->arrived.wait_for(lock, timeout, [&] { return m_impl->received.size() >= count; });
}

} // namespace testsupport
