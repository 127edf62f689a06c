/*
 * Composes Google Books addresses and turns the answers into Books. Each search builds its query
 * items, lets searchUrl make the address and hands it to the inherited runSearch, together with a
 * lambda that repeats the same search on a lower repository. detailsUrl, decodeBooks and
 * decodeBook override the base class in the same way, for single volumes and for answer bodies. An
 * address that cannot be composed is passed on as nullopt, not reported here.
 */
#include "kit/remote/GoogleBooksBookRepository.h"

#include "kit/remote/CatalogueLookup.h"
#include "kit/remote/GoogleBook.h"
#include "kit/remote/Item.h"
#include "kit/remote/QueryEncoding.h"

namespace shelvara {

GoogleBooksBookRepository::GoogleBooksBookRepository(
    std::shared_ptr<RemoteBookRepository> lowerRemoteBookRepository,
    std::shared_ptr<LocalBookLookup> localBookRepository, std::shared_ptr<ImageRepository> imageRepository,
    QString basePath, QString coverBasePath, QString privateKey,
    std::shared_ptr<platform::UrlSession> session)
    : CatalogueRepository(std::move(lowerRemoteBookRepository), std::move(localBookRepository),
                          std::move(imageRepository), std::move(basePath), std::move(session),
                          QString::fromLatin1(detailsQueueLabel)),
      m_coverBasePath(std::move(coverBasePath)), m_privateKey(std::move(privateKey)) {}

// Names and values are joined as they come, so callers must have encoded them already: an
// unencoded & in a value would start a new item. The items maxResults and orderBy give
// maxResults=40&orderBy=relevance.
std::optional<QUrl>
GoogleBooksBookRepository::searchUrl(const QList<std::pair<QByteArray, QByteArray>>& items) const {
    auto url = CatalogueLookup::baseUrl(basePath());
    if (!url)
        return std::nullopt;
    url->setPath(QString::fromLatin1(volumesPath));
    QByteArray query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += name + '=' + value;
    }
    // Strict mode refuses text that is not properly encoded instead of repairing it, and the
    // validity check below then turns that into nullopt.
    url->setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    if (!url->isValid())
        return std::nullopt;
    return url;
}

// Nullopt without a usable Google identifier. The identifiers "." and ".." are refused because, as
// path segments, they mean the current and the parent folder, so the address would name something
// other than a volume.
std::optional<QUrl> GoogleBooksBookRepository::detailsUrl(const Book& book) const {
    if (!book.googleId || book.googleId->isEmpty() || *book.googleId == QLatin1String(".") ||
        *book.googleId == QLatin1String(".."))
        return std::nullopt;
    auto url = CatalogueLookup::baseUrl(basePath());
    if (!url)
        return std::nullopt;
    // The segment is already percent-encoded. The default mode of setPath takes a percent sign
    // literally and would encode it again, turning %2F into %252F.
    url->setPath(
        QString::fromLatin1(QByteArray(volumesPath) + '/' + QueryEncoding::pathSegment(*book.googleId)),
        QUrl::StrictMode);
    // Drops a query that the configured base address may carry.
    url->setQuery(QString());
    if (!url->isValid())
        return std::nullopt;
    return url;
}

void GoogleBooksBookRepository::searchByIsbn(const QString& isbn, bool addLocalInfo, Completion completion) {
    const auto url = searchUrl({{"q", QueryEncoding::value(QStringLiteral("isbn:") + isbn)}});
    runSearch(
        url, addLocalInfo,
        [isbn, addLocalInfo](RemoteBookRepository& lower, Completion completion) {
            lower.searchByIsbn(isbn, addLocalInfo, std::move(completion));
        },
        completion);
}

// The name is searched as a quoted phrase; quotes and text are encoded together as one value.
void GoogleBooksBookRepository::searchByName(const QString& name, bool addLocalInfo, Completion completion) {
    const auto url = searchUrl({{"q", QueryEncoding::value(QLatin1Char('"') + name + QLatin1Char('"'))},
                                {"maxResults", "40"},
                                {"orderBy", "relevance"}});
    runSearch(
        url, addLocalInfo,
        [name, addLocalInfo](RemoteBookRepository& lower, Completion completion) {
            lower.searchByName(name, addLocalInfo, std::move(completion));
        },
        completion);
}

void GoogleBooksBookRepository::searchByTitle(const std::optional<QString>& title,
                                              const std::optional<QString>& authors,
                                              const std::optional<QString>& language, bool addLocalInfo,
                                              Completion completion) {
    // A missing text and an empty one count the same from here on. The lambda below still captures
    // the original optionals, so the lower repository can tell them apart.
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
        // With neither title nor authors there is nothing to ask for; the caller is answered at
        // once, before this method returns, and runSearch is not entered.
        completion(platform::fail(error(RemoteBookRepositoryError::cannotComposeUrl)));
        return;
    }
    QList<std::pair<QByteArray, QByteArray>> items{{"q", q}, {"maxResults", "40"}, {"orderBy", "relevance"}};
    if (language)
        items.append({"langRestrict", QueryEncoding::value(*language)});
    // Google Books answers without local information; only the lower repository is asked for it.
    runSearch(
        searchUrl(items), false,
        [title, authors, language, addLocalInfo](RemoteBookRepository& lower, Completion completion) {
            lower.searchByTitle(title, authors, language, addLocalInfo, std::move(completion));
        },
        completion);
}

// Only composes an address, without any request. A book without a Google identifier is left to the
// lower repository; an unusable cover base address gives nullopt without asking it.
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
    // Fully encoded, so that the escapes in the identifier survive in the text.
    return url->toString(QUrl::FullyEncoded);
}

// Unreadable JSON and a missing or null item list are separate errors. An empty list is neither:
// it gives a successful, empty result. One malformed volume fails the whole answer, since the
// reader is strict.
platform::Result<QList<Book>> GoogleBooksBookRepository::decodeBooks(const QByteArray& body) const {
    const auto answer = JsonReader::decode<GoogleBook>(body);
    if (!answer)
        return platform::fail(
            error(RemoteBookRepositoryError::cannoteDecodeResponse, answer.error().description()));
    if (!answer->items)
        return platform::fail(error(RemoteBookRepositoryError::cannotFoundItems));
    QList<Book> books;
    for (const Item& item : *answer->items)
        books.append(Book(item, imageRepository()));
    return books;
}

// A details answer has the volume itself as its root, so it is decoded as an Item and not as a
// GoogleBook.
platform::Result<Book> GoogleBooksBookRepository::decodeBook(const QByteArray& body) const {
    const auto item = JsonReader::decode<Item>(body);
    if (!item)
        return platform::fail(
            error(RemoteBookRepositoryError::cannoteDecodeResponse, item.error().description()));
    return Book(*item, imageRepository());
}

} // namespace shelvara
