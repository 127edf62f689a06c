#include "kit/remote/GoogleBooksBookRepository.h"

#include "kit/remote/CatalogueLookup.h"
#include "kit/remote/GoogleBook.h"
#include "kit/remote/Item.h"
#include "kit/remote/QueryEncoding.h"

namespace shelvara {

namespace {

platform::Error error(RemoteBookRepositoryError code, const QString& message = {}) {
    return {code, message};
}

} // namespace

GoogleBooksBookRepository::GoogleBooksBookRepository(
    std::shared_ptr<RemoteBookRepository> lowerRemoteBookRepository,
    std::shared_ptr<LocalBookLookup> localBookRepository, std::shared_ptr<ImageRepository> imageRepository,
    QString basePath, QString coverBasePath, QString privateKey,
    std::shared_ptr<platform::UrlSession> session)
    : m_lowerRemoteBookRepository(std::move(lowerRemoteBookRepository)),
      m_localBookRepository(std::move(localBookRepository)), m_imageRepository(std::move(imageRepository)),
      m_basePath(std::move(basePath)), m_coverBasePath(std::move(coverBasePath)),
      m_privateKey(std::move(privateKey)), m_session(std::move(session)),
      m_requests(std::make_shared<RunningRequests>()) {}

std::shared_ptr<RemoteBookRepository> GoogleBooksBookRepository::lowerRemoteBookRepository() const {
    std::lock_guard lock(m_mutex);
    return m_lowerRemoteBookRepository;
}

void GoogleBooksBookRepository::setLowerRemoteBookRepository(
    std::shared_ptr<RemoteBookRepository> repository) {
    std::lock_guard lock(m_mutex);
    m_lowerRemoteBookRepository = std::move(repository);
}

std::optional<QUrl>
GoogleBooksBookRepository::searchUrl(const QList<std::pair<QByteArray, QByteArray>>& items) const {
    auto url = CatalogueLookup::baseUrl(m_basePath);
    if (!url)
        return std::nullopt;
    url->setPath(QString::fromLatin1(volumesPath));
    QByteArray query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += name + '=' + value;
    }
    url->setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url->isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> GoogleBooksBookRepository::detailsUrl(const Book& book) const {
    if (!book.googleId || book.googleId->isEmpty() || *book.googleId == QLatin1String(".") ||
        *book.googleId == QLatin1String(".."))
        return std::nullopt;
    auto url = CatalogueLookup::baseUrl(m_basePath);
    if (!url)
        return std::nullopt;
    url->setPath(
        QString::fromLatin1(QByteArray(volumesPath) + '/' + QueryEncoding::pathSegment(*book.googleId)),
        QUrl::StrictMode);
    url->setQuery(QString());
    if (!url->isValid())
        return std::nullopt;
    return url;
}

void GoogleBooksBookRepository::runSearch(const std::optional<QUrl>& url, bool addLocalInfo,
                                          const std::function<void(RemoteBookRepository&)>& retry,
                                          Completion completion) {
    const auto lower = lowerRemoteBookRepository();
    if (!url) {
        if (lower)
            retry(*lower);
        else
            completion(platform::fail(error(RemoteBookRepositoryError::cannotComposeUrl)));
        return;
    }
    searchBooks(*url, addLocalInfo, CatalogueLookup::fallback(lower, retry, std::move(completion)));
}

void GoogleBooksBookRepository::searchByIsbn(const QString& isbn, bool addLocalInfo, Completion completion) {
    const auto url = searchUrl({{"q", QueryEncoding::value(QStringLiteral("isbn:") + isbn)}});
    runSearch(
        url, addLocalInfo,
        [isbn, addLocalInfo, completion](RemoteBookRepository& lower) {
            lower.searchByIsbn(isbn, addLocalInfo, completion);
        },
        completion);
}

void GoogleBooksBookRepository::searchByName(const QString& name, bool addLocalInfo, Completion completion) {
    const auto url = searchUrl({{"q", QueryEncoding::value(QLatin1Char('"') + name + QLatin1Char('"'))},
                                {"maxResults", "40"},
                                {"orderBy", "relevance"}});
    runSearch(
        url, addLocalInfo,
        [name, addLocalInfo, completion](RemoteBookRepository& lower) {
            lower.searchByName(name, addLocalInfo, completion);
        },
        completion);
}

void GoogleBooksBookRepository::searchByTitle(const std::optional<QString>& title,
                                              const std::optional<QString>& authors,
                                              const std::optional<QString>& language, bool addLocalInfo,
                                              Completion completion) {
    const QString titleText = title.value_or(QString());
    const QString authorsText = authors.value_or(QString());
    QByteArray q;
    if (!titleText.isEmpty() && !authorsText.isEmpty())
        // The "+" between the two terms is the query's own separator (a space to the server); a "+" typed
        // in the title or the authors is encoded and stays a plus.
        q = QueryEncoding::value(QStringLiteral("intitle:\"") + titleText + QLatin1Char('"')) + "+" +
            QueryEncoding::value(QStringLiteral("inauthor:") + authorsText);
    else if (!titleText.isEmpty())
        q = QueryEncoding::value(QStringLiteral("intitle:\"") + titleText);
    else if (!authorsText.isEmpty())
        q = QueryEncoding::value(QStringLiteral("inauthor:") + authorsText);
    else {
        completion(platform::fail(error(RemoteBookRepositoryError::cannotComposeUrl)));
        return;
    }
    QList<std::pair<QByteArray, QByteArray>> items{{"q", q}, {"maxResults", "40"}, {"orderBy", "relevance"}};
    if (language)
        items.append({"langRestrict", QueryEncoding::value(*language)});
    // Google Books answers without local information; only the lower repository is asked for it.
    runSearch(
        searchUrl(items), false,
        [title, authors, language, addLocalInfo, completion](RemoteBookRepository& lower) {
            lower.searchByTitle(title, authors, language, addLocalInfo, completion);
        },
        completion);
}

std::optional<QString> GoogleBooksBookRepository::thumbnailRemoteImageUrl(const Book& book) const {
    const auto lower = lowerRemoteBookRepository();
    if (!book.googleId || book.googleId->isEmpty())
        return lower ? lower->thumbnailRemoteImageUrl(book) : std::nullopt;
    auto url = CatalogueLookup::baseUrl(m_coverBasePath);
    if (!url)
        return std::nullopt;
    url->setPath(QString::fromLatin1(coverPath));
    url->setQuery(QString::fromLatin1("id=" + QueryEncoding::value(*book.googleId) +
                                      "&printsec=frontcover&img=1&zoom=1"),
                  QUrl::StrictMode);
    if (!url->isValid())
        return lower ? lower->thumbnailRemoteImageUrl(book) : std::nullopt;
    return url->toString(QUrl::FullyEncoded);
}

void GoogleBooksBookRepository::searchBooks(const QUrl& url, bool addLocalInfo, Completion completion) {
    CatalogueLookup::startRequest(
        m_session, m_requests, url,
        [weakSelf = weak_from_this(), addLocalInfo,
         completion = std::move(completion)](platform::DataTaskResult result) {
            const auto self = weakSelf.lock();
            if (!self) {
                // Released while the request ran: the caller still gets its one answer.
                completion(platform::fail(error(RemoteBookRepositoryError::dataTask)));
                return;
            }
            const auto body = CatalogueLookup::checkedBody(result);
            if (!body) {
                completion(platform::fail(body.error()));
                return;
            }
            const auto answer = JsonReader::decode<GoogleBook>(*body);
            if (!answer) {
                completion(platform::fail(
                    error(RemoteBookRepositoryError::cannoteDecodeResponse, answer.error().description())));
                return;
            }
            if (!answer->items) {
                completion(platform::fail(error(RemoteBookRepositoryError::cannotFoundItems)));
                return;
            }
            QList<Book> books;
            for (const Item& item : *answer->items)
                books.append(Book(item, self->m_imageRepository));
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

void GoogleBooksBookRepository::bookDetails(const QUrl& url, bool addLocalInfo, BookCompletion completion) {
    CatalogueLookup::startRequest(
        m_session, m_requests, url,
        [weakSelf = weak_from_this(), addLocalInfo,
         completion = std::move(completion)](platform::DataTaskResult result) {
            const auto self = weakSelf.lock();
            if (!self) {
                completion(platform::fail(error(RemoteBookRepositoryError::dataTask)));
                return;
            }
            const auto body = CatalogueLookup::checkedBody(result);
            if (!body) {
                completion(platform::fail(body.error()));
                return;
            }
            const auto item = JsonReader::decode<Item>(*body);
            if (!item) {
                completion(platform::fail(
                    error(RemoteBookRepositoryError::cannoteDecodeResponse, item.error().description())));
                return;
            }
            Book book(*item, self->m_imageRepository);
            if (!addLocalInfo) {
                completion(std::move(book));
                return;
            }
            CatalogueLookup::addLocalInfo(std::move(book), self->m_localBookRepository, completion);
        });
}

Book GoogleBooksBookRepository::fillMissingInfo(const Book& of, const Book& from) {
    return CatalogueLookup::fillMissingInfo(of, from);
}

} // namespace shelvara
