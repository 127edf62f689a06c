#pragma once
// The application's source of repositories and services. Coordinators hold it (std::shared_ptr), take
// from it what their presenters need and hand it to the coordinators they start. Each getter answers the
// same object every time: everything is built once, on first use, and shared by all screens of the
// window. Main thread only.

#include <memory>

namespace shelvara {

class AmazonRepository;
class AppSettingsManager;
class BookServiceProtocol;
class ExportService;
class FeedbackService;
class FilterService;
class ImageRepository;
class ImportService;
class LendServiceProtocol;
class LocalAuthorRepository;
class LocalBookRepository;
class LocalCategoryRepository;
class LocalContactRepository;
class LocalProgressRepository;
class LocalSeriesRepository;
class LocalTagRepository;
class RemoteBookRepository;
class ReviewService;

class RepositoryFactory {
public:
    virtual ~RepositoryFactory() = default;

    virtual std::shared_ptr<AmazonRepository> amazonRepository() = 0;
    virtual std::shared_ptr<ImageRepository> imageRepository() = 0;
    virtual std::shared_ptr<LocalAuthorRepository> localAuthorRepository() = 0;
    virtual std::shared_ptr<LocalBookRepository> localBookRepository() = 0;
    virtual std::shared_ptr<LocalCategoryRepository> localCategoryRepository() = 0;
    virtual std::shared_ptr<LocalContactRepository> localContactRepository() = 0;
    virtual std::shared_ptr<LocalProgressRepository> localProgressRepository() = 0;
    virtual std::shared_ptr<LocalSeriesRepository> localSeriesRepository() = 0;
    virtual std::shared_ptr<LocalTagRepository> localTagRepository() = 0;
    virtual std::shared_ptr<RemoteBookRepository> remoteBookRepository() = 0;
    virtual std::shared_ptr<BookServiceProtocol> bookService() = 0;
    virtual std::shared_ptr<LendServiceProtocol> lendService() = 0;
    virtual std::shared_ptr<FeedbackService> feedbackService() = 0;
    virtual std::shared_ptr<FilterService> filterService() = 0;
    virtual std::shared_ptr<ExportService> exportService() = 0;
    virtual std::shared_ptr<ImportService> importService() = 0;
    virtual std::shared_ptr<ReviewService> reviewService() = 0;
    virtual std::shared_ptr<AppSettingsManager> appSettingsManager() = 0;
};

} // namespace shelvara
