#include "kit/persistence/DataPersistorService.h"

#include "kit/persistence/BookDuplicatesStep.h"
#include "kit/persistence/BookIndex.h"
#include "kit/persistence/BookIndexFill.h"
#include "kit/persistence/LegacyNameListsStep.h"
#include "kit/persistence/LibraryModel.h"
#include "kit/persistence/UIColorValueTransformer.h"
#include "platform/core/Clock.h"
#include "platform/core/Fatal.h"
#include "platform/core/LongWork.h"
#include "platform/core/Paths.h"
#include "platform/core/TerminationSignals.h"
#include "platform/core/UserDefaults.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreCheckRecord.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreDamageRecord.h"
#include "platform/store/StoreError.h"
#include "platform/store/StoreIntegrityCheck.h"
#include "platform/store/StoreLossRecord.h"
#include "platform/store/StoreWriteGate.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <cstdio>

namespace shelvara {

const QString DataPersistorService::storeName = QStringLiteral("library");
const QString DataPersistorService::storeFileExtension = QStringLiteral(".sqlite");
const QString DataPersistorService::applicationGroup = QStringLiteral("group.com.quandrel.shelvara.coredata");
const QString DataPersistorService::cloudContainer = QStringLiteral("iCloud.com.quandrel.shelvara");

namespace {

// The library is private to its user: the store files lose every permission of group and others (a file the
// user made read-only stays so). A folder shared on purpose keeps its mode, which is said once.
void keepFilesPrivate(const QString& folder, const QString& store) {
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
        platform::Paths::restrictToOwner(store + suffix);
    if (!platform::Paths::groupContainerIsShared())
        return;
    const QFileInfo info(folder);
    const int others =
        int(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                  QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther));
    static std::atomic<bool> said{false};
    if (others != 0 && !said.exchange(true))
        std::fprintf(stderr,
                     "%s: the library folder %s (SHELVARA_GROUP_CONTAINER) is open to other users; its store "
                     "files are kept to their owner\n",
                     qPrintable(QCoreApplication::applicationName()), qPrintable(folder));
}

} // namespace

DataPersistorService::DataPersistorService(Access access)
    : m_access(access),
      m_mainThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr) {}

DataPersistorService::~DataPersistorService() {
    // A library let go is left alone: the background fill of its book index writes nothing afterwards.
    if (m_bookIndexFill)
        m_bookIndexFill->stop();
    // No store notification follows, and the change monitor's connection closes before the contexts' own, so
    // that the last connection to close is one that copies the log into the file. Released by the program's
    // main thread (when it ends, say), no notification may still be on its way to the main queue afterwards;
    // elsewhere one being handled is not waited for, since its handler may be waiting for this very thread.
    if (m_container)
        m_container->persistentStoreCoordinator()->stopNotifications(
            m_mainThread && QThread::currentThread() == m_mainThread);
}

platform::VoidResult DataPersistorService::openStore() {
    if (m_container)
        return {};
    UIColorValueTransformer::registerTransformer();
    // A start that finds no library makes a new one, before its record of damage (of a library moved away)
    // is settled; but not where a program lost the library's file and nobody was told yet (the application's
    // start tells of it, and makes a new one only once the user chose to): the user's library may be
    // elsewhere, and a new one at its place would hide where it went. Nor is its folder made again then (the
    // user may have moved the folder itself).
    // (An empty file is what the application's start makes to hold the library's lock: no library yet.)
    const QString location =
        platform::Paths::groupContainerLocation() + QLatin1Char('/') + storeName + storeFileExtension;
    if (!QFileInfo::exists(location) || QFileInfo(location).size() == 0) {
        const auto losses = platform::StoreLossRecord::read(location);
        if (!losses.empty())
            return platform::fail(platform::Error(
                DataPersistorServiceError::storeLost,
                QStringLiteral("There is no library file at %1. When a Shelvara program last had it open "
                               "(%2): %3 No new library is made in its place until the Shelvara "
                               "application has told of this and you chose to start a new one.")
                    .arg(location,
                         losses.back()
                             .when.toTimeZone(platform::Clock::timeZone())
                             .toString(u"yyyy-MM-dd HH:mm"_qs),
                         losses.back().lost ? platform::StoreWriteGate::message(*losses.back().lost)
                                            : losses.back().said)));
    }
    const std::optional<QString> folder = platform::Paths::groupContainer();
    if (!folder)
        return platform::fail(platform::Error(
            DataPersistorServiceError::containerNotCreated,
            QStringLiteral("Shared file container could not be created. %1")
                .arg(platform::Paths::folderProblem(platform::Paths::groupContainerLocation()))));
    auto container = std::make_shared<platform::PersistentContainer>(storeName, LibraryModel::shared());
    platform::StoreDescription description(*folder + QLatin1Char('/') + storeName + storeFileExtension);
    if (!QFileInfo::exists(description.url))
        if (auto made = platform::PersistentStoreCoordinator::makeStoreFile(description.url); !made)
            return platform::fail(storeFailure(made.error(), description.url));
    keepFilesPrivate(*folder, description.url);
    description.readOnly = m_access == Access::readOnly;
    description.applicationId = LibraryModel::applicationId;
    description.cloudContainerIdentifier = cloudContainer; // no cloud mirror exists on this platform
    description.remoteChangeNotifications = true;
    description.persistentHistoryTracking = true;
    description.shouldMigrateStoreAutomatically = true;
    description.shouldInferMappingModelAutomatically = true;
    container->setPersistentStoreDescriptions({description});
    // Books that share an id (copies an older or a racing program stored) are folded into one by the open,
    // once, so that reads find each book once and never write.
    container->persistentStoreCoordinator()->addUpgradeStep(
        std::make_shared<BookDuplicatesStep>(LibraryModel::shared()));
    // The legacy lists of names an older build stored become the books' writers and categories, so that
    // every list reads them from one place.
    container->persistentStoreCoordinator()->addUpgradeStep(
        std::make_shared<LegacyNameListsStep>(LibraryModel::shared()));

    if (auto settled = settleDamageRecord(description.url); !settled)
        return platform::fail(settled.error());

    // There is no older default store location on this platform, so no old store to remove afterwards.
    std::optional<platform::Error> failure;
    container->loadPersistentStores(
        [&failure](const platform::StoreDescription& loaded, std::optional<platform::Error> error) {
            if (error)
                failure = storeFailure(*error, loaded.url);
        });
    if (failure)
        return platform::fail(*failure);
    // From now on every save keeps the books' sort keys and search text, which every list is read by.
    if (auto added =
            container->persistentStoreCoordinator()->addDerivedColumns(std::make_shared<BookIndex>());
        !added) {
        if (added.error().is(platform::StoreError::damaged) || added.error().is(platform::StoreError::busy) ||
            added.error().is(platform::StoreError::lost))
            return platform::fail(storeFailure(added.error(), description.url));
        qWarning("The book index is not kept: %s", qPrintable(added.error().description()));
    }
    keepFilesPrivate(*folder, description.url);
    m_bookIndexFill = std::make_shared<BookIndexFill>(container->persistentStoreCoordinator());
    // A library no program filled the index of yet, or that an older build wrote to (or kept the index of in
    // its own way) since, is brought up to date from the open on, by a program that opens it for writing, off
    // the caller's thread: the program's window comes up meanwhile, and a list read before the fill is done
    // waits for it on the store's queue. One opened for reading only is read as it is.
    m_bookIndexFill->startIfNeeded();
    auto viewContext = container->viewContext();
    viewContext->setMergePolicy(platform::ManagedObjectContext::MergePolicy::mergeByPropertyStoreTrump);
    viewContext->setAutomaticallyMergesChangesFromParent(true);
    m_container = std::move(container);
    return {};
}

platform::Error DataPersistorService::storeFailure(const platform::Error& error, const QString& path) {
    if (error.is(platform::StoreError::damaged)) {
        const auto damage = platform::StoreDamage::find(path);
        return platform::Error(DataPersistorServiceError::storeDamaged,
                               platform::StoreDamage::message(
                                   damage.value_or(platform::StoreDamage::Report{path, error.message()})));
    }
    if (error.is(platform::StoreError::lost))
        return platform::Error(DataPersistorServiceError::storeLost, error.message());
    // Whole sentences that say what to do.
    if (error.is(platform::StoreError::linked) || error.is(platform::StoreError::logInUse))
        return platform::Error(DataPersistorServiceError::storeRefused, error.message());
    if (error.is(platform::StoreError::busy))
        return platform::Error(
            DataPersistorServiceError::storeBusy,
            QStringLiteral("%1 (%2)").arg(platform::SqliteConnection::busyMessage(), path));
    return platform::Error(
        DataPersistorServiceError::storeNotLoaded,
        QStringLiteral("Unresolved error %1, [\"storeURL\": \"%2\"]").arg(error.description(), path));
}

platform::VoidResult DataPersistorService::settleDamageRecord(const QString& path) {
    const platform::StoreDamageRecord::Reading record = platform::StoreDamageRecord::read(path);
    const auto damaged = [&path] {
        return platform::fail(storeFailure(platform::Error(platform::StoreError::damaged, QString()), path));
    };
    if (record.kind == platform::StoreDamageRecord::Kind::none) {
        platform::StoreDamage::settleRecord(path, record);
        return {};
    }
    if (m_access == Access::readOnly) {
        // A reader writes nothing and does not check: the recorded damage holds until a program that
        // writes finds the file sound. What is no record of damage is left to that program to check.
        if (record.kind == platform::StoreDamageRecord::Kind::damaged) {
            platform::StoreDamage::recall(path, record);
            return damaged();
        }
        platform::StoreDamage::settleRecord(path, record);
        return {};
    }
    // Before any connection of the store is opened, so that nothing is written (not even by the open) until
    // the file passed.
    platform::StoreIntegrityCheck check(path);
    check.setStopWhen([] { return platform::TerminationSignals::received(); });
    switch (check.run()) {
    case platform::StoreIntegrityCheck::Outcome::sound:
        platform::StoreDamage::noteWholeFilePassed(path, record);
        platform::StoreCheckRecord::notePassed(platform::UserDefaults::standard(), path);
        return {};
    case platform::StoreIntegrityCheck::Outcome::damaged:
        return damaged();
    case platform::StoreIntegrityCheck::Outcome::stopped:
        return platform::fail(platform::Error(
            DataPersistorServiceError::storeCheckStopped,
            QStringLiteral("the library %1 was not opened: asked to end during its check").arg(path)));
    case platform::StoreIntegrityCheck::Outcome::unreadable:
        break;
    }
    // The file cannot be read whole: the damage stays as recorded, or as what stands there calls for.
    platform::StoreDamageRecord::Reading unchecked = record;
    if (record.kind != platform::StoreDamageRecord::Kind::damaged) {
        unchecked.found = platform::Clock::now();
        unchecked.detail = QStringLiteral("it cannot be checked, and %1 is %2")
                               .arg(platform::StoreDamageRecord::pathFor(path), record.detail);
    }
    platform::StoreDamage::recall(path, unchecked);
    return damaged();
}

void DataPersistorService::refreshPlannerStatistics(const std::function<bool()>& stop) {
    if (m_container)
        m_container->persistentStoreCoordinator()->refreshPlannerStatistics(stop);
}

void DataPersistorService::checkStoreIfDue(platform::UserDefaults& record,
                                           std::function<void(platform::VoidResult)> completion) {
    const QString path = persistentContainer()->persistentStoreCoordinator()->storeDescription().url;
    const auto damaged = [path] {
        return platform::fail(storeFailure(platform::Error(platform::StoreError::damaged, QString()), path));
    };
    // A file whose path names another one now is not checked: nothing more is written to it.
    if (auto lost = platform::StoreWriteGate::lossOf(path)) {
        completion(platform::fail(storeFailure(*lost, path)));
        return;
    }
    if (platform::StoreDamage::isDamaged(path)) {
        completion(damaged());
        return;
    }
    // Another program may have dropped the pass since this one read its preferences.
    if (!platform::StoreWriteGate::wholeCheckIsDue(record, path)) {
        completion({});
        return;
    }
    platform::DispatchQueue::global(platform::QualityOfService::userInitiated)
        .async([path, &record, damaged, completion = std::move(completion)] {
            const platform::LongWork::Scope named("the check of the whole library");
            platform::StoreIntegrityCheck check(path);
            // Asked to end, the program does not wait for the check: what it was to guard is not written.
            check.setStopWhen([] { return platform::TerminationSignals::received(); });
            const platform::StoreDamageRecord::Reading before = platform::StoreDamageRecord::read(path);
            switch (check.run()) {
            case platform::StoreIntegrityCheck::Outcome::sound:
                platform::StoreDamage::noteWholeFilePassed(path, before);
                platform::StoreCheckRecord::notePassed(record, path);
                break;
            case platform::StoreIntegrityCheck::Outcome::damaged:
                completion(damaged());
                return;
            case platform::StoreIntegrityCheck::Outcome::stopped:
            case platform::StoreIntegrityCheck::Outcome::unreadable:
                break;
            }
            completion({});
        });
}

std::shared_ptr<platform::PersistentContainer> DataPersistorService::persistentContainer() {
    if (auto opened = openStore(); !opened)
        platform::exitWithError("DataPersistorService", opened.error().message());
    return m_container;
}

DataPersistorService::Context DataPersistorService::privateManagedObjectContext() {
    if (m_privateContext)
        return m_privateContext;
    auto context = std::make_shared<platform::ManagedObjectContext>(
        platform::ManagedObjectContext::ConcurrencyType::privateQueue);
    context->setPersistentStoreCoordinator(persistentContainer()->persistentStoreCoordinator());
    context->setMergePolicy(platform::ManagedObjectContext::MergePolicy::mergeByPropertyStoreTrump);
    context->setAutomaticallyMergesChangesFromParent(true);
    m_privateContext = std::move(context);
    return m_privateContext;
}

std::shared_ptr<BookIndexFill> DataPersistorService::bookIndexFill() {
    persistentContainer();
    return m_bookIndexFill;
}

void DataPersistorService::refreshContext() {
    auto context = privateManagedObjectContext();
    context->setStalenessInterval(0);
    context->refreshAllObjects();
    context->setStalenessInterval(-1);
}

void DataPersistorService::asyncSave(std::function<void(platform::Result<bool>)> completion) {
    auto context = privateManagedObjectContext();
    auto self = shared_from_this(); // the save keeps the service until it has run
    context->perform([self, context, completion = std::move(completion)] {
        if (context->hasChanges()) {
            if (auto saved = context->save(); !saved) {
                completion(platform::fail(saved.error()));
                return;
            }
        }
        completion(true);
    });
}

void DataPersistorService::asyncDelete(platform::ManagedObjectPtr object, Context context,
                                       std::function<void()> completion) {
    std::weak_ptr<DataPersistorService> weak = weak_from_this();
    platform::ManagedObjectContext* raw = context.get();
    context->perform([weak, object = std::move(object), context, raw, completion = std::move(completion)] {
        if (auto self = weak.lock())
            self->syncDelete(object, *raw);
        completion();
    });
}

void DataPersistorService::syncDelete(const platform::ManagedObjectPtr& object,
                                      platform::ManagedObjectContext& context) {
    context.deleteObject(object);
}

void DataPersistorService::asyncDeleteAll(const QStringList& entityNames, Context context,
                                          std::function<void(platform::Result<bool>)> completion) {
    std::weak_ptr<DataPersistorService> weak = weak_from_this();
    context->perform([weak, entityNames, context, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(false);
            return;
        }
        if (auto deleted = self->syncDeleteAll(entityNames, *context); !deleted) {
            completion(platform::fail(deleted.error()));
            return;
        }
        completion(true);
    });
}

platform::VoidResult DataPersistorService::syncDeleteAll(const QStringList& entityNames,
                                                         platform::ManagedObjectContext& context) {
    auto deleted = context.executeBatchDelete(entityNames);
    if (!deleted)
        return platform::fail(deleted.error());
    context.reset();
    return {};
}

void DataPersistorService::getAsyncObject(
    platform::ObjectID id, Context context,
    std::function<void(platform::Result<platform::ManagedObjectPtr>)> completion) {
    std::weak_ptr<DataPersistorService> weak = weak_from_this();
    context->perform([weak, id, context, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(DataPersistorServiceError::selfNotFound));
            return;
        }
        completion(self->getSyncObject(id, *context));
    });
}

platform::Result<platform::ManagedObjectPtr>
DataPersistorService::getSyncObject(const platform::ObjectID& id, platform::ManagedObjectContext& context) {
    return context.existingObject(id);
}

platform::FetchRequest DataPersistorService::getSyncFetchRequest(const QString& entityName,
                                                                 const OptionalSorts& sortDescriptors,
                                                                 const OptionalPredicates& predicates,
                                                                 std::optional<int> limit,
                                                                 std::optional<int> skip) const {
    platform::FetchRequest request(entityName);
    if (predicates)
        request.predicate = platform::Predicate::andPredicate(*predicates);
    if (sortDescriptors)
        request.sortDescriptors = *sortDescriptors;
    request.returnsObjectsAsFaults = false;
    if (limit)
        request.fetchLimit = *limit;
    if (skip)
        request.fetchOffset = *skip;
    return request;
}

platform::Result<DataPersistorService::Objects>
DataPersistorService::getSyncObjects(const QString& entityName, const OptionalSorts& sortDescriptors,
                                     const OptionalPredicates& predicates, std::optional<int> limit,
                                     std::optional<int> skip, platform::ManagedObjectContext& context) {
    return context.fetch(getSyncFetchRequest(entityName, sortDescriptors, predicates, limit, skip));
}

void DataPersistorService::getAsyncObjects(const QString& entityName, OptionalSorts sortDescriptors,
                                           OptionalPredicates predicates, std::optional<int> limit,
                                           std::optional<int> skip, Context context,
                                           std::function<void(platform::Result<Objects>)> completion) {
    std::weak_ptr<DataPersistorService> weak = weak_from_this();
    context->perform([weak, entityName, sortDescriptors = std::move(sortDescriptors),
                      predicates = std::move(predicates), limit, skip, context,
                      completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(DataPersistorServiceError::selfNotFound));
            return;
        }
        completion(self->getSyncObjects(entityName, sortDescriptors, predicates, limit, skip, *context));
    });
}

void DataPersistorService::getAsyncFaults(const QString& entityName, OptionalSorts sortDescriptors,
                                          OptionalPredicates predicates, Context context,
                                          std::function<void(platform::Result<Objects>)> completion) {
    std::weak_ptr<DataPersistorService> weak = weak_from_this();
    context->perform([weak, entityName, sortDescriptors = std::move(sortDescriptors),
                      predicates = std::move(predicates), context, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(DataPersistorServiceError::selfNotFound));
            return;
        }
        platform::FetchRequest request =
            self->getSyncFetchRequest(entityName, sortDescriptors, predicates, std::nullopt, std::nullopt);
        request.returnsObjectsAsFaults = true;
        completion(context->fetch(request));
    });
}

} // namespace shelvara
