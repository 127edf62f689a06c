/*
 * Runs catalogue searches and single-book detail requests along one asynchronous path. runSearch
 * chooses between the catalogue and the lower repository, searchBooks and bookDetails pick a
 * decoder and an addition, and request checks, decodes and, if asked, enriches the answer before
 * completing. An enriched search leads from addDetails back into bookDetails for the found books.
 * Callbacks hold the repository weakly, so it must be owned by a shared_ptr: otherwise
 * weak_from_this is empty and answers end as dataTask failures. The mutex covers only the lower
 * repository, the one neighbour that can be replaced after construction.
 */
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

// Hands out a copy of the pointer made under the lock, so a caller can use the repository unlocked
// and keeps it alive even if it is replaced meanwhile.
std::shared_ptr<RemoteBookRepository> CatalogueRepository::lowerRemoteBookRepository() const {
    std::lock_guard lock(m_mutex);
    return m_lowerRemoteBookRepository;
}

void CatalogueRepository::setLowerRemoteBookRepository(std::shared_ptr<RemoteBookRepository> repository) {
    std::lock_guard lock(m_mutex);
    m_lowerRemoteBookRepository = std::move(repository);
}

// Static, so that callbacks can still build an error once the repository itself is gone.
platform::Error CatalogueRepository::error(RemoteBookRepositoryError code, const QString& message) {
    return {code, message};
}

platform::Result<QByteArray>
CatalogueRepository::checkedAnswer(const platform::DataTaskResult& result) const {
    return CatalogueLookup::checkedBody(result);
}

void CatalogueRepository::runSearch(const std::optional<QUrl>& url, bool addLocalInfo,
                                    const std::function<void(RemoteBookRepository&, Completion)>& retry,
                                    Completion completion) {
    // The lower repository is read once, so a search keeps the one it started with even if another
    // is set while it runs. It may be null.
    const auto lower = lowerRemoteBookRepository();
    if (!url) {
        if (lower)
            retry(*lower, std::move(completion));
        else
            completion(platform::fail(error(RemoteBookRepositoryError::cannotComposeUrl)));
        return;
    }
    // From here on the outcome goes to the wrapped completion, not straight to the caller's, so
    // failures from request pass through the fallback first.
    searchBooks(*url, addLocalInfo, CatalogueLookup::fallback(lower, retry, std::move(completion)));
}

void CatalogueRepository::searchBooks(const QUrl& url, bool addLocalInfo, Completion completion) {
    // decodeBooks is virtual, and a call through a pointer to a virtual member still reaches the
    // override of the concrete catalogue.
    request(url, addLocalInfo, &CatalogueRepository::decodeBooks, &CatalogueRepository::addDetails,
            std::move(completion));
}

void CatalogueRepository::bookDetails(const QUrl& url, bool addLocalInfo, BookCompletion completion) {
    // The addition here is addLocalInfo, not addDetails, so a details request starts no further
    // details requests and the chain from a search ends here.
    request(url, addLocalInfo, &CatalogueRepository::decodeBook, &CatalogueRepository::addLocalInfo,
            std::move(completion));
}

// T is QList<Book> for a search and Book for details; decode and add must agree on it.
template <class T>
void CatalogueRepository::request(const QUrl& url, bool addLocalInfo, Decoder<T> decode, Addition<T> add,
                                  std::function<void(platform::Result<T>)> completion) {
    CatalogueLookup::startRequest(m_session, m_requests, url,
                                  [weakSelf = weak_from_this(), addLocalInfo, decode, add,
                                   completion = std::move(completion)](platform::DataTaskResult result) {
                                      // The locked pointer keeps the repository alive for the rest
                                      // of this callback, which the calls through the member
                                      // pointers below need.
                                      const auto self = weakSelf.lock();
                                      if (!self) {
                                          // Released while the request ran: the caller still gets its one
                                          // answer.
                                          completion(
                                              platform::fail(error(RemoteBookRepositoryError::dataTask)));
                                          return;
                                      }
                                      const auto body = self->checkedAnswer(result);
                                      if (!body) {
                                          completion(platform::fail(body.error()));
                                          return;
                                      }
                                      // Decoding sees only a body that passed checkedAnswer, so a
                                      // decoder can rely on what its catalogue's check guarantees,
                                      // such as valid UTF-8 for Goodreads.
                                      auto decoded = ((*self).*decode)(*body);
                                      if (!decoded) {
                                          completion(platform::fail(decoded.error()));
                                          return;
                                      }
                                      // Without local information the decoded value is final.
                                      // Otherwise the addition takes over the duty to call the
                                      // completion.
                                      if (!addLocalInfo) {
                                          completion(std::move(*decoded));
                                          return;
                                      }
                                      ((*self).*add)(std::move(*decoded), completion);
                                  });
}

void CatalogueRepository::addDetails(QList<Book> books, Completion completion) {
    std::weak_ptr<CatalogueRepository> weakSelf = weak_from_this();
    // Both callbacks cope with a released repository: the first then yields no address, the second
    // reports a failure, so that done is still called.
    CatalogueLookup::completeWithDetails(
        std::move(books), m_detailsQueueLabel,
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
        m_localBookRepository, std::move(completion));
}

void CatalogueRepository::addLocalInfo(Book book, BookCompletion completion) {
    CatalogueLookup::addLocalInfo(std::move(book), m_localBookRepository, std::move(completion));
}

Book CatalogueRepository::fillMissingInfo(const Book& of, const Book& from) {
    return CatalogueLookup::fillMissingInfo(of, from);
}

} // namespace shelvara
