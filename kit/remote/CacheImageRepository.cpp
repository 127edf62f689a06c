/*
 * Tries the cache, then the lower repository, and fails with notFound when neither can take the
 * call. Either repository pointer may be null, and each path through get uses the completion once.
 */
#include "kit/remote/CacheImageRepository.h"

namespace shelvara {

CacheImageRepository::CacheImageRepository(std::shared_ptr<ImageCache> cache,
                                           std::shared_ptr<ImageRepository> lowerRepository)
    : m_cache(std::move(cache)), m_lowerRepository(std::move(lowerRepository)) {}

void CacheImageRepository::get(const QString& url, Completion completion) {
    if (m_cache) {
        if (auto image = m_cache->object(url)) {
            completion(std::move(*image));
            return;
        }
    }
    if (m_lowerRepository) {
        m_lowerRepository->get(url, std::move(completion));
        return;
    }
    completion(platform::fail(CacheImageRepositoryError::notFound));
}

void CacheImageRepository::cancel(const QString& url) {
    // A cache hit is answered before get returns, so only requests passed down can still be
    // running.
    if (m_lowerRepository)
        m_lowerRepository->cancel(url);
}

} // namespace shelvara
