/*
 * Builds the program's repositories and services when a getter first asks for them, and keeps one
 * of each for the life of the factory. The getters go through lazily(), and their builders call
 * other getters for what they need, so asking for bookService() also builds the local books, the
 * progress, the remote books and the Amazon repository beneath it. Preferences, network session,
 * notification centre and store service come from the environment, or from defaults where it
 * leaves them out. shutDown(), which the destructor also runs, stops the import and export
 * services.
 */
#include "app/shell/startup/AppRepositoryFactory.h"

#include "app/shell/startup/LocalAppSettingsManager.h"
#include "kit/model/Preferences.h"
#include "kit/persistence/CoreDataAuthorRepository.h"
#include "kit/persistence/CoreDataBookRepository.h"
#include "kit/persistence/CoreDataCategoryRepository.h"
#include "kit/persistence/CoreDataContactRepository.h"
#include "kit/persistence/CoreDataProgressRepository.h"
#include "kit/persistence/CoreDataSeriesRepository.h"
#include "kit/persistence/CoreDataTagRepository.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/remote/BestazonAmazonRepository.h"
#include "kit/remote/CacheImageRepository.h"
#include "kit/remote/GoodreadsNetworkBookRepository.h"
#include "kit/remote/GoogleBooksBookRepository.h"
#include "kit/remote/ImageCache.h"
#include "kit/remote/LocalBookRepositoryLookup.h"
#include "kit/remote/NetworkImageRepository.h"
#include "kit/remote/RemoteSettings.h"
#include "kit/services/BookService.h"
#include "kit/services/FilterService.h"
#include "kit/services/LendService.h"
#include "kit/services/StoreReviewService.h"
#include "kit/transfer/CoverLookupSettings.h"
#include "kit/transfer/ImportCoverPass.h"
#include "kit/transfer/LocalExportService.h"
#include "kit/transfer/LocalImportService.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/net/UrlSession.h"

#include <QFileInfo>

namespace shelvara {

namespace {

// Where the import's cover pass keeps the books it has not yet looked up (as many as an import stored): in a
// file of its own beside the preferences, which are written whole at every change (the window's place as
// the program ends) and would carry that list along each time. A list the preferences still hold joins the
// one there.
std::shared_ptr<platform::UserDefaults> pendingCoversOf(platform::UserDefaults& preferences) {
    // Preferences without a file have no folder to put a second file in, so the list stays in the
    // preferences themselves. The do-nothing deleter keeps the shared pointer from destroying an
    // object it does not own.
    if (preferences.filePath().isEmpty())
        return std::shared_ptr<platform::UserDefaults>(&preferences, [](platform::UserDefaults*) {});
    const QFileInfo file(preferences.filePath());
    // Only the last suffix is dropped: "settings.json" gives "settings-covers.json" in the same
    // folder, and "a.b.json" gives "a.b-covers.json".
    auto pending = std::make_shared<platform::UserDefaults>(file.path() + u'/' + file.completeBaseName() +
                                                            QStringLiteral("-covers.json"));
    ImportCoverPass::movePending(preferences, *pending);
    return pending;
}

} // namespace

AppRepositoryFactory::AppRepositoryFactory() : AppRepositoryFactory(Environment{}) {}

// Fills the gaps in the environment, so the getters can use these members without testing for
// null. The preferences and the notification centre are held by address and not owned: whoever
// passes them in must keep them alive as long as the factory and the objects it built.
AppRepositoryFactory::AppRepositoryFactory(Environment environment) : m_environment(std::move(environment)) {
    if (!m_environment.userDefaults)
        m_environment.userDefaults = &platform::UserDefaults::standard();
    if (!m_environment.urlSession)
        m_environment.urlSession = platform::UrlSession::shared();
    if (!m_environment.notificationCenter)
        m_environment.notificationCenter = &platform::NotificationCenter::defaultCenter();
    // The store service opens nothing until it is first used.
    m_dataPersistorService = m_environment.dataPersistorService ? m_environment.dataPersistorService
                                                                : std::make_shared<DataPersistorService>();
    m_imageCache = std::make_shared<ImageCache>();
    // Taken as the factory is built, whereas the other Amazon settings are read when
    // amazonRepository() is first asked for.
    m_amazonAffiliateIds = RemoteSettings(*m_environment.userDefaults).amazonAffiliateIds();
}

AppRepositoryFactory::~AppRepositoryFactory() {
    // Runs a second time if shutDown() was already called, so the services' own shutDown() has to
    // bear a repeated call.
    shutDown();
}

// Looks at the slots directly instead of calling the getters, which would build a service just to
// stop it. The slots stay filled, so a getter called afterwards still returns the service that was
// shut down.
void AppRepositoryFactory::shutDown() {
    // Nothing the import service started may run on into the program's exit, even while an import screen
    // waiting for its result still holds the service.
    if (m_importService)
        m_importService->shutDown();
    // Nor an export's layout, which draws with the application object.
    if (m_exportService)
        m_exportService->shutDown();
}

// Returns what the slot holds, or runs make() and stores its result. The slot stays empty while
// make() runs, and a null result leaves it empty, so the next call tries again. Nothing here
// locks, so the getters must not be called from several threads at once.
template <class T, class Make>
std::shared_ptr<T> AppRepositoryFactory::lazily(std::shared_ptr<T>& slot, const char* name, Make make) {
    if (!slot) {
        auto built = make();
        // A getter asked again while its object was being built (a dependency cycle) keeps the first one.
        if (!slot) {
            slot = std::move(built);
            // Noted only after make() has returned, so an object's dependencies stand before it.
            // On a fresh factory localBookRepository() appends "localTagRepository" first, five
            // more local ones, "imageRepository", and then its own name.
            m_buildOrder.append(QLatin1String(name));
        }
    }
    return slot;
}

std::shared_ptr<AmazonRepository> AppRepositoryFactory::amazonRepository() {
    return lazily(m_amazonRepository, "amazonRepository", [this]() -> std::shared_ptr<AmazonRepository> {
        // Read once, at the first call; the finished repository stays in its slot, so later
        // changes to these settings are not read here again.
        const RemoteSettings settings(*m_environment.userDefaults);
        return std::make_shared<BestazonAmazonRepository>(
            settings.amazonLinkServiceAddress(), settings.amazonReferrerAddress(), m_amazonAffiliateIds,
            settings.amazonStoreAddress());
    });
}

std::shared_ptr<ImageRepository> AppRepositoryFactory::imageRepository() {
    return lazily(m_imageRepository, "imageRepository", [this]() -> std::shared_ptr<ImageRepository> {
        // Both layers get the same m_imageCache; separate caches would keep one from finding what
        // the other stored.
        auto network =
            std::make_shared<NetworkImageRepository>(m_imageCache, m_environment.urlSession, nullptr);
        return std::make_shared<CacheImageRepository>(m_imageCache, network);
    });
}

std::shared_ptr<LocalAuthorRepository> AppRepositoryFactory::localAuthorRepository() {
    return lazily(m_localAuthorRepository, "localAuthorRepository",
                  [this]() -> std::shared_ptr<LocalAuthorRepository> {
                      // The repositories over the store, here and below, are all given this one
                      // store service, so that they work on the same library.
                      return std::make_shared<CoreDataAuthorRepository>(m_dataPersistorService);
                  });
}

std::shared_ptr<LocalBookRepository> AppRepositoryFactory::localBookRepository() {
    return lazily(m_localBookRepository, "localBookRepository",
                  [this]() -> std::shared_ptr<LocalBookRepository> {
                      // Fetched one by one rather than inside the call below, because C++ leaves
                      // the order in which arguments are evaluated open and the build order would
                      // then depend on the compiler.
                      auto tags = localTagRepository();
                      auto series = localSeriesRepository();
                      auto contacts = localContactRepository();
                      auto authors = localAuthorRepository();
                      auto categories = localCategoryRepository();
                      auto progress = localProgressRepository();
                      auto images = imageRepository();
                      return CoreDataBookRepository::create(m_dataPersistorService, tags, series, contacts,
                                                            authors, categories, progress, images,
                                                            *m_environment.notificationCenter);
                  });
}

std::shared_ptr<LocalCategoryRepository> AppRepositoryFactory::localCategoryRepository() {
    return lazily(m_localCategoryRepository, "localCategoryRepository",
                  [this]() -> std::shared_ptr<LocalCategoryRepository> {
                      return std::make_shared<CoreDataCategoryRepository>(m_dataPersistorService);
                  });
}

std::shared_ptr<LocalContactRepository> AppRepositoryFactory::localContactRepository() {
    return lazily(m_localContactRepository, "localContactRepository",
                  [this]() -> std::shared_ptr<LocalContactRepository> {
                      return std::make_shared<CoreDataContactRepository>(m_dataPersistorService);
                  });
}

std::shared_ptr<LocalProgressRepository> AppRepositoryFactory::localProgressRepository() {
    return lazily(m_localProgressRepository, "localProgressRepository",
                  [this]() -> std::shared_ptr<LocalProgressRepository> {
                      return std::make_shared<CoreDataProgressRepository>(m_dataPersistorService);
                  });
}

std::shared_ptr<LocalSeriesRepository> AppRepositoryFactory::localSeriesRepository() {
    return lazily(m_localSeriesRepository, "localSeriesRepository",
                  [this]() -> std::shared_ptr<LocalSeriesRepository> {
                      return std::make_shared<CoreDataSeriesRepository>(m_dataPersistorService);
                  });
}

std::shared_ptr<LocalTagRepository> AppRepositoryFactory::localTagRepository() {
    return lazily(m_localTagRepository, "localTagRepository",
                  [this]() -> std::shared_ptr<LocalTagRepository> {
                      return std::make_shared<CoreDataTagRepository>(m_dataPersistorService);
                  });
}

std::shared_ptr<RemoteBookRepository> AppRepositoryFactory::remoteBookRepository() {
    return lazily(
        m_remoteBookRepository, "remoteBookRepository", [this]() -> std::shared_ptr<RemoteBookRepository> {
            // The local books are needed first, as the lookup shared by both remote sources wraps
            // them. localBookRepository() must therefore not come to ask for the remote books
            // while it is being built, or the two would call each other in a circle.
            auto books = localBookRepository();
            auto images = imageRepository();
            auto lookup = std::make_shared<LocalBookRepositoryLookup>(books);
            const RemoteSettings settings(*m_environment.userDefaults);
            auto goodreads = std::make_shared<GoodreadsNetworkBookRepository>(
                nullptr, lookup, images, settings.goodreadsAddress(), settings.goodreadsKey(),
                m_environment.urlSession);
            // Google Books answers first; Goodreads is asked when it cannot.
            return std::make_shared<GoogleBooksBookRepository>(
                goodreads, lookup, images, settings.googleBooksAddress(), settings.googleBooksCoverAddress(),
                settings.googleBooksKey(), m_environment.urlSession);
        });
}

std::shared_ptr<BookServiceProtocol> AppRepositoryFactory::bookService() {
    return lazily(m_bookService, "bookService", [this]() -> std::shared_ptr<BookServiceProtocol> {
        auto books = localBookRepository();
        // Already built by the line above as part of the local books, so this returns the same
        // progress repository they were given.
        auto progress = localProgressRepository();
        auto remote = remoteBookRepository();
        auto amazon = amazonRepository();
        return std::make_shared<BookService>(books, progress, remote, amazon);
    });
}

std::shared_ptr<LendServiceProtocol> AppRepositoryFactory::lendService() {
    return lazily(m_lendService, "lendService", [this]() -> std::shared_ptr<LendServiceProtocol> {
        return std::make_shared<LendService>(localContactRepository());
    });
}

std::shared_ptr<FeedbackService> AppRepositoryFactory::feedbackService() {
    return lazily(m_feedbackService, "feedbackService", [this] {
        // The preference is read now; later changes reach the service through its own switch.
        const bool enabled = Preferences(*m_environment.userDefaults).hapticFeedbackEnabled();
        return std::make_shared<HapticFeedbackService>(enabled, m_environment.feedbackNoticePresenter);
    });
}

void AppRepositoryFactory::setFeedbackNoticePresenter(HapticFeedbackService::NoticePresenter presenter) {
    // Kept for a service that is built later, while one that already exists is told directly, so
    // the presenter may be set before or after the first feedbackService(). The copy must come
    // before the move below, which gives the presenter away.
    m_environment.feedbackNoticePresenter = presenter;
    if (m_feedbackService)
        m_feedbackService->setNoticePresenter(std::move(presenter));
}

std::shared_ptr<FilterService> AppRepositoryFactory::filterService() {
    return lazily(m_filterService, "filterService", [] { return std::make_shared<FilterService>(); });
}

std::shared_ptr<ExportService> AppRepositoryFactory::exportService() {
    return lazily(m_exportService, "exportService", [this]() -> std::shared_ptr<ExportService> {
        std::shared_ptr<ExportService> service;
        // A builder may return null to get the standard service. It is handed this factory and may
        // use its other getters, but not exportService() itself without a guard: the slot is still
        // empty, so the builder would be run again.
        if (m_environment.exportServiceBuilder)
            service = m_environment.exportServiceBuilder(*this);
        if (!service)
            service = std::make_shared<LocalExportService>(localBookRepository());
        return service;
    });
}

std::shared_ptr<ImportService> AppRepositoryFactory::importService() {
    return lazily(m_importService, "importService", [this]() -> std::shared_ptr<ImportService> {
        std::shared_ptr<ImportService> service;
        if (m_environment.importServiceBuilder)
            service = m_environment.importServiceBuilder(*this);
        // pendingCoversOf() runs only on this path, so a list left in the preferences is not moved
        // when a builder supplies the service. The getters among the arguments run in no fixed
        // order: on a fresh factory "imageRepository" may be recorded before or after
        // "localTagRepository", though dependencies still precede their users.
        if (!service)
            service = std::make_shared<LocalImportService>(
                localBookRepository(), remoteBookRepository(), imageRepository(), m_environment.urlSession,
                CoverLookupSettings::fromDefaults(*m_environment.userDefaults), CoverLookupLimits(),
                pendingCoversOf(*m_environment.userDefaults));
        return service;
    });
}

std::shared_ptr<ReviewService> AppRepositoryFactory::reviewService() {
    return lazily(m_reviewService, "reviewService", [this]() -> std::shared_ptr<ReviewService> {
        return std::make_shared<StoreReviewService>(*m_environment.userDefaults, UserCalendar());
    });
}

std::shared_ptr<AppSettingsManager> AppRepositoryFactory::appSettingsManager() {
    return lazily(m_appSettingsManager, "appSettingsManager",
                  [this]() -> std::shared_ptr<AppSettingsManager> {
                      // Handed the preferences object itself, as reviewService() does, while
                      // feedbackService() reads one value beforehand and passes only that.
                      return std::make_shared<LocalAppSettingsManager>(*m_environment.userDefaults);
                  });
}

} // namespace shelvara
