#pragma once
// Downloads pictures through the URL session, puts each one into the shared cache and answers. Callers
// asking for an address that is already being downloaded join that download; cancel(url) stops it only
// once no caller is left waiting for it. Completions run exactly once, off the calling thread after a
// download (at once, on the calling thread, for an address that cannot be loaded).

#include "kit/model/ImageRepository.h"
#include "kit/remote/ImageCache.h"
#include "platform/net/UrlSession.h"

#include <QHash>
#include <chrono>
#include <memory>
#include <mutex>

namespace shelvara {

enum class NetworkImageRepositoryError {
    // The text is not a valid http or https address.
    url,
    // The download failed, was cancelled, or gave no picture.
    download,
};

class NetworkImageRepository : public ImageRepository,
                               public std::enable_shared_from_this<NetworkImageRepository> {
public:
    static constexpr std::chrono::milliseconds timeoutInterval = std::chrono::seconds(30);

    NetworkImageRepository(std::shared_ptr<ImageCache> cache, std::shared_ptr<platform::UrlSession> session,
                           std::shared_ptr<ImageRepository> lowerRepository);

    void get(const QString& url, Completion completion) override;
    void cancel(const QString& url) override;

    // Addresses being downloaded right now.
    qsizetype runningRequestCount() const;

private:
    struct Download;
    struct Running;

    static void finish(const std::weak_ptr<NetworkImageRepository>& weakSelf,
                       const std::shared_ptr<Running>& running, const QString& url,
                       const std::shared_ptr<Download>& download, platform::DataTaskResult result);

    std::shared_ptr<ImageCache> m_cache;
    std::shared_ptr<platform::UrlSession> m_session;
    std::shared_ptr<ImageRepository> m_lowerRepository;
    // The table of running downloads by address; shared with the downloads' completions, which may outlive
    // the repository.
    std::shared_ptr<Running> m_running;
};

} // namespace shelvara
