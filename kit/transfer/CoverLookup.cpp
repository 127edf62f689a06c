#include "kit/transfer/CoverLookup.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/net/UrlSessionDataTask.h"

#include <QUrlQuery>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <mutex>

namespace shelvara {

namespace {

constexpr QLatin1String coverPath{"/books/content"};
constexpr QLatin1String frontCoverMarker{"frontcover"};
constexpr qsizetype maximumVolumeIdLength = 64;

QString withoutTrailingSlashes(QString path) {
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// Volume ids are short runs of letters, digits, "-" and "_"; anything else is not one.
bool isVolumeId(const QString& text) {
    if (text.isEmpty() || text.size() > maximumVolumeIdLength)
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
                        u == u'-' || u == u'_';
        if (!ok)
            return false;
    }
    return true;
}

bool isCoverAddress(const QUrl& src, const QUrl& contentAddress) {
    const QString scheme = src.scheme().toLower();
    if (!src.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    if (src.host().compare(contentAddress.host(), Qt::CaseInsensitive) != 0)
        return false;
    // Without a port of its own the content host is reached on the scheme's standard port, whichever
    // of http and https the page links with.
    if (contentAddress.port() != -1 ? src.port() != contentAddress.port()
                                    : (src.port() != -1 && src.port() != 80 && src.port() != 443))
        return false;
    if (src.path() != withoutTrailingSlashes(contentAddress.path()) + coverPath)
        return false;
    return src.toString(QUrl::FullyEncoded).contains(frontCoverMarker);
}

std::optional<QString> coverVolumeId(const QString& src, const QUrl& pageUrl, const QUrl& contentAddress) {
    const QUrl address = pageUrl.resolved(QUrl(src.trimmed()));
    if (!isCoverAddress(address, contentAddress))
        return std::nullopt;
    for (const auto& [name, value] : QUrlQuery(address).queryItems(QUrl::FullyDecoded)) {
        if (name == u"id" && !value.isEmpty())
            return isVolumeId(value) ? std::optional<QString>(value) : std::nullopt;
    }
    return std::nullopt;
}

// The next node in document order (depth first), without recursion.
xmlNode* nextNode(xmlNode* node) {
    if (node->type == XML_ELEMENT_NODE && node->children)
        return node->children;
    while (node) {
        if (node->next)
            return node->next;
        node = node->parent;
        if (node && node->type != XML_ELEMENT_NODE)
            return nullptr;
    }
    return nullptr;
}

} // namespace

CoverLookup::CoverLookup(std::shared_ptr<platform::UrlSession> session, CoverLookupSettings settings,
                         Limits limits)
    : m_session(std::move(session)), m_settings(std::move(settings)), m_limits(limits) {
    m_limits.maximumDownloads = std::max(1, m_limits.maximumDownloads);
}

std::optional<QUrl> CoverLookup::pageUrl(const QString& isbn) const {
    if (isbn.isEmpty() || !CoverLookupSettings::isWebAddress(m_settings.webAddress))
        return std::nullopt;
    QUrl url = m_settings.webAddress;
    url.setPath(withoutTrailingSlashes(url.path()) + QStringLiteral("/books"));
    url.setQuery(QStringLiteral("vid=ISBN") + QString::fromLatin1(QUrl::toPercentEncoding(isbn)),
                 QUrl::StrictMode);
    url.setFragment(QString());
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QString> CoverLookup::volumeId(const QByteArray& page, const QUrl& pageUrl,
                                             const QUrl& contentAddress) {
    if (page.isEmpty() || page.size() > std::numeric_limits<int>::max())
        return std::nullopt;
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    // NONET: the parser never fetches anything; it loads no external entity or DTD either. The page's
    // own encoding declaration is honoured; only the attribute values matter here.
    const int options = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> document(
        htmlReadMemory(page.constData(), int(page.size()), nullptr, nullptr, options), &xmlFreeDoc);
    if (!document)
        return std::nullopt;
    for (xmlNode* node = xmlDocGetRootElement(document.get()); node; node = nextNode(node)) {
        if (node->type != XML_ELEMENT_NODE || !node->name ||
            xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>("img")) != 0)
            continue;
        xmlChar* raw = xmlGetProp(node, reinterpret_cast<const xmlChar*>("src"));
        if (!raw)
            continue;
        const QString src = QString::fromUtf8(reinterpret_cast<const char*>(raw));
        xmlFree(raw);
        if (auto id = coverVolumeId(src, pageUrl, contentAddress))
            return id;
    }
    return std::nullopt;
}

void CoverLookup::lookup(const QString& isbn, Completion completion) {
    lookupWithAnswer(isbn, [completion = std::move(completion)](Answer answer) {
        completion(std::move(answer.volumeId));
    });
}

void CoverLookup::lookupWithAnswer(const QString& isbn, AnswerCompletion completion) {
    const std::optional<QUrl> url = pageUrl(isbn);
    if (!url) {
        completion(Answer{});
        return;
    }
    {
        std::unique_lock lock(m_mutex);
        if (m_cancelled) {
            lock.unlock();
            completion(Answer{Answer::Kind::unreachable, std::nullopt});
            return;
        }
        if (m_running >= m_limits.maximumDownloads) {
            m_waiting.push_back({*url, std::move(completion)});
            return;
        }
        ++m_running;
    }
    start({*url, std::move(completion)});
}

void CoverLookup::cancel() {
    std::deque<Pending> waiting;
    std::vector<std::weak_ptr<platform::UrlSessionDataTask>> downloads;
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        waiting.swap(m_waiting);
        downloads.swap(m_downloads);
    }
    for (Pending& pending : waiting)
        pending.completion(Answer{Answer::Kind::unreachable, std::nullopt});
    // Each download answers as failed, on its own threads, and starts nothing after it.
    for (const auto& download : downloads)
        if (const auto task = download.lock())
            task->cancel();
}

void CoverLookup::start(Pending pending) {
    platform::UrlRequest request(pending.url, platform::UrlRequestCachePolicy::useProtocolCachePolicy,
                                 m_limits.stallTimeout);
    request.maximumResponseBytes = m_limits.maximumPageBytes;
    // The completions hold the lookup weakly: the last of it is let go by its owner, never by a download
    // that ends while the program ends.
    std::weak_ptr<CoverLookup> weak = weak_from_this();
    const QUrl requested = pending.url;
    const QUrl contentAddress = m_settings.contentAddress;
    auto task = m_session->dataTask(std::move(request), [weak, requested, contentAddress,
                                                         completion = std::move(pending.completion)](
                                                            platform::DataTaskResult result) {
        // Off the session's callback queue: parsing a page must not hold up its other answers.
        platform::DispatchQueue::global(platform::QualityOfService::userInitiated)
            .async([weak, requested, contentAddress, completion, result = std::move(result)] {
                Answer answer;
                if (result.error) {
                    // A page larger than any real one is an answer without a cover, not a dead site.
                    if (!result.error->is(platform::UrlSessionError::responseTooLarge))
                        answer.kind = Answer::Kind::unreachable;
                } else if (result.statusCode() == 200 && result.data) {
                    const QUrl pageUrl =
                        result.response && result.response->url.isValid() ? result.response->url : requested;
                    answer.volumeId = volumeId(*result.data, pageUrl, contentAddress);
                } else if (result.statusCode() != 404 && result.statusCode() != 410) {
                    answer.kind = Answer::Kind::refused;
                }
                if (const auto self = weak.lock())
                    self->finished();
                completion(std::move(answer));
            });
    });
    bool cancelled = false;
    {
        std::lock_guard lock(m_mutex);
        cancelled = m_cancelled;
        if (!cancelled) {
            std::erase_if(m_downloads, [](const auto& download) { return download.expired(); });
            m_downloads.push_back(task);
        }
    }
    if (cancelled) {
        // Cancelled while this download was being made: it answers without a request.
        task->cancel();
        return;
    }
    // The stall timeout ends a silent transfer; the deadline ends one that trickles.
    std::weak_ptr<platform::UrlSessionDataTask> weakTask = task;
    platform::DispatchQueue::global(platform::QualityOfService::utility)
        .asyncAfter(m_limits.deadline, [weakTask] {
            if (const auto running = weakTask.lock())
                running->cancel();
        });
    task->resume();
}

void CoverLookup::finished() {
    std::optional<Pending> next;
    {
        std::lock_guard lock(m_mutex);
        if (m_waiting.empty() || m_cancelled) {
            --m_running;
        } else {
            next = std::move(m_waiting.front());
            m_waiting.pop_front();
        }
    }
    if (next)
        start(std::move(*next));
}

} // namespace shelvara
