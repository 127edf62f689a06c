#pragma once
// The store-backed book repository: reads books, writes them (folding the copies of a book that share its
// id, BookDuplicates) with their authors, categories, tags, series and loan through the other repositories,
// changes reading status and progress, removes books, and keeps its process informed of changes made
// elsewhere: after a store change or the other kind of program's save notice it refreshes its context, posts
// booksDidUpdate on the main queue and asks the widgets to reload. Built with create(), which registers those
// observers; they end with the repository.

#include "kit/model/ImageRepository.h"
#include "kit/persistence/CDBook.h"
#include "kit/persistence/CDSeries.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/persistence/LocalAuthorRepository.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/persistence/LocalCategoryRepository.h"
#include "kit/persistence/LocalContactRepository.h"
#include "kit/persistence/LocalProgressRepository.h"
#include "kit/persistence/LocalSeriesRepository.h"
#include "kit/persistence/LocalTagRepository.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/HistoryToken.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>

namespace shelvara {

class AnnouncedChanges;

enum class CoreDataBookRepositoryError { entityDescriptionInstantiation, notFound, selfNotFound };

class CoreDataBookRepository : public LocalBookRepository,
                               public std::enable_shared_from_this<CoreDataBookRepository> {
    struct Passkey {};

public:
    // Opens the store (if the service has not yet) and registers the change observers. The notification
    // centre must outlive the repository; the application passes NotificationCenter::defaultCenter(),
    // where the store posts its remote-change notifications.
    static std::shared_ptr<CoreDataBookRepository>
    create(std::shared_ptr<DataPersistorService> dataPersistorService,
           std::shared_ptr<LocalTagRepository> localTagRepository,
           std::shared_ptr<LocalSeriesRepository> localSeriesRepository,
           std::shared_ptr<LocalContactRepository> localContactRepository,
           std::shared_ptr<LocalAuthorRepository> localAuthorRepository,
           std::shared_ptr<LocalCategoryRepository> localCategoryRepository,
           std::shared_ptr<LocalProgressRepository> localProgressRepository,
           std::shared_ptr<ImageRepository> imageRepository,
           platform::NotificationCenter& notificationCenter);

    CoreDataBookRepository(Passkey, std::shared_ptr<DataPersistorService> dataPersistorService,
                           std::shared_ptr<LocalTagRepository> localTagRepository,
                           std::shared_ptr<LocalSeriesRepository> localSeriesRepository,
                           std::shared_ptr<LocalContactRepository> localContactRepository,
                           std::shared_ptr<LocalAuthorRepository> localAuthorRepository,
                           std::shared_ptr<LocalCategoryRepository> localCategoryRepository,
                           std::shared_ptr<LocalProgressRepository> localProgressRepository,
                           std::shared_ptr<ImageRepository> imageRepository,
                           platform::NotificationCenter& notificationCenter);
    ~CoreDataBookRepository() override;

    void fetch(BookListRequest request, Completion<QList<Book>> completion) override;
    // Counted by the store (BookListQuery).
    void count(BookListRequest request, Completion<int> completion) override;
    void fetchLite(BookListRequest request, Completion<QList<BookLite>> completion) override;
    // A request without a filter, a search or sort rules reads only the covers' columns, in the store.
    void fetchCovers(BookListRequest request, Completion<QList<Book>> completion) override;
    // Counted by the store (BookStatisticsQuery).
    void statistics(const QTimeZone& timeZone, Completion<StatisticsTally> completion) override;
    void add(BookState to, const Book& book, Completion<bool> completion) override;
    void insert(const Book& book, bool save, Completion<bool> completion) override;
    // The bulk insert saves its books in batches of this many, each holding the store's write lock while
    // it is looked up and written (another program's write waits that long at most); a failed save fails
    // its batch only, and a program killed during a long import loses one batch at most. A batch that
    // cannot have the lock within the store's wait writes nothing, and the next one waits for it again.
    // The books of batches that failed count as failed, with the store's reason in the notes (one note per
    // reason). A program asked to end (TerminationSignals) stops between batches; the books not written
    // count as failed.
    static constexpr qsizetype insertBatchSize = 256;
    void insert(const QList<Book>& books, Completion<ImportResponse> completion) override;
    void update(const Book& book, Completion<bool> completion) override;
    void update(const QList<Book>& books, Completion<bool> completion) override;
    void storeFoundCovers(const QList<FoundCover>& covers, Completion<int> completion) override;
    void remove(const Book& book, Completion<bool> completion) override;
    void removeAll(Completion<bool> completion) override;
    void listLeft() override;
    void modify(BookListRequest request, BookChange change, Completion<ChangedBooks> completion) override;
    void recordPage(BookListRequest request, PageReading reading, BookChange change,
                    Completion<RecordedPage> completion) override;
    void storeEdit(BookEdit edit, Completion<bool> completion) override;
    void set(const Book& book, ReadStatus readStatus, Completion<Book> completion) override;
    void set(const Book& book, std::optional<Progress> oldProgress, std::optional<Progress> newProgress,
             ReadStatus readStatus, Completion<std::pair<Book, std::optional<Progress>>> completion) override;

    // Change observation. contextDidSave receives the store's remote-change notification.
    void contextDidSave(const platform::Notification& notification) { handleStoreChange(notification); }
    virtual void handleStoreChange(const platform::Notification& notification);
    // Another program announced a save: the context is refreshed a moment later, once for all the notices
    // that arrive meanwhile, and only when the store changed since the last refresh.
    virtual void refreshBooks();
    bool takeNoticeOfChange() override {
        refreshBooks();
        return true;
    }

    // Writing steps, on the private context's queue.
    virtual platform::VoidResult linkSeries(CDBook& book, const std::shared_ptr<CDSeries>& series,
                                            platform::ManagedObjectContext& context);
    virtual platform::Result<CDBookPtr> updateStoredBook(const Book& book,
                                                         platform::ManagedObjectContext& context);
    virtual platform::Result<CDBookPtr> upsertStoredBook(const Book& book,
                                                         platform::ManagedObjectContext& context);
    // The stored record whose id, isbn10, isbn13, googleId or goodreadsId equals the book's id.
    platform::Result<CDBookPtr> storedBook(const Book& book, platform::ManagedObjectContext& context);

private:
    struct Related;
    struct WriteOptions;
    platform::Result<Related> resolveRelated(const Book& book, const WriteOptions& options,
                                             platform::ManagedObjectContext& context);
    platform::Result<CDBookPtr> writeBook(const Book& book, platform::ManagedObjectContext& context,
                                          const WriteOptions& options);
    platform::VoidResult writeRecord(CDBook& record, const Book& book, const Related& related,
                                     const WriteOptions& options, platform::ManagedObjectContext& context);
    // Writes the book into its stored record (found already) with its related records; nothing of a failed
    // write stays in the context.
    platform::VoidResult rewriteBook(CDBook& record, const Book& book,
                                     platform::ManagedObjectContext& context);
    // Runs the body holding the store's write lock, with the stored books the request selects (its page of
    // them, loaded whole), as the store holds them under the lock.
    platform::VoidResult
    withLockedBooks(const BookListRequest& request, platform::ManagedObjectContext& context,
                    const std::function<platform::VoidResult(const std::vector<CDBookPtr>&)>& body);
    // Today's reading record of the book goes on to the page, or a new one starts (at the newest record's
    // end page, or 0); in the context, not saved.
    platform::VoidResult storePageRecord(const QString& bookId, const PageReading& reading,
                                         platform::ManagedObjectContext& context);
    // Begins the read of a list: brings the books' kept keys up to date first when another program wrote
    // without keeping them (unless this program only reads the library).
    void readCurrentIndex(platform::ManagedObjectContext& context,
                          std::optional<platform::ManagedObjectContext::ReadScope>& reading);
    // The fetch request of the request's selection and order.
    platform::FetchRequest storeRequest(const BookListRequest& request) const;
    // The stored books of the request's page: filter, search, order and page in SQL over the kept keys
    // (BookListQuery).
    platform::Result<std::vector<CDBookPtr>> fetchRows(const BookListRequest& request,
                                                       platform::ManagedObjectContext& context);
    // The stored books of the request's selection and order, the page cut by the store (no filter, no rules).
    platform::Result<std::vector<CDBookPtr>> fetchPlainRows(const BookListRequest& request,
                                                            platform::ManagedObjectContext& context);
    platform::Result<int> countRows(const BookListRequest& request, platform::ManagedObjectContext& context);
    // The bulk insert once the file was checked: the batches, on the private context's queue.
    void storeBooks(const QList<Book>& books, Completion<ImportResponse> completion);
    void registerObservers();
    void refreshBooks(std::optional<platform::HistoryToken> announcedChange);
    // Runs `write` on a new private context's queue and saves; a failed write leaves nothing behind, and a
    // released repository completes with selfNotFound.
    using ContextWrite =
        std::function<platform::VoidResult(CoreDataBookRepository&, platform::ManagedObjectContext&)>;
    void writeAndSave(ContextWrite write, Completion<bool> completion);

    std::shared_ptr<DataPersistorService> m_dataPersistorService;
    std::shared_ptr<LocalTagRepository> m_localTagRepository;
    std::shared_ptr<LocalSeriesRepository> m_localSeriesRepository;
    std::shared_ptr<LocalContactRepository> m_localContactRepository;
    std::shared_ptr<LocalAuthorRepository> m_localAuthorRepository;
    std::shared_ptr<LocalCategoryRepository> m_localCategoryRepository;
    std::shared_ptr<LocalProgressRepository> m_localProgressRepository;
    std::shared_ptr<ImageRepository> m_imageRepository;
    platform::NotificationCenter* m_notificationCenter;
    // Ends the remote-change registration with the repository (safe even if the centre went first).
    platform::NotificationCenter::Token m_storeChangeObservation;
    std::mutex m_tokenMutex;
    std::optional<platform::HistoryToken> m_lastHistoryToken;
    // The changes announced on the centre, so that the store's notice and the other program's notice of
    // one save, seen by any repository of the process, give one announcement.
    std::shared_ptr<AnnouncedChanges> m_announcedChanges;
    // The store's version (ManagedObjectContext::storeVersion) when the context was last refreshed; used
    // on the store queue, shared with work queued there that must not keep the repository alive.
    std::shared_ptr<std::optional<qint64>> m_refreshedStoreVersion =
        std::make_shared<std::optional<qint64>>();
    // The loss of the library's file was announced (to a program that only reads).
    std::atomic<bool> m_lossAnnounced{false};
    // A refresh for other programs' notices is waiting to run.
    std::atomic<bool> m_refreshScheduled{false};
};

} // namespace shelvara
