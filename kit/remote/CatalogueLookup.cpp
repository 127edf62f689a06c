/*
 * Keeps no state of its own: the functions are static and work on the session, request table and
 * lookups passed in. checkedBody turns the result that startRequest delivers into a body or an
 * error with a readable reason, and fallback decides from a search result whether the lower
 * repository is asked. completeWithDetails and addLocalInfo join catalogue books with stored ones,
 * both through fillMissingInfo with the stored book as the base. Callbacks may outlive the call
 * that made them, so they hold shared pointers or copies of what they need.
 */
#include "kit/remote/CatalogueLookup.h"

#include "kit/model/BookIdentifiers.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchGroup.h"
#include "platform/dispatch/DispatchQueue.h"

namespace shelvara {

void CatalogueLookup::startRequest(const std::shared_ptr<platform::UrlSession>& session,
                                   const std::shared_ptr<RunningRequests>& requests, const QUrl& url,
                                   std::function<void(platform::DataTaskResult)> handler) {
    // Without a session the handler runs inside this call, on the caller's thread, and nothing is
    // entered in the request table.
    if (!session) {
        handler(
            platform::DataTaskResult::failure(platform::Error::generic(QStringLiteral("no URL session"))));
        return;
    }
    // Drawn before the task exists, because the callback must capture the same address and ticket
    // that start() records below.
    const quint64 ticket = requests->nextTicket();
    auto task = session->dataTask(
        platform::UrlRequest(url, platform::UrlRequestCachePolicy::returnCacheDataElseLoad, timeoutInterval),
        [requests, url, ticket, handler = std::move(handler)](platform::DataTaskResult result) {
            // The request is reported finished before the handler runs, so a handler that asks for
            // the same address again does so after this one has ended.
            requests->finished(url, ticket);
            handler(std::move(result));
        });
    requests->start(url, ticket, task);
}

namespace {

// Why a request failed, in words a user can read (the text goes into the message the catalogue search
// shows when the catalogue cannot be reached).
QString failureReason(const platform::DataTaskResult& result) {
    using platform::Localized;
    // Expects a result that checkedBody has rejected. A transport error is looked at first, then
    // the status; what remains is a 200 answer without content.
    if (result.error) {
        if (result.error->is(platform::UrlSessionError::timedOut))
            return Localized::string(QStringLiteral("CatalogueTimedOut"));
        if (result.error->is(platform::UrlSessionError::responseTooLarge))
            return Localized::string(QStringLiteral("CatalogueAnswerTooLarge"));
        return result.error->description();
    }
    if (result.statusCode() != 200)
        return Localized::format(QStringLiteral("CatalogueErrorStatus"),
                                 {QString::number(result.statusCode())});
    return Localized::string(QStringLiteral("CatalogueEmptyAnswer"));
}

} // namespace

platform::Result<QByteArray> CatalogueLookup::checkedBody(const platform::DataTaskResult& result) {
    // The order matters: the response and the data are tested for presence before they are
    // dereferenced.
    if (result.error || !result.response || result.response->statusCode != 200 || !result.data ||
        result.data->isEmpty())
        return platform::fail(platform::Error(RemoteBookRepositoryError::dataTask, failureReason(result)));
    return *result.data;
}

CatalogueLookup::BooksCompletion CatalogueLookup::fallback(std::shared_ptr<RemoteBookRepository> lower,
                                                           Retry retry, BooksCompletion completion) {
    return [lower = std::move(lower), retry = std::move(retry),
            completion = std::move(completion)](platform::Result<QList<Book>> result) {
        if ((result && !result->isEmpty()) || !lower) {
            completion(std::move(result));
            return;
        }
        // An empty success, or an error that is not a request failure, holds nothing worth
        // keeping, so the lower repository's answer replaces it whatever it is.
        if (result || !RemoteBookRepository::isRequestFailure(result.error())) {
            retry(*lower, completion);
            return;
        }
        // The first failure is kept until the lower answer is known. Books from below are passed
        // on, and so is a request failure from below; an empty list or another kind of error gives
        // way to the kept failure.
        retry(*lower, [unreachable = result.error(), completion](platform::Result<QList<Book>> lowerResult) {
            const bool lowerAnswered =
                (lowerResult && !lowerResult->isEmpty()) ||
                (!lowerResult && RemoteBookRepository::isRequestFailure(lowerResult.error()));
            completion(lowerAnswered ? std::move(lowerResult) : platform::fail(unreachable));
        });
    };
}

void CatalogueLookup::completeWithDetails(QList<Book> books, const QString& queueLabel,
                                          const DetailsUrl& detailsUrl, const BookDetails& bookDetails,
                                          std::shared_ptr<LocalBookLookup> lookup,
                                          BooksCompletion completion) {
    struct Collected {
        explicit Collected(const QString& label)
            : queue(label, platform::DispatchQueue::Kind::concurrent,
                    platform::QualityOfService::userInitiated) {}
        platform::DispatchQueue queue;
        platform::DispatchGroup group;
        QList<Book> results; // touched only by barrier items of the queue
    };
    // Shared by every callback, so the queue, the group and the list live until the last of them
    // is done.
    auto collected = std::make_shared<Collected>(queueLabel);
    const auto add = [collected](Book book) {
        // The barrier makes appends exclusive on the concurrent queue, as details may arrive on
        // several threads. Leaving the group after the append, inside the same item, ensures that
        // notify cannot fire before the book is in the list.
        collected->queue.asyncBarrier([collected, book = std::move(book)] {
            collected->results.append(book);
            collected->group.leave();
        });
    };

    for (Book& book : books) {
        // Each enter is matched by the one leave in add(), so every path below must call add
        // exactly once; a missed call would keep the completion from ever running.
        collected->group.enter();
        const bool complete = book.description && (book.remoteImageUrl || book.localImage());
        if (complete || (!book.googleId && !book.goodreadsId)) {
            add(std::move(book));
            continue;
        }
        const std::optional<QUrl> url = detailsUrl(book);
        if (!url) {
            add(std::move(book));
            continue;
        }
        // The found book is captured by copy, so that it can stand in when its details fail.
        bookDetails(*url,
                    [add, found = book](platform::Result<Book> details) { add(details ? *details : found); });
    }

    collected->group.notify(
        collected->queue, [collected, lookup = std::move(lookup), completion = std::move(completion)] {
            // Reading the list is a barrier item too, in keeping with the rule that results is
            // touched by nothing else. With no books the group is empty and this runs at once on
            // an empty list.
            collected->queue.asyncBarrier([collected, lookup, completion] {
                QList<Book> results = collected->results;
                // Every identifier of every book: a stored copy may carry the catalogue's identifier in
                // another field (a book typed in under its own id with the ISBN-13 it was found by).
                const QList<QString> ids = BookIdentifiers::of(results);
                if (!lookup || ids.isEmpty()) {
                    completion(std::move(results));
                    return;
                }
                lookup->fetchBooks(ids, std::nullopt,
                                   [results, completion](platform::Result<QList<Book>> stored) mutable {
                                       if (stored) {
                                           for (Book& book : results) {
                                               for (const Book& candidate : *stored) {
                                                   if (BookIdentifiers::same(candidate, book)) {
                                                       // The stored book is the base, so its values win and
                                                       // the found book fills the gaps: a stored title
                                                       // stays, while a missing page count is taken from
                                                       // the catalogue. The first matching candidate is
                                                       // used.
                                                       book = fillMissingInfo(candidate, book);
                                                       break;
                                                   }
                                               }
                                           }
                                       }
                                       completion(std::move(results));
                                   });
            });
        });
}

void CatalogueLookup::addLocalInfo(Book book, std::shared_ptr<LocalBookLookup> lookup,
                                   BookCompletion completion) {
    if (!lookup) {
        completion(std::move(book));
        return;
    }
    // Looks up the book's id alone, whereas completeWithDetails searches by all identifiers.
    const QList<QString> ids{book.id};
    lookup->fetchBooks(ids, 1,
                       [book, completion = std::move(completion)](platform::Result<QList<Book>> stored) {
                           if (!stored || stored->isEmpty())
                               completion(book);
                           else
                               completion(fillMissingInfo(stored->first(), book));
                       });
}

// A field is filled when it is absent or its list is empty; an empty string that is present stays.
// Everything not handled here, identifiers included, remains as in `of`.
Book CatalogueLookup::fillMissingInfo(const Book& of, const Book& from) {
    Book book = of;
    if (!book.description)
        book.description = from.description;
    if (!book.title)
        book.title = from.title;
    if (book.authorList.isEmpty())
        book.authorList = from.authorList;
    if (book.categoryList.isEmpty())
        book.categoryList = from.categoryList;
    if (!book.publisher)
        book.publisher = from.publisher;
    if (!book.releaseDate)
        book.releaseDate = from.releaseDate;
    if (!book.remoteImageUrl)
        book.remoteImageUrl = from.remoteImageUrl;
    if (!book.thumbnailRemoteImageUrl)
        book.thumbnailRemoteImageUrl = from.thumbnailRemoteImageUrl;
    if (!book.googleBookUrlString)
        book.googleBookUrlString = from.googleBookUrlString;
    if (!book.averageRating)
        book.averageRating = from.averageRating;
    if (!book.pageCount)
        book.pageCount = from.pageCount;
    return book;
}

std::optional<QUrl> CatalogueLookup::baseUrl(const QString& basePath) {
    QUrl url(basePath, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A relative path such as "books/v1" parses as a valid QUrl, so the host and scheme must be
    // tested as well.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

} // namespace shelvara
