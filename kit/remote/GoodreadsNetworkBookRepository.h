#pragma once
// Finds books in the Goodreads API, whose answers are XML; the fallback of the Google Books repository.
// Every request carries the developer key; without a key no request is made and searches fail at once.

#include "kit/model/ImageRepository.h"
#include "kit/remote/LocalBookLookup.h"
#include "kit/remote/RemoteBookRepository.h"
#include "kit/remote/RunningRequests.h"
#include "platform/net/UrlSession.h"

#include <QUrl>
#include <memory>
#include <mutex>

namespace shelvara {

class GoodreadsNetworkBookRepository : public RemoteBookRepository,
                                       public std::enable_shared_from_this<GoodreadsNetworkBookRepository> {
public:
    using BookCompletion = std::function<void(platform::Result<Book>)>;

    static constexpr const char* searchPath = "/search/index.xml";
    static constexpr const char* detailsPathPrefix = "/book/show/";
    static constexpr const char* detailsQueueLabel = "goodreads-details-queue";

    // basePath: the Goodreads API (e.g. "https://www.goodreads.com"); privateKey: the developer key.
    GoodreadsNetworkBookRepository(std::shared_ptr<RemoteBookRepository> lowerRemoteBookRepository,
                                   std::shared_ptr<LocalBookLookup> localBookRepository,
                                   std::shared_ptr<ImageRepository> imageRepository, QString basePath,
                                   QString privateKey, std::shared_ptr<platform::UrlSession> session);

    std::shared_ptr<RemoteBookRepository> lowerRemoteBookRepository() const;
    void setLowerRemoteBookRepository(std::shared_ptr<RemoteBookRepository> repository);

    void searchByIsbn(const QString& isbn, bool addLocalInfo, Completion completion) override;
    void searchByName(const QString& name, bool addLocalInfo, Completion completion) override;
    // Searches by name for the title, authors and language joined by " - " (missing parts as nothing).
    void searchByTitle(const std::optional<QString>& title, const std::optional<QString>& authors,
                       const std::optional<QString>& language, bool addLocalInfo,
                       Completion completion) override;
    // Goodreads composes no cover address: the lower repository's answer, or nullopt.
    std::optional<QString> thumbnailRemoteImageUrl(const Book& book) const override;

    void searchBooks(const QUrl& url, bool addLocalInfo, Completion completion);
    void bookDetails(const QUrl& url, bool addLocalInfo, BookCompletion completion);
    static Book fillMissingInfo(const Book& of, const Book& from);

    const QString& basePath() const { return m_basePath; }
    qsizetype runningRequestCount() const { return m_requests->count(); }

private:
    // The address with the path and the encoded query; nullopt without a key or a usable base address.
    std::optional<QUrl> url(const QByteArray& encodedPath, const QByteArray& encodedQuery) const;
    std::optional<QUrl> detailsUrl(const Book& book) const;
    void runSearch(const std::optional<QUrl>& url, bool addLocalInfo,
                   const std::function<void(RemoteBookRepository&)>& retry, Completion completion);

    mutable std::mutex m_mutex; // guards the lower repository
    std::shared_ptr<RemoteBookRepository> m_lowerRemoteBookRepository;
    std::shared_ptr<LocalBookLookup> m_localBookRepository;
    std::shared_ptr<ImageRepository> m_imageRepository;
    QString m_basePath;
    QString m_privateKey;
    std::shared_ptr<platform::UrlSession> m_session;
    std::shared_ptr<RunningRequests> m_requests;
};

} // namespace shelvara
