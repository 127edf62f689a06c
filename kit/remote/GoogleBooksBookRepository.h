#pragma once
// Finds books in the Google Books volumes API (by ISBN, by a free name, by title, authors and language)
// and composes the cover address of a found book. It is the first catalogue of the chain: whatever it
// cannot answer (no request possible, a failed request, nothing found) goes to its lower repository.

#include "kit/model/ImageRepository.h"
#include "kit/remote/LocalBookLookup.h"
#include "kit/remote/RemoteBookRepository.h"
#include "kit/remote/RunningRequests.h"
#include "platform/net/UrlSession.h"

#include <QUrl>
#include <memory>
#include <mutex>

namespace shelvara {

class GoogleBooksBookRepository : public RemoteBookRepository,
                                  public std::enable_shared_from_this<GoogleBooksBookRepository> {
public:
    using BookCompletion = std::function<void(platform::Result<Book>)>;

    static constexpr const char* volumesPath = "/books/v1/volumes";
    static constexpr const char* coverPath = "/books/content";
    static constexpr const char* detailsQueueLabel = "google-books-details-queue";

    // basePath: the volumes API (e.g. "https://www.googleapis.com"); coverBasePath: the site that serves
    // cover images; privateKey: the API key, kept but sent with no request. Addresses that are not http or
    // https addresses make every request impossible to compose.
    GoogleBooksBookRepository(std::shared_ptr<RemoteBookRepository> lowerRemoteBookRepository,
                              std::shared_ptr<LocalBookLookup> localBookRepository,
                              std::shared_ptr<ImageRepository> imageRepository, QString basePath,
                              QString coverBasePath, QString privateKey,
                              std::shared_ptr<platform::UrlSession> session);

    std::shared_ptr<RemoteBookRepository> lowerRemoteBookRepository() const;
    void setLowerRemoteBookRepository(std::shared_ptr<RemoteBookRepository> repository);

    void searchByIsbn(const QString& isbn, bool addLocalInfo, Completion completion) override;
    void searchByName(const QString& name, bool addLocalInfo, Completion completion) override;
    void searchByTitle(const std::optional<QString>& title, const std::optional<QString>& authors,
                       const std::optional<QString>& language, bool addLocalInfo,
                       Completion completion) override;
    std::optional<QString> thumbnailRemoteImageUrl(const Book& book) const override;

    // Runs a complete search address and reports its books (with details and local information on request).
    void searchBooks(const QUrl& url, bool addLocalInfo, Completion completion);
    // Runs the request for one volume and reports its book.
    void bookDetails(const QUrl& url, bool addLocalInfo, BookCompletion completion);
    static Book fillMissingInfo(const Book& of, const Book& from);

    const QString& basePath() const { return m_basePath; }
    const QString& coverBasePath() const { return m_coverBasePath; }
    const QString& privateKey() const { return m_privateKey; }
    // Requests running right now (one entry per address).
    qsizetype runningRequestCount() const { return m_requests->count(); }

private:
    // The volumes address with the query items (names and values encoded here), or nullopt.
    std::optional<QUrl> searchUrl(const QList<std::pair<QByteArray, QByteArray>>& items) const;
    std::optional<QUrl> detailsUrl(const Book& book) const;
    // Runs the search with the fallback to the lower repository; `retry` repeats the call on it.
    void runSearch(const std::optional<QUrl>& url, bool addLocalInfo,
                   const std::function<void(RemoteBookRepository&)>& retry, Completion completion);

    mutable std::mutex m_mutex; // guards the lower repository
    std::shared_ptr<RemoteBookRepository> m_lowerRemoteBookRepository;
    std::shared_ptr<LocalBookLookup> m_localBookRepository;
    std::shared_ptr<ImageRepository> m_imageRepository;
    QString m_basePath;
    QString m_coverBasePath;
    QString m_privateKey;
    std::shared_ptr<platform::UrlSession> m_session;
    std::shared_ptr<RunningRequests> m_requests;
};

} // namespace shelvara
