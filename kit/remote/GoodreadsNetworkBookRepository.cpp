#include "kit/remote/GoodreadsNetworkBookRepository.h"

#include "kit/remote/CatalogueLookup.h"
#include "kit/remote/GoodreadsBookDetails.h"
#include "kit/remote/GoodreadsSearchList.h"
#include "kit/remote/QueryEncoding.h"

#include <QUtf8StringView>

namespace shelvara {

namespace {

platform::Error error(RemoteBookRepositoryError code, const QString& message = {}) {
    return {code, message};
}

// The text of a successful answer: what checkedBody accepts, and valid UTF-8.
platform::Result<QByteArray> checkedText(const platform::DataTaskResult& result) {
    auto body = CatalogueLookup::checkedBody(result);
    if (body && !QUtf8StringView(*body).isValidUtf8())
        return platform::fail(
            error(RemoteBookRepositoryError::dataTask, QStringLiteral("the answer is not UTF-8 text")));
    return body;
}

} // namespace

GoodreadsNetworkBookRepository::GoodreadsNetworkBookRepository(
    std::shared_ptr<RemoteBookRepository> lowerRemoteBookRepository,
    std::shared_ptr<LocalBookLookup> localBookRepository, std::shared_ptr<ImageRepository> imageRepository,
    QString basePath, QString privateKey, std::shared_ptr<platform::UrlSession> session)
    : m_lowerRemoteBookRepository(std::move(lowerRemoteBookRepository)),
      m_localBookRepository(std::move(localBookRepository)), m_imageRepository(std::move(imageRepository)),
      m_basePath(std::move(basePath)), m_privateKey(std::move(privateKey)), m_session(std::move(session)),
      m_requests(std::make_shared<RunningRequests>()) {}

std::shared_ptr<RemoteBookRepository> GoodreadsNetworkBookRepository::lowerRemoteBookRepository() const {
    std::lock_guard lock(m_mutex);
    return m_lowerRemoteBookRepository;
}

void GoodreadsNetworkBookRepository::setLowerRemoteBookRepository(
    std::shared_ptr<RemoteBookRepository> repository) {
    std::lock_guard lock(m_mutex);
    m_lowerRemoteBookRepository = std::move(repository);
}

std::optional<QUrl> GoodreadsNetworkBookRepository::url(const QByteArray& encodedPath,
                                                        const QByteArray& encodedQuery) const {
    if (m_privateKey.isEmpty())
        return std::nullopt;
    auto address = CatalogueLookup::baseUrl(m_basePath);
    if (!address)
        return std::nullopt;
    address->setPath(QString::fromLatin1(encodedPath), QUrl::StrictMode);
    address->setQuery(QString::fromLatin1("key=" + QueryEncoding::value(m_privateKey) + encodedQuery),
                      QUrl::StrictMode);
    if (!address->isValid())
        return std::nullopt;
    return address;
}

std::optional<QUrl> GoodreadsNetworkBookRepository::detailsUrl(const Book& book) const {
    if (!book.goodreadsId || book.goodreadsId->isEmpty())
        return std::nullopt;
    return url(QByteArray(detailsPathPrefix) + QueryEncoding::pathSegment(*book.goodreadsId) + ".xml",
               QByteArray());
}

void GoodreadsNetworkBookRepository::runSearch(const std::optional<QUrl>& address, bool addLocalInfo,
                                               const std::function<void(RemoteBookRepository&)>& retry,
                                               Completion completion) {
    const auto lower = lowerRemoteBookRepository();
    if (!address) {
        if (lower)
            retry(*lower);
        else
            completion(platform::fail(error(RemoteBookRepositoryError::cannotComposeUrl)));
        return;
    }
    searchBooks(*address, addLocalInfo, CatalogueLookup::fallback(lower, retry, std::move(completion)));
}

void GoodreadsNetworkBookRepository::searchByIsbn(const QString& isbn, bool addLocalInfo,
                                                  Completion completion) {
    runSearch(
        url(searchPath, "&q=" + QueryEncoding::value(isbn) + "&search%5Bfield%5D=isbn"), addLocalInfo,
        [isbn, addLocalInfo, completion](RemoteBookRepository& lower) {
            lower.searchByIsbn(isbn, addLocalInfo, completion);
        },
        completion);
}

void GoodreadsNetworkBookRepository::searchByName(const QString& name, bool addLocalInfo,
                                                  Completion completion) {
    runSearch(
        url(searchPath, "&q=" + QueryEncoding::value(name)), addLocalInfo,
        [name, addLocalInfo, completion](RemoteBookRepository& lower) {
            lower.searchByName(name, addLocalInfo, completion);
        },
        completion);
}

void GoodreadsNetworkBookRepository::searchByTitle(const std::optional<QString>& title,
                                                   const std::optional<QString>& authors,
                                                   const std::optional<QString>& language, bool addLocalInfo,
                                                   Completion completion) {
    const QString name = title.value_or(QString()) + QStringLiteral(" - ") + authors.value_or(QString()) +
                         QStringLiteral(" - ") + language.value_or(QString());
    searchByName(name, addLocalInfo, std::move(completion));
}

std::optional<QString> GoodreadsNetworkBookRepository::thumbnailRemoteImageUrl(const Book& book) const {
    const auto lower = lowerRemoteBookRepository();
    return lower ? lower->thumbnailRemoteImageUrl(book) : std::nullopt;
}

void GoodreadsNetworkBookRepository::searchBooks(const QUrl& address, bool addLocalInfo,
                                                 Completion completion) {
    CatalogueLookup::startRequest(
        m_session, m_requests, address,
        [weakSelf = weak_from_this(), addLocalInfo,
         completion = std::move(completion)](platform::DataTaskResult result) {
            const auto self = weakSelf.lock();
            if (!self) {
                // Released while the request ran: the caller still gets its one answer.
                completion(platform::fail(error(RemoteBookRepositoryError::dataTask)));
                return;
            }
            const auto text = checkedText(result);
            if (!text) {
                completion(platform::fail(text.error()));
                return;
            }
            const auto answer = GoodreadsSearchList::parse(*text);
            if (!answer || !answer->search || !answer->search->results ||
                answer->search->results->work.isEmpty()) {
                completion(platform::fail(error(RemoteBookRepositoryError::cannotFoundItems)));
                return;
            }
            QList<Book> books;
            for (const GoodreadsWork& work : answer->search->results->work)
                books.append(Book(work, self->m_imageRepository));
            if (!addLocalInfo) {
                completion(std::move(books));
                return;
            }
            CatalogueLookup::completeWithDetails(
                std::move(books), QString::fromLatin1(detailsQueueLabel),
                [weakSelf](const Book& book) -> std::optional<QUrl> {
                    const auto repository = weakSelf.lock();
                    return repository ? repository->detailsUrl(book) : std::nullopt;
                },
                [weakSelf](const QUrl& detailsUrl, BookCompletion done) {
                    if (const auto repository = weakSelf.lock())
                        repository->bookDetails(detailsUrl, true, std::move(done));
                    else
                        done(platform::fail(error(RemoteBookRepositoryError::dataTask)));
                },
                self->m_localBookRepository, completion);
        });
}

void GoodreadsNetworkBookRepository::bookDetails(const QUrl& address, bool addLocalInfo,
                                                 BookCompletion completion) {
    CatalogueLookup::startRequest(
        m_session, m_requests, address,
        [weakSelf = weak_from_this(), addLocalInfo,
         completion = std::move(completion)](platform::DataTaskResult result) {
            const auto self = weakSelf.lock();
            if (!self) {
                completion(platform::fail(error(RemoteBookRepositoryError::dataTask)));
                return;
            }
            const auto text = checkedText(result);
            if (!text) {
                completion(platform::fail(text.error()));
                return;
            }
            // Every shortcoming of a details answer counts as a failed request.
            const auto answer = GoodreadsBookDetails::parse(*text);
            if (!answer || !answer->book) {
                completion(platform::fail(error(RemoteBookRepositoryError::dataTask)));
                return;
            }
            Book book(*answer->book, self->m_imageRepository);
            if (!addLocalInfo) {
                completion(std::move(book));
                return;
            }
            CatalogueLookup::addLocalInfo(std::move(book), self->m_localBookRepository, completion);
        });
}

Book GoodreadsNetworkBookRepository::fillMissingInfo(const Book& of, const Book& from) {
    return CatalogueLookup::fillMissingInfo(of, from);
}

} // namespace shelvara
