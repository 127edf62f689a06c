#pragma once
// Finds books in the Google Books volumes API (by ISBN, by a free name, by title, authors and language)
// and composes the cover address of a found book. It is the first catalogue of the chain: whatever it
// cannot answer (no request possible, a failed request, nothing found) goes to its lower repository.

#include "kit/remote/CatalogueRepository.h"

namespace shelvara {

class GoogleBooksBookRepository : public CatalogueRepository {
public:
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

    void searchByIsbn(const QString& isbn, bool addLocalInfo, Completion completion) override;
    void searchByName(const QString& name, bool addLocalInfo, Completion completion) override;
    void searchByTitle(const std::optional<QString>& title, const std::optional<QString>& authors,
                       const std::optional<QString>& language, bool addLocalInfo,
                       Completion completion) override;
    std::optional<QString> thumbnailRemoteImageUrl(const Book& book) const override;

    const QString& coverBasePath() const { return m_coverBasePath; }
    const QString& privateKey() const { return m_privateKey; }

protected:
    // A search answer without a list of results finds nothing; an unreadable one cannot be decoded.
    platform::Result<QList<Book>> decodeBooks(const QByteArray& body) const override;
    platform::Result<Book> decodeBook(const QByteArray& body) const override;
    std::optional<QUrl> detailsUrl(const Book& book) const override;

private:
    // The volumes address with the query items (names and values encoded here), or nullopt.
    std::optional<QUrl> searchUrl(const QList<std::pair<QByteArray, QByteArray>>& items) const;

    QString m_coverBasePath;
    QString m_privateKey;
};

} // namespace shelvara
