// Construction, change observation and reading of the book repository; writing is in
// CoreDataBookRepositoryWriting.cpp, reading status, progress and removal in
// CoreDataBookRepositoryStatus.cpp.

#include "kit/persistence/CoreDataBookRepository.h"

#include "kit/persistence/AnnouncedChanges.h"
#include "kit/persistence/BookIdentity.h"
#include "kit/persistence/BookIndex.h"
#include "kit/persistence/BookIndexFill.h"
#include "kit/persistence/BookListQuery.h"
#include "kit/persistence/BookStatisticsQuery.h"
#include "kit/persistence/CDCategory.h"
#include "kit/persistence/CDContact.h"
#include "kit/persistence/CDProgress.h"
#include "kit/persistence/CDTag.h"
#include "kit/persistence/CDWriter.h"
#include "kit/persistence/DarwinNotificationCenter.h"
#include "kit/persistence/NotificationCenterName.h"
#include "kit/persistence/RepositorySupport.h"
#include "kit/persistence/WidgetCenter.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreNotifications.h"

#include <QCoreApplication>
#include <QHash>
#include <algorithm>
#include <limits>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace shelvara {

using platform::ManagedObjectContext;

namespace {

// How long the notices of other programs are gathered before the refresh they ask for.
constexpr std::chrono::milliseconds noticeCoalescingDelay(100);

// The relationships a Book is built from, loaded for a whole page at once.
const QStringList bookRelationships = {u"authors"_qs, u"categoryList"_qs, u"tagList"_qs, u"series"_qs,
                                       u"loanedList"_qs};

bool isLibraryEntity(const QString& name) {
    static const QStringList names = {CDBook::entityName,    CDTag::entityName,      CDSeries::entityName,
                                      CDContact::entityName, CDCategory::entityName, CDWriter::entityName,
                                      CDProgress::entityName};
    return names.contains(name);
}

// A changed-objects list of a store notification: object identifiers or entity names.
bool holdsLibraryObject(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QList<platform::ObjectID>>()) {
        for (const platform::ObjectID& id : value.value<QList<platform::ObjectID>>())
            if (id.entity() && isLibraryEntity(id.entity()->name()))
                return true;
        return false;
    }
    if (value.metaType() == QMetaType::fromType<QStringList>()) {
        for (const QString& name : value.toStringList())
            if (isLibraryEntity(name))
                return true;
    }
    return false;
}

} // namespace

// --- Construction

std::shared_ptr<CoreDataBookRepository>
CoreDataBookRepository::create(std::shared_ptr<DataPersistorService> dataPersistorService,
                               std::shared_ptr<LocalTagRepository> localTagRepository,
                               std::shared_ptr<LocalSeriesRepository> localSeriesRepository,
                               std::shared_ptr<LocalContactRepository> localContactRepository,
                               std::shared_ptr<LocalAuthorRepository> localAuthorRepository,
                               std::shared_ptr<LocalCategoryRepository> localCategoryRepository,
                               std::shared_ptr<LocalProgressRepository> localProgressRepository,
                               std::shared_ptr<ImageRepository> imageRepository,
                               platform::NotificationCenter& notificationCenter) {
    auto repository = std::make_shared<CoreDataBookRepository>(
        Passkey{}, std::move(dataPersistorService), std::move(localTagRepository),
        std::move(localSeriesRepository), std::move(localContactRepository), std::move(localAuthorRepository),
        std::move(localCategoryRepository), std::move(localProgressRepository), std::move(imageRepository),
        notificationCenter);
    repository->registerObservers();
    return repository;
}

CoreDataBookRepository::CoreDataBookRepository(
    Passkey, std::shared_ptr<DataPersistorService> dataPersistorService,
    std::shared_ptr<LocalTagRepository> localTagRepository,
    std::shared_ptr<LocalSeriesRepository> localSeriesRepository,
    std::shared_ptr<LocalContactRepository> localContactRepository,
    std::shared_ptr<LocalAuthorRepository> localAuthorRepository,
    std::shared_ptr<LocalCategoryRepository> localCategoryRepository,
    std::shared_ptr<LocalProgressRepository> localProgressRepository,
    std::shared_ptr<ImageRepository> imageRepository, platform::NotificationCenter& notificationCenter)
    : m_dataPersistorService(std::move(dataPersistorService)),
      m_localTagRepository(std::move(localTagRepository)),
      m_localSeriesRepository(std::move(localSeriesRepository)),
      m_localContactRepository(std::move(localContactRepository)),
      m_localAuthorRepository(std::move(localAuthorRepository)),
      m_localCategoryRepository(std::move(localCategoryRepository)),
      m_localProgressRepository(std::move(localProgressRepository)),
      m_imageRepository(std::move(imageRepository)), m_notificationCenter(&notificationCenter),
      m_announcedChanges(AnnouncedChanges::forCenter(notificationCenter)) {}

CoreDataBookRepository::~CoreDataBookRepository() {
    // Both registrations hold the repository weakly; ending them here keeps the registries from growing in
    // programs that build repositories per request.
    m_storeChangeObservation.reset();
    DarwinNotificationCenter::shared().removeObserver(this);
}

void CoreDataBookRepository::registerObservers() {
    // Reading the container opens the store, so building the repository opens it.
    const auto coordinator = m_dataPersistorService->persistentContainer()->persistentStoreCoordinator();
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    m_storeChangeObservation = m_notificationCenter->addObserver(
        platform::persistentStoreRemoteChangeNotification, coordinator.get(),
        [weak](const platform::Notification& notification) {
            if (auto self = weak.lock())
                self->contextDidSave(notification);
        });
    // The context has read nothing yet: a notice before the next commit of another connection finds
    // nothing new.
    auto context = m_dataPersistorService->privateManagedObjectContext();
    context->perform(
        [refreshed = m_refreshedStoreVersion, context] { *refreshed = context->storeVersion(); });
    DarwinNotificationCenter::shared().addObserver(
        shared_from_this(), DarwinNotification::Name::didSaveManagedObjectContextExternally(),
        [weak](const DarwinNotification&) {
            if (auto self = weak.lock())
                self->refreshBooks();
        });
}

// --- Change observation

void CoreDataBookRepository::handleStoreChange(const platform::Notification& notification) {
    const QVariantMap& userInfo = notification.userInfo;
    if (userInfo.isEmpty())
        return;
    const QVariant token = userInfo.value(platform::historyTokenKey);
    if (token.metaType() == QMetaType::fromType<platform::HistoryToken>()) {
        const auto historyToken = token.value<platform::HistoryToken>();
        {
            std::lock_guard lock(m_tokenMutex);
            if (m_lastHistoryToken && *m_lastHistoryToken == historyToken)
                return; // already handled
            m_lastHistoryToken = historyToken;
        }
        refreshBooks(historyToken);
        return;
    }
    for (const QString& key :
         {platform::updatedObjectsKey, platform::insertedObjectsKey, platform::deletedObjectsKey}) {
        if (holdsLibraryObject(userInfo.value(key))) {
            refreshBooks(std::nullopt);
            return;
        }
    }
}

void CoreDataBookRepository::refreshBooks() {
    // Any program of the user may send these notices, as often as it likes: a burst of them costs one
    // refresh, and a notice of nothing new costs none.
    if (m_refreshScheduled.exchange(true))
        return;
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    platform::DispatchQueue::global().asyncAfter(noticeCoalescingDelay, [weak] {
        if (auto self = weak.lock()) {
            self->m_refreshScheduled = false;
            self->refreshBooks(std::nullopt);
        }
    });
}

void CoreDataBookRepository::refreshBooks(std::optional<platform::HistoryToken> announcedChange) {
    auto context = m_dataPersistorService->privateManagedObjectContext();
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    context->performAndWait([&] {
        auto self = weak.lock();
        if (!self)
            return;
        // A notice without a change of its own, when no other connection has committed since the last
        // refresh: there is nothing to take in or announce. (A change the store announced may be this
        // context's own save, which the version does not count.)
        const std::optional<qint64> version = context->storeVersion();
        if (!announcedChange && version && version == *m_refreshedStoreVersion)
            return;
        // A program that only reads learns that its library's file was moved, replaced or removed only as
        // it reads: what it shows of the file is told changed once, so that it reads again and shows that
        // nothing more can be read. (A program that writes watches the file, and ends.)
        if (!version && context->isReadOnly() && context->storeLost()) {
            if (m_lossAnnounced.exchange(true))
                return;
        } else {
            m_dataPersistorService->refreshContext();
            *m_refreshedStoreVersion = version;
            // One change is announced once, whichever notice and whichever repository of the process on
            // this centre see it first.
            const std::optional<platform::HistoryToken> change =
                announcedChange ? announcedChange : context->historyToken();
            if (!m_announcedChanges->claim(change))
                return;
        }
        if (!QCoreApplication::instance() || QCoreApplication::closingDown())
            return; // the program is ending: nobody is left to tell
        platform::DispatchQueue::main().async([weak] {
            auto repository = weak.lock();
            if (!repository)
                return;
            postNotification(*repository->m_notificationCenter, NotificationCenterName::booksDidUpdate);
            WidgetCenter::shared().reloadAllTimelines();
        });
    });
}

// --- Reading

platform::Result<CDBookPtr> CoreDataBookRepository::storedBook(const Book& book,
                                                               ManagedObjectContext& context) {
    platform::FetchRequest request(CDBook::entityName);
    request.sqlConditions.push_back(bookIdentityCondition(book.id));
    request.fetchLimit = 1;
    auto rows = DataPersistorService::cast<CDBook>(context.fetch(request));
    if (!rows)
        return platform::fail(rows.error());
    if (rows->empty())
        return platform::fail(CoreDataBookRepositoryError::notFound);
    return rows->front();
}

platform::VoidResult CoreDataBookRepository::withLockedBooks(
    const BookListRequest& request, ManagedObjectContext& context,
    const std::function<platform::VoidResult(const std::vector<CDBookPtr>&)>& body) {
    ManagedObjectContext::WriteScope locked(context);
    if (locked.error())
        return platform::fail(*locked.error());
    auto rows = fetchPlainRows(request, context);
    if (!rows)
        return platform::fail(rows.error());
    return body(*rows);
}

void CoreDataBookRepository::readCurrentIndex(ManagedObjectContext& context,
                                              std::optional<ManagedObjectContext::ReadScope>& reading) {
    reading.emplace(context);
    // Read-only programs read the index as it is; the next program that opens the library for writing
    // brings it up to date.
    if (context.isReadOnly())
        return;
    const auto current = context.derivedColumnsCurrent(BookIndex::setName);
    if (!current || *current)
        return;
    reading.reset();
    m_dataPersistorService->bookIndexFill()->fillNow();
    reading.emplace(context);
}

platform::FetchRequest CoreDataBookRepository::storeRequest(const BookListRequest& request) const {
    return m_dataPersistorService->getSyncFetchRequest(
        CDBook::entityName, BookListQuery::sortDescriptors(request.order), BookListQuery::predicates(request),
        std::nullopt, std::nullopt);
}

platform::Result<std::vector<CDBookPtr>> CoreDataBookRepository::fetchRows(const BookListRequest& request,
                                                                           ManagedObjectContext& context) {
    if (request.limit && *request.limit <= 0)
        return std::vector<CDBookPtr>();
    // The store filters, searches, orders and cuts the page over the books' kept keys and search text; the
    // query and the page read one picture of the store.
    std::optional<ManagedObjectContext::ReadScope> reading;
    readCurrentIndex(context, reading);
    platform::FetchRequest fetchRequest = storeRequest(request);
    if (request.limit)
        fetchRequest.fetchLimit = *request.limit;
    if (request.offset > 0)
        fetchRequest.fetchOffset = request.offset;
    fetchRequest.returnsObjectsAsFaults = false;
    fetchRequest.relationshipKeyPathsForPrefetching = bookRelationships;
    if (auto applied = BookListQuery(request).apply(fetchRequest, context); !applied)
        return platform::fail(applied.error());
    auto rows = DataPersistorService::cast<CDBook>(context.fetch(fetchRequest));
    if (!rows)
        return platform::fail(rows.error());
    // A record another program deleted since the list was read is left out.
    std::erase_if(*rows, [](const CDBookPtr& row) { return !row->managedObjectContext(); });
    return std::move(*rows);
}

platform::Result<std::vector<CDBookPtr>>
CoreDataBookRepository::fetchPlainRows(const BookListRequest& request, ManagedObjectContext& context) {
    if (request.limit && *request.limit <= 0)
        return std::vector<CDBookPtr>();
    platform::FetchRequest fetchRequest = storeRequest(request);
    if (request.limit)
        fetchRequest.fetchLimit = *request.limit;
    if (request.offset > 0)
        fetchRequest.fetchOffset = request.offset;
    auto fetched = DataPersistorService::cast<CDBook>(context.fetch(fetchRequest));
    if (!fetched)
        return platform::fail(fetched.error());
    std::vector<CDBookPtr> rows = std::move(*fetched);
    if (auto loaded = context.prefetch(std::vector<platform::ManagedObjectPtr>(rows.begin(), rows.end()),
                                       bookRelationships);
        !loaded)
        return platform::fail(loaded.error());
    std::erase_if(rows, [](const CDBookPtr& row) { return !row->managedObjectContext(); });
    return rows;
}

void CoreDataBookRepository::fetch(BookListRequest request, Completion<QList<Book>> completion) {
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    auto context = m_dataPersistorService->privateManagedObjectContext();
    context->perform([weak, context, request = std::move(request), completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
            return;
        }
        auto rows = self->fetchRows(request, *context);
        if (!rows) {
            completion(platform::fail(rows.error()));
            return;
        }
        // A whole library's books take a second or more to make: they stop, as the fetch's statements do,
        // once the program is asked to end.
        constexpr std::size_t booksBetweenAsks = 512;
        QList<Book> books;
        books.reserve(qsizetype(rows->size()));
        for (std::size_t index = 0; index < rows->size(); ++index) {
            if (index % booksBetweenAsks == booksBetweenAsks - 1 &&
                platform::SqliteConnection::waitsAreGivenUp()) {
                completion(platform::fail(platform::SqliteConnection::readGivenUp()));
                return;
            }
            books.append(Book(*(*rows)[index], self->m_imageRepository));
        }
        completion(books);
    });
}

void CoreDataBookRepository::count(BookListRequest request, Completion<int> completion) {
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    auto context = m_dataPersistorService->privateManagedObjectContext();
    context->perform(
        [weak, context, request = std::move(request), completion = std::move(completion)]() mutable {
            auto self = weak.lock();
            if (!self) {
                completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
                return;
            }
            request.page(std::nullopt);
            request.sort.clear();
            completion(self->countRows(request, *context));
        });
}

platform::Result<int> CoreDataBookRepository::countRows(const BookListRequest& request,
                                                        ManagedObjectContext& context) {
    std::optional<ManagedObjectContext::ReadScope> reading;
    readCurrentIndex(context, reading);
    platform::FetchRequest fetchRequest = storeRequest(request);
    if (auto applied = BookListQuery(request).apply(fetchRequest, context); !applied)
        return platform::fail(applied.error());
    auto counted = context.count(fetchRequest);
    if (!counted)
        return platform::fail(counted.error());
    return int(*counted);
}

void CoreDataBookRepository::fetchLite(BookListRequest request, Completion<QList<BookLite>> completion) {
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    auto context = m_dataPersistorService->privateManagedObjectContext();
    context->perform([weak, context, request = std::move(request), completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
            return;
        }
        // Without a filter, a search or sort rules the page needs no kept key, so that a light read of the
        // latest book reads one row even while the keys are being filled.
        const bool plain = !BookListQuery(request).narrows() && request.sort.isEmpty();
        auto rows = plain ? self->fetchPlainRows(request, *context) : self->fetchRows(request, *context);
        if (!rows) {
            completion(platform::fail(rows.error()));
            return;
        }
        QList<BookLite> books;
        books.reserve(qsizetype(rows->size()));
        for (const auto& row : *rows)
            books.append(BookLite(*row));
        completion(books);
    });
}

void CoreDataBookRepository::fetchCovers(BookListRequest request, Completion<QList<Book>> completion) {
    // A filter, a search or sort rules need the kept keys: those read whole books.
    if (BookListQuery(request).narrows() || !request.sort.isEmpty()) {
        fetch(std::move(request), std::move(completion));
        return;
    }
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    auto context = m_dataPersistorService->privateManagedObjectContext();
    context->perform([weak, context, request = std::move(request), completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
            return;
        }
        if (request.limit && *request.limit <= 0) {
            completion(QList<Book>());
            return;
        }
        // The selection and order of a fetch, the page cut by the store; four columns, no record object.
        platform::FetchRequest fetchRequest = self->storeRequest(request);
        if (request.limit)
            fetchRequest.fetchLimit = *request.limit;
        if (request.offset > 0)
            fetchRequest.fetchOffset = request.offset;
        auto rows = context->attributeValues(
            fetchRequest, {u"id"_qs, u"title"_qs, u"localImage"_qs, u"thumbnailRemoteImageUrl"_qs});
        if (!rows) {
            completion(platform::fail(rows.error()));
            return;
        }
        const auto text = [](const QVariant& value) {
            return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
        };
        QList<Book> books;
        books.reserve(qsizetype(rows->size()));
        for (const std::vector<QVariant>& row : *rows)
            books.append(
                Book::cover(row[0].toString(), text(row[1]),
                            row[2].isNull() ? std::nullopt : std::optional<QByteArray>(row[2].toByteArray()),
                            text(row[3]), self->m_imageRepository));
        completion(std::move(books));
    });
}

void CoreDataBookRepository::statistics(const QTimeZone& timeZone, Completion<StatisticsTally> completion) {
    std::weak_ptr<CoreDataBookRepository> weak = weak_from_this();
    auto context = m_dataPersistorService->privateManagedObjectContext();
    context->perform([weak, context, timeZone, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) {
            completion(platform::fail(CoreDataBookRepositoryError::selfNotFound));
            return;
        }
        // Books sharing an id are folded into one when they are written and at the store's open, so the
        // store counts every book. The queries read one picture of the store.
        ManagedObjectContext::ReadScope reading(*context);
        completion(BookStatisticsQuery::count(*context, timeZone, {}));
    });
}

} // namespace shelvara
