/*
 * Puts a book repository and the six repositories it works with on one shared persistor service,
 * so that a benchmark drives them all through the same store.
 */
#include "bench/BenchStore.h"

#include "kit/persistence/CoreDataAuthorRepository.h"
#include "kit/persistence/CoreDataCategoryRepository.h"
#include "kit/persistence/CoreDataContactRepository.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/persistence/CoreDataSeriesRepository.h"
#include "kit/persistence/CoreDataTagRepository.h"

using namespace shelvara;

// Members are initialised in the order the class declares them, service before books; the
// repositories built here are passed the service, so swapping the declarations would hand them a
// pointer not yet constructed.
BenchStore::BenchStore()
    : service(std::make_shared<DataPersistorService>()),
      books(CoreDataBookRepository::create(service, std::make_shared<CoreDataTagRepository>(service),
                                           std::make_shared<CoreDataSeriesRepository>(service),
                                           std::make_shared<CoreDataContactRepository>(service),
                                           std::make_shared<CoreDataAuthorRepository>(service),
                                           std::make_shared<CoreDataCategoryRepository>(service),
                                           std::make_shared<CoreDataProgressRepository>(service), nullptr,
                                           platform::NotificationCenter::defaultCenter())) {}
