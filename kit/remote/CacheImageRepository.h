#pragma once
// Answers pictures from the shared in-memory cache, on the calling thread and before returning, and hands
// every miss to the repository below it. It never fills the cache itself; the network repository does.

#include "kit/model/ImageRepository.h"
#include "kit/remote/ImageCache.h"

#include <memory>

namespace shelvara {

enum class CacheImageRepositoryError { notFound };

class CacheImageRepository : public ImageRepository {
public:
    CacheImageRepository(std::shared_ptr<ImageCache> cache, std::shared_ptr<ImageRepository> lowerRepository);

    void get(const QString& url, Completion completion) override;
    void cancel(const QString& url) override;

private:
    std::shared_ptr<ImageCache> m_cache;
    std::shared_ptr<ImageRepository> m_lowerRepository;
};

} // namespace shelvara
