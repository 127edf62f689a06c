#pragma once
// Every repository of one store service, built the way the helper programs build them for each request
// or widget: a fresh image cache, the six record repositories, the network image repository behind a
// cache repository, and the book repository over all of them on the process's default notification
// centre (which registers its change observers and opens the store).

#include "kit/persistence/CoreDataAuthorRepository.h"
#include "kit/persistence/CoreDataBookRepository.h"
#include "kit/persistence/CoreDataCategoryRepository.h"
#include "kit/persistence/CoreDataContactRepository.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/persistence/CoreDataSeriesRepository.h"
#include "kit/persistence/CoreDataTagRepository.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/remote/CacheImageRepository.h"

#include <memory>

namespace shelvara {

struct StoreRepositories {
    std::shared_ptr<CoreDataTagRepository> tags;
    std::shared_ptr<CoreDataSeriesRepository> series;
    std::shared_ptr<CoreDataContactRepository> contacts;
    std::shared_ptr<CoreDataCategoryRepository> categories;
    std::shared_ptr<CoreDataAuthorRepository> authors;
    std::shared_ptr<CoreDataProgressRepository> progress;
    std::shared_ptr<CacheImageRepository> images;
    std::shared_ptr<CoreDataBookRepository> books;

    static StoreRepositories make(const std::shared_ptr<DataPersistorService>& service);
};

} // namespace shelvara
