/*
 * Downloads pictures and lets callers asking for the same address text share one download. get
 * joins or starts a Download in the table of Running, cancel withdraws one caller's interest, and
 * finish takes the download out of the table, decodes the bytes and answers everyone waiting. A
 * picture goes into the cache on the way; a failure sends each caller on to the lower repository,
 * if there is one. Both completions and interest are guarded by the mutex of Running.
 */
#include "kit/remote/NetworkImageRepository.h"

#include "kit/remote/ImageDecoding.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/net/UrlSessionDataTask.h"

#include <QUrl>

namespace shelvara {

struct NetworkImageRepository::Download {
    std::shared_ptr<platform::UrlSessionDataTask> task;
    // Every caller waiting for this download; each is answered once.
    QList<Completion> completions;
    // Callers that still want the picture: gets minus cancels.
    int interest = 0;
};

// Shared with the task callbacks, so that a download finishing after the repository is gone can
// still clean up and answer.
struct NetworkImageRepository::Running {
    mutable std::mutex mutex;
    QHash<QString, std::shared_ptr<Download>> downloads;

    // Removes the entry of the address when it is still this download; true when it was.
    bool remove(const QString& url, const std::shared_ptr<Download>& download) {
        std::lock_guard lock(mutex);
        const auto found = downloads.constFind(url);
        // After a cancel, a new get may have put another download under the same address; the
        // older one finishing late must not remove it.
        if (found == downloads.cend() || found.value() != download)
            return false;
        downloads.erase(found);
        return true;
    }
};

NetworkImageRepository::NetworkImageRepository(std::shared_ptr<ImageCache> cache,
                                               std::shared_ptr<platform::UrlSession> session,
                                               std::shared_ptr<ImageRepository> lowerRepository)
    : m_cache(std::move(cache)), m_session(std::move(session)), m_lowerRepository(std::move(lowerRepository)),
      m_running(std::make_shared<Running>()) {}

// Bad addresses and a missing session are answered at once, on the caller's thread. The table is
// keyed by the text as given, so two spellings of one address are two downloads.
void NetworkImageRepository::get(const QString& url, Completion completion) {
    const QUrl address(url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (url.isEmpty() || !address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        completion(platform::fail(NetworkImageRepositoryError::url));
        return;
    }
    if (!m_session) {
        completion(platform::fail(NetworkImageRepositoryError::download));
        return;
    }

    std::shared_ptr<Download> download;
    {
        // Looking up and inserting under one lock keeps two simultaneous callers from both
        // starting a download.
        std::lock_guard lock(m_running->mutex);
        if (const auto found = m_running->downloads.constFind(url); found != m_running->downloads.cend()) {
            found.value()->completions.append(std::move(completion));
            ++found.value()->interest;
            return;
        }
        download = std::make_shared<Download>();
        download->completions.append(std::move(completion));
        download->interest = 1;
        download->task = m_session->dataTask(
            platform::UrlRequest(address, platform::UrlRequestCachePolicy::returnCacheDataElseLoad,
                                 timeoutInterval),
            [weakSelf = weak_from_this(), running = m_running, url,
             download](platform::DataTaskResult result) {
                finish(weakSelf, running, url, download, std::move(result));
            });
        m_running->downloads.insert(url, download);
    }
    // Started only after the lock is released, since finish takes the same mutex.
    download->task->resume();
}

// Two gets and one cancel leave an interest of 1, and the download goes on; the second cancel
// removes and stops it. Completions are not tied to a particular cancel: they stay in the Download
// for finish to answer. An unknown or already finished address is ignored.
void NetworkImageRepository::cancel(const QString& url) {
    std::shared_ptr<platform::UrlSessionDataTask> task;
    {
        std::lock_guard lock(m_running->mutex);
        const auto found = m_running->downloads.find(url);
        if (found == m_running->downloads.end())
            return;
        if (--found.value()->interest > 0)
            return;
        task = found.value()->task;
        m_running->downloads.erase(found);
    }
    // Outside the lock, so that a callback set off by the cancel can take it.
    task->cancel();
}

// Counts downloads, not callers; one that is being decoded has already left the table.
qsizetype NetworkImageRepository::runningRequestCount() const {
    std::lock_guard lock(m_running->mutex);
    return m_running->downloads.size();
}

// Static, with a weak reference, so a running download does not keep the repository alive.
void NetworkImageRepository::finish(const std::weak_ptr<NetworkImageRepository>& weakSelf,
                                    const std::shared_ptr<Running>& running, const QString& url,
                                    const std::shared_ptr<Download>& download,
                                    platform::DataTaskResult result) {
    // From here on no caller can join this download any more.
    running->remove(url, download);
    QList<Completion> completions;
    {
        std::lock_guard lock(running->mutex);
        completions = std::move(download->completions);
        download->completions.clear();
    }
    // Answers everyone exactly once, also when the repository is gone: a picture is then delivered
    // without being cached, and a failure is reported instead of going to the lower repository.
    const auto answer = [weakSelf, url, completions = std::move(completions)](std::optional<QImage> image) {
        const auto self = weakSelf.lock();
        if (image) {
            if (self && self->m_cache)
                self->m_cache->setObject(*image, url);
            for (const Completion& completion : completions)
                completion(*image);
            return;
        }
        for (const Completion& completion : completions) {
            if (self && self->m_lowerRepository)
                self->m_lowerRepository->get(url, completion);
            else
                completion(platform::fail(NetworkImageRepositoryError::download));
        }
    };
    if (result.error || !result.data || result.data->isEmpty()) {
        answer(std::nullopt);
        return;
    }
    // Decoding may take a while; the session's callback queue is left free for other answers.
    platform::DispatchQueue::global(platform::QualityOfService::userInitiated)
        .async([answer, data = std::move(*result.data)] { answer(ImageDecoding::decode(data)); });
}

} // namespace shelvara
