/*
 * Runs GET requests on one network thread per session and reports how each transfer ended. start()
 * and stop() post to that thread, where begin() opens the reply and finish() turns its end into a
 * DataTaskResult for the task. The map of transfers is used on that thread alone and so needs no
 * lock. Timeouts, size limits and cancellation of a running transfer record a reason and abort the
 * reply, which leads them to finish() as well. A process-wide session is made on demand and
 * released with the application object.
 */
#include "platform/net/UrlSession.h"

#include "platform/core/Paths.h"
#include "platform/net/UrlSessionDataTask.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

QNetworkRequest::CacheLoadControl cacheLoadControl(UrlRequestCachePolicy policy) {
    switch (policy) {
    case UrlRequestCachePolicy::reloadIgnoringCacheData:
        return QNetworkRequest::AlwaysNetwork;
    case UrlRequestCachePolicy::returnCacheDataElseLoad:
        return QNetworkRequest::PreferCache;
    case UrlRequestCachePolicy::returnCacheDataDontLoad:
        return QNetworkRequest::AlwaysCache;
    case UrlRequestCachePolicy::useProtocolCachePolicy:
        break;
    }
    return QNetworkRequest::PreferNetwork;
}

// Qt reports HTTP error statuses as reply errors; for us they are answers like any other.
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    // These are Qt's error numbers, not HTTP statuses: a 404 arrives as 203 and a 500 as 401,
    // while a 400 arrives as ProtocolInvalidOperationError, outside both ranges. Connection errors
    // (below 100) and proxy errors (101 to 199) remain failures.
    const int code = static_cast<int>(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499) ||
           error == QNetworkReply::ProtocolInvalidOperationError;
}

} // namespace

struct UrlSession::Impl {
    // One running request, touched on the network thread only.
    struct Transfer {
        // Keeps the task alive, and its address unique as a map key, until finish() lets it go.
        std::shared_ptr<UrlSessionDataTask> task;
        // Owned by the manager; finish() schedules its deletion.
        QNetworkReply* reply = nullptr;
        QTimer* timer = nullptr;
        QByteArray buffer;
        qint64 cap = 0;
        // Set before abort(), which can emit finished before it returns: finish() reads it to tell
        // our own stops from network failures.
        std::optional<UrlSessionError> abortReason;
    };

    explicit Impl(UrlSessionConfiguration config)
        : configuration(std::move(config)),
          callbacks(QStringLiteral("com.quandrel.shelvara.urlsession.callbacks"), DispatchQueue::Kind::serial,
                    QualityOfService::userInitiated) {
        thread.setObjectName(QStringLiteral("com.quandrel.shelvara.network"));
        context = new QObject;
        context->moveToThread(&thread);
        thread.start();
        // The manager must be created on the thread that uses it. The blocking call makes it ready
        // before the constructor returns, so begin() can rely on it.
        QMetaObject::invokeMethod(
            context,
            [this] {
                manager = new QNetworkAccessManager(context);
                manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
                if (configuration.cacheDirectory) {
                    Paths::ensurePrivateDir(*configuration.cacheDirectory);
                    auto* cache = new QNetworkDiskCache(manager);
                    cache->setCacheDirectory(*configuration.cacheDirectory);
                    cache->setMaximumCacheSize(configuration.maximumDiskCacheBytes);
                    manager->setCache(cache);
                }
            },
            Qt::BlockingQueuedConnection);
    }

    ~Impl() {
        // Waits for the network thread, so the destructor must run on another one: a blocking call
        // to its own thread would deadlock.
        QMetaObject::invokeMethod(
            context,
            [this] {
                // Iterates over a copy, because abort() leads to finish(), which erases from the
                // map.
                std::vector<std::shared_ptr<Transfer>> running;
                for (const auto& [key, transfer] : transfers)
                    running.push_back(transfer);
                for (const auto& transfer : running) {
                    transfer->abortReason = UrlSessionError::cancelled;
                    transfer->reply->abort();
                }
                transfers.clear();
                delete manager; // its replies and the disk cache with it
                manager = nullptr;
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
        // Deleted only once the thread has stopped, when no event can be running on it.
        delete context;
    }

    // Any thread: hands the task to the network thread.
    void start(std::shared_ptr<UrlSessionDataTask> task) {
        // Calls posted from one thread keep their order, so a stop() made after a start() is also
        // handled after it.
        QMetaObject::invokeMethod(
            context, [this, task = std::move(task)]() mutable { begin(std::move(task)); },
            Qt::QueuedConnection);
    }

    // Any thread: stops the transfer of a task, if it still runs.
    void stop(std::shared_ptr<const UrlSessionDataTask> task) {
        QMetaObject::invokeMethod(
            context,
            [this, task = std::move(task)] {
                // The lambda holds the task, so its address cannot have passed to another one. No
                // entry means that the transfer has ended or never began.
                const auto found = transfers.find(task.get());
                if (found == transfers.end())
                    return;
                // A copy of the pointer, since finish() may erase the map entry while abort() is
                // still running.
                const auto transfer = found->second;
                transfer->abortReason = UrlSessionError::cancelled;
                transfer->reply->abort();
            },
            Qt::QueuedConnection);
    }

    void begin(std::shared_ptr<UrlSessionDataTask> task) {
        if (task->isCompleted()) // cancelled before the network thread got to it
            return;
        const UrlRequest& request = task->request();
        QNetworkRequest networkRequest(request.url);
        networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                    cacheLoadControl(request.cachePolicy));
        networkRequest.setMaximumRedirectsAllowed(10);
        for (const auto& [name, value] : request.headers)
            networkRequest.setRawHeader(name, value);

        auto transfer = std::make_shared<Transfer>();
        transfer->task = task;
        // The request's own limit replaces the session's, even when it is larger.
        transfer->cap = request.maximumResponseBytes.value_or(configuration.maximumResponseBytes);
        transfer->reply = manager->get(networkRequest);
        // As a child of the reply, the timer lives on this thread and is deleted with the reply.
        transfer->timer = new QTimer(transfer->reply);
        transfer->timer->setSingleShot(true);
        // A request for 30 s under a session maximum of 10 s gets 10 s. A timeout of zero becomes
        // 1 ms, not the lack of a limit.
        const std::chrono::milliseconds timeout =
            configuration.maximumTimeout ? std::min(request.timeout, *configuration.maximumTimeout)
                                         : request.timeout;
        transfer->timer->setInterval(static_cast<int>(std::max<qint64>(1, timeout.count())));
        transfers[task.get()] = transfer;

        QNetworkReply* reply = transfer->reply;
        // The first reason wins: signals that arrive while the reply is being aborted neither
        // overwrite it nor abort again.
        const auto abortWith = [transfer](UrlSessionError reason) {
            if (transfer->abortReason)
                return;
            transfer->abortReason = reason;
            transfer->reply->abort();
        };
        // With the reply as context object, the handlers go when it is deleted, and with them
        // their hold on the transfer.
        QObject::connect(transfer->timer, &QTimer::timeout, reply,
                         [abortWith] { abortWith(UrlSessionError::timedOut); });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [transfer, abortWith] {
            // Starting a running timer begins its interval again, so the limit is on time without
            // progress: a long download passes as long as data keeps coming.
            transfer->timer->start();
            const QVariant length = transfer->reply->header(QNetworkRequest::ContentLengthHeader);
            // Refuses an oversized body before it is loaded: with a cap of 1000 bytes, an
            // announced 5000 ends the transfer here.
            if (length.isValid() && length.toLongLong() > transfer->cap)
                abortWith(UrlSessionError::responseTooLarge);
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [transfer, abortWith] {
            transfer->timer->start();
            transfer->buffer += transfer->reply->readAll();
            // Counts what really arrived, for answers that announce no length or grow when
            // decompressed. A body of exactly the cap is accepted.
            if (transfer->buffer.size() > transfer->cap)
                abortWith(UrlSessionError::responseTooLarge);
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                         [transfer] { transfer->timer->start(); });
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, transfer] { finish(transfer); });
        // Started before any signal, so that the time spent connecting counts too.
        transfer->timer->start();
    }

    void finish(const std::shared_ptr<Transfer>& transfer) {
        QNetworkReply* reply = transfer->reply;
        transfer->timer->stop();
        // From here on a stop() for this task finds nothing and does no harm to the ended reply.
        transfers.erase(transfer->task.get());
        // Not deleted at once, because this runs inside the reply's own signal and the reply is
        // still read below.
        reply->deleteLater();

        DataTaskResult result;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError error = reply->error();
        // Our own reason comes first, even if a status had already arrived. Without a status there
        // was no HTTP answer at all.
        if (!transfer->abortReason && status.isValid() &&
            (error == QNetworkReply::NoError || isHttpStatusError(error))) {
            // Picks up bytes that readyRead did not deliver, which is why the cap is checked once
            // more below.
            transfer->buffer += reply->readAll();
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
            const int code = status.toInt();
            // These statuses carry no body, though a 304 may still announce the length the body
            // would have had.
            const bool bodiless = code == 204 || code == 304 || (code >= 100 && code < 200);
            // An announced 1000 bytes with 600 received is a cut transfer. For a compressed answer
            // the length counts the compressed bytes and cannot be compared with the decompressed
            // buffer.
            const bool shortened = !bodiless && length.isValid() &&
                                   (encoding.isEmpty() || encoding == "identity") &&
                                   transfer->buffer.size() < length.toLongLong();
            if (transfer->buffer.size() > transfer->cap) {
                // Leaves the result empty, so that the block below makes the error from this
                // reason.
                transfer->abortReason = UrlSessionError::responseTooLarge;
            } else if (shortened) {
                // A body that ended before its announced length is a broken transfer, not an answer.
                result.error =
                    Error(UrlSessionError::connectionFailed, QStringLiteral("the answer was cut short"));
            } else {
                UrlResponse response;
                response.url = reply->url();
                response.statusCode = status.toInt();
                for (const auto& [name, value] : reply->rawHeaderPairs())
                    response.headers.append({name, value});
                result.response = std::move(response);
                result.data = std::move(transfer->buffer);
            }
        }
        if (!result.response && !result.error) {
            // Checked before Qt's error, since an abort shows up there as OperationCanceledError
            // and a timeout would pass for a cancellation. For a request limited to the cache,
            // other failures count as a miss.
            if (transfer->abortReason)
                result.error = Error(*transfer->abortReason);
            else if (error == QNetworkReply::OperationCanceledError)
                result.error = Error(UrlSessionError::cancelled);
            else if (transfer->task->request().cachePolicy == UrlRequestCachePolicy::returnCacheDataDontLoad)
                result.error = Error(UrlSessionError::notCached, reply->errorString());
            else
                result.error = Error(UrlSessionError::connectionFailed, reply->errorString());
        }
        transfer->task->complete(std::move(result));
        // The handlers keep the transfer until the reply is deleted; without this the task would
        // live as long.
        transfer->task.reset();
    }

    UrlSessionConfiguration configuration;
    // Serial, so that work queued here runs one item at a time.
    DispatchQueue callbacks;
    QThread thread;
    QObject* context = nullptr;
    QNetworkAccessManager* manager = nullptr;
    std::unordered_map<const UrlSessionDataTask*, std::shared_ptr<Transfer>> transfers;
};

UrlSession::UrlSession(UrlSessionConfiguration configuration)
    : m_impl(std::make_shared<Impl>(std::move(configuration))) {}

UrlSession::~UrlSession() = default;

namespace {

std::mutex sharedMutex;
// A plain pointer to a heap object, so no static destructor drops the session after main().
std::shared_ptr<UrlSession>* sharedSession = nullptr;

// The shared session stops with the application object, while Qt is still whole; a static destructor
// after main would be too late for the network thread.
void releaseSharedSession() {
    // Empties the inner pointer but keeps its holder; callers that still have a copy keep the
    // session alive.
    std::lock_guard lock(sharedMutex);
    if (sharedSession)
        sharedSession->reset();
}

} // namespace

// Creates the session at first use, or anew after a release. The lock makes simultaneous first
// callers get the same one.
std::shared_ptr<UrlSession> UrlSession::shared() {
    std::lock_guard lock(sharedMutex);
    if (!sharedSession)
        sharedSession = new std::shared_ptr<UrlSession>();
    if (!*sharedSession) {
        QString folder = qEnvironmentVariable("SHELVARA_CACHE_DIR");
        if (folder.isEmpty())
            folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                     QStringLiteral("/shelvara");
        UrlSessionConfiguration configuration;
        configuration.cacheDirectory = folder + QStringLiteral("/urlcache");
        *sharedSession = std::make_shared<UrlSession>(configuration);
        // Post routines run from the application object's destructor. Without such an object no
        // release is registered.
        if (QCoreApplication::instance())
            qAddPostRoutine(releaseSharedSession);
    }
    return *sharedSession;
}

// Only builds the task, with this session's Impl and callback queue; get() also resumes it.
std::shared_ptr<UrlSessionDataTask> UrlSession::dataTask(UrlRequest request, Completion completion) const {
    return std::make_shared<UrlSessionDataTask>(m_impl, m_impl->callbacks, std::move(request),
                                                std::move(completion));
}

std::shared_ptr<UrlSessionDataTask> UrlSession::get(UrlRequest request, Completion completion) const {
    auto task = dataTask(std::move(request), std::move(completion));
    task->resume();
    return task;
}

const UrlSessionConfiguration& UrlSession::configuration() const {
    return m_impl->configuration;
}

DispatchQueue UrlSession::callbackQueue() const {
    return m_impl->callbacks;
}

// Works on the Impl it is given, so the caller needs no UrlSession object.
void UrlSession::start(Impl& session, std::shared_ptr<UrlSessionDataTask> task) {
    session.start(std::move(task));
}

void UrlSession::stop(Impl& session, std::shared_ptr<const UrlSessionDataTask> task) {
    session.stop(std::move(task));
}

} // namespace platform
