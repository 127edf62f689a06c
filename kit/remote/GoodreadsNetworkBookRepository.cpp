/*
 * Searches Goodreads by composing keyed addresses and decoding the XML answers into books. Each
 * search passes runSearch an address and a retry that repeats the same search on the lower
 * repository; the base class then calls back into checkedAnswer, decodeBooks, detailsUrl and
 * decodeBook as answers arrive. When url gives no address, nothing is sent and runSearch turns to
 * the lower repository or fails.
 */
#include "kit/remote/GoodreadsNetworkBookRepository.h"

#include "kit/remote/CatalogueLookup.h"
#include "kit/remote/GoodreadsBookDetails.h"
#include "kit/remote/GoodreadsSearchList.h"
#include "kit/remote/QueryEncoding.h"
#include "platform/core/Localized.h"

#include <QUtf8StringView>

namespace shelvara {

GoodreadsNetworkBookRepository::GoodreadsNetworkBookRepository(
    std::shared_ptr<RemoteBookRepository> lowerRemoteBookRepository,
    std::shared_ptr<LocalBookLookup> localBookRepository, std::shared_ptr<ImageRepository> imageRepository,
    QString basePath, QString privateKey, std::shared_ptr<platform::UrlSession> session)
    : CatalogueRepository(std::move(lowerRemoteBookRepository), std::move(localBookRepository),
                          std::move(imageRepository), std::move(basePath), std::move(session),
                          QString::fromLatin1(detailsQueueLabel)),
      m_privateKey(std::move(privateKey)) {}

// Both arguments must already be percent-encoded, and a non-empty query must begin with "&"
// because it is appended to the key. With key "abc" and "&q=dune" the query becomes
// "key=abc&q=dune".
std::optional<QUrl> GoodreadsNetworkBookRepository::url(const QByteArray& encodedPath,
                                                        const QByteArray& encodedQuery) const {
    if (m_privateKey.isEmpty())
        return std::nullopt;
    auto address = CatalogueLookup::baseUrl(basePath());
    if (!address)
        return std::nullopt;
    // StrictMode takes the text as already encoded. The default mode of setPath would encode the
    // percent signs again, turning %2F into %252F. Input that is not valid in this mode makes the
    // address invalid, which the isValid test below catches.
    address->setPath(QString::fromLatin1(encodedPath), QUrl::StrictMode);
    address->setQuery(QString::fromLatin1("key=" + QueryEncoding::value(m_privateKey) + encodedQuery),
                      QUrl::StrictMode);
    if (!address->isValid())
        return std::nullopt;
    return address;
}

// A book with goodreadsId "42" gives the path "/book/show/42.xml" with only the key as query.
std::optional<QUrl> GoodreadsNetworkBookRepository::detailsUrl(const Book& book) const {
    if (!book.goodreadsId || book.goodreadsId->isEmpty())
        return std::nullopt;
    return url(QByteArray(detailsPathPrefix) + QueryEncoding::pathSegment(*book.goodreadsId) + ".xml",
               QByteArray());
}

void GoodreadsNetworkBookRepository::searchByIsbn(const QString& isbn, bool addLocalInfo,
                                                  Completion completion) {
    // %5B and %5D are the encoded brackets of search[field], which limits the search to ISBNs. The
    // retry captures isbn by value because it can run after this call has returned.
    runSearch(
        url(searchPath, "&q=" + QueryEncoding::value(isbn) + "&search%5Bfield%5D=isbn"), addLocalInfo,
        [isbn, addLocalInfo](RemoteBookRepository& lower, Completion completion) {
            lower.searchByIsbn(isbn, addLocalInfo, std::move(completion));
        },
        completion);
}

void GoodreadsNetworkBookRepository::searchByName(const QString& name, bool addLocalInfo,
                                                  Completion completion) {
    runSearch(
        url(searchPath, "&q=" + QueryEncoding::value(name)), addLocalInfo,
        [name, addLocalInfo](RemoteBookRepository& lower, Completion completion) {
            lower.searchByName(name, addLocalInfo, std::move(completion));
        },
        completion);
}

void GoodreadsNetworkBookRepository::searchByTitle(const std::optional<QString>& title,
                                                   const std::optional<QString>& authors,
                                                   const std::optional<QString>& language, bool addLocalInfo,
                                                   Completion completion) {
    // Both separators stay even when parts are missing: "Dune" by "Herbert" without a language
    // gives "Dune - Herbert - ". Since the search goes on through searchByName, the lower
    // repository is also asked by name with this joined text, not by title.
    const QString name = title.value_or(QString()) + QStringLiteral(" - ") + authors.value_or(QString()) +
                         QStringLiteral(" - ") + language.value_or(QString());
    searchByName(name, addLocalInfo, std::move(completion));
}

std::optional<QString> GoodreadsNetworkBookRepository::thumbnailRemoteImageUrl(const Book& book) const {
    const auto lower = lowerRemoteBookRepository();
    return lower ? lower->thumbnailRemoteImageUrl(book) : std::nullopt;
}

platform::Result<QByteArray>
GoodreadsNetworkBookRepository::checkedAnswer(const platform::DataTaskResult& result) const {
    auto body = CatalogueLookup::checkedBody(result);
    // A failure of the basic check is returned unchanged; only a body that exists is tested as
    // text, before any XML parsing.
    if (body && !QUtf8StringView(*body).isValidUtf8())
        return platform::fail(error(RemoteBookRepositoryError::dataTask,
                                    platform::Localized::string(QStringLiteral("CatalogueNotText"))));
    return body;
}

platform::Result<QList<Book>> GoodreadsNetworkBookRepository::decodeBooks(const QByteArray& body) const {
    const auto answer = GoodreadsSearchList::parse(body);
    // The order matters, as each test guards the dereference in the next. A successful result
    // therefore holds at least one book.
    if (!answer || !answer->search || !answer->search->results || answer->search->results->work.isEmpty())
        return platform::fail(error(RemoteBookRepositoryError::cannotFoundItems));
    QList<Book> books;
    for (const GoodreadsWork& work : answer->search->results->work)
        books.append(Book(work, imageRepository()));
    return books;
}

platform::Result<Book> GoodreadsNetworkBookRepository::decodeBook(const QByteArray& body) const {
    const auto answer = GoodreadsBookDetails::parse(body);
    // Unlike a search without works, which reports cannotFoundItems, a details answer without a
    // book reports dataTask.
    if (!answer || !answer->book)
        return platform::fail(error(RemoteBookRepositoryError::dataTask));
    return Book(*answer->book, imageRepository());
}

} // namespace shelvara
