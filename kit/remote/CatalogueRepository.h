#pragma once
// What both catalogue repositories are made of: their neighbours (the lower repository, the stored
// library, the image repository), the address of the catalogue, the session and the running requests, and
// the one sequence of a search and of a book's details: the request, the check of the answer, its
// decoding, then the details of the found books and what the library stores. A catalogue adds the hooks:
// how its answers are checked and decoded and where a book's details are.

#include "kit/model/ImageRepository.h"
#include "kit/remote/LocalBookLookup.h"
#include "kit/remote/RemoteBookRepository.h"
#include "kit/remote/RunningRequests.h"
#include "platform/net/UrlSession.h"

#include <QUrl>
#include <memory>
#include <mutex>

namespace shelvara {

class CatalogueRepository : public RemoteBookRepository,
                            public std::enable_shared_from_this<CatalogueRepository> {
public:
    using BookCompletion = std::function<void(platform::Result<Book>)>;

    std::shared_ptr<RemoteBookRepository> lowerRemoteBookRepository() const;
    void setLowerRemoteBookRepository(std::shared_ptr<RemoteBookRepository> repository);

    // Runs a complete search address and reports its books (with details and local information on request).
    void searchBooks(const QUrl& url, bool addLocalInfo, Completion completion);
    // Runs the request for one book's details and reports the book.
    void bookDetails(const QUrl& url, bool addLocalInfo, BookCompletion completion);
    static Book fillMissingInfo(const Book& of, const Book& from);

    const QString& basePath() const { return m_basePath; }
    // Requests running right now (one entry per address).
    qsizetype runningRequestCount() const { return m_requests->count(); }

protected:
    CatalogueRepository(std::shared_ptr<RemoteBookRepository> lowerRemoteBookRepository,
                        std::shared_ptr<LocalBookLookup> localBookRepository,
                        std::shared_ptr<ImageRepository> imageRepository, QString basePath,
                        std::shared_ptr<platform::UrlSession> session, QString detailsQueueLabel);

    // The body of an answer this catalogue can read; by default one with status 200 and a body.
    virtual platform::Result<QByteArray> checkedAnswer(const platform::DataTaskResult& result) const;
    // The books of a search answer, or why there are none.
    virtual platform::Result<QList<Book>> decodeBooks(const QByteArray& body) const = 0;
    // The book of a details answer, or why there is none.
    virtual platform::Result<Book> decodeBook(const QByteArray& body) const = 0;
    // The address of a found book's details, or nullopt when the book lacks what it takes.
    virtual std::optional<QUrl> detailsUrl(const Book& book) const = 0;

    // Runs the search with the fallback to the lower repository; `retry` repeats the call on it. Without an
    // address the lower repository is asked at once, or the search fails as not composable.
    void runSearch(const std::optional<QUrl>& url, bool addLocalInfo,
                   const std::function<void(RemoteBookRepository&, Completion)>& retry,
                   Completion completion);
    static platform::Error error(RemoteBookRepositoryError code, const QString& message = {});

    const std::shared_ptr<ImageRepository>& imageRepository() const { return m_imageRepository; }

private:
    template <class T> using Decoder = platform::Result<T> (CatalogueRepository::*)(const QByteArray&) const;
    template <class T>
    using Addition = void (CatalogueRepository::*)(T value,
                                                   std::function<void(platform::Result<T>)> completion);
    // The one sequence of a request: the answer checked and decoded, then (on request) what the addition
    // brings in; a repository released while the request ran still completes, with a failure.
    template <class T>
    void request(const QUrl& url, bool addLocalInfo, Decoder<T> decode, Addition<T> add,
                 std::function<void(platform::Result<T>)> completion);
    // The details of the found books and what the library stores.
    void addDetails(QList<Book> books, Completion completion);
    // What the library stores of the book.
    void addLocalInfo(Book book, BookCompletion completion);

    mutable std::mutex m_mutex; // guards the lower repository
    std::shared_ptr<RemoteBookRepository> m_lowerRemoteBookRepository;
    std::shared_ptr<LocalBookLookup> m_localBookRepository;
    std::shared_ptr<ImageRepository> m_imageRepository;
    QString m_basePath;
    std::shared_ptr<platform::UrlSession> m_session;
    std::shared_ptr<RunningRequests> m_requests;
    QString m_detailsQueueLabel;
};

} // namespace shelvara
