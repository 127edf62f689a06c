#pragma once
// The machinery both catalogue repositories share: starting a request, checking its answer, falling back
// to the lower repository, completing found books with their details and with what the library stores,
// and merging a stored book with a catalogue book.

#include "kit/model/Book.h"
#include "kit/remote/LocalBookLookup.h"
#include "kit/remote/RemoteBookRepository.h"
#include "kit/remote/RunningRequests.h"
#include "platform/net/UrlSession.h"

#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>

namespace shelvara {

class CatalogueLookup {
public:
    using BooksCompletion = RemoteBookRepository::Completion;
    // Hands the same search to a lower repository, answering the completion given.
    using Retry = std::function<void(RemoteBookRepository&, BooksCompletion)>;
    using BookCompletion = std::function<void(platform::Result<Book>)>;
    using DetailsUrl = std::function<std::optional<QUrl>(const Book&)>;
    using BookDetails = std::function<void(const QUrl&, BookCompletion)>;

    static constexpr std::chrono::milliseconds timeoutInterval = std::chrono::seconds(30);

    // A GET of the address (cached answers used without revalidation, 30 s timeout), recorded in the table
    // while it runs. The handler runs exactly once, on the session's callback queue.
    static void startRequest(const std::shared_ptr<platform::UrlSession>& session,
                             const std::shared_ptr<RunningRequests>& requests, const QUrl& url,
                             std::function<void(platform::DataTaskResult)> handler);

    // The body of a successful answer: status 200 and a body that is not empty; dataTask otherwise.
    static platform::Result<QByteArray> checkedBody(const platform::DataTaskResult& result);

    // Wraps a search completion: a success with books goes to the caller; a failure or an empty success
    // makes `retry` hand the call to the lower repository, when there is one (else the result goes on).
    // When this catalogue's request failed and the lower one finds no books without failing a request
    // itself, the caller gets this catalogue's failure: an unreachable catalogue is never reported as one
    // that found nothing.
    static BooksCompletion fallback(std::shared_ptr<RemoteBookRepository> lower, Retry retry,
                                    BooksCompletion completion);

    // Completes found books: each that lacks a description or any cover and has a catalogue identifier is
    // replaced by its details (kept as found when they fail); then every book that the library stores
    // under the same identifier is merged with the stored one. The list is in the order books became
    // ready. The queue label names the concurrent queue that collects them.
    static void completeWithDetails(QList<Book> books, const QString& queueLabel,
                                    const DetailsUrl& detailsUrl, const BookDetails& bookDetails,
                                    std::shared_ptr<LocalBookLookup> lookup, BooksCompletion completion);

    // The stored book matching the book's identifier, merged with it; the book alone when there is none
    // or the lookup fails.
    static void addLocalInfo(Book book, std::shared_ptr<LocalBookLookup> lookup, BookCompletion completion);

    // A copy of `of` whose missing catalogue fields (description, title, authors, categories, publisher,
    // release date, cover addresses, Google Books link, rating, page count) are taken from `from`.
    static Book fillMissingInfo(const Book& of, const Book& from);

    // An http or https base address with a host, or nullopt.
    static std::optional<QUrl> baseUrl(const QString& basePath);
};

} // namespace shelvara
