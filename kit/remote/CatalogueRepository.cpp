#include "kit/remote/CatalogueRepository.h"

#include "kit/remote/CatalogueLookup.h"

namespace shelvara {

CatalogueRepository::CatalogueRepository(std::shared_ptr<RemoteBookRepository> lowerRemoteBookRepository,
                                         std::shared_ptr<LocalBookLookup> localBookRepository,
                                         std::shared_ptr<ImageRepository> imageRepository, QString basePath,
                                         std::shared_ptr<platform::UrlSession> session,
                                         QString detailsQueueLabel)
    : m_lowerRemoteBookRepository(std::move(lowerRemoteBookRepository)),
      m_localBookRepository(std::move(localBookRepository)), m_imageRepository(std::move(imageRepository)),
      m_basePath(std::move(basePath)), m_session(std::move(session)),
      m_requests(std::make_shared<RunningRequests>()), m_detailsQueueLabel(std::move(detailsQueueLabel)) {}

std::shared_ptr<RemoteBookRepository> CatalogueRepository::lowerRemoteBookRepository() const {
    std::lock_guard lock(m_mutex);
    return m_lowerRemoteBookRepository;
}

void CatalogueRepository::setLowerRemoteBookRepository(std::shared_ptr<RemoteBookRepository> repository) {
    std::lock_guard lock(m_mutex);
    m_lowerRemoteBookRepository = std::move(repository);
}

platform::Error CatalogueRepository::error(RemoteBookRepositoryError code, const QString& message) {
    return {code, message};
}

platform::Result<QByteArray> CatalogueRepository::checkedAnswer(const platform::DataTaskResult& result) const {
    return CatalogueLookup::checkedBody(result);
}

void CatalogueRepository::runSearch(const std::optional<QUrl>& url, bool addLocalInfo,
                                    const std::function<void(RemoteBookRepository&, Completion)>& retry,
                                    Completion completion) {
    const auto lower = lowerRemoteBookRepository();
    if (!url) {
        if (lower)
            retry(*lower, std::move(completion));
        else
            completion(platform::fail(error(RemoteBookRepositoryError::cannotComposeUrl)));
        return;
    }
    searchBooks(*url, addLocalInfo, CatalogueLookup::fallback(lower, retry, std::move(completion)));
}

void CatalogueRepository::searchBooks(const QUrl& url, bool addLocalInfo, Completion completion) {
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
            const auto body = self->checkedAnswer(result);
            if (!body) {
                completion(platform::fail(body.error()));
                return;
            }
            auto books = self->decodeBooks(*body);
            if (!books) {
                completion(platform::fail(books.error()));
                return;
            }
            if (!addLocalInfo) {
                completion(std::move(*books));
                return;
            }
            CatalogueLookup::completeWithDetails(
                std::move(*books), self->m_detailsQueueLabel,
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

void CatalogueRepository::bookDetails(const QUrl& url, bool addLocalInfo, BookCompletion completion) {
    CatalogueLookup::startRequest(
        m_session, m_requests, url,
        [weakSelf = weak_from_this(), addLocalInfo,
         completion = std::move(completion)](platform::DataTaskResult result) {
            const auto self = weakSelf.lock();
            if (!self) {
                completion(platform::fail(error(RemoteBookRepositoryError::dataTask)));
                return;
            }
            const auto body = self->checkedAnswer(result);
            if (!body) {
                completion(platform::fail(body.error()));
                return;
            }
            auto book = self->decodeBook(*body);
            if (!book) {
                completion(platform::fail(book.error()));
                return;
            }
            if (!addLocalInfo) {
                completion(std::move(*book));
                return;
            }
            CatalogueLookup::addLocalInfo(std::move(*book), self->m_localBookRepository, completion);
        });
}

Book CatalogueRepository::fillMissingInfo(const Book& of, const Book& from) {
    return CatalogueLookup::fillMissingInfo(of, from);
}

} // namespace shelvara
