#pragma once
// Finds books in the Goodreads API, whose answers are XML; the fallback of the Google Books repository.
// Every request carries the developer key; without a key no request is made and searches fail at once.

#include "kit/remote/CatalogueRepository.h"

namespace shelvara {

class GoodreadsNetworkBookRepository : public CatalogueRepository {
public:
    static constexpr const char* searchPath = "/search/index.xml";
    static constexpr const char* detailsPathPrefix = "/book/show/";
    static constexpr const char* detailsQueueLabel = "goodreads-details-queue";

    // basePath: the Goodreads API (e.g. "https://www.goodreads.com"); privateKey: the developer key.
    GoodreadsNetworkBookRepository(std::shared_ptr<RemoteBookRepository> lowerRemoteBookRepository,
                                   std::shared_ptr<LocalBookLookup> localBookRepository,
                                   std::shared_ptr<ImageRepository> imageRepository, QString basePath,
                                   QString privateKey, std::shared_ptr<platform::UrlSession> session);

    void searchByIsbn(const QString& isbn, bool addLocalInfo, Completion completion) override;
    void searchByName(const QString& name, bool addLocalInfo, Completion completion) override;
    // Searches by name for the title, authors and language joined by " - " (missing parts as nothing).
    void searchByTitle(const std::optional<QString>& title, const std::optional<QString>& authors,
                       const std::optional<QString>& language, bool addLocalInfo,
                       Completion completion) override;
    // Goodreads composes no cover address: the lower repository's answer, or nullopt.
    std::optional<QString> thumbnailRemoteImageUrl(const Book& book) const override;

protected:
    // Answers are XML, which must be UTF-8 text.
    platform::Result<QByteArray> checkedAnswer(const platform::DataTaskResult& result) const override;
    // The works of a search; an unreadable answer or one without works finds nothing.
    platform::Result<QList<Book>> decodeBooks(const QByteArray& body) const override;
    // Every shortcoming of a details answer counts as a failed request.
    platform::Result<Book> decodeBook(const QByteArray& body) const override;
    std::optional<QUrl> detailsUrl(const Book& book) const override;

private:
    // The address with the path and the encoded query; nullopt without a key or a usable base address.
    std::optional<QUrl> url(const QByteArray& encodedPath, const QByteArray& encodedQuery) const;

    QString m_privateKey;
};

} // namespace shelvara
