/*
 * Wires the repositories of one store service together, from those that need only the service up
 * to the book repository, which takes all the others and so has to come last. Two calls with the
 * same service share that service, the URL session and the notification centre, but no repository
 * and no image cache.
 */
#include "kit/services/StoreRepositories.h"

#include "kit/remote/ImageCache.h"
#include "kit/remote/NetworkImageRepository.h"
#include "platform/core/NotificationCenter.h"
#include "platform/net/UrlSession.h"

namespace shelvara {

StoreRepositories StoreRepositories::make(const std::shared_ptr<DataPersistorService>& service) {
    StoreRepositories made;
    auto imageCache = std::make_shared<ImageCache>();
    made.tags = std::make_shared<CoreDataTagRepository>(service);
    made.series = std::make_shared<CoreDataSeriesRepository>(service);
    made.contacts = std::make_shared<CoreDataContactRepository>(service);
    made.categories = std::make_shared<CoreDataCategoryRepository>(service);
    made.authors = std::make_shared<CoreDataAuthorRepository>(service);
    made.progress = std::make_shared<CoreDataProgressRepository>(service);
    // The network repository and the cache repository in front of it are given the same image
    // cache object, not one each.
    auto network =
        std::make_shared<NetworkImageRepository>(imageCache, platform::UrlSession::shared(), nullptr);
    made.images = std::make_shared<CacheImageRepository>(imageCache, network);
    made.books = CoreDataBookRepository::create(service, made.tags, made.series, made.contacts, made.authors,
                                                made.categories, made.progress, made.images,
                                                platform::NotificationCenter::defaultCenter());
    return made;
}

} // namespace shelvara
