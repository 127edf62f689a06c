#pragma once
// The application's repository factory: one store service, one in-memory image cache and the table of
// affiliate tags, made with the factory; every repository and service built on first use through the
// getters (so that what one object needs is shared with everything else) and kept for the factory's life.
// Service addresses, keys and affiliate tags come from the program's preferences (RemoteSettings).

#include "app/shell/startup/RepositoryFactory.h"
#include "kit/remote/AmazonAffiliateId.h"
#include "kit/services/HapticFeedbackService.h"

#include <QStringList>
#include <functional>
#include <map>
#include <memory>

namespace platform {
class NotificationCenter;
class UrlSession;
class UserDefaults;
} // namespace platform

namespace shelvara {

class DataPersistorService;
class ImageCache;

class AppRepositoryFactory : public RepositoryFactory {
public:
    using ExportServiceBuilder = std::function<std::shared_ptr<ExportService>(RepositoryFactory&)>;
    using ImportServiceBuilder = std::function<std::shared_ptr<ImportService>(RepositoryFactory&)>;

    // What the factory builds on; every empty member takes the program's own.
    struct Environment {
        // The standard preferences of the program.
        platform::UserDefaults* userDefaults = nullptr;
        // UrlSession::shared().
        std::shared_ptr<platform::UrlSession> urlSession;
        // NotificationCenter::defaultCenter(); must outlive the factory.
        platform::NotificationCenter* notificationCenter = nullptr;
        // A new store service.
        std::shared_ptr<DataPersistorService> dataPersistorService;
        // The export and import services; without a builder the getters build the local CSV and PDF
        // services over the factory's repositories.
        ExportServiceBuilder exportServiceBuilder;
        ImportServiceBuilder importServiceBuilder;
        // Where the feedback service shows failures (see setFeedbackNoticePresenter).
        HapticFeedbackService::NoticePresenter feedbackNoticePresenter;
    };

    AppRepositoryFactory();
    explicit AppRepositoryFactory(Environment environment);
    // Shuts the import and export services down, if they were built (shutDown).
    ~AppRepositoryFactory() override;
    AppRepositoryFactory(const AppRepositoryFactory&) = delete;
    AppRepositoryFactory& operator=(const AppRepositoryFactory&) = delete;

    // The program ends: returns once nothing the services started in the background still runs (the
    // import and export services' shutDown, if they were built), whoever still holds the factory or its
    // services, so that the screens let go afterwards hold nothing that runs on. Main thread only; a second
    // call, or the destructor's, finds nothing to end.
    void shutDown();

    std::shared_ptr<AmazonRepository> amazonRepository() override;
    std::shared_ptr<ImageRepository> imageRepository() override;
    std::shared_ptr<LocalAuthorRepository> localAuthorRepository() override;
    std::shared_ptr<LocalBookRepository> localBookRepository() override;
    std::shared_ptr<LocalCategoryRepository> localCategoryRepository() override;
    std::shared_ptr<LocalContactRepository> localContactRepository() override;
    std::shared_ptr<LocalProgressRepository> localProgressRepository() override;
    std::shared_ptr<LocalSeriesRepository> localSeriesRepository() override;
    std::shared_ptr<LocalTagRepository> localTagRepository() override;
    std::shared_ptr<RemoteBookRepository> remoteBookRepository() override;
    std::shared_ptr<BookServiceProtocol> bookService() override;
    std::shared_ptr<LendServiceProtocol> lendService() override;
    std::shared_ptr<FeedbackService> feedbackService() override;
    std::shared_ptr<FilterService> filterService() override;
    std::shared_ptr<ExportService> exportService() override;
    std::shared_ptr<ImportService> importService() override;
    std::shared_ptr<ReviewService> reviewService() override;
    std::shared_ptr<AppSettingsManager> appSettingsManager() override;

    // Where failures reported to the feedback service are shown (the main window's notice); applies to the
    // service already built, if any, and to the one built later. The presenter may be called on any
    // thread.
    void setFeedbackNoticePresenter(HapticFeedbackService::NoticePresenter presenter);

    std::shared_ptr<DataPersistorService> dataPersistorService() const { return m_dataPersistorService; }
    std::shared_ptr<ImageCache> imageCache() const { return m_imageCache; }
    const std::map<AmazonAffiliateId, QString>& amazonAffiliateIds() const { return m_amazonAffiliateIds; }
    // The getters' names in the order their objects were built, for diagnostics.
    const QStringList& buildOrder() const { return m_buildOrder; }

private:
    template <class T, class Make>
    std::shared_ptr<T> lazily(std::shared_ptr<T>& slot, const char* name, Make make);

    Environment m_environment;
    std::shared_ptr<DataPersistorService> m_dataPersistorService;
    std::shared_ptr<ImageCache> m_imageCache;
    std::map<AmazonAffiliateId, QString> m_amazonAffiliateIds;
    QStringList m_buildOrder;

    std::shared_ptr<AmazonRepository> m_amazonRepository;
    std::shared_ptr<ImageRepository> m_imageRepository;
    std::shared_ptr<LocalAuthorRepository> m_localAuthorRepository;
    std::shared_ptr<LocalBookRepository> m_localBookRepository;
    std::shared_ptr<LocalCategoryRepository> m_localCategoryRepository;
    std::shared_ptr<LocalContactRepository> m_localContactRepository;
    std::shared_ptr<LocalProgressRepository> m_localProgressRepository;
    std::shared_ptr<LocalSeriesRepository> m_localSeriesRepository;
    std::shared_ptr<LocalTagRepository> m_localTagRepository;
    std::shared_ptr<RemoteBookRepository> m_remoteBookRepository;
    std::shared_ptr<BookServiceProtocol> m_bookService;
    std::shared_ptr<LendServiceProtocol> m_lendService;
    std::shared_ptr<HapticFeedbackService> m_feedbackService;
    std::shared_ptr<FilterService> m_filterService;
    std::shared_ptr<ExportService> m_exportService;
    std::shared_ptr<ImportService> m_importService;
    std::shared_ptr<ReviewService> m_reviewService;
    std::shared_ptr<AppSettingsManager> m_appSettingsManager;
};

} // namespace shelvara
