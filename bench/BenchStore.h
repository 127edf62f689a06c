// The store of the library SHELVARA_GROUP_CONTAINER names, opened with the application's book repository
// and the repositories it uses, as the benchmarks drive it.
#pragma once

#include "kit/persistence/CoreDataBookRepository.h"
#include "kit/persistence/DataPersistorService.h"

#include <memory>

class BenchStore {
public:
    BenchStore();

    std::shared_ptr<shelvara::DataPersistorService> service;
    std::shared_ptr<shelvara::CoreDataBookRepository> books;
};
